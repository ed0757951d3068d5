#pragma once
// The two steps the sensor, source, digital I/O and logic editors share: the download that saves
// what the instrument holds, writes the editor's copies and writes the saved data back after a
// failure; and the OK that may only keep edits the instrument has been given.
#include <QString>

#include <functional>

class TransferBatch;

// How a download that passed its checks ended.
enum class SaveWriteEnd {
    SaveFailed,     // the instrument's present data could not be read first: nothing was written
    Written,        // every write passed
    Restored,       // a write failed and the saved data was written back
    RestoreFailed,  // a write failed and writing the saved data back failed too, or the link dropped
};

// The editor's own parts of its download; each gives the message of its failure, empty when it
// passed.
struct SaveWriteSteps {
    // The instrument's present data into the saved copies ("Sensor 2 error saving existing
    // KDX-740 data.").
    std::function<QString()> save;
    // The editor's copies to the instrument: what failed, as its download error line ("Sensor 2
    // download error."). The batch tells whether the link dropped.
    std::function<QString(const TransferBatch& batch)> write;
    // The saved copies back to the instrument ("Sensor 2 error restoring original KDX-740 data.").
    std::function<QString()> restore;
};

// The download in one batch ("XSTART" first, "XSTOP" on every road out): save, and after a failed
// save its message with "Nothing was written."; write; after a failed write through a dropped
// link one box and no restore, otherwise the write's line with "Restoring original KDX-740 data."
// and the restore, whose failure is told. The boxes: OK only, no icon, the application's title.
SaveWriteEnd SaveWriteRestore(const SaveWriteSteps& steps);

// What the editor's OK comes to.
enum class CloseStep {
    StayOpen,  // the instrument is not on line: told, and the window stays
    Abandon,   // the user chose Cancel at the question: the edits are not kept
    Keep,      // nothing to write, or written (the download ran, whatever its outcome): keep them
};

// The OK of a setup editor: off line it tells "Cannot save changes because KDX-740 is not
// online." (titled `offlineTitle`); with edits not yet written it asks `changesMessage` and "Click
// OK to save now or Cancel to abandon changes." (titled `title`) and on OK runs `download`.
CloseStep AskToWriteBeforeClose(bool changed, const QString& changesMessage, const QString& title,
                                const QString& offlineTitle, const std::function<void()>& download);
