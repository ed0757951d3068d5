#include "monitor/DataLog.h"

#include "link/CmdRuntime.h"
#include "link/CmdSystem.h"
#include "monitor/LiveGraphs.h"
#include "monitor/PhaseNames.h"
#include "monitor/ReadingsFormat.h"
#include "params/Model.h"
#include "platform/MsgBox.h"
#include "support/FileHelpers.h"

#include <QCoreApplication>
#include <QFile>
#include <QLocale>

#include <cmath>
#include <unistd.h>

DataLogState DataLog;

void ResetDataLog() { DataLog = DataLogState{}; }

namespace {

const QString kCrLf = QStringLiteral("\r\n");

// How early a poll may come and still write the row that falls due: well under one poll of the
// polling loop, so a row is never written a whole poll early.
constexpr float kDueTolerance = 0.1F;

// Every line reaches the disk before the next poll, so a crash or power loss loses no row.
void syncToDisk(const QString& path) {
    QFile f(path);
    if (f.open(QIODevice::ReadOnly)) ::fdatasync(f.handle());
}

void appendLine(const QString& text) {
    if (AppendToTextFile(DataLog.LogFile, text)) syncToDisk(DataLog.LogFile);
}

// Marks the start block on its way (see DataLogState::StartInProgress).
struct StartScope {
    StartScope() { DataLog.StartInProgress = true; }
    ~StartScope() { DataLog.StartInProgress = false; }
};

}  // namespace

QString LogDateText() { return QLocale::system().toString(ClockNow().date(), QLocale::ShortFormat); }

QString LogTimeText() { return ClockNow().time().toString(QStringLiteral("h:mm:ss")); }

QString FormatThick(double angstrom) {
    const double x = angstrom / 1000;
    if (x < 10) return FixedText(x, 3);
    if (x < 100) return FixedText(x, 2);
    if (x < 1000) return FixedText(x, 1);
    return QString();
}

QString LogRowText(double runTime, const QString& phaseName) {
    QString row = FixedText(runTime, 1) + QStringLiteral(", ") + phaseName;
    for (size_t i = 0; i < 4; ++i) {
        row += QStringLiteral(", ") + FixedText(Readings.OutRate[i], 2) + QLatin1Char(',') + FixedText(Readings.OutDev[i], 1) +
               QLatin1Char(',') + FormatThick(Readings.OutThick[i] * 1000) + QLatin1Char(',') + FixedText(Readings.OutPower[i], 1);
    }
    row += QStringLiteral(", Sensors:");
    for (size_t i = 0; i < 4; ++i) {
        row += QStringLiteral(", ") + FixedText(Readings.SensRate[i], 2) + QLatin1Char(',') +
               FormatThick(Readings.SensThick[i] * 1000) + QLatin1Char(',') + FixedText(Readings.SensFreq[i], 3);
    }
    return row;
}

namespace {

void writeStartBlock(int* periodMs) {
    if (DataLog.LogType == 1) KillFile(DataLog.LogFile);
    const int32_t size = GetFileSize(DataLog.LogFile);
    if (size > 1000000) {
        QCoreApplication::processEvents();
        if (MsgBox(QStringLiteral("Log file size is ") + QString::number(size) + QStringLiteral(". Delete?"), vbYesNo) ==
            vbYes)
            KillFile(DataLog.LogFile);
    }
    appendLine(QStringLiteral("Start:   Date: ") + LogDateText() + QStringLiteral("   Time: ") + LogTimeText() + kCrLf);
    appendLine(QStringLiteral("Time,Phase,Out1Rate,Out1Dev,Out1Thk,Out1Pwr,Out2Rate........"
                              "Sens1Rate,Sens1Thk,Sens1Freq,Sens2rate.........") +
               kCrLf);
    if (DataLog.LogInterval == 0 && periodMs) {
        if (ReadSystem(1) == 0) {
            const double ms = std::nearbyint(SystemParams.Period * 1000);
            // A period the instrument reports as (nearly) zero or below would leave a timer that
            // never rests: the interval stays as it is.
            if (ms < *periodMs && ms >= 1) *periodMs = static_cast<int>(ms);
        }
    }
    DataLog.LogStartTime = static_cast<float>(TimeOfDay());
    DataLog.LogLastTime = DataLog.LogStartTime;
}

}  // namespace

void InitDataLog(int* periodMs) {
    if (DataLog.StartInProgress) return;
    DataLog.EndAfterStart = false;
    {
        const StartScope scope;
        writeStartBlock(periodMs);
    }
    if (DataLog.EndAfterStart) {
        DataLog.EndAfterStart = false;
        WriteLogEnd();
    }
}

void WriteLogRow(int16_t phase) {
    if (DataLog.LogType <= 0 || DataLog.StartInProgress) return;
    const float now = static_cast<float>(TimeOfDay());
    // Midnight: the clock starts again from 0; both marks move back a day.
    if (now < DataLog.LogLastTime) DataLog.LogLastTime -= 86400;
    if (now < DataLog.LogStartTime) DataLog.LogStartTime -= 86400;
    const float runTime = now - DataLog.LogStartTime;
    // The poll that ends an interval comes a hair early as often as late (a timer's own jitter,
    // and the clock marks kept in single precision): it counts as due, or every such row would
    // wait a whole extra poll.
    const float interval = static_cast<float>(DataLog.LogInterval);
    const float due = DataLog.LogLastTime + interval;
    if (now < due - kDueTolerance) return;
    // The logged part of the run: from "Start Time" to "End Time" of run time; equal values log
    // the whole run.
    if (DataLog.LogStart != DataLog.LogEnd) {
        if (runTime < static_cast<float>(DataLog.LogStart) || runTime > static_cast<float>(DataLog.LogEnd)) return;
    }
    // The next row is due one interval after this one was due, so a late poll does not push every
    // later row back; a row more than an interval late (polling stalled) starts the beat afresh,
    // and the mark never lies ahead of the clock.
    DataLog.LogLastTime = (now >= due && now - due < interval) ? due : now;
    appendLine(LogRowText(static_cast<double>(runTime), PhaseName(phase)));
}

void WriteLogEnd() {
    if (DataLog.LogType <= 0) return;
    if (DataLog.StartInProgress) {
        DataLog.EndAfterStart = true;
        return;
    }
    appendLine(kCrLf + QStringLiteral("End:     Date: ") + LogDateText() + QStringLiteral("   Time: ") + LogTimeText() +
               kCrLf + kCrLf);
}
