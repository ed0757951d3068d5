#pragma once
// What must hold for any reply texts that reach the field parsing of the read commands: shared by
// the fuzz target and the regression tests, which feed it the same bytes. The input is cut at
// each "\n" into reply texts, answered in turn to the commands the reads send (from the first
// again when there are fewer); a text that begins with a status letter "A" to "G" is answered
// with that letter and the rest, any other with "A" and the whole text. Whatever the replies, no
// read leaves the link busy, and a read that fails leaves the record it reads (the readings, the
// run status) as it was.
#include "link/CmdSet.h"
#include "link/Comm.h"
#include "link/transport/LinkTransport.h"
#include "params/Model.h"
#include "platform/MsgBox.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <array>
#include <functional>
#include <memory>

namespace fuzzcheck {

class ReadRepliesCheck {
public:
    ReadRepliesCheck() {
        transport_.setPeer([this](const QByteArray& frame) {
            // The probe the link sends after a reply it could not take is answered as the
            // instrument does, with its identification: the reads after it go on.
            if (frame.size() > 2 && frame.at(2) == '@') {
                transport_.deliver(Comm_BuildReplyFrame('A', "KDX740  6.43"));
                return;
            }
            QByteArray piece = pieces_.isEmpty() ? QByteArray() : pieces_.at(next_++ % pieces_.size());
            char letter = 'A';
            if (!piece.isEmpty() && piece.at(0) >= 'A' && piece.at(0) <= 'G') {
                letter = piece.at(0);
                piece.remove(0, 1);
            }
            // The frame carries neither "!" nor a zero byte, and at most 219 data bytes.
            piece.replace('!', QByteArray()).replace('\0', QByteArray());
            transport_.deliver(Comm_BuildReplyFrame(letter, piece.left(kMaxReplyData)));
        });
        Comm_UseTransport(&transport_);
        // The records the reads store into start every input as the defaults left them.
        InitDefaults();
        ResetRunReadings();
        pristine_ = std::make_unique<Records>(Records::Take());
        // The material reads ask whether to try a value again: no.
        oldBoxes_ = SetMsgBoxResponder([](const MsgBoxCall&) { return static_cast<int>(vbNo); });
    }
    ~ReadRepliesCheck() {
        SetMsgBoxResponder(oldBoxes_);
        Comm_UseTransport(nullptr);
        Comm_ResetLink();
    }
    ReadRepliesCheck(const ReadRepliesCheck&) = delete;
    ReadRepliesCheck& operator=(const ReadRepliesCheck&) = delete;

    bool holds(const QByteArray& input) {
        const bool ok = run(input);
        // Nothing this input made outlives it (the fuzzer takes memory kept past an input for a
        // leak).
        pristine_->Restore();
        ResetRunReadings();
        Comm_ResetLink();
        pieces_.clear();
        transport_.clearLog();
        // The reply waits' connections to the transport and to the link's wake-up are let go by
        // their senders at the next signal: give each one now.
        Comm_SetStatus(0);
        transport_.deliver(QByteArray(1, ' '));
        transport_.discardInput();
        return ok;
    }

private:
    bool run(const QByteArray& input) {
        pieces_ = input.split('\n');
        next_ = 0;
        Comm_ResetLink();
        // A reply of another shape than the read asks is dropped and the read ends as a time-out
        // after a short quiet (a tenth of the time-out). The answers come within the send here,
        // so a short time-out loses none and keeps the inputs coming.
        CommLink().ReplyTimeoutMs = 10;
        CommLink().Online = true;
        CommLink().NumChannels = static_cast<int16_t>(input.size() % 2 ? 2 : 4);
        pristine_->Restore();
        ResetRunReadings();
        int16_t inputState = 7, relayState = 7;
        // Each read with what it may store into: a copy taken before, compared after a failure.
        const struct {
            std::function<int()> run;
            std::function<std::function<bool()>()> watch;
        } reads[] = {
            {[] { return ReadProcess(1, 0); }, [] { return Keeps(ProcessList[1]); }},
            {[] { return ReadProcess(2, 3); }, [] { return Keeps(ProcessList[2]); }},
            {[] { return ReadLayer(1, 0); }, [] { return Keeps(LayerPool[1]); }},
            {[] { return ReadLayer(2, 27); }, [] { return Keeps(LayerPool[2]); }},
            {[] { return ReadFilm(1, 0); }, [] { return Keeps(FilmList[1]); }},
            {[] { return ReadFilm(2, 402); }, [] { return Keeps(FilmList[2]); }},
            {[] { return ReadMaterial(1, 0); }, [] { return Keeps(MaterialList[1]); }},
            {[] { return ReadSystem(0); }, [] { return Keeps(SystemParams); }},
            {[] { return ReadSystem(7); }, [] { return Keeps(SystemParams); }},
            {[] { return ReadSensor(1, 0, SensorList); }, [] { return Keeps(SensorList[1]); }},
            {[] { return ReadSource(2, 0, SourceList); }, [] { return Keeps(SourceList[2]); }},
            {[] { return ReadSensorInputs(1, SensorList); }, [] { return Keeps(SensorList[1]); }},
            {[] { return ReadSensorRelays(1, SensorList); }, [] { return Keeps(SensorList[1]); }},
            {[] { return ReadSourceInputs(2, SourceList); }, [] { return Keeps(SourceList[2]); }},
            {[] { return ReadSourceRelays(2, SourceList); }, [] { return Keeps(SourceList[2]); }},
            {[] { return ReadInput(1, 0, InputList); }, [] { return Keeps(InputList[1]); }},
            {[] { return ReadRelay(3, 0, RelayList); }, [] { return Keeps(RelayList[3]); }},
            {[&] { return ReadIOState(1, inputState, relayState); },
             [&] { return Both(Keeps(inputState), Keeps(relayState)); }},
            {[] { return ReadLogic(1, LogicList); }, [] { return Keeps(LogicList[1]); }},
            {[] { return SelectProcess(4); }, [] { return Keeps(ProcessList[4]); }},
            // A phase the reply gives as negative is returned as it stands; a read that failed is
            // one whose exchange failed.
            {[] {
                 GetRunStatus();
                 return Comm_GetStatus() != 0 ? -1 : 0;
             },
             [] {
                 return [time = RunTime(), process = RunProcessNum(), layer = RunLayerNum()] {
                     return time == RunTime() && process == RunProcessNum() && layer == RunLayerNum();
                 };
             }},
            {[] { return GetOutputReadings(); },
             [] { return Both(Both(Keeps(Readings.OutRate), Keeps(Readings.OutDev)), Both(Keeps(Readings.OutThick), Keeps(Readings.OutPower))); }},
            {[] { return GetSensorReadings(); },
             [] { return Both(Keeps(Readings.SensRate), Both(Keeps(Readings.SensThick), Keeps(Readings.SensFreq))); }},
        };
        for (const auto& read : reads) {
            const std::function<bool()> kept = read.watch();
            const int result = read.run();
            if (CommLink().CommStatus == COMM_BUSY || !CommLink().CurrentCommand.isEmpty()) return false;
            if (result != 0 && !kept()) return false;
        }
        return true;
    }

    // True while `live` still holds what it held when this was called.
    template <typename T>
    static std::function<bool()> Keeps(const T& live) {
        return [copy = live, &live] { return copy == live; };
    }
    static std::function<bool()> Both(std::function<bool()> a, std::function<bool()> b) {
        return [a = std::move(a), b = std::move(b)] { return a() && b(); };
    }

    // The records the reads below store into.
    struct Records {
        std::array<ProcessRecord, 4> processes;
        std::array<LayerRecord, 2> layers;
        std::array<FilmRecord, 2> films;
        MaterialRecord material;
        SystemBlock system;
        SensorRecord sensor;
        SourceRecord source;
        InputRecord input;
        RelayRecord relay;
        LogicRecord statement;
        static Records Take() {
            return {{ProcessList[1], ProcessList[2], ProcessList[3], ProcessList[4]},
                    {LayerPool[1], LayerPool[2]},
                    {FilmList[1], FilmList[2]},
                    MaterialList[1], SystemParams, SensorList[1], SourceList[2], InputList[1], RelayList[3],
                    LogicList[1]};
        }
        void Restore() const {
            for (int i = 0; i < 4; ++i) ProcessList[i + 1] = processes[static_cast<size_t>(i)];
            LayerPool[1] = layers[0];
            LayerPool[2] = layers[1];
            FilmList[1] = films[0];
            FilmList[2] = films[1];
            MaterialList[1] = material;
            SystemParams = system;
            SensorList[1] = sensor;
            SourceList[2] = source;
            InputList[1] = input;
            RelayList[3] = relay;
            LogicList[1] = statement;
        }
    };

    InProcessTransport transport_;
    std::unique_ptr<Records> pristine_;
    QList<QByteArray> pieces_;
    qsizetype next_ = 0;
    MsgBoxResponder oldBoxes_;
};

}  // namespace fuzzcheck
