#pragma once
// Shared pieces of the link tests: a main window stand-in that records what the link did to it,
// a fixture that gives every test a fresh link with the program's default settings, and the
// simulated instrument served over the transport a test asks for.
#include "common/WaitUntil.h"
#include "instrument/Simulator.h"
#include "link/Comm.h"
#include "link/Link.h"
#include "link/LinkLedger.h"
#include "link/transport/LinkTransport.h"
#include "link/frmComm.h"
#include "platform/ScriptedDialogs.h"
#include "platform/SerialPortControl.h"
#include "platform/SocketControl.h"
#include "platform/UsbBridge.h"
#include "platform/UserSettings.h"
#include "support/AppGlobals.h"
#include "support/MainWindowHooks.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <ostream>

#include <sys/ioctl.h>

// Texts in a failure message as they read.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

// What the link told the main window, in order.
class FakeMainWindow final : public MainWindowHooks {
public:
    QStringList events;            // "caption:<text>", "editInstrument:1", "loadProcesses", ...
    QString caption;
    bool editInstrument = false;
    bool timerEnabled = false;
    bool runControls = false;
    int loadProcessesCalls = 0;
    std::function<void()> onLoadProcesses;

    void setCaption(const QString& c) override {
        caption = c;
        events << QStringLiteral("caption:") + c;
    }
    void setEditInstrumentEnabled(bool on) override {
        editInstrument = on;
        events << QStringLiteral("editInstrument:%1").arg(on ? 1 : 0);
    }
    void loadProcesses() override {
        ++loadProcessesCalls;
        events << QStringLiteral("loadProcesses");
        if (onLoadProcesses) onLoadProcesses();
    }
    void setUpdateTimerEnabled(bool on) override {
        timerEnabled = on;
        events << QStringLiteral("timer:%1").arg(on ? 1 : 0);
    }
    void setRunControlsEnabled(bool on) override {
        runControls = on;
        events << QStringLiteral("runControls:%1").arg(on ? 1 : 0);
    }
};

// The transports a test can run the simulator over.
enum class Carrier { InProcess, Tcp, Pty };
inline const char* CarrierName(Carrier c) {
    switch (c) {
    case Carrier::InProcess: return "InProcess";
    case Carrier::Tcp: return "Tcp";
    case Carrier::Pty: return "Pty";
    }
    return "?";
}

// Lets events run until the condition holds or the time is up (never hangs a test).
inline bool WaitUntil(const std::function<bool()>& condition, int ms = 3000) {
    return test_common::RunEventsUntil(condition, ms);
}

// Waits until the condition holds or the time is up without letting any event run (for bytes
// that must stay below the program's buffers, which take bytes in only when events run).
inline bool HoldsWithoutEvents(const std::function<bool()>& condition, int ms = 3000) {
    QElapsedTimer t;
    t.start();
    while (!condition()) {
        if (t.elapsed() > ms) return false;
        QThread::usleep(500);
    }
    return true;
}

// Bytes in the system's receive queue of a descriptor (a socket or a terminal), 0 for none.
inline int QueuedAt(qintptr fd) {
    int queued = 0;
    if (fd < 0 || ::ioctl(static_cast<int>(fd), FIONREAD, &queued) != 0) return 0;
    return queued;
}

class LinkTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        // A link of the test's own, lent to everything that talks to the instrument.
        link = std::make_unique<Link>();
        LendLink(link.get());
        // The program's default settings, with the fastest rate and the loopback address.
        Comm_ResetSettings();
        CommSettings.RS232Baud = 3;
        CommSettings.EAddress = QStringLiteral("127.0.0.1");
        AppName = QStringLiteral("KDX-740 Comm");
        RegisterMainWindowHooks(&mainWindow);
        serial = std::make_unique<SerialPortControl>();
        socket = std::make_unique<SocketControl>();
        Comm_SetSerialControl(serial.get());
        Comm_SetSocketControl(socket.get());
        DeleteSetting(kAppTitleForPorts(), QStringLiteral("Ports"), QStringLiteral("COM1"));
    }

    void TearDown() override {
        if (frmComm* f = CommSetupFormIfLoaded()) delete f;
        Comm_UseTransport(nullptr);
        Comm_SetSerialControl(nullptr);
        Comm_SetSocketControl(nullptr);
        if (CommLink().USBHandle > 0) USB_Close(CommLink().USBHandle);
        CommLink().USBHandle = 0;
        UsbBridge::SetDeviceSource({});
        RegisterMainWindowHooks(nullptr);
        serial.reset();
        socket.reset();
        sim.reset();
        inproc.reset();
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        LendLink(nullptr);
        link.reset();
        Comm_ResetSettings();
    }

    static QString kAppTitleForPorts() { return QStringLiteral("KDX740 Comm"); }

    // Starts a simulator and points the link at it over the carrier (transport open, not
    // connected: the test connects or sends itself).
    Simulator& serve(Carrier c) {
        sim = std::make_unique<Simulator>();
        carrier = c;
        switch (c) {
        case Carrier::InProcess:
            inproc = std::make_unique<InProcessTransport>();
            sim->attach(inproc.get());
            Comm_UseTransport(inproc.get());
            break;
        case Carrier::Tcp:
            EXPECT_TRUE(sim->listenTcp(0));
            CommSettings.CommType = 2;
            CommSettings.EAddress = QStringLiteral("127.0.0.1");
            CommSettings.EPort = QString::number(sim->tcpPort());
            break;
        case Carrier::Pty: {
            const QString path = sim->openPty(dir.filePath(QStringLiteral("ttySIM")));
            EXPECT_FALSE(path.isEmpty());
            SaveSetting(kAppTitleForPorts(), QStringLiteral("Ports"), QStringLiteral("COM1"), path);
            CommSettings.CommType = 0;
            CommSettings.RS232Port = 1;
            break;
        }
        }
        return *sim;
    }

    // Opens the carrier's transport as a connect would, without identifying.
    bool openTransport() {
        switch (carrier) {
        case Carrier::InProcess: return inproc->open();
        case Carrier::Tcp:
            socket->setRemoteHost(CommSettings.EAddress);
            socket->setRemotePort(static_cast<quint16>(CommSettings.EPort.toUInt()));
            socket->connectToRemote();
            return WaitUntil([&] { return socket->state() == SocketControl::sckConnected; });
        case Carrier::Pty: return Comm_OpenPort(CommSettings.RS232Port) && serial->portOpen();
        }
        return false;
    }

    std::unique_ptr<Link> link;
    QTemporaryDir dir;
    FakeMainWindow mainWindow;
    ScriptedDialogs dialogs;
    std::unique_ptr<SerialPortControl> serial;
    std::unique_ptr<SocketControl> socket;
    std::unique_ptr<Simulator> sim;
    std::unique_ptr<InProcessTransport> inproc;
    Carrier carrier = Carrier::InProcess;
};
