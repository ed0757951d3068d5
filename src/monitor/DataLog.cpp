#include "monitor/DataLog.h"

#include "link/CmdRuntime.h"
#include "link/CmdSystem.h"
#include "monitor/LiveGraphs.h"
#include "monitor/PhaseNames.h"
#include "monitor/ReadingsFormat.h"
#include "params/Model.h"
#include "platform/AppInfo.h"
#include "platform/MsgBox.h"
#include "support/ErrHandler.h"
#include "support/FileHelpers.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>

#include <cmath>
#include <optional>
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

// A failed line goes to the error log every time, but a box every second (one per row) would
// stand in the operator's way for the rest of the run: the box comes at the first failure, and
// again only once a line has been written in between.
void appendLine(const QString& text) {
    const QString path = DataLog.LogFile;
    const std::optional<Fault> fault = TryAppendToTextFile(path, text);
    if (!fault) {
        DataLog.WriteFailureTold = false;
        syncToDisk(path);
        return;
    }
    ErrHandler().LogError(QStringLiteral("DataLog_AppendLine"), fault->number(),
                          fault->description() + QStringLiteral(": ") + path);
    if (DataLog.WriteFailureTold) return;
    // Told before the box waits for the user: the polls meanwhile find it told.
    DataLog.WriteFailureTold = true;
    // Another fault box open now: this one is told at the next failure instead.
    if (!ShowFaultBox(LogWriteFailureText(path, *fault), vbOKOnly, kAppTitle)) DataLog.WriteFailureTold = false;
}

// Marks the start block on its way (see DataLogState::StartInProgress).
struct StartScope {
    StartScope() { DataLog.StartInProgress = true; }
    ~StartScope() { DataLog.StartInProgress = false; }
};

}  // namespace

QString LogWriteFailureText(const QString& path, const Fault& fault) {
    const QFileInfo fi(path);
    QString cause, remedy;
    switch (fault.number()) {
    case errBadFileName:
        cause = QStringLiteral("no log file is named");
        remedy = QStringLiteral("Choose a log file");
        break;
    case errPathNotFound:
        cause = QStringLiteral("its folder does not exist");
        remedy = QStringLiteral("Create the folder");
        break;
    case errDiskFull:
        cause = QStringLiteral("the disk is full");
        remedy = QStringLiteral("Free some space on the disk");
        break;
    case errPathFileAccess:
        if (fi.isDir()) {
            cause = QStringLiteral("it is a folder");
            remedy = QStringLiteral("Choose a file");
        } else if (IsPipeOrSocket(path)) {
            cause = QStringLiteral("it is a named pipe or socket, not a file");
            remedy = QStringLiteral("Choose a file");
        } else if (IsReadOnlyFile(path)) {
            cause = QStringLiteral("the file is read-only");
            remedy = QStringLiteral("Make the file writable");
        } else {
            cause = QStringLiteral("the file cannot be opened for writing");
            remedy = QStringLiteral("Make the file and its folder writable");
        }
        break;
    default:
        cause = fault.description();
        remedy = QStringLiteral("Check the file");
        break;
    }
    const QString shown = path.isEmpty() ? QString() : QDir::toNativeSeparators(fi.absoluteFilePath());
    return QStringLiteral("The data log cannot be written to \"") + shown + QStringLiteral("\": ") + cause +
           QStringLiteral(" (error ") + QString::number(fault.number()) + QStringLiteral(", ") + fault.description() +
           QStringLiteral(").\n\n") + remedy +
           QStringLiteral(", or choose another log file with File, Data Log..., New. Until then the readings are "
                          "not logged and this message is not repeated; logging goes on by itself once the file "
                          "can be written.");
}

QString LogDateText() { return QLocale::system().toString(ClockNow().date(), QLocale::ShortFormat); }

QString LogTimeText() { return ClockNow().time().toString(QStringLiteral("h:mm:ss")); }

QString FormatThick(double angstrom) {
    const double x = angstrom / 1000;
    if (x < 10) return FixedText(x, 3);
    if (x < 100) return FixedText(x, 2);
    if (x < 1000) return FixedText(x, 1);
    return QString();
}

QString LogRowText(double runTime, const QString& phaseName, const RunReadings& r) {
    QString row = FixedText(runTime, 1) + QStringLiteral(", ") + phaseName;
    for (size_t i = 0; i < 4; ++i) {
        row += QStringLiteral(", ") + FixedText(r.OutRate[i], 2) + QLatin1Char(',') + FixedText(r.OutDev[i], 1) +
               QLatin1Char(',') + FormatThick(r.OutThick[i] * 1000) + QLatin1Char(',') + FixedText(r.OutPower[i], 1);
    }
    row += QStringLiteral(", Sensors:");
    for (size_t i = 0; i < 4; ++i) {
        row += QStringLiteral(", ") + FixedText(r.SensRate[i], 2) + QLatin1Char(',') +
               FormatThick(r.SensThick[i] * 1000) + QLatin1Char(',') + FixedText(r.SensFreq[i], 3);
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

void WriteLogRow(int16_t phase, const RunReadings& readings) {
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
    appendLine(LogRowText(static_cast<double>(runTime), PhaseName(phase), readings));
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
