// The USB road: bridge devices are pseudo-terminals served by simulated instruments, presented
// to the bridge stand-in with serial numbers and product IDs, so the search, the connect and the
// exchange run for real.
#include "LinkTestSupport.h"

#include <QSerialPort>

#include <vector>

namespace {
struct UsbInstrument {
    std::unique_ptr<Simulator> sim;
    UsbBridgeDevice device;
};
}  // namespace

class UsbTest : public LinkTest {
protected:
    // Adds a device; pid other than "8292" is some other USB serial gadget.
    Simulator& attach(const QString& serial, const QString& pid = QStringLiteral("8292")) {
        UsbInstrument u;
        u.sim = std::make_unique<Simulator>();
        const QString path = u.sim->openPty();
        EXPECT_FALSE(path.isEmpty());
        u.device = {path, serial, pid};
        devices.push_back(std::move(u));
        UsbBridge::SetDeviceSource([this] {
            QList<UsbBridgeDevice> list;
            for (const auto& d : devices) list.append(d.device);
            return list;
        });
        CommSettings.CommType = 1;
        return *devices.back().sim;
    }
    void TearDown() override {
        LinkTest::TearDown();
        devices.clear();
    }
    std::vector<UsbInstrument> devices;
};

TEST_F(UsbTest, SearchFindsInstrumentsByProductIdAndSerialNumber) {
    attach(QStringLiteral("KDX0001"));
    attach(QStringLiteral("GPS42"), QStringLiteral("EA60"));
    attach(QStringLiteral("KDX0002"));
    EXPECT_TRUE(Comm_FindKDX740(QStringLiteral("kdx0002")));   // letter case does not matter
    EXPECT_EQ(CommLink().USBDeviceCount, 2);
    EXPECT_EQ(CommLink().USBSerials[0], QStringLiteral("KDX0001"));
    EXPECT_EQ(CommLink().USBSerials[1], QStringLiteral("KDX0002"));
    EXPECT_EQ(CommLink().USBDeviceIndex, 2);
    EXPECT_EQ(UsbBridge::OpenHandleCount(), 0);   // no bridge handle is left open
    EXPECT_FALSE(Comm_FindKDX740(QStringLiteral("KDX0009")));
    EXPECT_EQ(CommLink().USBDeviceCount, 2);
    for (const auto& d : devices) EXPECT_TRUE(d.sim->commandLog().isEmpty());
}

TEST_F(UsbTest, SearchStopsAtTheEighthInstrument) {
    for (int i = 1; i <= 9; ++i) attach(QStringLiteral("KDX%1").arg(i, 4, 10, QLatin1Char('0')));
    EXPECT_FALSE(Comm_FindKDX740(QStringLiteral("KDX0009")));
    EXPECT_EQ(CommLink().USBDeviceCount, 8);
    EXPECT_EQ(CommLink().USBSerials[7], QStringLiteral("KDX0008"));
}

TEST_F(UsbTest, ConnectAndExchangeOverTheBridge) {
    Simulator& a = attach(QStringLiteral("KDX0001"));
    Simulator& b = attach(QStringLiteral("KDX0002"));
    b.setChannels(2);
    CommSettings.USBDevice = QStringLiteral("KDX0002");
    EXPECT_TRUE(Comm_Connect());
    EXPECT_EQ(Comm_GetChannels(), 2);
    EXPECT_EQ(b.commandLog(), (QStringList{"@", "J"}));
    EXPECT_TRUE(a.commandLog().isEmpty());
    EXPECT_GT(CommLink().USBHandle, 0);
    // Every failure mode over USB too, and the link goes on after each.
    b.addFault(SimFault::BadCheck);
    EXPECT_EQ(Comm_SendCommand(QStringLiteral("J")), QString());
    EXPECT_EQ(Comm_GetStatus(), COMM_RX_CRC_ERROR);
    b.addFault(SimFault::SplitBytes);
    EXPECT_EQ(Comm_SendCommand(QStringLiteral("J")), QStringLiteral("2"));
    b.setLateDelayMs(2600);
    b.addFault(SimFault::LateReply);
    EXPECT_EQ(Comm_SendCommand(QStringLiteral("@")), QString());
    EXPECT_EQ(Comm_GetStatus(), COMM_TIMEOUT);
    // The late answer arrives while the link is idle; the flush before the next write drops it.
    EXPECT_TRUE(WaitUntil([] {
        uint32_t queued = 0, state = 0;
        return UsbBridge::CheckRXQueue(CommLink().USBHandle, queued, state) == 0 && queued > 0;
    }));
    EXPECT_EQ(Comm_SendCommand(QStringLiteral("J")), QStringLiteral("2"));
    EXPECT_EQ(Comm_GetStatus(), COMM_OK);
    // A frame that reached the bridge unasked while no events ran is flushed with the rest.
    const QByteArray stale = Comm_BuildReplyFrame('A', "99 stale");
    b.sendUnsolicited(stale);
    auto* device = qobject_cast<QSerialPort*>(UsbBridge::Notifier(CommLink().USBHandle));
    ASSERT_NE(device, nullptr);
    ASSERT_TRUE(HoldsWithoutEvents([&] { return QueuedAt(device->handle()) >= stale.size(); }));
    EXPECT_EQ(Comm_SendCommand(QStringLiteral("J")), QStringLiteral("2"));
    EXPECT_EQ(Comm_GetStatus(), COMM_OK);
}

TEST_F(UsbTest, StoredSerialAbsentAndOneInstrumentAttachedTakesThatOne) {
    attach(QStringLiteral("KDX0003"));
    CommSettings.USBDevice = QStringLiteral("KDX0001");
    EXPECT_TRUE(Comm_Connect());
    EXPECT_EQ(CommSettings.USBDevice, QStringLiteral("KDX0003"));
}

TEST_F(UsbTest, StoredSerialAbsentAndTwoAttachedFailsQuietly) {
    attach(QStringLiteral("KDX0003"));
    attach(QStringLiteral("KDX0004"));
    CommSettings.USBDevice = QStringLiteral("KDX0001");
    EXPECT_FALSE(Comm_Connect());
    EXPECT_EQ(CommSettings.USBDevice, QStringLiteral("KDX0001"));
    EXPECT_EQ(Comm_GetStatus(), COMM_IDENTIFYING);
    EXPECT_TRUE(dialogs.boxes.isEmpty());
}

TEST_F(UsbTest, HangUpMakesTheExchangesTimeOutUntilTheNextConnect) {
    Simulator& a = attach(QStringLiteral("KDX0001"));
    CommSettings.USBDevice = QStringLiteral("KDX0001");
    ASSERT_TRUE(Comm_Connect());
    a.addFault(SimFault::HangUp);
    EXPECT_EQ(Comm_SendCommand(QStringLiteral("J")), QString());
    EXPECT_EQ(Comm_GetStatus(), COMM_TIMEOUT);
    // The device comes back under a new name (a replugged bridge).
    devices[0].device.portName = a.openPty();
    EXPECT_TRUE(Comm_Connect());
    EXPECT_EQ(Comm_SendCommand(QStringLiteral("J")), QStringLiteral("4"));
}

TEST_F(UsbTest, WrapperEdges) {
    attach(QStringLiteral("KDX0001"));
    EXPECT_EQ(USB_GetNumDevices(), 1);
    EXPECT_EQ(USB_GetPID(0), QStringLiteral("8292"));
    EXPECT_EQ(USB_GetSerial(0), QStringLiteral("KDX0001"));
    int32_t h = 0;
    EXPECT_NE(USB_Open(5, h), 0);   // no such device: no handle
    EXPECT_EQ(h, 0);
    ASSERT_EQ(USB_Open(0, h), 0);
    QByteArray buffer("keep", 4);
    EXPECT_EQ(USB_Read(h, buffer), 0);   // empty queue: nothing read, buffer untouched
    EXPECT_EQ(buffer, QByteArray("keep"));
    EXPECT_EQ(USB_Write(h, QByteArray()), 0);
    EXPECT_EQ(USB_Close(h), 0);
    EXPECT_NE(USB_Write(h, QByteArray("x")), 0);   // closed handle: the flush fails
    EXPECT_EQ(USB_Write(h, QByteArray("x")), 255);
    EXPECT_EQ(USB_BufToString(QByteArray("AB\0CD", 5)), QStringLiteral("AB"));
    EXPECT_EQ(USB_BufToString(QByteArray(300, 'x')).size(), 255);
}
