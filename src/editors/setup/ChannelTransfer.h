#pragma once
// The sensor and source editors' data and transfers, without widgets. The two editors are twins:
// ChannelTwin holds what differs between them (names, texts, the upload's brackets, the shutter
// list; each member's caption, range, message and tip are its editor row in the catalogue),
// ChannelBook the working and backup copies of one editor (its channel table and the input and
// relay tables), and the functions below the channel loops and the upload and download protocols
// with their messages.
#include "editors/grid/GridRules.h"
#include "params/Model.h"
#include "params/ParamColumns.h"
#include "params/ParamChecks.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <array>
#include <memory>
#include <type_traits>

enum class ChannelKind { Sensor, Source };

// What tells the sensor editor from the source editor.
struct ChannelTwin {
    ChannelKind kind = ChannelKind::Sensor;
    QString word;          // "Sensor" / "Source": headers, boxes and messages
    QString formName;      // "frmSensors" / "frmSources"
    QString gridName;      // "grdSensor" / "grdSource"
    QString caption;       // window caption
    int helpContext = 0;
    QString saveTitle;     // title of the OK messages
    QString saveMessage;   // first line of the "write it first" question
    QString dnLoadTip, upLoadTip, selectTip;
    bool uploadBracket = true;  // the upload's reads go between "XSTART" and "XSTOP"
    bool shutterPairs = false;  // sensors 1 and 2, 3 and 4 share a dual shutter
    // The shutter list and the code each item stands for.
    QStringList shutterItems;
    QList<int> shutterCodes;
};
const ChannelTwin& SensorTwin();
const ChannelTwin& SourceTwin();

// The members of one channel record the grid shows, row by row.
enum class ChannelField {
    Value,            // Tooling (sensor) or Voltage_Scale (source)
    Shutter,
    ShutterDelay,
    NumPositions,
    CurrentPosition,
    ControlType,
    DriveType,
    FeedbackType,
    IndexerDelay,
};

// Channels a transfer takes: element i for channel i (1 to 4).
using ChannelSelection = std::array<bool, NUM_SENSORS + 1>;

// The installed channel count every loop uses, never outside 0 to 4 whatever "J" answered.
int ChannelCount();

// The working and backup copies of one editor. The grid and the transfers change only these;
// the program-wide tables change on PutGlobalData alone.
class ChannelBook {
public:
    enum class Copies { Working, Backup };
    virtual ~ChannelBook() = default;
    virtual ChannelKind kind() const = 0;
    // Channels 1 to 4 of the editor's table and inputs and relays 1 to 16 into the working copies.
    virtual void GetGlobalData() = 0;
    // The working copies back into the same program-wide records.
    virtual void PutGlobalData() = 0;
    virtual void SaveFormData() = 0;     // working -> backup
    virtual void RestoreFormData() = 0;  // backup -> working
    // After a restore: the working inputs and relays take what the restore read back.
    virtual void TakeBackupIO() = 0;
    // The channel loops over one set of copies (an upload into the working copies reads the
    // channels' lists too): the first channel that failed, 0 when all passed.
    virtual int UpLoad(Copies copies, const ChannelSelection& checked) = 0;
    virtual int DnLoad(Copies copies, const ChannelSelection& checked) = 0;
    // The findings of the working copies of the channels a download writes.
    virtual void CheckWorking(ParamFindings& out, const ChannelSelection& checked) const = 0;
    // A member of the working copy of channel 1 to 4, for the grid.
    virtual MemberAccess Field(ChannelField field, int channel) = 0;
    // The editor row of that member in the catalogue of the editor's records.
    virtual const EditRow& Edit(ChannelField field) const = 0;
};

// The copies of an editor working on `global` (SensorList or SourceList).
template <typename Table>
class ChannelCopies final : public ChannelBook {
public:
    explicit ChannelCopies(Table& global) : global_(global) {}
    ChannelKind kind() const override {
        return std::is_same_v<Table, SensorTable> ? ChannelKind::Sensor : ChannelKind::Source;
    }
    void GetGlobalData() override {
        for (int i = 1; i <= 4; ++i) channels[i] = global_[i];
        for (int j = 1; j <= NUM_INPUTS; ++j) inputs[j] = InputList[j];
        for (int j = 1; j <= NUM_RELAYS; ++j) relays[j] = RelayList[j];
    }
    void PutGlobalData() override {
        for (int i = 1; i <= 4; ++i) global_[i] = channels[i];
        for (int j = 1; j <= NUM_INPUTS; ++j) InputList[j] = inputs[j];
        for (int j = 1; j <= NUM_RELAYS; ++j) RelayList[j] = relays[j];
    }
    void SaveFormData() override {
        backupChannels = channels;
        backupInputs = inputs;
        backupRelays = relays;
    }
    void RestoreFormData() override {
        channels = backupChannels;
        inputs = backupInputs;
        relays = backupRelays;
    }
    void TakeBackupIO() override {
        inputs = backupInputs;
        relays = backupRelays;
    }
    int UpLoad(Copies copies, const ChannelSelection& checked) override;
    int DnLoad(Copies copies, const ChannelSelection& checked) override;
    void CheckWorking(ParamFindings& out, const ChannelSelection& checked) const override {
        for (int i = 1; i <= ChannelCount(); ++i)
            if (checked[static_cast<size_t>(i)]) CheckRecord(out, channels[static_cast<size_t>(i)], i);
    }
    MemberAccess Field(ChannelField field, int channel) override;
    const EditRow& Edit(ChannelField field) const override;

    Table channels{};
    InputTable inputs{};
    RelayTable relays{};
    Table backupChannels{};
    InputTable backupInputs{};
    RelayTable backupRelays{};

private:
    Table& global_;
};
extern template class ChannelCopies<SensorTable>;
extern template class ChannelCopies<SourceTable>;
using SensorCopies = ChannelCopies<SensorTable>;
using SourceCopies = ChannelCopies<SourceTable>;

// The editor's copies for its twin, working on SensorList or SourceList.
std::unique_ptr<ChannelBook> MakeChannelBook(const ChannelTwin& twin);

// The channel loops: for each checked channel 1 to ChannelCount(), in ascending order, read
// (upload) or write (download) all items of the channel, with an upload `withLists` its input
// and relay lists after them, then read every input and relay pair back (writing a channel lets
// the instrument reassign its I/O). Returns the channel being transferred when an exchange
// failed (an I/O read included), 0 when all passed.
int UpLoadChannels(SensorTable& channels, InputTable& inputs, RelayTable& relays, const ChannelSelection& checked,
                   bool withLists);
int UpLoadChannels(SourceTable& channels, InputTable& inputs, RelayTable& relays, const ChannelSelection& checked,
                   bool withLists);
int DnLoadChannels(const SensorTable& channels, InputTable& inputs, RelayTable& relays,
                   const ChannelSelection& checked);
int DnLoadChannels(const SourceTable& channels, InputTable& inputs, RelayTable& relays,
                   const ChannelSelection& checked);

// How a download ended.
enum class DownloadOutcome {
    Refused,        // no installed channels, or a value the instrument refuses: nothing sent
    Written,        // every checked channel written
    SaveFailed,     // the instrument's present data could not be read first: nothing written
    Restored,       // a write failed; the instrument's data was written back
    RestoreFailed,  // a write failed and so did writing the old data back
};

// Upload: the checked channels (and all inputs and relays) into the working copies; on a failure
// the working copies are put back as they were. True when every read passed.
bool ChannelUpload(ChannelBook& book, const ChannelTwin& twin, const ChannelSelection& checked);
// Download: between "XSTART" and "XSTOP", the instrument's present data into the backup copies,
// then the working copies to the instrument; on a failure the backup is written back.
DownloadOutcome ChannelDownload(ChannelBook& book, const ChannelTwin& twin, const ChannelSelection& checked);

// The message of a transfer refused because the instrument reports no channels.
QString NoChannelsMessage(const ChannelTwin& twin);
