#pragma once
// The logic editor's transfers as plain functions over its record tables (no widgets): writing a
// statement and letting the instrument check it, the download of one statement or all 32 with
// the save of the instrument's statements, inputs and relays before it and their restore after
// a failure, and the upload with the restore of the form's data after a failure. Each sends
// "XSTART" first and "XSTOP" last on every path and reports its failures itself.
#include "params/Model.h"

#include <functional>

// The statements, inputs and relays the editor works on (working copies or their backups).
struct LogicWorkSet {
    LogicTable statements{};
    InputTable inputs{};
    RelayTable relays{};
};

// Writes statement n of `statements` and asks the instrument whether it accepts it ("I" n "? 4").
// A refusal is shown ("Statement " n ": Error in IF condition." ...); true when accepted.
bool DnLoadStatement(int n, const LogicTable& statements);

// How a download ended.
enum class LogicDownloadResult {
    Refused,        // a statement to be written holds a value the instrument refuses; nothing sent
    SaveFailed,     // the instrument's data could not be read first; nothing was written
    Written,        // every statement was written and read back, and the inputs and relays read
    Restored,       // a step failed and the saved statements were written back
    RestoreFailed,  // a step failed and writing the saved statements back failed too
};

// Progress of a whole transfer, 0 to 96 (3 per statement).
using LogicProgress = std::function<void(int percent)>;

// Download of statement `statement` alone (all = false) or of all 32 (all = true). The
// instrument's data is saved into `backup` first; the statements written are read back into
// `working`, and the inputs and relays after them. A failure writes the saved statements back
// without checks.
LogicDownloadResult LogicDownload(bool all, int statement, LogicWorkSet& working, LogicWorkSet& backup,
                                  const LogicProgress& progress = {});

// Upload of statement `statement` alone or of all 32 into `working`, then the inputs and relays;
// `backup` takes the working copies first and gives them back after a failure. True on success.
bool LogicUpload(bool all, int statement, LogicWorkSet& working, LogicWorkSet& backup,
                 const LogicProgress& progress = {});
