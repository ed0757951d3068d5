#pragma once
// The tracing error handler: every traced procedure pushes its name on a stack of procedure
// names and pops it when it ends; on a fault the handler appends a report with the current call
// chain to the error log ("ERRORS.TXT" in the per-user data folder) and shows a critical box
// naming the procedure, the statement number, the error number and the description.
//
// Traced-procedure pattern (the fault skips the rest of the body; what the body changed stays
// changed; the caller goes on as after a normal return):
//
//     bool DBOpen(const QString& path) {
//         bool ok = false;
//         Traced("modDatabase_DBOpen", [&](int32_t& line) {
//             line = 1; openFile(path);      // statement numbers: the last one reached is
//             line = 2; readTables();        // reported as "on line n"
//             ok = true;
//         });
//         return ok;
//     }
//
// or, where a lambda does not fit, the guard by hand:
//
//     ProcTrace trace("frmMain_Load");      // Push
//     try { trace.line = 1; ... } catch (...) { trace.HandleCurrentFault(); return; }
//                                            // Pop when trace goes out of scope
#include "support/Faults.h"

#include <QDateTime>
#include <QFile>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

// One report as a row of an error table (the handler's other kind of destination).
struct ErrorLogRow {
    QDateTime ErrorDate;
    QString ErrorString;     // first 255 characters of the description
    int32_t ErrorNumber = 0;
    int32_t ErrorLine = 0;
    QString ErrorProc;
    QString CallStack;
    std::optional<QString> AdditionalInfo;  // only with IncludeExpandedInfo
};

// A recordset the reports can go to; the program never gives one to the handler.
class ErrorLogTable {
public:
    virtual ~ErrorLogTable() = default;
    virtual void AddRow(const ErrorLogRow& row) = 0;   // may throw a Fault
    virtual bool HasRows() const = 0;
    virtual void DeleteAllRows() = 0;                  // may throw a Fault
};

class CErrHandler {
public:
    CErrHandler();
    ~CErrHandler();   // see Terminate()
    CErrHandler(const CErrHandler&) = delete;
    CErrHandler& operator=(const CErrHandler&) = delete;

    // Where reports go: the path of the error log (default: ERRORS.TXT in the per-user data
    // folder), or a table. Setting one replaces the other.
    QString Destination() const;
    ErrorLogTable* DestinationTable() const { return table_; }
    void setDestination(const QString& path);
    void setDestination(ErrorLogTable* table);   // nullptr refused: -2147220504 "Invalid object type: 9"

    bool DisplayMsgOnError() const { return displayMsg_; }
    void setDisplayMsgOnError(bool on) { displayMsg_ = on; }
    bool IncludeExpandedInfo() const { return expandedInfo_; }
    void setIncludeExpandedInfo(bool on) { expandedInfo_ = on; }
    int16_t MaxProcStackItems() const { return maxItems_; }
    void setMaxProcStackItems(int16_t limit);    // re-creates the stack empty; pointer unchanged
    bool TraceExecution() const { return tracing_; }
    void setTraceExecution(bool on);             // on: starts a fresh trace.log beside the error log

    bool ClearLog();
    // Reports the fault being handled by the caller (number, description, statement number).
    void HandleError(int32_t number, const QString& description, int32_t line);
    void HandleError(const Fault& fault, int32_t line) { HandleError(fault.number(), fault.description(), line); }
    // The report of a fault the caller tells the user of in its own words (or told already): the
    // error log gets it under procedureName, pushed for it and popped again; no box is shown.
    void LogError(const QString& procedureName, int32_t number, const QString& description, int32_t line = 1);
    void Pop();
    void Push(const QString& procedureName);

    QString ApplicationTitle() const { return appTitle_; }
    void setCurrentOperation(const QString& op) { currentOp_ = op; }
    QString ErrorDescription() const { return errDescription_; }
    int32_t ErrorLine() const { return errLine_; }
    int32_t ErrorNumber() const { return errNumber_; }
    QString ProcedureName() const { return procName_; }

    // Events: BeforeHandlerCalled may set cancel to skip report, box and AfterHandlerCalled.
    std::function<void(bool& cancel)> BeforeHandlerCalled;
    std::function<void()> AfterHandlerCalled;

    // The stack as it stands (tests and the end-of-run check).
    int16_t StackPointer() const { return pointer_; }
    QString StackSlot(int index) const;
    QString TraceFilePath() const { return tracePath_; }

    // The end-of-run check the destructor makes: closes the trace file and, when names are
    // still on the stack, shows "Non Fatal Error: ... Error Trace Stack = n on Terminate."
    // (when no application object is left to show it, the text goes to standard error).
    // Runs once.
    void Terminate();

    // The report's lines exactly as LogToFile appends them (CR LF line ends).
    QString ReportText(const QDateTime& now) const;

private:
    void HandlerDone() {}
    void report(int32_t number, const QString& description, int32_t line, bool box);
    void LogToFile();
    void LogToTable();
    QString ProcedureList() const;
    QStringList AdditionalInfoLines() const;

    int16_t maxItems_ = 100;
    bool expandedInfo_ = true;
    bool displayMsg_ = true;
    int32_t errNumber_ = 0;
    int32_t errLine_ = 0;
    QString errDescription_;
    QString procName_;
    QString appTitle_;
    std::optional<QString> destPath_;   // nullopt: the default path
    ErrorLogTable* table_ = nullptr;
    QString currentOp_;
    bool tracing_ = false;
    QStringList stack_;
    int16_t pointer_ = 0;
    QString tracePath_;
    std::unique_ptr<QFile> traceFile_;
    bool terminated_ = false;
};

// The single handler of the program, created on first use.
CErrHandler& ErrHandler();

// Push on construction, Pop on destruction (once); line is the statement counter.
class ProcTrace {
public:
    explicit ProcTrace(const QString& procedureName, CErrHandler& handler = ErrHandler());
    ~ProcTrace();
    ProcTrace(const ProcTrace&) = delete;
    ProcTrace& operator=(const ProcTrace&) = delete;

    int32_t line = 0;
    // In a catch block: HandleError with the fault being handled and the statement number.
    void HandleCurrentFault();
    void HandleFault(const Fault& fault);

private:
    CErrHandler& handler_;
};

// Runs body(line) as a traced procedure; true when the body ran to its end, false after a fault
// was reported. Nothing escapes.
template <typename Body>
bool Traced(const QString& procedureName, Body&& body, CErrHandler& handler = ErrHandler()) {
    ProcTrace trace(procedureName, handler);
    try {
        std::forward<Body>(body)(trace.line);
        return true;
    } catch (...) {
        trace.HandleCurrentFault();
        return false;
    }
}
