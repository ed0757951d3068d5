/*
 * Turns numbered errors and other C++ exceptions into one Fault type and shows them one box at a
 * time. Code raises with RaiseFault, a catch block asks CurrentFault what it holds, and the result
 * goes on to a box or a log. The open-box flag and the last utility fault are plain shared
 * variables, so reports must come from one thread.
 */
#include "support/Faults.h"

#include "platform/MsgBox.h"

#include <exception>
#include <new>
#include <stdexcept>

QString ErrorText(int32_t number) {
    switch (number) {
    case 3: return QStringLiteral("Return without GoSub");
    case 5: return QStringLiteral("Invalid procedure call or argument");
    case 6: return QStringLiteral("Overflow");
    case 7: return QStringLiteral("Out of memory");
    case 9: return QStringLiteral("Subscript out of range");
    case 10: return QStringLiteral("This array is fixed or temporarily locked");
    case 11: return QStringLiteral("Division by zero");
    case 13: return QStringLiteral("Type mismatch");
    case 14: return QStringLiteral("Out of string space");
    case 28: return QStringLiteral("Out of stack space");
    case 51: return QStringLiteral("Internal error");
    case 52: return QStringLiteral("Bad file name or number");
    case 53: return QStringLiteral("File not found");
    case 54: return QStringLiteral("Bad file mode");
    case 55: return QStringLiteral("File already open");
    case 57: return QStringLiteral("Device I/O error");
    case 58: return QStringLiteral("File already exists");
    case 61: return QStringLiteral("Disk full");
    case 62: return QStringLiteral("Input past end of file");
    case 67: return QStringLiteral("Too many files");
    case 68: return QStringLiteral("Device unavailable");
    case 70: return QStringLiteral("Permission denied");
    case 71: return QStringLiteral("Disk not ready");
    case 75: return QStringLiteral("Path/File access error");
    case 76: return QStringLiteral("Path not found");
    case 91: return QStringLiteral("Object variable or With block variable not set");
    case 94: return QStringLiteral("Invalid use of Null");
    // errInvalidObjectType has no case above, so its own wording has to be passed when it is
    // raised.
    default: return QStringLiteral("Application-defined or object-defined error");
    }
}

const char* Fault::what() const noexcept {
    try {
        // The bytes live in a mutable member because the returned pointer must stay valid after
        // the call; the next what() on the same fault replaces them.
        what_ = (QString::number(number_) + QStringLiteral(": ") + description_).toUtf8();
        return what_.constData();
    } catch (...) {
        // what() may not throw: without memory for the text, the bare word stands for it.
        return "fault";
    }
}

void RaiseFault(int32_t number) { throw Fault(number); }
void RaiseFault(int32_t number, const QString& description) { throw Fault(number, description); }

Fault CurrentFault() {
    // Called outside a catch block there is nothing to rethrow; a bare rethrow would end the
    // program.
    if (!std::current_exception()) return Fault(errInternal);
    try {
        // Rethrowing lets the handlers below sort the exception by type. The std::exception
        // handler has to follow the specific ones, since it is their base and would take them
        // first.
        throw;
    } catch (const Fault& f) {
        return f;
    } catch (const std::bad_alloc&) {
        return Fault(errOutOfMemory);
    } catch (const std::out_of_range&) {
        return Fault(errSubscript);
    } catch (const std::overflow_error&) {
        return Fault(errOverflow);
    } catch (const std::invalid_argument&) {
        return Fault(errInvalidCall);
    } catch (const std::exception& e) {
        const QString what = QString::fromUtf8(e.what());
        return Fault(errInternal, what.isEmpty() ? ErrorText(errInternal) : what);
    } catch (...) {
        // Anything else thrown is reported as the internal error; the caller shows it.
        return Fault(errInternal);
    }
}

namespace {
bool g_faultBoxOpen = false;
}

bool ShowFaultBox(const QString& text, int style, const QString& title, int* result) {
    // Nothing is written to result here, so a caller must look at the return value before using
    // it.
    if (g_faultBoxOpen) return false;
    g_faultBoxOpen = true;
    int r = vbOK;
    try {
        r = MsgBox(text, style, title);
    } catch (...) {
        // A box that cannot be shown must not turn a report into a second fault.
    }
    // Reached after a failed MsgBox too, as the catch swallows the exception; a flag left on would
    // block every later fault box.
    g_faultBoxOpen = false;
    if (result) *result = r;
    return true;
}

namespace {
Fault g_lastUtilityError{0, QString()};
}

Fault LastUtilityError() { return g_lastUtilityError; }

void ShowUtilityError(const QString& procName, const Fault& fault) {
    // Stored before the box opens: a second fault may be reported while the box waits, and storing
    // afterwards would overwrite that newer one.
    g_lastUtilityError = fault;
    ShowFaultBox(QStringLiteral("Error: ") + QString::number(fault.number()) + QStringLiteral(". ") +
                     fault.description(),
                 vbOKOnly, procName);
}
