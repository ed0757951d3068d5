#pragma once
// The batch transfers of the process editor: the parameter groups 0..9 (0 processes with their
// layer chains, 1 nothing, 2 films, 3 materials, 4 relays, 5 inputs, 6 sensors, 7 sources, 8
// logic statements, 9 the system block) read from the instrument (upload) or written to it
// (download), one group per "XSTART"/"XSTOP" batch, under the shared progress window. The groups
// are rows of one table (captions, item count, read, write, item name); a BatchRunner runs them.
// No widget is touched but the progress window and the message boxes, so the sequences can be run
// and checked without the process editor.
//
// Every batch whose "XSTART" went out is closed with "XSTOP", also when the group fails, so the
// instrument is never left locked (when the link has dropped, the link sends it once it is back).
// A group whose "XSTART" fails returns that status; its "XSTOP" then goes out without a message
// of its own. A reply that comes late, or not at all, costs its item (and with it its group):
// the link probes until the instrument answers, and the transfer goes on with the next group.
// Only a link that stays silent past its drop bound ends the transfer: one message names the
// item or the group, the cause, and what was not read or written, and no later group is tried.
#include <QElapsedTimer>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <vector>

class BatchRunner {
public:
    // unsaved: the flag that says memory holds instrument data no file has yet (the process
    // editor's); every group upload sets it, the whole download's save clears it. now: the clock
    // of the progress window's throttle in milliseconds (the steady clock unless a test gives one).
    explicit BatchRunner(bool& unsaved, std::function<int64_t()> now = {});
    BatchRunner(const BatchRunner&) = delete;
    BatchRunner& operator=(const BatchRunner&) = delete;

    // One group: 0 on success, 1 off line, 95 or 96 when the model check refuses (download), 5
    // when the values check refuses (download; nothing is sent), else the failing status (the
    // lock's included). An upload sets EditSource to 1.
    int16_t UploadGroup(int g);
    int16_t DownloadGroup(int g);

    // The whole setup under the progress window; true when every step succeeded. afterGroups runs
    // once the progress window is closed, before the unlock is judged (the editor names the
    // instrument in its caption there).
    bool UploadAll(const std::function<void()>& afterGroups = {});
    // The ten groups, the rewrite of sensors and sources, the read-back of inputs, relays,
    // sensors and sources, then the one-time "_org.mdb" backup and the save into saveInto (the
    // database file the set came from; empty: no backup and no save, the set stays unsaved and
    // true means that all up to the read-back succeeded). When a group failed (an item refused,
    // or late or lost, the bracket refused, the model check), the download ends after the ten
    // groups: nothing is read back or saved, so memory and the file keep the user's set, and one
    // more message names what was not written and that the file was left as it was. A rewrite
    // or read-back that fails puts the set as it was sent back (the editor's source and unsaved
    // flag included), and one more message names what was not done and that nothing was saved.
    bool DownloadAll(const QString& saveInto);
    // The same, saved into CurrentDbPath.
    bool DownloadAll();

    // The groups the transfer boxes chose (processes 0, films 2, materials 3, in that order)
    // under the progress window; each group reports its own failures.
    void TransferChosen(bool upload, bool processes, bool films, bool materials);

    // Uploads note in Unread() which records of their groups they did not read (an item that
    // failed and the rest of its group, a group whose bracket failed, the groups after a dropped
    // link or a stop); an upload that did not read everything ends with one message naming
    // them ("Not read: ..."). Downloads leave those records out (their items, the model checks,
    // the pins of their pairs, the rewrite) and say so at the end.

private:
    // The groups a transfer runs, in order, and what comes after them (a whole download's
    // rewrite, read-back and save), in the words of the message: what a dropped link leaves undone.
    void plan(std::vector<int> groups, QString after = {});
    // The line of the one message of a dropped link: what was not read or written, from group g
    // on (from its item `from`; past its count: g itself is done).
    QString notDone(int g, bool upload, int from) const;
    // One group between its brackets; on a failure failedFrom_ is the item it failed at (1: none
    // of the group went out).
    int16_t runGroup(int g, bool upload);
    // The group's items; a failing item's message is left in failure, and its number in
    // failedAt, for the caller to show.
    int16_t runItems(int g, bool upload, QString& failure, int& failedAt);
    // Label2 and the bar for item n of count; see the throttle in the source.
    void progress(const char* name, int n, int count);
    // The records of group g an upload read (those before readBefore) and did not (the rest).
    void noteRead(int g, int readBefore);
    // The groups of the plan after g, not tried: none of them read.
    void noteUntried(int g);
    // The one message of a stop, from group g's item `from` on.
    void tellStopped(int g, bool upload, int from);
    void tellNotRead(const QStringList& notRead);
    void tellLeftOut(const QString& leftOut);

    bool& unsaved_;
    std::function<int64_t()> now_;
    QElapsedTimer steady_;
    int64_t shownAt_ = -1;
    bool dropped_ = false;   // the link dropped (or a stop came) in this transfer: no further group is tried
    bool stopped_ = false;   // the transfer stopped for the program's close
    int failedFrom_ = 1;     // the item the last group failed at
    std::vector<int> plan_;  // the groups of the transfer running (empty: the group alone)
    QString after_;
};

// The program's close while a batch transfer runs: the transfer ends after the exchange that
// waits (its batch closed with "XSTOP" as every batch is), tries nothing more, and one message
// says what it did not read or write. The stop holds until it is cleared.
void RequestBatchStop();
void ClearBatchStop();
bool BatchStopRequested();

// After a save of a set that holds records no upload read: the message that the file holds a
// partial set, and which records; empty for a whole set.
QString PartialSetText(const QString& path);
void TellIfPartialSet(const QString& path);
