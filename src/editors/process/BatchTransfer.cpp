// The batch transfers of the process editor: parameter groups 0..9 read from the instrument
// (upload) or written to it (download), one group per "XSTART"/"XSTOP" batch, under the shared
// progress window. The whole download then rewrites sensors and sources, reads inputs, relays,
// sensors and sources back and saves the set into the current database file after a one-time
// "_org.mdb" backup.
//
// Every batch whose "XSTART" went out is closed with "XSTOP", also when the group fails, so the
// instrument is never left locked. A group whose "XSTART" fails returns that status; its "XSTOP"
// then goes out without a message of its own.
#include "editors/process/CurrentRecords.h"
#include "editors/process/frmProcess.h"
#include "editors/process/frmProcessInternal.h"
#include "link/CmdSet.h"
#include "link/Comm.h"
#include "link/CommFrame.h"
#include "params/Database.h"
#include "platform/MsgBox.h"
#include "support/FileHelpers.h"
#include "support/MainWindowHooks.h"
#include "support/TextHelpers.h"

#include <QElapsedTimer>

#include <cmath>
#include <vector>

namespace {

QString N(int n) { return QString::number(n); }

void Tell(const QString& text) { MsgBox(text, vbOKOnly); }

// Inputs and relays: 4 per installed channel; sensors and sources: one per channel. A channel
// count outside 0..4 (none read yet, or a damaged reply) is kept inside the tables.
int Channels() {
    const int n = Comm_GetChannels();
    return n < 0 ? 0 : (n > NUM_SENSORS ? NUM_SENSORS : n);
}

int Percent(int n, int count) { return count > 0 ? static_cast<int>(std::nearbyint(n * 100.0 / count)) : 0; }

// Progress of item n of count. The window is brought up to date at the first and the last item
// and otherwise at most every 100 ms (ten times a second): a repaint per item would cost more than the exchange
// itself, and the eye cannot follow faster.
void Progress(const QString& label2, int n, int count) {
    static QElapsedTimer shown;
    if (n != 1 && n != count && shown.isValid() && shown.elapsed() < 100) return;
    ProgressWindow& sp = Splash();
    sp.setLabel2(label2);
    sp.setValue(Percent(n, count));
    shown.start();
}

// The chain as the transfers walk it: a record's co-deposition link is followed before its next
// layer (the tree and the chain editing keep the model's own order). The pool is looked at only
// when the next step is asked for, so an upload follows the links each read brings. The walk
// stops at a link outside the pool, at a slot it has seen before and after `count` records.
class TransferChain {
public:
    TransferChain(int firstLayer, int count) : slot_(firstLayer), count_(count), seen_(NUM_LAYERS + 1, false) {}
    bool next(ChainStep& step) {
        if (taken_ >= count_) return false;
        if (taken_ > 0) {
            const LayerRecord& prev = LayerPool[static_cast<size_t>(slot_)];
            if (prev.CoDep_Layer >= 1) {
                slot_ = prev.CoDep_Layer;
                ++member_;
            } else {
                slot_ = prev.Next_Layer;
                ++group_;
                member_ = 0;
            }
        }
        if (!IsLayerNum(slot_) || seen_[static_cast<size_t>(slot_)]) {
            taken_ = count_;
            return false;
        }
        seen_[static_cast<size_t>(slot_)] = true;
        ++taken_;
        step = {slot_, group_, member_};
        return true;
    }

private:
    int slot_;
    int count_;
    int taken_ = 0;
    int group_ = 1;
    int member_ = 0;
    std::vector<bool> seen_;
};

QString FailureText(const QString& prefix, const QString& label, int status) {
    return prefix + label + kCrLf + Comm_ErrorText(status);
}

const QString kReadError = QStringLiteral("Instrument Read Error: ");
const QString kWriteError = QStringLiteral("Instrument Write Error: ");

// A failed write of a named item. A name the link cannot carry (a "!", a zero byte, a character
// without a Latin-1 byte) is never sent, and the link reports it as "Bad Command", which reads as
// if the instrument had refused it: the message names the cause instead.
void TellWriteFailure(const QString& label, int status, const QString& name) {
    if (status == COMM_BAD_COMMAND && Comm_CheckCommandText(name) == FrameProblem::BadCharacter) {
        Tell(kWriteError + label + kCrLf + QStringLiteral("The name of ") + label +
             QStringLiteral(" cannot be sent to the instrument."));
        return;
    }
    Tell(FailureText(kWriteError, label, status));
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Batch brackets

int16_t frmProcess::openBatch(bool upload) {
    Comm_SendCommand(QStringLiteral("XSTART"));
    const int16_t status = Comm_GetStatus();
    if (status == 0) return 0;
    Tell(upload ? QStringLiteral("Error: Batch Upload Lock") : QStringLiteral("Error: Batch Download Lock"));
    // An "XSTART" refused because another exchange was in progress never reached the instrument.
    // Otherwise an instrument that did take it is unlocked again, quietly: the group has had its
    // one message, and a silent instrument must not cost a second box.
    if (status != COMM_BUSY) Comm_SendCommand(QStringLiteral("XSTOP"));
    return status;
}

void frmProcess::closeBatch(bool upload) {
    Comm_SendCommand(QStringLiteral("XSTOP"));
    if (Comm_GetStatus() != 0)
        Tell(upload ? QStringLiteral("Error: Batch Upload Unlock") : QStringLiteral("Error: Batch Download Unlock"));
}

// ---------------------------------------------------------------------------------------------
// Upload

int16_t frmProcess::UploadGroup(int g) {
    if (!Comm_IsOnline()) {
        Tell(kReadError + QStringLiteral("Instrument not online.") + kCrLf + Comm_ErrorText(1));
        return 1;
    }
    BusyGuard busy(*this);
    SetEditSource(1);
    InstrumentDataUnsaved = true;
    const int16_t lock = openBatch(true);
    if (lock != 0) return lock;
    const int16_t result = uploadItems(g);
    closeBatch(true);
    return result;
}

// Reads the chain of process n slot by slot: each read brings the record's links, which the
// model's chain cursor follows, so a chain that loops or runs past 999 records ends there.
// Free says whether a chain in memory uses the slot, so the instrument's own flag that the read
// brings along is not kept: every slot read into the chain is in use. Slots outside the chains
// read keep theirs.
int16_t frmProcess::uploadProcessChain(int n) {
    ProcessRecord& process = ProcessList[static_cast<size_t>(n)];
    auto empty = [&process] {
        process.First_Layer = -1;
        process.Number_Layers = 0;
        process.Number_Act_Layers = 0;
    };
    if (process.First_Layer < 1) {
        empty();
        return 0;
    }
    TransferChain chain(process.First_Layer, NUM_LAYERS);
    ChainStep step;
    int records = 0, groups = 0;
    while (chain.next(step)) {
        CurrentLayerNum = static_cast<int16_t>(step.slot);
        const int16_t r = ReadLayer(step.slot, 0);
        if (r != 0) {
            Tell(QStringLiteral("Upload error. ") + Comm_ErrorText(Comm_GetStatus()) + QStringLiteral(".") + kCrLf +
                 QStringLiteral("Process: ") + N(n) + QStringLiteral("  Layer: ") + N(step.slot));
            // No half-read chain stays behind.
            empty();
            return r;
        }
        LayerPool[static_cast<size_t>(step.slot)].Free = 0;
        ++records;
        groups = step.group;
    }
    if (records == 0) {
        // A first slot outside the pool: the process has no layers.
        empty();
        return 0;
    }
    process.Number_Layers = static_cast<int16_t>(groups);
    process.Number_Act_Layers = static_cast<int16_t>(records);
    return 0;
}

int16_t frmProcess::uploadItems(int g) {
    ProgressWindow& sp = Splash();
    const int ch = Channels();
    switch (g) {
    case 0:
        sp.setLabel1(QStringLiteral("Reading Processes:"));
        for (int n = 1; n <= NUM_PROCESSES; ++n) {
            Progress(QStringLiteral("Process ") + N(n), n, NUM_PROCESSES);
            const int16_t r = ReadProcess(n, 0);
            if (r != 0) {
                Tell(FailureText(kReadError, QStringLiteral("Process ") + N(n), r));
                return r;
            }
            const int16_t c = uploadProcessChain(n);
            if (c != 0) return c;
        }
        return 0;
    case 2:
        sp.setLabel1(QStringLiteral("Reading Films:"));
        for (int n = 1; n <= NUM_FILMS; ++n) {
            Progress(QStringLiteral("Film ") + N(n), n, NUM_FILMS);
            const int16_t r = ReadFilm(n, 0);
            if (r != 0) {
                Tell(FailureText(kReadError, QStringLiteral("Film ") + N(n), r));
                return r;
            }
        }
        return 0;
    case 3:
        sp.setLabel1(QStringLiteral("Reading Materials:"));
        for (int n = 1; n <= NUM_MATERIALS; ++n) {
            Progress(QStringLiteral("Material ") + N(n), n, NUM_MATERIALS);
            const int16_t r = ReadMaterial(n, 0);
            if (r != 0) {
                Tell(FailureText(kReadError, QStringLiteral("Material ") + N(n), r));
                return r;
            }
        }
        return 0;
    case 4:
    case 5: {
        const bool relays = g == 4;
        sp.setLabel1(relays ? QStringLiteral("Reading Relays:") : QStringLiteral("Reading Inputs:"));
        const QString name = relays ? QStringLiteral("Relay ") : QStringLiteral("Input ");
        const int count = 4 * ch;
        for (int n = 1; n <= count; ++n) {
            Progress(name + N(n), n, count);
            const int16_t r = relays ? ReadRelay(n, 0, RelayList) : ReadInput(n, 0, InputList);
            if (r != 0) {
                Tell(FailureText(kReadError, name + N(n), r));
                return r;
            }
        }
        return 0;
    }
    case 6:
    case 7: {
        const bool sensors = g == 6;
        sp.setLabel1(sensors ? QStringLiteral("Reading Sensors:") : QStringLiteral("Reading Sources:"));
        const QString name = sensors ? QStringLiteral("Sensor ") : QStringLiteral("Source ");
        for (int n = 1; n <= ch; ++n) {
            Progress(name + N(n), n, ch);
            int16_t r = sensors ? ReadSensor(n, 0, SensorList) : ReadSource(n, 0, SourceList);
            QString label = name + N(n);
            if (r == 0) {
                r = sensors ? ReadSensorInputs(n, SensorList) : ReadSourceInputs(n, SourceList);
                label = name + N(n) + QStringLiteral(" Inputs");
            }
            if (r == 0) {
                r = sensors ? ReadSensorRelays(n, SensorList) : ReadSourceRelays(n, SourceList);
                label = name + N(n) + QStringLiteral(" Relays");
            }
            if (r != 0) {
                Tell(FailureText(kReadError, label, r));
                return r;
            }
        }
        return 0;
    }
    case 8:
        sp.setLabel1(QStringLiteral("Reading Logic:"));
        for (int n = 1; n <= NUM_LOGIC; ++n) {
            Progress(QStringLiteral("Statement ") + N(n), n, NUM_LOGIC);
            const int16_t r = ReadLogic(n, LogicList);
            if (r != 0) {
                Tell(FailureText(kReadError, QStringLiteral("Logic Statement ") + N(n), r));
                return r;
            }
        }
        return 0;
    case 9: {
        sp.setLabel1(QStringLiteral("Reading System:"));
        sp.setLabel2(QString());
        const int16_t r = ReadSystem(0);
        if (r != 0) {
            Tell(FailureText(kReadError, QStringLiteral("System Setup"), r));
            return r;
        }
        return 0;
    }
    default:
        return 0;  // group 1 and unknown groups: the batch brackets only
    }
}

void frmProcess::showTransferProgress(bool upload) {
    ProgressWindow& sp = Splash();
    sp.setCaption(upload ? QStringLiteral("Read Instrument") : QStringLiteral("Write Instrument"));
    sp.setValue(0);
    sp.show();
}

bool frmProcess::UploadAll() {
    BusyGuard busy(*this);
    showTransferProgress(true);
    if (Comm_GetStatus() != 0) {
        Splash().unload();
        Tell(QStringLiteral("Error: Batch Upload Lock"));
        return false;
    }
    bool complete = true;
    for (int g = 0; g <= 9; ++g)
        if (UploadGroup(g) != 0) complete = false;
    Splash().unload();
    setWindowTitle(QStringLiteral("Edit - [Instrument Upload]"));
    if (Comm_GetStatus() != 0) {
        Tell(QStringLiteral("Error: Batch Upload Unlock"));
        complete = false;
    }
    return complete;
}

// ---------------------------------------------------------------------------------------------
// Download

int16_t frmProcess::DownloadGroup(int g) {
    if (!Comm_IsOnline()) {
        Tell(kWriteError + QStringLiteral("Instrument not online.") + kCrLf + Comm_ErrorText(1));
        return 1;
    }
    BusyGuard busy(*this);
    if (!DownloadValuesAccepted({g}, Channels())) return COMM_BAD_DATA;  // nothing goes out, not even "XSTART"
    const int16_t lock = openBatch(false);
    if (lock != 0) return lock;
    const int16_t result = downloadItems(g);
    closeBatch(false);
    return result;
}

int16_t frmProcess::downloadItems(int g) {
    ProgressWindow& sp = Splash();
    const int ch = Channels();
    switch (g) {
    case 0: {
        // The model check comes first: nothing of any process is written for a wrong model.
        for (int p = 1; p <= NUM_PROCESSES; ++p) {
            if (ProcessList[static_cast<size_t>(p)].Number_Act_Layers <= 0) continue;
            const int16_t c = CheckProcessChannels(p);
            if (c == COMM_NEED_4_CHANNELS || c == COMM_NEED_CODEP) {
                const QString need = c == COMM_NEED_4_CHANNELS ? QStringLiteral(" requires four channel KDX-740.")
                                                               : QStringLiteral(" requires CoDep model KDX-740C.");
                Tell(kWriteError + QStringLiteral("Process ") + N(p) + need + kCrLf +
                     QStringLiteral("Process downloads aborted!") + kCrLf + Comm_ErrorText(c));
                return c;
            }
        }
        sp.setLabel1(QStringLiteral("Writing Processes:"));
        for (int n = 1; n <= NUM_PROCESSES; ++n) {
            Progress(QStringLiteral("Process ") + N(n), n, NUM_PROCESSES);
            const int16_t r = WriteProcess(n, 0);
            if (r != 0) {
                TellWriteFailure(QStringLiteral("Process ") + N(n), r, ProcessList[static_cast<size_t>(n)].Name.str());
                return r;
            }
            ProcessRecord& process = ProcessList[static_cast<size_t>(n)];
            TransferChain walk(process.First_Layer, process.Number_Act_Layers);
            ChainStep step;
            while (walk.next(step)) {
                CurrentLayerNum = static_cast<int16_t>(step.slot);
                LayerRecord& layer = LayerPool[static_cast<size_t>(step.slot)];
                layer.Free = 0;
                const int output = layer.Output_Number;
                const int16_t lr = WriteLayer(step.slot, 0);
                if (lr != 0) {
                    // The instrument gets the process without layers; memory keeps the chain.
                    const ProcessRecord kept = process;
                    process.First_Layer = -1;
                    process.Number_Layers = 0;
                    process.Number_Act_Layers = 0;
                    WriteProcess(n, 0);
                    process.First_Layer = kept.First_Layer;
                    process.Number_Layers = kept.Number_Layers;
                    process.Number_Act_Layers = kept.Number_Act_Layers;
                    Tell(kWriteError + QStringLiteral("Process ") + N(n) + QStringLiteral("  Layer: ") + N(step.group) +
                         QStringLiteral(".") + N(output) + kCrLf + Comm_ErrorText(lr));
                    return lr;
                }
            }
        }
        return 0;
    }
    case 2: {
        for (int f = 1; f <= NUM_FILMS; ++f) {
            if (CheckFilmChannels(f) == COMM_NEED_4_CHANNELS) {
                Tell(kWriteError + QStringLiteral("Film ") + N(f) + QStringLiteral(" requires four channel KDX-740.") +
                     kCrLf + QStringLiteral("Film downloads aborted.") + kCrLf + Comm_ErrorText(COMM_NEED_4_CHANNELS));
                return COMM_NEED_4_CHANNELS;
            }
        }
        for (int n = 1; n <= NUM_FILMS; ++n) {
            sp.setLabel1(QStringLiteral("Writing Films:"));
            Progress(QStringLiteral("Film ") + N(n), n, NUM_FILMS);
            const int16_t r = WriteFilm(n, 0);
            if (r != 0) {
                TellWriteFailure(QStringLiteral("Film ") + N(n), r, FilmList[static_cast<size_t>(n)].Name.str());
                return r;
            }
        }
        return 0;
    }
    case 3:
        sp.setLabel1(QStringLiteral("Writing Materials:"));
        for (int n = 1; n <= NUM_MATERIALS; ++n) {
            Progress(QStringLiteral("Material ") + N(n), n, NUM_MATERIALS);
            const int16_t r = WriteMaterial(n, 0);
            if (r != 0) {
                TellWriteFailure(QStringLiteral("Material ") + N(n), r, MaterialList[static_cast<size_t>(n)].Name.str());
                return r;
            }
        }
        return 0;
    case 4:
    case 5: {
        const bool relays = g == 4;
        sp.setLabel1(relays ? QStringLiteral("Writing Relays:") : QStringLiteral("Writing Inputs:"));
        const QString name = relays ? QStringLiteral("Relay ") : QStringLiteral("Input ");
        const int count = 4 * ch;
        if (relays) {
            // Every physical pin is freed first, so no relay write collides with an old owner.
            for (int j = 1; j <= count; ++j) FreeIOPins(j);
        }
        for (int n = 1; n <= count; ++n) {
            Progress(name + N(n), n, count);
            const int16_t r = relays ? WriteRelay(n, 0, RelayList) : WriteInput(n, 0, InputList);
            if (r != 0) {
                TellWriteFailure(name + N(n), r,
                                 relays ? RelayList[static_cast<size_t>(n)].Name.str() : InputList[static_cast<size_t>(n)].Name.str());
                return r;
            }
        }
        return 0;
    }
    case 6:
    case 7: {
        const bool sensors = g == 6;
        sp.setLabel1(sensors ? QStringLiteral("Writing Sensors:") : QStringLiteral("Writing Sources:"));
        const QString name = sensors ? QStringLiteral("Sensor ") : QStringLiteral("Source ");
        for (int n = 1; n <= ch; ++n) {
            Progress(name + N(n), n, ch);
            int16_t r = sensors ? WriteSensor(n, 0, SensorList) : WriteSource(n, 0, SourceList);
            QString label = name + N(n);
            if (r == 0) {
                r = sensors ? WriteSensorInputs(n, SensorList) : WriteSourceInputs(n, SourceList);
                label = name + N(n) + QStringLiteral(" Inputs");
            }
            if (r == 0) {
                r = sensors ? WriteSensorRelays(n, SensorList) : WriteSourceRelays(n, SourceList);
                label = name + N(n) + QStringLiteral(" Relays");
            }
            if (r != 0) {
                Tell(FailureText(kWriteError, label, r));
                return r;
            }
        }
        return 0;
    }
    case 8:
        sp.setLabel1(QStringLiteral("Writing Logic:"));
        for (int n = 1; n <= NUM_LOGIC; ++n) {
            Progress(QStringLiteral("Statement ") + N(n), n, NUM_LOGIC);
            const int r = static_cast<int>(WriteLogic(n, LogicList));
            if (r != 0) {
                TellWriteFailure(QStringLiteral("Logic Statement ") + N(n), r, LogicList[static_cast<size_t>(n)].Name.str());
                return static_cast<int16_t>(r);
            }
        }
        return 0;
    case 9: {
        sp.setLabel1(QStringLiteral("Writing System:"));
        sp.setLabel2(QString());
        const int16_t r = WriteSystem(0);
        if (r != 0) {
            Tell(FailureText(kWriteError, QStringLiteral("System Setup"), r));
            return r;
        }
        return 0;
    }
    default:
        return 0;
    }
}

bool frmProcess::DownloadAll() {
    if (Comm_GetStatus() != 0) {
        Tell(QStringLiteral("Error: Batch Download Lock"));
        return false;
    }
    if (!DownloadValuesAccepted(WholeDownloadGroups(), Channels())) return false;
    BusyGuard busy(*this);
    showTransferProgress(false);
    bool complete = true;
    for (int g = 0; g <= 9; ++g) {
        const int16_t r = DownloadGroup(g);
        if (g == 0 && (r == COMM_NEED_4_CHANNELS || r == COMM_NEED_CODEP)) {
            Tell(QStringLiteral("Wrong instrument for this database.") + kCrLf + QStringLiteral("Remaining downloads aborted."));
            Splash().unload();
            return false;
        }
        if (r != 0) complete = false;  // reported by the group; the next group still goes out
    }
    Splash().unload();
    if (Comm_GetStatus() != 0) {
        Tell(QStringLiteral("Error: Batch Download Unlock"));
        return false;
    }

    // Sensors and sources once more, channel by channel, outside any batch. A failure is told as
    // every other failed write is: the download stops short of the save, and the user must not
    // be left to think it went through.
    int16_t r = 0;
    const int ch = Channels();
    for (int c = 1; c <= ch && r == 0; ++c) {
        QString label = QStringLiteral("Sensor ") + N(c);
        r = WriteSensor(c, 0, SensorList);
        if (r == 0) {
            label = QStringLiteral("Source ") + N(c);
            r = WriteSource(c, 0, SourceList);
        }
        if (r != 0) Tell(FailureText(kWriteError, label, r));
    }
    // What the instrument made of the inputs, relays, sensors and sources comes back to memory
    // (each group tells its own failure).
    if (r == 0) r = UploadGroup(5);
    if (r == 0) r = UploadGroup(4);
    if (r == 0) r = UploadGroup(6);
    if (r == 0) r = UploadGroup(7);
    if (r != 0) return false;

    // The file as it was before its first download stays beside it.
    const qsizetype keep = CurrentDbPath.size() > 4 ? CurrentDbPath.size() - 4 : 0;
    const QString backup = CurrentDbPath.left(keep) + QStringLiteral("_org.mdb");
    if (!FileExists(backup) && FileExists(CurrentDbPath)) CopyFile(CurrentDbPath, backup);
    if (DBSave(CurrentDbPath))
        InstrumentDataUnsaved = false;
    else
        complete = false;  // the save has told its failure
    return complete;
}
