#pragma once
// Inside the link only: the transport CommType selects and the signal that wakes reply waits.
#include <QObject>
#include <QString>

#include <cstdint>

class LinkTransport;

// The transport of a CommType (0 serial, 1 USB, 2 Ethernet), or nullptr for any other value.
LinkTransport* TransportForCommType(int16_t commType);
// The transport put in place of CommType's with Comm_UseTransport, or nullptr.
LinkTransport* InstalledTransport();

// Exchange numbers: every Comm_SendCommand that sends takes the next one. A connect that starts
// while an exchange waits notes that exchange's number; when it sends the interrupted command
// once more it says so with NoteResend, and the waiting exchange then takes that answer as its
// own. Any other exchange run during a wait leaves a reply that is not the waiting command's.
uint64_t ExchangeInProgress();   // number of the exchange whose reply is awaited, 0 between
// The exchange just ended sent `command`, the command of exchange `interrupted`, once more.
void NoteResend(uint64_t interrupted, const QString& command);

// Wakes every reply wait so that it looks at the status again (an interrupting exchange ended,
// or the status was set from outside).
class LinkWaker : public QObject {
    Q_OBJECT
public:
    static LinkWaker& instance();
signals:
    void wake();
};
void WakeReplyWaits();
