#pragma once
// Pieces the process editor's source files share.
#include "editors/process/frmProcess.h"

#include <QString>

// Marks the editor busy (a transfer, a load, a save or the close) for the length of a scope.
class BusyGuard {
public:
    explicit BusyGuard(frmProcess& form) : form_(form) { ++form_.busy_; }
    ~BusyGuard() { --form_.busy_; }
    BusyGuard(const BusyGuard&) = delete;
    BusyGuard& operator=(const BusyGuard&) = delete;

private:
    frmProcess& form_;
};

inline const QString kCrLf = QStringLiteral("\r\n");
