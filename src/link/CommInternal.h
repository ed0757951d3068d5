#pragma once
// Inside the link only: the transport CommType selects and the signal that wakes reply waits.
#include <QObject>

#include <cstdint>

class LinkTransport;

// The transport of a CommType (0 serial, 1 USB, 2 Ethernet), or nullptr for any other value.
LinkTransport* TransportForCommType(int16_t commType);
// The transport put in place of CommType's with Comm_UseTransport, or nullptr.
LinkTransport* InstalledTransport();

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
