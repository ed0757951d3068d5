#pragma once
// The program's faults: a numbered error with its description, raised as a C++ exception and
// caught at the edge of every traced procedure and every helper that answers for its own
// failures ("utility error style": a box "Error: n. description" titled with the helper's name,
// then the helper's neutral result). No fault may leave a Qt slot.
#include <QString>

#include <cstdint>
#include <exception>
#include <utility>

// Error numbers the program raises and reports (the classic run-time numbering).
enum FaultNumber : int32_t {
    errInvalidCall = 5,          // "Invalid procedure call or argument"
    errOverflow = 6,             // "Overflow"
    errOutOfMemory = 7,          // "Out of memory"
    errSubscript = 9,            // "Subscript out of range"
    errDivisionByZero = 11,      // "Division by zero"
    errTypeMismatch = 13,        // "Type mismatch"
    errInternal = 51,            // "Internal error"
    errBadFileName = 52,         // "Bad file name or number"
    errFileNotFound = 53,        // "File not found"
    errFileAlreadyOpen = 55,     // "File already open"
    errDeviceIO = 57,            // "Device I/O error"
    errFileExists = 58,          // "File already exists"
    errDiskFull = 61,            // "Disk full"
    errDeviceUnavailable = 68,   // "Device unavailable"
    errPermissionDenied = 70,    // "Permission denied"
    errPathFileAccess = 75,      // "Path/File access error"
    errPathNotFound = 76,        // "Path not found"
    errObjectNotSet = 91,        // "Object variable or With block variable not set"
    errInvalidObjectType = -2147220504,  // refused Destination of the error handler
};

// The standard description of an error number ("File not found" for 53); a generic text for
// numbers without one.
QString ErrorText(int32_t number);

class Fault : public std::exception {
public:
    Fault(int32_t number, QString description) : number_(number), description_(std::move(description)) {}
    explicit Fault(int32_t number) : Fault(number, ErrorText(number)) {}
    int32_t number() const { return number_; }
    const QString& description() const { return description_; }
    const char* what() const noexcept override;

private:
    int32_t number_;
    QString description_;
    mutable QByteArray what_;
};

// Raises the fault (throws a Fault). Without a description the standard text is used.
[[noreturn]] void RaiseFault(int32_t number);
[[noreturn]] void RaiseFault(int32_t number, const QString& description);

// Inside a catch block: the fault being handled as number and description. A Fault gives its
// own; std::bad_alloc 7, std::out_of_range 9, std::overflow_error 6, std::invalid_argument 5,
// any other exception 51 with its text. Outside a catch block: 51 "Internal error".
Fault CurrentFault();

// The utility error box: "Error: " number ". " description, OK only, no icon, titled with the
// helper's name. At most one fault box is open at a time (a timer that keeps faulting while a
// box waits for the user does not stack boxes); a report made meanwhile shows no box.
void ShowUtilityError(const QString& procName, const Fault& fault);
// The fault the last utility error report was about (also when its box was not shown), so that a
// caller that only sees a helper's false can tell why; number 0 before any.
Fault LastUtilityError();

// Runs body() in the utility error style: its result, or after the box the neutral result.
template <typename R, typename Body>
R UtilityGuard(const QString& procName, R neutral, Body&& body) {
    try {
        return std::forward<Body>(body)();
    } catch (...) {
        ShowUtilityError(procName, CurrentFault());
        return neutral;
    }
}

// The same for a helper without a result.
template <typename Body>
void UtilityGuardVoid(const QString& procName, Body&& body) {
    try {
        std::forward<Body>(body)();
    } catch (...) {
        ShowUtilityError(procName, CurrentFault());
    }
}

// The "one fault box at a time" guard shared by the error handler and the utility style.
// Returns false (and shows nothing) while another fault box is open; otherwise shows the box.
bool ShowFaultBox(const QString& text, int style, const QString& title, int* result = nullptr);
