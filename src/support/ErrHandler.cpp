/*
 * Keeps a stack of the names of running procedures and turns a fault into a log entry and, if
 * wanted, a critical box. ProcTrace pushes a name when built and pops it when destroyed, so the
 * slot at the pointer names the procedure being reported. The report step copies the fault into
 * fields, from which the log writers build their text. Nothing here is locked, so calls must come
 * from one thread. A pointer above zero at the end means that pushes and pops did not balance,
 * which Terminate tells.
 */
#include "support/ErrHandler.h"

#include "platform/AppInfo.h"
#include "platform/AppPaths.h"
#include "platform/MsgBox.h"
#include "support/AppGlobals.h"
#include "support/FileHelpers.h"

#include <QCoreApplication>
#include <QDir>
#include <QLocale>
#include <QRegularExpression>

#include <cstdio>

namespace {
const QString kCrLf = QStringLiteral("\r\n");

// The system's general date format: short date, a blank, long time (without a time-zone name).
QString generalDateText(const QDateTime& dt) {
    const QLocale loc = QLocale::system();
    QString tf = loc.timeFormat(QLocale::LongFormat);
    // A long time format can end in a time-zone mark; the pattern takes it out with the blanks
    // before it, so h:mm:ss tttt becomes h:mm:ss.
    tf.remove(QRegularExpression(QStringLiteral("\\s*t+")));
    return loc.toString(dt.date(), QLocale::ShortFormat) + QLatin1Char(' ') + loc.toString(dt.time(), tf.trimmed());
}

QString slotNumber(int i) { return i < 10 ? QStringLiteral("0") + QString::number(i) : QString::number(i); }
}  // namespace

// With the limit of 100 there are 103 slots, 0 to 102. Slot 0 stays empty, because Push raises the
// pointer before it stores a name.
CErrHandler::CErrHandler() { stack_ = QStringList(maxItems_ + 3, QString()); }

CErrHandler::~CErrHandler() {
    try {
        Terminate();
    } catch (...) {
        // The handler ends with the program: a log that cannot be closed has nobody left to tell.
    }
}

QString CErrHandler::Destination() const {
    if (destPath_) return *destPath_;
    // A table has no path, so code that wants a file name must test for a table first, as report
    // and ClearLog do.
    if (table_) return QString();
    return UserDataFolder() + QStringLiteral("/ERRORS.TXT");
}

void CErrHandler::setDestination(const QString& path) {
    destPath_ = path;
    table_ = nullptr;
}

void CErrHandler::setDestination(ErrorLogTable* table) {
    if (!table) RaiseFault(errInvalidObjectType, QStringLiteral("Invalid object type: 9"));
    // Only the pointer is kept and nothing here deletes it, so the table must outlive the handler
    // or be replaced before it goes.
    table_ = table;
    destPath_.reset();
}

void CErrHandler::setMaxProcStackItems(int16_t limit) {
    // The stack gets limit + 3 slots: -2 still leaves one, anything lower would leave none.
    if (limit < -2) RaiseFault(errSubscript);
    maxItems_ = limit;
    // Names pushed earlier are lost here, but the pointer keeps its value so that their pending
    // pops still balance.
    stack_ = QStringList(limit + 3, QString());
}

void CErrHandler::setTraceExecution(bool on) {
    tracing_ = on;
    if (!on) {
        if (traceFile_) traceFile_->close();
        traceFile_.reset();
        return;
    }
    tracePath_ = UserDataFolder() + QStringLiteral("/trace.log");
    QFile::remove(tracePath_);
    traceFile_ = std::make_unique<QFile>(tracePath_);
    if (!traceFile_->open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        // The tracing flag stays on, but Push writes only to an open file, so the program goes on
        // without a trace.
        traceFile_.reset();
        MsgBox(QStringLiteral("Error: ") + QString::number(errPathFileAccess) + QStringLiteral(". ") +
                   ErrorText(errPathFileAccess),
               vbOKOnly, QStringLiteral("TraceExecution"));
    }
}

bool CErrHandler::ClearLog() {
    try {
        if (table_) {
            if (table_->HasRows()) table_->DeleteAllRows();
            return true;
        }
        QFile::remove(Destination());   // a failure to delete is ignored
        return true;
    } catch (...) {
        // The caller reports a log that could not be cleared; its false says so.
        return false;
    }
}

void CErrHandler::Push(const QString& procedureName) {
    // The pointer counts every push, stored or not, so that each Pop takes off its own push. With
    // a limit of 100 the 101st nested push shows the box and its name is dropped, yet 101 pops
    // still bring the pointer back to 0.
    ++pointer_;
    if (pointer_ > maxItems_) {
        ShowFaultBox(QStringLiteral("Non Fatal Error:\nError Stack Overflow."), vbOKOnly | vbInformation, kAppTitle);
    } else if (pointer_ >= 0 && pointer_ < stack_.size()) {
        stack_[pointer_] = procedureName;
    }
    if (tracing_ && traceFile_ && traceFile_->isOpen()) {
        traceFile_->write((procedureName + kCrLf).toUtf8());
        // Flushing after each name keeps the last procedure entered in the file if the program
        // dies right after.
        traceFile_->flush();
    }
}

void CErrHandler::Pop() {
    // The slot is cleared because ProcedureList prints every slot that is not empty, even above
    // the pointer; a name left behind would appear as still running.
    if (pointer_ <= maxItems_ && pointer_ >= 0 && pointer_ < stack_.size()) stack_[pointer_].clear();
    --pointer_;
    if (pointer_ < 0) {
        ShowFaultBox(QStringLiteral("Non Fatal Error:\nError Stack Underflow."), vbOKOnly | vbInformation, kAppTitle);
        // Left at -1, the pointer would put every later name one slot too low.
        pointer_ = 0;
    }
}

QString CErrHandler::StackSlot(int index) const {
    return index >= 0 && index < stack_.size() ? stack_.at(index) : QString();
}

void CErrHandler::HandleError(int32_t number, const QString& description, int32_t line) {
    report(number, description, line, displayMsg_);
}

void CErrHandler::LogError(const QString& procedureName, int32_t number, const QString& description, int32_t line) {
    // The push makes the given name the top entry, which report then copies as the procedure name.
    // Since report lets nothing escape, the Pop after it is reached.
    Push(procedureName);
    report(number, description, line, false);
    Pop();
}

void CErrHandler::report(int32_t number, const QString& description, int32_t line, bool box) {
    try {
        // These fields are filled before BeforeHandlerCalled runs, so the hook can read the fault
        // through the getters when it decides whether to cancel.
        errNumber_ = number;
        errLine_ = line;
        errDescription_ = description;
        // Past the stack limit the slot holds no name, so the procedure is reported as empty text.
        procName_ = StackSlot(pointer_);
        if (appTitle_.isEmpty()) appTitle_ = kAppTitle;

        bool cancel = false;
        if (BeforeHandlerCalled) BeforeHandlerCalled(cancel);
        if (!cancel) {
            // Logging comes before the box because the box waits for the user, and the entry
            // should not wait with it.
            try {
                if (table_) LogToTable();
                else LogToFile();
            } catch (...) {
                // The report is lost; the box below still tells the user.
            }
            if (box) {
                QString text = QStringLiteral("The following error has occurred in procedure: \n") + procName_ +
                               QStringLiteral(" on line ") + QString::number(errLine_) + QStringLiteral("\nError (") +
                               QString::number(errNumber_) + QStringLiteral(") ") + errDescription_;
                if (!currentOp_.isEmpty()) text += QStringLiteral("\nCurrent Operation: ") + currentOp_;
                ShowFaultBox(text, vbOKOnly | vbCritical, appTitle_);
            }
            if (AfterHandlerCalled) AfterHandlerCalled();
        }
        HandlerDone();
    } catch (...) {
        // Reporting a fault never raises another one.
    }
}

QString CErrHandler::ProcedureList() const {
    QString list;
    for (int i = 0; i < stack_.size(); ++i) {
        if (stack_.at(i).isEmpty()) continue;
        // The indent grows by two blanks per slot: slot 1 prints 01, two blanks and the name, slot
        // 3 prints 03, six blanks and the name.
        list += slotNumber(i) + QString(2 * i, QLatin1Char(' ')) + stack_.at(i) + kCrLf;
    }
    return list;
}

QStringList CErrHandler::AdditionalInfoLines() const {
    return {
        QStringLiteral("Current Directory: ") + QDir::currentPath(),
        QStringLiteral("App Title: ") + kAppTitle,
        QStringLiteral("App CompanyName: ") + AppCompanyName(),
        QStringLiteral("App Major: ") + QString::number(kVersionMajor),
        QStringLiteral("App Minor: ") + QString::number(kVersionMinor),
        QStringLiteral("App Revision: ") + QString::number(kVersionRevision),
        QStringLiteral("App Path: ") + ProgramFolder(),
        QStringLiteral("App ProductName: ") + AppProductName(),
    };
}

QString CErrHandler::ReportText(const QDateTime& now) const {
    QString r;
    r += appTitle_ + QStringLiteral(" Application Error Information") + kCrLf;
    r += QString(36, QLatin1Char('=')) + kCrLf;
    r += QStringLiteral("Current Time   : ") + generalDateText(now) + kCrLf;
    r += QStringLiteral("Error String   : ") + errDescription_.left(255) + kCrLf;
    r += QStringLiteral("Error Number   : ") + QString::number(errNumber_) + kCrLf;
    r += QStringLiteral("Error Line     : ") + QString::number(errLine_) + kCrLf;
    r += QStringLiteral("Error Procedure: ") + procName_ + kCrLf;
    r += kCrLf;
    r += QStringLiteral("Procedure Stack") + kCrLf;
    r += QString(15, QLatin1Char('-')) + kCrLf;
    r += ProcedureList() + kCrLf;
    if (!currentOp_.isEmpty()) r += QStringLiteral("Current Operation: ") + currentOp_ + kCrLf;
    if (expandedInfo_) {
        r += kCrLf;
        r += QStringLiteral("Additional Information") + kCrLf;
        r += QString(22, QLatin1Char('-')) + kCrLf;
        for (const QString& l : AdditionalInfoLines()) r += l + kCrLf;
    }
    return r;
}

void CErrHandler::LogToFile() {
    const QString path = Destination();
    if (IsReadOnlyFile(path)) return;   // no rights to append, even for root
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Append)) return;
    f.write(ReportText(QDateTime::currentDateTime()).toUtf8());
    f.close();
}

void CErrHandler::LogToTable() {
    ErrorLogRow row;
    row.ErrorDate = QDateTime::currentDateTime();
    row.ErrorString = errDescription_.left(255);
    row.ErrorNumber = errNumber_;
    row.ErrorLine = errLine_;
    row.ErrorProc = procName_;
    row.CallStack = ProcedureList();
    // The row has no field for the current operation, so it is added to the end of the call stack
    // text.
    if (!currentOp_.isEmpty()) row.CallStack += kCrLf + QStringLiteral("Current Operation: ") + currentOp_;
    if (expandedInfo_) row.AdditionalInfo = AdditionalInfoLines().join(kCrLf);
    table_->AddRow(row);
}

void CErrHandler::Terminate() {
    if (terminated_) return;
    // Set first, so that the destructor does nothing more after an explicit call.
    terminated_ = true;
    if (traceFile_) traceFile_->close();
    traceFile_.reset();
    if (pointer_ == 0) return;
    const QString text = QStringLiteral("Non Fatal Error:\nError Trace Stack = ") + QString::number(pointer_) +
                         QStringLiteral(" on Terminate.\nProcedure: ") + StackSlot(pointer_);
    if (QCoreApplication::instance()) {
        MsgBox(text, vbOKOnly | vbInformation, kAppTitle);
    } else {
        std::fputs(text.toLocal8Bit().constData(), stderr);
        std::fputs("\n", stderr);
    }
}

CErrHandler& ErrHandler() {
    // Built at the first call and destroyed at program exit. An application object local to main
    // is gone by then, so Terminate writes a leftover stack to standard error.
    static CErrHandler handler;
    return handler;
}

ProcTrace::ProcTrace(const QString& procedureName, CErrHandler& handler) : handler_(handler) {
    handler_.Push(procedureName);
}

ProcTrace::~ProcTrace() {
    try {
        handler_.Pop();
    } catch (...) {
        // A destructor must not throw; the name stack only loses its top entry.
    }
}

// The guard has to be declared outside the try block, as Traced does. Inside it, unwinding would
// pop the name before the catch block gets here, and the report would name the caller.
void ProcTrace::HandleCurrentFault() { HandleFault(CurrentFault()); }

void ProcTrace::HandleFault(const Fault& fault) { handler_.HandleError(fault, line); }
