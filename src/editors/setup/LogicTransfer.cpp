#include "editors/setup/LogicTransfer.h"

#include "editors/setup/IoPairs.h"
#include "editors/setup/SetupSteps.h"
#include "editors/setup/TransferBatch.h"
#include "link/CmdIO.h"
#include "link/Comm.h"
#include "params/ParamChecks.h"
#include "platform/MsgBox.h"

namespace {

QString N(int n) { return QString::number(n); }

// The transfers' messages: OK button, no icon, the application's title.
void Tell(const QString& text) { MsgBox(text, vbOKOnly); }

void Report(const LogicProgress& progress, int percent) {
    if (progress) progress(percent);
}

// The bar moves by 3 per statement and stays below 100.
void StatementProgress(const LogicProgress& progress, int n) {
    if (3 * n < 100) Report(progress, 3 * n);
}

// Reads every statement from 1 (all) or the one statement into `statements`; the number that
// failed, or 0.
int ReadStatements(bool all, int statement, LogicTable& statements, const LogicProgress& progress) {
    if (!all) return ReadLogic(statement, statements) == 0 ? 0 : statement;
    Report(progress, 0);
    for (int n = 1; n <= NUM_LOGIC; ++n) {
        StatementProgress(progress, n);
        if (ReadLogic(n, statements) != 0) return n;
    }
    return 0;
}

// Writes the saved statements back as they were, without the instrument's check; true when
// every write was accepted.
bool WriteBack(bool all, int statement, const LogicTable& saved, const LogicProgress& progress) {
    if (!all) return WriteLogic(statement, saved) == 0;
    Report(progress, 0);
    for (int n = 1; n <= NUM_LOGIC; ++n) {
        StatementProgress(progress, n);
        if (WriteLogic(n, saved) != 0) return false;
    }
    return true;
}

}  // namespace

bool DnLoadStatement(int n, const LogicTable& statements) {
    const double r = WriteLogic(n, statements);
    if (r != 0) {
        QString why;
        if (r == 50) why = QStringLiteral(": Error in name.");
        else if (r == 51) why = QStringLiteral(": Error in IF condition.");
        else if (r == 52) why = QStringLiteral(": Error in THEN action.");
        else why = QStringLiteral(": Error ") + QString::number(r);
        Tell(QStringLiteral("Statement ") + N(n) + why);
        return false;
    }
    switch (CheckLogic(n)) {
    case LogicCheck::Accepted: return true;
    case LogicCheck::BadCondition: Tell(QStringLiteral("Statement ") + N(n) + QStringLiteral(": Error in IF condition.")); return false;
    case LogicCheck::NoVerdict: break;
    }
    return false;
}

LogicDownloadResult LogicDownload(bool all, int statement, LogicWorkSet& working, LogicWorkSet& backup,
                                  const LogicProgress& progress) {
    ParamFindings refused;
    for (int n = all ? 1 : statement; n <= (all ? NUM_LOGIC : statement); ++n)
        if (n >= 1 && n <= NUM_LOGIC) CheckRecord(refused, working.statements[static_cast<size_t>(n)], n);
    if (!DownloadFindingsAccepted(refused)) return LogicDownloadResult::Refused;

    SaveWriteSteps steps;
    // Save what the instrument holds now, so a failed download can put it back.
    steps.save = [&] {
        if (ReadStatements(all, statement, backup.statements, progress) != 0 ||
            UpLoadIO(backup.inputs, backup.relays) != 0)
            return QStringLiteral("Error saving existing KDX-740 data.");
        return QString();
    };
    // Write, let the instrument check, and read back what it now holds: writing a statement can
    // make the instrument reassign inputs and relays to the logic.
    steps.write = [&](const TransferBatch& batch) {
        QString failed;  // what the download error names; empty when every step passed
        if (!all) {
            if (!DnLoadStatement(statement, working.statements) || ReadLogic(statement, working.statements) != 0)
                failed = QStringLiteral("Logic statement ") + N(statement);
        } else {
            Report(progress, 0);
            for (int n = 1; n <= NUM_LOGIC && failed.isEmpty(); ++n) {
                StatementProgress(progress, n);
                if (!DnLoadStatement(n, working.statements)) {
                    // Through a dropped link the download error is the one message.
                    if (!batch.dropped()) Tell(QStringLiteral("Error in logic: Statement ") + N(n));
                    failed = QStringLiteral("Logic statement ") + N(n);
                } else if (ReadLogic(n, working.statements) != 0) {
                    failed = QStringLiteral("Logic statement ") + N(n);
                }
            }
        }
        if (failed.isEmpty()) {
            if (const int pair = UpLoadIO(working.inputs, working.relays); pair != 0)
                failed = all ? QStringLiteral("Relay or Input ") + N(pair)
                             : QStringLiteral("Logic statement ") + N(statement);
        }
        return failed.isEmpty() ? QString() : failed + QStringLiteral(" download error.");
    };
    steps.restore = [&] {
        return WriteBack(all, statement, backup.statements, progress)
                   ? QString()
                   : QStringLiteral("Error restoring original KDX-740 data.");
    };
    switch (SaveWriteRestore(steps)) {
    case SaveWriteEnd::SaveFailed: return LogicDownloadResult::SaveFailed;
    case SaveWriteEnd::Written: return LogicDownloadResult::Written;
    case SaveWriteEnd::Restored: return LogicDownloadResult::Restored;
    case SaveWriteEnd::RestoreFailed: break;
    }
    return LogicDownloadResult::RestoreFailed;
}

bool LogicUpload(bool all, int statement, LogicWorkSet& working, LogicWorkSet& backup,
                 const LogicProgress& progress) {
    backup = working;
    TransferBatch batch;
    bool ok = true;
    if (const int n = ReadStatements(all, statement, working.statements, progress); n != 0) {
        working = backup;
        batch.fail(QStringLiteral("Logic statement ") + N(n) + QStringLiteral(" upload error.  Original form data restored."));
        ok = false;
    } else if (const int pair = UpLoadIO(working.inputs, working.relays); pair != 0) {
        working = backup;
        batch.fail(QStringLiteral("Relay or Input ") + N(pair) + QStringLiteral(" upload error.  Original form data restored."));
        ok = false;
    }
    return ok;
}
