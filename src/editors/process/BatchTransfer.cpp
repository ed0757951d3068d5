#include "editors/process/BatchTransfer.h"

#include "editors/process/CurrentRecords.h"
#include "editors/setup/TransferBatch.h"
#include "link/CmdSet.h"
#include "link/Comm.h"
#include "link/CommFrame.h"
#include "params/Database.h"
#include "params/ParamChecks.h"
#include "params/ParamGroups.h"
#include "platform/MsgBox.h"
#include "support/FileHelpers.h"
#include "support/MainWindowHooks.h"
#include "support/TextHelpers.h"

#include <QStringList>

#include <algorithm>
#include <climits>
#include <cmath>
#include <iterator>
#include <utility>

namespace {

const QString kCrLf = QStringLiteral("\r\n");
const QString kReadError = QStringLiteral("Instrument Read Error: ");
const QString kWriteError = QStringLiteral("Instrument Write Error: ");

// The progress window shows an item at most this often (ten times a second), besides the first
// and the last item of a group: a repaint per item would cost more than the exchange itself, and
// the eye cannot follow faster.
constexpr int64_t kProgressStepMs = 100;

// What a group that stopped for the program's close returns.
constexpr int16_t kStoppedStatus = COMM_BUSY;
const QString kStoppedText = QStringLiteral("The transfer was stopped: the program is closing.");

QString N(int n) { return QString::number(n); }

void Tell(const QString& text) { MsgBox(text, vbOKOnly); }

// The installed channels, which set how many inputs, relays, sensors and sources travel
// (GroupRecords). A channel count outside 0..4 (none read yet, or a damaged reply) is kept
// inside the tables.
int Channels() {
    const int n = Comm_GetChannels();
    return n < 0 ? 0 : (n > NUM_SENSORS ? NUM_SENSORS : n);
}

int Percent(int n, int count) { return count > 0 ? static_cast<int>(std::nearbyint(n * 100.0 / count)) : 0; }

// ---------------------------------------------------------------------------------------------
// The items of the groups

// What the transfer of one item came to. A failure names the item's label and, for sensors and
// sources, the part that failed after it; an item whose failure needs a message of its own (a
// process's layer chain, the model checks) brings it along.
struct ItemOutcome {
    int16_t status = 0;
    const char* part = "";
    QString message;
};

ItemOutcome Ok() { return {}; }
ItemOutcome Status(int16_t status) { return {status, "", {}}; }

// A record and the two lists of a sensor or source, in that order; the first failure ends it.
template <class Table, class R, class I, class O>
ItemOutcome ThreeParts(int n, Table& table, int16_t (*record)(int, int, R&), int16_t (*inputs)(int, I&),
                       int16_t (*relays)(int, O&)) {
    int16_t r = record(n, 0, table);
    if (r != 0) return Status(r);
    r = inputs(n, table);
    if (r != 0) return {r, " Inputs", {}};
    r = relays(n, table);
    if (r != 0) return {r, " Relays", {}};
    return Ok();
}

void EmptyProcess(ProcessRecord& process) {
    process.First_Layer = -1;
    process.Number_Layers = 0;
    process.Number_Act_Layers = 0;
}

// Process n and then its chain, slot by slot: each read brings the record's links, which the
// cursor follows (its co-deposition member before its next layer), so a chain that loops or runs
// past 999 records ends there. The counts the instrument sent are replaced by those of the walk.
// Free says whether a chain in memory uses the slot, so the instrument's own flag that the read
// brings along is not kept: every slot read into the chain is in use. Slots outside the chains
// read keep theirs.
ItemOutcome ReadProcessItem(int n) {
    const int16_t r = ReadProcess(n, 0);
    if (r != 0) return Status(r);
    ProcessRecord& process = ProcessList[static_cast<size_t>(n)];
    if (process.First_Layer < 1) {
        EmptyProcess(process);
        return Ok();
    }
    LayerChainCursor chain(process.First_Layer, NUM_LAYERS, LayerPool, LayerChainCursor::Order::CoDepFirst);
    ChainStep step;
    int records = 0, groups = 0;
    while (chain.next(step)) {
        CurrentLayerNum = static_cast<int16_t>(step.slot);
        const int16_t lr = ReadLayer(step.slot, 0);
        if (lr != 0) {
            // No half-read chain stays behind.
            EmptyProcess(process);
            return {lr, "",
                    QStringLiteral("Upload error. ") + Comm_ErrorText(lr) + QStringLiteral(".") + kCrLf +
                        QStringLiteral("Process: ") + N(n) + QStringLiteral("  Layer: ") + N(step.slot)};
        }
        LayerPool[static_cast<size_t>(step.slot)].Free = 0;
        ++records;
        groups = step.group;
    }
    // A first slot outside the pool: the process has no layers.
    if (records == 0) EmptyProcess(process);
    process.Number_Layers = static_cast<int16_t>(groups);
    process.Number_Act_Layers = static_cast<int16_t>(records);
    return Ok();
}

// Process n and then the records of its chain, as the upload walks it. A failing record leaves the
// process on the instrument without layers, while memory keeps the chain; the message names the
// record by its group and output.
ItemOutcome WriteProcessItem(int n) {
    const int16_t r = WriteProcess(n, 0);
    if (r != 0) return Status(r);
    ProcessRecord& process = ProcessList[static_cast<size_t>(n)];
    LayerChainCursor chain(process.First_Layer, process.Number_Act_Layers, LayerPool,
                           LayerChainCursor::Order::CoDepFirst);
    ChainStep step;
    while (chain.next(step)) {
        CurrentLayerNum = static_cast<int16_t>(step.slot);
        LayerRecord& layer = LayerPool[static_cast<size_t>(step.slot)];
        layer.Free = 0;
        const int output = layer.Output_Number;
        const int16_t lr = WriteLayer(step.slot, 0);
        if (lr == 0) continue;
        const ProcessRecord kept = process;
        EmptyProcess(process);
        WriteProcess(n, 0);
        process.First_Layer = kept.First_Layer;
        process.Number_Layers = kept.Number_Layers;
        process.Number_Act_Layers = kept.Number_Act_Layers;
        return {lr, "",
                kWriteError + QStringLiteral("Process ") + N(n) + QStringLiteral("  Layer: ") + N(step.group) +
                    QStringLiteral(".") + N(output) + kCrLf + Comm_ErrorText(lr)};
    }
    return Ok();
}

// The model checks come before anything of the group is written: nothing of any process goes
// out for a wrong model.
ItemOutcome CheckProcesses(int) {
    for (int p = 1; p <= NUM_PROCESSES; ++p) {
        if (ProcessList[static_cast<size_t>(p)].Number_Act_Layers <= 0 || Unread().unread(kGroupProcesses, p)) continue;
        const int16_t c = CheckProcessChannels(p);
        if (c != COMM_NEED_4_CHANNELS && c != COMM_NEED_CODEP) continue;
        const QString need = c == COMM_NEED_4_CHANNELS ? QStringLiteral(" requires four channel KDX-740.")
                                                       : QStringLiteral(" requires CoDep model KDX-740C.");
        return {c, "",
                kWriteError + QStringLiteral("Process ") + N(p) + need + kCrLf + QStringLiteral("Process downloads aborted!") +
                    kCrLf + Comm_ErrorText(c)};
    }
    return Ok();
}

ItemOutcome CheckFilms(int) {
    for (int f = 1; f <= NUM_FILMS; ++f) {
        if (Unread().unread(kGroupFilms, f) || CheckFilmChannels(f) != COMM_NEED_4_CHANNELS) continue;
        return {COMM_NEED_4_CHANNELS, "",
                kWriteError + QStringLiteral("Film ") + N(f) + QStringLiteral(" requires four channel KDX-740.") + kCrLf +
                    QStringLiteral("Film downloads aborted.") + kCrLf + Comm_ErrorText(COMM_NEED_4_CHANNELS)};
    }
    return Ok();
}

// Every physical pin is freed first, so no relay write collides with an old owner; a pair whose
// input or relay no upload read keeps the pins the instrument gave it.
ItemOutcome FreePins(int channels) {
    for (int j = 1; j <= GroupRecords(kGroupRelays, channels); ++j)
        if (!Unread().unread(kGroupInputs, j) && !Unread().unread(kGroupRelays, j)) FreeIOPins(j);
    return Ok();
}

// One transfer group. Label1 of the progress window gets the caption, Label2 the item name and
// its number, the bar the item's share of the count; the first failing item ends the group with
// "Instrument Read Error: " or "Instrument Write Error: ", the item's label (its failure name
// and number), CR LF and the status text, unless the item brings a message of its own.
struct TransferGroup {
    // The group's number; its name (in the one message of a batch whose link dropped at its
    // brackets, none for group 1: the brackets' own message names none) and how many of its items
    // travel are the parameter groups' (ParamGroups).
    int number;
    const char* readCaption;   // nullptr: the batch brackets only
    const char* writeCaption;
    ItemOutcome (*read)(int n);
    ItemOutcome (*write)(int n);
    // Label2 of item n is this and n; nullptr: a single item, Label2 empty, the bar left alone.
    const char* itemName;
    // The item's label in a failure message: this and n (this alone for a single item).
    const char* failureName;
    // The name a write of item n sends (nullptr: none), for a failure whose cause is the name.
    const QString& (*sentName)(int n);
    // Before the first write and after Label1: the model check or the pin clearing; a failure
    // ends the group with its message before anything is written.
    ItemOutcome (*beforeWrite)(int channels);
};

const QString& ProcessName(int n) { return ProcessList[static_cast<size_t>(n)].Name.str(); }
const QString& FilmName(int n) { return FilmList[static_cast<size_t>(n)].Name.str(); }
const QString& MaterialName(int n) { return MaterialList[static_cast<size_t>(n)].Name.str(); }
// The I/O names as their downloads send them.
const QString& RelayName(int n) {
    static QString sent;
    sent = RelayWireName(RelayList[static_cast<size_t>(n)]);
    return sent;
}
const QString& InputName(int n) {
    static QString sent;
    sent = InputWireName(InputList[static_cast<size_t>(n)]);
    return sent;
}
const QString& StatementName(int n) { return LogicList[static_cast<size_t>(n)].Name.str(); }

// The ten groups, by number; any other number is handled as group 1.
const TransferGroup kGroups[kTransferGroupCount] = {
    {kGroupProcesses, "Reading Processes:", "Writing Processes:", ReadProcessItem, WriteProcessItem, "Process ",
     "Process ", ProcessName, CheckProcesses},
    {1, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr},
    {kGroupFilms, "Reading Films:", "Writing Films:", [](int n) { return Status(ReadFilm(n, 0)); },
     [](int n) { return Status(WriteFilm(n, 0)); }, "Film ", "Film ", FilmName, CheckFilms},
    {kGroupMaterials, "Reading Materials:", "Writing Materials:", [](int n) { return Status(ReadMaterial(n, 0)); },
     [](int n) { return Status(WriteMaterial(n, 0)); }, "Material ", "Material ", MaterialName, nullptr},
    {kGroupRelays, "Reading Relays:", "Writing Relays:", [](int n) { return Status(ReadRelay(n, 0, RelayList)); },
     [](int n) { return Status(WriteRelay(n, 0, RelayList)); }, "Relay ", "Relay ", RelayName, FreePins},
    {kGroupInputs, "Reading Inputs:", "Writing Inputs:", [](int n) { return Status(ReadInput(n, 0, InputList)); },
     [](int n) { return Status(WriteInput(n, 0, InputList)); }, "Input ", "Input ", InputName, nullptr},
    {kGroupSensors, "Reading Sensors:", "Writing Sensors:",
     [](int n) { return ThreeParts(n, SensorList, ReadSensor, ReadSensorInputs, ReadSensorRelays); },
     [](int n) { return ThreeParts(n, SensorList, WriteSensor, WriteSensorInputs, WriteSensorRelays); }, "Sensor ",
     "Sensor ", nullptr, nullptr},
    {kGroupSources, "Reading Sources:", "Writing Sources:",
     [](int n) { return ThreeParts(n, SourceList, ReadSource, ReadSourceInputs, ReadSourceRelays); },
     [](int n) { return ThreeParts(n, SourceList, WriteSource, WriteSourceInputs, WriteSourceRelays); }, "Source ",
     "Source ", nullptr, nullptr},
    {kGroupLogic, "Reading Logic:", "Writing Logic:", [](int n) { return Status(ReadLogic(n, LogicList)); },
     [](int n) { return Status(static_cast<int16_t>(WriteLogic(n, LogicList))); }, "Statement ", "Logic Statement ",
     StatementName, nullptr},
    {kGroupSystem, "Reading System:", "Writing System:", [](int) { return Status(ReadSystem(0)); },
     [](int) { return Status(WriteSystem(0)); }, nullptr, "System Setup", nullptr, nullptr},
};
constexpr int kGroupCount = kTransferGroupCount;

const TransferGroup& Group(int g) { return kGroups[g >= 0 && g < kGroupCount ? g : 1]; }

// The group's items that travel with `channels` installed.
int Count(const TransferGroup& group, int channels) { return GroupRecords(group.number, channels); }

QString ItemLabel(const TransferGroup& group, int n, const char* part) {
    QString label = QLatin1String(group.failureName);
    if (group.itemName) label += N(n);
    return label + QLatin1String(part);
}

// The message of a failed item. A read that failed on a number too wide for its member also
// names the item and the value, so the user sees what the instrument holds that cannot be kept.
QString FailureText(const TransferGroup& group, int n, const ItemOutcome& outcome, bool upload) {
    const QString tooWide = upload ? Cmd_ReadFaultLine() : QString();
    if (!tooWide.isEmpty()) {
        const QString base = outcome.message.isEmpty()
                                 ? kReadError + ItemLabel(group, n, outcome.part) + kCrLf + Comm_ErrorText(outcome.status)
                                 : outcome.message;
        return base + tooWide;
    }
    if (!outcome.message.isEmpty()) return outcome.message;
    const QString label = ItemLabel(group, n, outcome.part);
    // A name the link cannot carry (a "!", a zero byte, a character without a Latin-1 byte) is
    // never sent, and the link reports it as "Bad Command", which reads as if the instrument had
    // refused it: the message names the cause instead.
    if (!upload && group.sentName && outcome.status == COMM_BAD_COMMAND &&
        Comm_CheckCommandText(group.sentName(n)) == FrameProblem::BadCharacter)
        return kWriteError + label + kCrLf + QStringLiteral("The name of ") + label +
               QStringLiteral(" cannot be sent to the instrument.");
    return (upload ? kReadError : kWriteError) + label + kCrLf + Comm_ErrorText(outcome.status);
}

// ---------------------------------------------------------------------------------------------
// Batch brackets

QString LockText(bool upload) {
    return upload ? QStringLiteral("Error: Batch Upload Lock") : QStringLiteral("Error: Batch Download Lock");
}

QString UnlockText(bool upload) {
    return upload ? QStringLiteral("Error: Batch Upload Unlock") : QStringLiteral("Error: Batch Download Unlock");
}

// The head of that message at a bracket: the group's read or write error, or the bracket's own
// text for the group of nothing, and the status text.
QString BracketFailure(const TransferGroup& group, bool upload, const QString& bracketText, int16_t status) {
    const char* name = GroupName(group.number);
    const QString what = name ? (upload ? kReadError : kWriteError) + QLatin1String(name) : bracketText;
    return what + kCrLf + Comm_ErrorText(status);
}

// Group g from its item `first` on, in the words of the messages ("Inputs", "Inputs 3 to 16"); ""
// when nothing of it is left (past its count, or a group of nothing).
QString Remaining(int g, int first, int channels) {
    const char* name = GroupName(g);
    const int count = GroupRecords(g, channels);
    if (!name || count <= 0 || first > count) return {};
    if (first <= 1) return QLatin1String(name);
    return QStringLiteral("%1 %2 to %3").arg(QLatin1String(name)).arg(first).arg(count);
}

// The last message of a whole download in which a group failed: what the instrument was not
// given, and that neither memory nor the database file took anything from it.
QString LeftAsItWasText(const QStringList& notWritten) {
    const QString file = GetNamePart(CurrentDbPath);
    return QStringLiteral("Not written: ") + notWritten.join(QStringLiteral(", ")) + QLatin1Char('.') + kCrLf +
           (file.isEmpty() ? QStringLiteral("Nothing was read back or saved.")
                           : QStringLiteral("Nothing was read back, and the database file ") + file +
                                 QStringLiteral(" was left as it was."));
}

void ShowTransferProgress(bool upload) {
    ProgressWindow& sp = Splash();
    sp.setCaption(upload ? QStringLiteral("Read Instrument") : QStringLiteral("Write Instrument"));
    sp.setValue(0);
    sp.show();
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// The runner

BatchRunner::BatchRunner(bool& unsaved, std::function<int64_t()> now) : unsaved_(unsaved), now_(std::move(now)) {
    steady_.start();
}

// Item n of count is shown when it is the first or the last of its group, or when the window
// was last brought up to date at least kProgressStepMs ago; the text is made only when shown.
void BatchRunner::progress(const char* name, int n, int count) {
    const int64_t t = now_ ? now_() : steady_.elapsed();
    if (n != 1 && n != count && shownAt_ >= 0 && t - shownAt_ < kProgressStepMs) return;
    ProgressWindow& sp = Splash();
    sp.setLabel2(QLatin1String(name) + N(n));
    sp.setValue(Percent(n, count));
    shownAt_ = t;
}

void BatchRunner::plan(std::vector<int> groups, QString after) {
    plan_ = std::move(groups);
    after_ = std::move(after);
}

QString BatchRunner::notDone(int g, bool upload, int from) const {
    QStringList groups;
    const int channels = Channels();
    const auto add = [&](int group, int first) {
        const QString left = Remaining(group, first, channels);
        if (!left.isEmpty()) groups << left;
    };
    add(g, from);
    const auto at = std::find(plan_.begin(), plan_.end(), g);
    if (at != plan_.end())
        for (auto next = at + 1; next != plan_.end(); ++next) add(*next, 1);
    QString text;
    if (!groups.isEmpty())
        text = (upload ? QStringLiteral("Not read: ") : QStringLiteral("Not written: ")) + groups.join(QStringLiteral(", ")) + QLatin1Char('.');
    if (!after_.isEmpty()) text += (text.isEmpty() ? QString() : QStringLiteral(" ")) + after_;
    return text;
}

// One group's items between its brackets: Label1, then item by item with Label2 and the bar; a
// download first runs the group's model check or pin clearing, and leaves out the records no
// upload read. A stop asked for (the program's close) ends the group before its next item.
int16_t BatchRunner::runItems(int g, bool upload, QString& failure, int& failedAt) {
    const TransferGroup& group = Group(g);
    const char* caption = upload ? group.readCaption : group.writeCaption;
    if (!caption) return 0;
    const int channels = Channels();
    ProgressWindow& sp = Splash();
    sp.setLabel1(QLatin1String(caption));
    if (!group.itemName) sp.setLabel2(QString());
    if (!upload && group.beforeWrite) {
        const ItemOutcome before = group.beforeWrite(channels);
        if (before.status != 0) {
            Tell(before.message);
            return before.status;
        }
    }
    ItemOutcome (*const transfer)(int) = upload ? group.read : group.write;
    const int count = Count(group, channels);
    for (int n = 1; n <= count; ++n) {
        if (BatchStopRequested()) {
            stopped_ = true;
            failedAt = n;
            return kStoppedStatus;
        }
        if (!upload && Unread().unread(g, n)) continue;
        if (group.itemName) progress(group.itemName, n, count);
        const ItemOutcome outcome = transfer(n);
        if (outcome.status != 0) {
            failure = FailureText(group, n, outcome, upload);
            failedAt = n;
            return outcome.status;
        }
    }
    return 0;
}

// An upload notes which of the group's records it read: those before the item it failed or
// stopped at, or all of them.
void BatchRunner::noteRead(int g, int readBefore) {
    const int count = GroupRecords(g, Channels());
    for (int n = 1; n < readBefore && n <= count; ++n) Unread().markRead(g, n);
    Unread().mark(g, readBefore, count);
}

int16_t BatchRunner::runGroup(int g, bool upload) {
    failedFrom_ = 1;
    if (!Comm_IsOnline()) {
        Tell((upload ? kReadError : kWriteError) + QStringLiteral("Instrument not online.") + kCrLf + Comm_ErrorText(1));
        // An upload tried nothing, and its message has said why: memory is as it was.
        if (upload) failedFrom_ = INT_MAX;
        return 1;
    }
    if (BatchStopRequested()) {
        // Nothing of this group goes out.
        if (upload) noteRead(g, 1);
        tellStopped(g, upload, 1);
        return kStoppedStatus;
    }
    if (upload) {
        SetEditSource(1);
        unsaved_ = true;
    } else if (!DownloadValuesAccepted({g}, Channels())) {
        return COMM_BAD_DATA;  // nothing goes out, not even "XSTART"
    }
    const TransferGroup& group = Group(g);
    TransferBatch batch;
    if (const int16_t lock = batch.lockStatus(); lock != 0) {
        if (upload) noteRead(g, 1);
        // An "XSTART" refused because another exchange was in progress never reached the
        // instrument (the batch closes nothing then). Otherwise an instrument that did take it
        // is unlocked again, quietly: the group has its one message, and a silent instrument must
        // not cost a second box.
        if (!batch.refused() && batch.dropped()) {
            batch.close();
            Tell(DroppedText(BracketFailure(group, upload, LockText(upload), lock), notDone(g, upload, 1)));
            dropped_ = true;
            return lock;
        }
        Tell(LockText(upload));
        return lock;
    }
    QString failure;
    int failedAt = 1;
    const int16_t result = runItems(g, upload, failure, failedAt);
    failedFrom_ = failedAt;
    if (upload) noteRead(g, result == 0 ? INT_MAX : failedAt);
    // A link that dropped at an item: that item's message is the transfer's one message. A reply
    // that was only late (or lost) costs the item: the link is in step again, and the next group
    // goes out.
    const bool dropped = !failure.isEmpty() && batch.stopsAt(failure, notDone(g, upload, failedAt));
    if (dropped) dropped_ = true;
    else if (!failure.isEmpty()) Tell(failure);
    const int16_t unlock = batch.close();
    if (stopped_) {
        // Closed with its "XSTOP" like every batch; the stop has its one message.
        tellStopped(g, upload, failedAt);
        return result;
    }
    if (!dropped && unlock != 0) {
        if (batch.dropped()) {
            // Every item of the group moved; what follows it did not.
            Tell(DroppedText(UnlockText(upload) + kCrLf + Comm_ErrorText(unlock), notDone(g, upload, INT_MAX)));
            dropped_ = true;
        } else {
            Tell(UnlockText(upload));
        }
    }
    return result;
}

void BatchRunner::tellStopped(int g, bool upload, int from) {
    stopped_ = true;
    dropped_ = true;  // no later group is tried
    const QString left = notDone(g, upload, from);
    Tell(kStoppedText + (left.isEmpty() ? QString() : QStringLiteral(" ") + left));
}

// The groups of the plan from the one after g on were not tried: an upload has not read them.
void BatchRunner::noteUntried(int g) {
    const auto at = std::find(plan_.begin(), plan_.end(), g);
    if (at == plan_.end()) return;
    for (auto next = at + 1; next != plan_.end(); ++next) noteRead(*next, 1);
}

// What an upload that did not read everything (and whose link did not drop, which has said it)
// left unread, named as the dropped link's message names it.
void BatchRunner::tellNotRead(const QStringList& notRead) {
    if (notRead.isEmpty() || dropped_) return;
    Tell(QStringLiteral("Not read: ") + notRead.join(QStringLiteral(", ")) + QLatin1Char('.') + kCrLf +
         QStringLiteral("The editor holds no instrument values for them: a download leaves them out."));
}

void BatchRunner::tellLeftOut(const QString& leftOut) {
    if (leftOut.isEmpty() || dropped_) return;
    Tell(QStringLiteral("Left out of the download: ") + leftOut + QLatin1Char('.') + kCrLf +
         QStringLiteral("No upload read them from the instrument, which keeps its own."));
}

// A group on its own: a dropped link leaves undone only what is left of it.
int16_t BatchRunner::UploadGroup(int g) {
    plan({});
    return runGroup(g, true);
}
int16_t BatchRunner::DownloadGroup(int g) {
    plan({});
    const QString leftOut = Unread().text({g}, Channels());
    const int16_t r = runGroup(g, false);
    tellLeftOut(leftOut);
    return r;
}

bool BatchRunner::UploadAll(const std::function<void()>& afterGroups) {
    ShowTransferProgress(true);
    if (Comm_GetStatus() != 0) {
        Splash().unload();
        Tell(LockText(true));
        return false;
    }
    dropped_ = false;
    plan(TransferGroups());
    bool complete = true;
    QStringList notRead;
    for (int g = 0; g < kGroupCount && !dropped_; ++g) {
        if (runGroup(g, true) == 0) continue;
        complete = false;
        if (dropped_) noteUntried(g);
        const QString left = Remaining(g, failedFrom_, Channels());
        if (!left.isEmpty()) notRead << left;
    }
    Splash().unload();
    if (afterGroups) afterGroups();
    if (dropped_) return false;  // told once, where the link dropped or the transfer stopped
    tellNotRead(notRead);
    if (Comm_GetStatus() != 0) {
        Tell(UnlockText(true));
        complete = false;
    }
    return complete;
}

bool BatchRunner::DownloadAll() { return DownloadAll(CurrentDbPath); }

bool BatchRunner::DownloadAll(const QString& saveInto) {
    if (Comm_GetStatus() != 0) {
        Tell(LockText(false));
        return false;
    }
    if (!DownloadValuesAccepted(WholeDownloadGroups(), Channels())) return false;
    ShowTransferProgress(false);
    dropped_ = false;
    const QString leftOut = Unread().text(WholeDownloadGroups(), Channels());
    plan(TransferGroups(), QStringLiteral("Not done: the sensors and sources written once more, the inputs, relays, "
                                          "sensors and sources read back, and the save of the database file."));
    // What the groups that failed left unwritten: each failure is reported by its group, and the
    // next group still goes out.
    QStringList notWritten;
    for (int g = 0; g < kGroupCount && !dropped_; ++g) {
        const int16_t r = runGroup(g, false);
        if (g == 0 && (r == COMM_NEED_4_CHANNELS || r == COMM_NEED_CODEP)) {
            Tell(QStringLiteral("Wrong instrument for this database.") + kCrLf + QStringLiteral("Remaining downloads aborted."));
            Splash().unload();
            return false;
        }
        const QString left = r != 0 ? Remaining(g, failedFrom_, Channels()) : QString();
        if (!left.isEmpty()) notWritten << left;
    }
    Splash().unload();
    if (dropped_) return false;  // told once, where the link dropped or the transfer stopped
    tellLeftOut(leftOut);
    if (Comm_GetStatus() != 0) {
        Tell(UnlockText(false));
        if (!notWritten.isEmpty()) Tell(LeftAsItWasText(notWritten));
        return false;
    }
    // The read-back is there to keep what the instrument made of the values it took. After a
    // group that did not arrive whole it would bring the instrument's leftovers (its own names,
    // the pins the download cleared, owners it was never sent) into memory and save them over
    // the user's file: the user's set stays, in memory and in the file, and the download ends here.
    if (!notWritten.isEmpty()) {
        Tell(LeftAsItWasText(notWritten));
        return false;
    }
    if (BatchStopRequested()) {
        stopped_ = dropped_ = true;
        Tell(kStoppedText + QStringLiteral(" ") + after_);
        return false;
    }

    // The set as it was sent comes back when the rewrite or the read-back fails: what the
    // editor holds and its caption still name the same set, and nothing is saved.
    const auto sent = std::make_unique<ParamSetCopy>(ParamSetTables());
    const UnreadRecords unreadSent = Unread();
    const int16_t sourceSent = EditSource();
    const bool unsavedSent = unsaved_;
    const auto keepSent = [&](const QString& notDoneText) {
        ParamSetTables() = *sent;
        Unread() = unreadSent;
        SetEditSource(sourceSent);
        unsaved_ = unsavedSent;
        if (notDoneText.isEmpty()) return;
        const QString file = GetNamePart(saveInto);
        Tell(notDoneText + kCrLf +
             (file.isEmpty() ? QStringLiteral("Nothing was saved: the editor keeps the set that was sent.")
                             : QStringLiteral("The database file ") + file +
                                   QStringLiteral(" was not saved: it was left as it was, and the editor keeps the set "
                                                  "that was sent.")));
    };

    // Sensors and sources once more, channel by channel, outside any batch. A failure is told as
    // every other failed write is: the download stops short of the save, and the user must not
    // be left to think it went through.
    int16_t r = 0;
    const int ch = Channels();
    for (int c = 1; c <= ch && r == 0; ++c) {
        QString label = QStringLiteral("Sensor ") + N(c);
        if (!Unread().unread(kGroupSensors, c)) r = WriteSensor(c, 0, SensorList);
        if (r == 0) {
            label = QStringLiteral("Source ") + N(c);
            if (!Unread().unread(kGroupSources, c)) r = WriteSource(c, 0, SourceList);
        }
        if (r != 0) Tell(kWriteError + label + kCrLf + Comm_ErrorText(r));
    }
    if (r != 0) {
        keepSent(QStringLiteral("Not done: the inputs, relays, sensors and sources read back."));
        return false;
    }
    // What the instrument made of the inputs, relays, sensors and sources comes back to memory
    // (each group tells its own failure).
    const std::vector<int> readBack = {kGroupInputs, kGroupRelays, kGroupSensors, kGroupSources};
    plan(readBack, QStringLiteral("Not done: the save of the database file."));
    QStringList notReadBack;
    for (const int g : readBack) {
        if (!notReadBack.isEmpty() || dropped_) break;
        if (runGroup(g, true) == 0) continue;
        const QString left = Remaining(g, failedFrom_, ch);
        notReadBack << (left.isEmpty() ? QLatin1String(GroupName(g)) : left);
        for (auto next = std::find(readBack.begin(), readBack.end(), g) + 1; next != readBack.end(); ++next)
            notReadBack << QLatin1String(GroupName(*next));
    }
    if (dropped_) {
        keepSent({});  // the link's one message has said what was not done
        return false;
    }
    if (!notReadBack.isEmpty()) {
        keepSent(QStringLiteral("Not read back: ") + notReadBack.join(QStringLiteral(", ")) + QLatin1Char('.'));
        return false;
    }
    // A set that did not come from a database file is not saved here: the editor asks where.
    if (saveInto.isEmpty()) return true;

    // The file as it was before its first download stays beside it.
    const qsizetype keep = saveInto.size() > 4 ? saveInto.size() - 4 : 0;
    const QString backup = saveInto.left(keep) + QStringLiteral("_org.mdb");
    if (!FileExists(backup) && FileExists(saveInto)) CopyFile(saveInto, backup);
    // The save has told its own failure.
    if (!DBSave(saveInto)) return false;
    unsaved_ = false;
    TellIfPartialSet(saveInto);
    return true;
}

void BatchRunner::TransferChosen(bool upload, bool processes, bool films, bool materials) {
    ShowTransferProgress(upload);
    dropped_ = false;
    const std::vector<int> chosenGroups = ChosenDownloadGroups(false, processes, films, materials);
    plan(chosenGroups);
    const QString leftOut = upload ? QString() : Unread().text(chosenGroups, Channels());
    QStringList notRead;
    for (const int g : chosenGroups) {
        if (dropped_) break;
        if (runGroup(g, upload) == 0 || !upload) continue;
        if (dropped_) noteUntried(g);
        const QString left = Remaining(g, failedFrom_, Channels());
        if (!left.isEmpty()) notRead << left;
    }
    Splash().unload();
    if (upload) tellNotRead(notRead);
    else tellLeftOut(leftOut);
}

// ---------------------------------------------------------------------------------------------
// The stop and the partial set

namespace {
bool g_stop = false;
}  // namespace

void RequestBatchStop() { g_stop = true; }
void ClearBatchStop() { g_stop = false; }
bool BatchStopRequested() { return g_stop; }

QString PartialSetText(const QString& path) {
    if (!Unread().any()) return {};
    return QStringLiteral("The database file ") + GetNamePart(path) + QStringLiteral(" holds a partial set.") + kCrLf +
           QStringLiteral("Not read from the instrument: ") + Unread().text(Channels()) + QLatin1Char('.');
}

void TellIfPartialSet(const QString& path) {
    const QString text = PartialSetText(path);
    if (!text.isEmpty()) MsgBox(text, vbExclamation);
}
