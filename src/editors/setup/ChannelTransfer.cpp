/*
 * Carries sensor or source channels between the instrument and an editor's copies, and reports the
 * result in messages. The two protocols at the end drive a ChannelBook, whose UpLoad and DnLoad
 * pick the working or backup copies and pass them to one template loop per direction. A loop
 * returns the number of the channel that failed or 0, and the protocols turn that number into
 * text. The backup copies have two uses: an upload keeps the form's old data there, a download the
 * instrument's old data, so each overwrites what the last transfer left.
 */
#include "editors/setup/ChannelTransfer.h"

#include "editors/setup/IoPairs.h"
#include "editors/setup/SetupSteps.h"
#include "editors/setup/TransferBatch.h"
#include "link/CmdCommon.h"
#include "link/CmdSystem.h"
#include "link/Comm.h"
#include "platform/MsgBox.h"

#include <algorithm>

namespace {

const QString kCrLf = QStringLiteral("\r\n");

ChannelTwin makeSensorTwin() {
    ChannelTwin t;
    t.kind = ChannelKind::Sensor;
    t.word = QStringLiteral("Sensor");
    t.formName = QStringLiteral("frmSensors");
    t.gridName = QStringLiteral("grdSensor");
    t.caption = QStringLiteral("Sensor Setup");
    t.helpContext = 290;
    t.saveTitle = QStringLiteral("Save Sensor");
    t.saveMessage = QStringLiteral("Sensor changes must be written to KDX-740, so that I/O can be configured.");
    t.dnLoadTip = QStringLiteral("Write sensor setup to KDX-700.");
    t.upLoadTip = QStringLiteral("Read sensor setup from KDX-700.");
    t.selectTip = QStringLiteral("Select sensor(s) for upload & download.");
    t.uploadBracket = true;
    t.shutterPairs = true;
    t.shutterItems = {QStringLiteral("No"), QStringLiteral("Dual"), QStringLiteral("Yes")};
    t.shutterCodes = {0, 1, 2};
    return t;
}

ChannelTwin makeSourceTwin() {
    ChannelTwin t;
    t.kind = ChannelKind::Source;
    t.word = QStringLiteral("Source");
    t.formName = QStringLiteral("frmSources");
    t.gridName = QStringLiteral("grdSource");
    t.caption = QStringLiteral("Source Setup");
    t.helpContext = 310;
    t.saveTitle = QStringLiteral("Save Source");
    t.saveMessage = QStringLiteral("Source changes must be written to KDX-740, so that I/O can be configured.");
    t.dnLoadTip = QStringLiteral("Write source setup to KDX-700.");
    t.upLoadTip = QStringLiteral("Read source setup from KDX-700.");
    t.selectTip = QStringLiteral("Select source(s) for upload & download.");
    // The instrument takes the source reads without the batch brackets.
    t.uploadBracket = false;
    t.shutterPairs = false;
    // A source has its own shutter or none; the dual code 1 shows as "No".
    t.shutterItems = {QStringLiteral("No"), QStringLiteral("Yes")};
    // The codes stand in the same order as the items, so "Yes" at position 1 stands for code 2.
    // Both lists must keep the same length.
    t.shutterCodes = {0, 2};
    return t;
}

// These overloads let the loops below be written once: the table's type selects the sensor or the
// source commands.
int16_t readChannel(int n, SensorTable& t) { return ReadSensor(n, 0, t); }
int16_t readChannel(int n, SourceTable& t) { return ReadSource(n, 0, t); }
// The channel's input and relay lists, as the whole upload reads them: the editor never changes
// them, but what it hands back on OK is what the file then keeps and a download writes back.
int16_t readLists(int n, SensorTable& t) {
    // The first failure is returned at once, and the relay list is then not read.
    const int16_t s = ReadSensorInputs(n, t);
    return s != 0 ? s : ReadSensorRelays(n, t);
}
int16_t readLists(int n, SourceTable& t) {
    const int16_t s = ReadSourceInputs(n, t);
    return s != 0 ? s : ReadSourceRelays(n, t);
}
int16_t writeChannel(int n, const SensorTable& t) { return WriteSensor(n, 0, t); }
int16_t writeChannel(int n, const SourceTable& t) { return WriteSource(n, 0, t); }

// The upload into the working copies reads each channel's lists too; the reading of the
// instrument's data before a download does not need them, since no restore writes them.
template <typename Table>
int upLoadLoop(Table& channels, InputTable& inputs, RelayTable& relays, const ChannelSelection& checked,
               bool withLists) {
    const int count = ChannelCount();
    // Channels go in ascending order and the first failure ends the loop. With 1 and 3 checked and
    // 3 failing, the result is 3 and channel 1's new data is already in the table. With nothing
    // checked, nothing is exchanged and the result is 0.
    for (int i = 1; i <= count; ++i) {
        if (!checked[static_cast<size_t>(i)]) continue;
        if (readChannel(i, channels) != 0) return i;
        if (withLists && readLists(i, channels) != 0) return i;
        if (UpLoadIO(inputs, relays) != 0) return i;
    }
    return 0;
}

template <typename Table>
int dnLoadLoop(const Table& channels, InputTable& inputs, RelayTable& relays, const ChannelSelection& checked) {
    const int count = ChannelCount();
    for (int i = 1; i <= count; ++i) {
        if (!checked[static_cast<size_t>(i)]) continue;
        if (writeChannel(i, channels) != 0) return i;
        // The channels are only read here, but the input and relay copies are replaced by what the
        // instrument reports after each write. If this read fails, the channel counts as failed
        // although its own write passed.
        if (UpLoadIO(inputs, relays) != 0) return i;
    }
    return 0;
}

QString channelText(const ChannelTwin& twin, int n) { return twin.word + QLatin1Char(' ') + QString::number(n); }

}  // namespace

const ChannelTwin& SensorTwin() {
    // Built on the first call and kept until the program ends, so callers may hold the reference.
    static const ChannelTwin twin = makeSensorTwin();
    return twin;
}

const ChannelTwin& SourceTwin() {
    static const ChannelTwin twin = makeSourceTwin();
    return twin;
}

// The limits also keep the loops inside ChannelSelection, which has one element per channel plus
// the unused element 0. A negative answer gives 0, and one above NUM_SENSORS gives NUM_SENSORS.
int ChannelCount() { return std::clamp(static_cast<int>(Comm_GetChannels()), 0, NUM_SENSORS); }

int UpLoadChannels(SensorTable& c, InputTable& in, RelayTable& re, const ChannelSelection& s, bool withLists) {
    return upLoadLoop(c, in, re, s, withLists);
}
int UpLoadChannels(SourceTable& c, InputTable& in, RelayTable& re, const ChannelSelection& s, bool withLists) {
    return upLoadLoop(c, in, re, s, withLists);
}
int DnLoadChannels(const SensorTable& c, InputTable& in, RelayTable& re, const ChannelSelection& s) {
    return dnLoadLoop(c, in, re, s);
}
int DnLoadChannels(const SourceTable& c, InputTable& in, RelayTable& re, const ChannelSelection& s) {
    return dnLoadLoop(c, in, re, s);
}

// ---------------------------------------------------------------------------------------------
// The copies

template <typename Table>
int ChannelCopies<Table>::UpLoad(Copies copies, const ChannelSelection& checked) {
    if (copies == Copies::Working) return UpLoadChannels(channels, inputs, relays, checked, true);
    return UpLoadChannels(backupChannels, backupInputs, backupRelays, checked, false);
}

template <typename Table>
int ChannelCopies<Table>::DnLoad(Copies copies, const ChannelSelection& checked) {
    if (copies == Copies::Working) return DnLoadChannels(channels, inputs, relays, checked);
    return DnLoadChannels(backupChannels, backupInputs, backupRelays, checked);
}

namespace {

// Calls f with the member of Record that a grid row of the editor shows.
template <typename Record, typename F>
decltype(auto) withMember(ChannelField field, F&& f) {
    // The function f must return the same type for each member pointer, because decltype(auto)
    // allows only one return type. IndexerDelay leaves the switch for the last return, so that
    // each path returns a value.
    switch (field) {
    case ChannelField::Value:
        // The two records name this member differently, so the branch for the other record must be
        // dropped at compile time.
        if constexpr (std::is_same_v<Record, SensorRecord>) return f(&Record::Tooling);
        else return f(&Record::Voltage_Scale);
    case ChannelField::Shutter: return f(&Record::Shutter);
    case ChannelField::ShutterDelay: return f(&Record::Shutter_Delay);
    case ChannelField::NumPositions: return f(&Record::Num_Positions);
    case ChannelField::CurrentPosition: return f(&Record::Current_Position);
    case ChannelField::ControlType: return f(&Record::Control_Type);
    case ChannelField::DriveType: return f(&Record::Drive_Type);
    case ChannelField::FeedbackType: return f(&Record::Feedback_Type);
    case ChannelField::IndexerDelay: break;
    }
    return f(&Record::Indexer_Delay);
}

}  // namespace

template <typename Table>
MemberAccess ChannelCopies<Table>::Field(ChannelField field, int channel) {
    using Record = typename Table::value_type;
    // A channel outside 1 to 4 is moved to the nearest end: 0 gives channel 1 and 9 gives channel
    // 4.
    const size_t n = static_cast<size_t>(std::clamp(channel, 1, 4));
    // The record is looked up at each call, so the accessor sees what an upload or restore has put
    // there. It holds a pointer to this book and must not be used after the book is gone.
    std::function<Record&()> rec = [this, n]() -> Record& { return channels[n]; };
    return withMember<Record>(field, [&](auto member) { return Member(rec, member); });
}

template <typename Table>
const EditRow& ChannelCopies<Table>::Edit(ChannelField field) const {
    using Record = typename Table::value_type;
    // The return type is spelled out to keep the reference; without it the lambda would return a
    // copy, and Edit a reference to a dead temporary. Each member in withMember needs a row in the
    // catalogue, since the result of rowOf is used without a test.
    return withMember<Record>(field, [](auto member) -> const EditRow& {
        if constexpr (std::is_same_v<Record, SensorRecord>) return SensorColumns().rowOf(member)->edit;
        else return SourceColumns().rowOf(member)->edit;
    });
}

// The header declares these two as extern templates because some member bodies are only in this
// file. A book for another table type would need its own line here.
template class ChannelCopies<SensorTable>;
template class ChannelCopies<SourceTable>;

std::unique_ptr<ChannelBook> MakeChannelBook(const ChannelTwin& twin) {
    // The book keeps a reference to the program-wide list; its copies stay empty until
    // GetGlobalData is called.
    if (twin.kind == ChannelKind::Sensor) return std::make_unique<SensorCopies>(SensorList);
    return std::make_unique<SourceCopies>(SourceList);
}

// ---------------------------------------------------------------------------------------------
// The protocols

QString NoChannelsMessage(const ChannelTwin& twin) {
    return QStringLiteral("KDX-740 reports no installed channels.") + kCrLf + twin.word +
           QStringLiteral(" setup was not transferred.");
}

bool ChannelUpload(ChannelBook& book, const ChannelTwin& twin, const ChannelSelection& checked) {
    // Tested before SaveFormData, so a refused upload leaves both sets of copies untouched.
    if (ChannelCount() == 0) {
        MsgBox(NoChannelsMessage(twin), vbOKOnly);
        return false;
    }
    // Must come before the first read, which already overwrites the working copies.
    book.SaveFormData();
    TransferBatch batch(twin.uploadBracket);   // the brackets' replies are not examined
    const int failed = book.UpLoad(ChannelBook::Copies::Working, checked);
    if (failed != 0) {
        // All the working copies go back, not just the failed channel's: if 1 and 2 were read and
        // 3 failed, the new data of 1 and 2 is dropped too.
        book.RestoreFormData();
        batch.fail(channelText(twin, failed) + QStringLiteral(" upload error.  Original form data restored.") + Cmd_ReadFaultLine());
    }
    return failed == 0;
}

DownloadOutcome ChannelDownload(ChannelBook& book, const ChannelTwin& twin, const ChannelSelection& checked) {
    if (ChannelCount() == 0) {
        MsgBox(NoChannelsMessage(twin), vbOKOnly);
        return DownloadOutcome::Refused;
    }
    ParamFindings refused;
    // Only checked channels within the installed count are examined, so a bad value in a channel
    // that is not being written does not block the download.
    book.CheckWorking(refused, checked);
    if (!DownloadFindingsAccepted(refused)) return DownloadOutcome::Refused;
    SaveWriteSteps steps;
    // The instrument's present data first, so a failed write can be undone.
    steps.save = [&] {
        // Each step reports success as an empty string and failure as a text naming the channel.
        // This one fills the backup copies that the restore step sends back.
        const int n = book.UpLoad(ChannelBook::Copies::Backup, checked);
        return n == 0 ? QString() : channelText(twin, n) + QStringLiteral(" error saving existing KDX-740 data.");
    };
    steps.write = [&](const TransferBatch&) {
        const int n = book.DnLoad(ChannelBook::Copies::Working, checked);
        return n == 0 ? QString() : channelText(twin, n) + QStringLiteral("  download error.");
    };
    steps.restore = [&] {
        // The same selection is used as for the save, so only channels that were read into the
        // backup are written back. The loop also renews the backup's inputs and relays, which are
        // taken over below.
        const int n = book.DnLoad(ChannelBook::Copies::Backup, checked);
        return n == 0 ? QString() : channelText(twin, n) + QStringLiteral(" error restoring original KDX-740 data.");
    };
    switch (SaveWriteRestore(steps)) {
    case SaveWriteEnd::SaveFailed: return DownloadOutcome::SaveFailed;
    case SaveWriteEnd::Written: return DownloadOutcome::Written;
    case SaveWriteEnd::Restored:
        // The restore read the inputs and relays as the instrument now holds them; the working
        // copies must not keep the state of the failed write.
        book.TakeBackupIO();
        return DownloadOutcome::Restored;
    // After a failed restore the backup's inputs and relays may be only partly renewed, so they
    // are not taken over.
    case SaveWriteEnd::RestoreFailed: break;
    }
    return DownloadOutcome::RestoreFailed;
}
