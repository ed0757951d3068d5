#pragma once
// The digital I/O editor's transfers as plain functions over its record tables: writing every
// input and relay pair of the installed channels (every pin released first, the owner never
// written), and the download and upload with their saved copies, messages and the "XSTART" /
// "XSTOP" brackets. No widgets, so the command order can be checked against the instrument.
#include "params/Model.h"

// One set of the editor's inputs and relays (the working copies or the saved ones).
struct IoTables {
    InputTable inputs{};
    RelayTable relays{};
    bool operator==(const IoTables&) const = default;
};

// Writes the tables to the instrument: first the pin of every input and relay of the installed
// channels set to 0 ("GAn 3,0", "GBn 5,0", replies ignored), then, pair by pair, input n and
// relay n with every item but the owner. Returns the number of the first pair whose write failed
// (the pairs after it keep pin 0 on the instrument), 0 when all were written. A name that holds
// zero bytes (one never loaded) goes out with blanks in their place.
int DnLoadIO(const InputTable& inputs, const RelayTable& relays);

// What a download or an upload came to.
enum class IoTransferResult {
    Done,            // everything written (download) or read (upload)
    Refused,         // download: a record holds a value the instrument refuses; nothing sent
    SaveFailed,      // download: the instrument's data could not be saved first; nothing written
    Restored,        // download: a write failed and the saved data was written back
    RestoreFailed,   // download: a write failed and writing the saved data back failed too
    UploadFailed,    // upload: a read failed and the working copies were put back
};

// The download: "XSTART"; the instrument's present inputs and relays read into `saved`; `working`
// written; on a failed write `saved` written back; "XSTOP" on every path. Shows the editor's
// messages (OK only, no icon, the application's title).
IoTransferResult DownloadIO(const IoTables& working, IoTables& saved);

// The upload: `working` copied into `saved`; "XSTART"; every pair read into `working`; on a
// failed read `working` put back from `saved` and the message shown; "XSTOP".
IoTransferResult UploadIOTables(IoTables& working, IoTables& saved);
