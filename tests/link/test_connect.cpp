// Connection and identification against the simulated instrument over TCP loopback and a
// pseudo-terminal: the firmware rule with its exact warnings, the on-line and off-line effects on
// the main window, the order of the commands, a silent instrument and a transport that does not
// open.
#include "LinkTestSupport.h"

#include <QTcpServer>
#include <QTimer>

namespace {
const QString kNotFound = QStringLiteral("Instrument not found.\r\nVerify Comm Port and instrument Baud Rate.");
const QString kUpgrade =
    QStringLiteral("You must upgrade the KDX-740 to version 6.30 or later\r\nfor use with this Comm software.");
QString cannotUse(const QString& id) {
    return QStringLiteral("KDX-740 firmware version ") + id +
           QStringLiteral(" cannot be used with this Comm software.\r\n\r\nUse KDX-700 Comm Version 1.XX.");
}
}  // namespace

class ConnectTest : public LinkTest, public ::testing::WithParamInterface<Carrier> {};

TEST_P(ConnectTest, FirmwareRule) {
    struct FirmwareCase {
        const char* name;
        QString id;          // the "@" reply
        bool online;
        QString warning;     // "" = none
    };
    const FirmwareCase cases[] = {
        {"blank and 6.41", QStringLiteral("KDX740C 6.41"), true, QString()},
        {"blank and 6.3", QStringLiteral("KDX740  6.3"), true, QString()},
        {"6.30 is the first accepted", QStringLiteral("KDX740 6.30"), true, QString()},
        {"blank and 6.29", QStringLiteral("KDX740  6.29"), false, kUpgrade},
        {"6.0 needs the upgrade", QStringLiteral("KDX740  6.0"), false, kUpgrade},
        {"blank and 5.10", QStringLiteral("KDX740  5.10"), false, cannotUse(QStringLiteral("KDX740  5.10"))},
        {"no number at the end", QStringLiteral("KDX740 REV"), false, cannotUse(QStringLiteral("KDX740 REV"))},
    };
    for (const FirmwareCase& c : cases) {
        SCOPED_TRACE(c.name);
        Comm_ResetLink();
        mainWindow = FakeMainWindow{};
        dialogs.boxes.clear();
        Simulator& s = serve(GetParam());
        s.setIdentification(c.id);
        s.setChannels(2);
        QStringList logAtLoad;
        // The main window reads the process list as it does: through the link, while on line.
        mainWindow.onLoadProcesses = [&] {
            logAtLoad = s.commandLog();
            EXPECT_TRUE(CommLink().Online);
            Comm_SendCommand(QStringLiteral("C1? 1"));
            Comm_SendCommand(QStringLiteral("C2? 1"));
        };

        EXPECT_EQ(Comm_Connect(), c.online);
        EXPECT_EQ(CommLink().Online, c.online);
        EXPECT_EQ(CommLink().OnlineWarningShown, c.online);
        EXPECT_EQ(CommLink().InstrumentID, c.id);   // kept even when refused, so the timer does not retry
        EXPECT_FALSE(CommLink().Connecting);
        if (c.online) {
            EXPECT_TRUE(dialogs.boxes.isEmpty());
            const QString caption = QStringLiteral("KDX-740 Comm - [") + c.id + QStringLiteral("]");
            EXPECT_EQ(mainWindow.events,
                      (QStringList{QStringLiteral("caption:") + caption, "editInstrument:1", "loadProcesses"}));
            EXPECT_EQ(logAtLoad, QStringList{QStringLiteral("@")});   // the process list is read after "@"
            EXPECT_EQ(s.commandLog(), (QStringList{"@", "C1? 1", "C2? 1", "J"}));   // and "J" after it
            EXPECT_EQ(Comm_GetChannels(), 2);
            EXPECT_EQ(Comm_GetStatus(), COMM_OK);
        } else {
            ASSERT_EQ(dialogs.boxes.size(), 1);
            EXPECT_EQ(dialogs.boxes[0].text, c.warning);
            EXPECT_EQ(dialogs.boxes[0].icon, vbExclamation);
            EXPECT_EQ(dialogs.boxes[0].buttons, vbOKOnly);
            EXPECT_EQ(mainWindow.events, (QStringList{"caption:KDX-740 Comm - [Off Line]", "editInstrument:0"}));
            EXPECT_EQ(mainWindow.loadProcessesCalls, 0);
            EXPECT_EQ(s.commandLog(), QStringList{QStringLiteral("@")});
            EXPECT_EQ(Comm_GetStatus(), COMM_OK);
        }
        sim.reset();
    }
}

TEST_P(ConnectTest, SilentInstrumentIsNotFound) {
    Simulator& s = serve(GetParam());
    s.addFault(SimFault::NoReply, -1);
    EXPECT_FALSE(Comm_Connect());
    EXPECT_FALSE(CommLink().Online);
    EXPECT_EQ(Comm_GetStatus(), COMM_TIMEOUT);
    ASSERT_EQ(dialogs.boxes.size(), 1);
    EXPECT_EQ(dialogs.boxes[0].text, kNotFound);
    EXPECT_EQ(dialogs.boxes[0].icon, 0);
    EXPECT_EQ(mainWindow.caption, QStringLiteral("KDX-740 Comm - [Off Line]"));
    EXPECT_FALSE(mainWindow.editInstrument);
    // The setup window comes up on top, and with it the polling timer stops.
    ASSERT_NE(CommSetupFormIfLoaded(), nullptr);
    EXPECT_TRUE(CommSetupFormIfLoaded()->isVisible());
    EXPECT_TRUE(mainWindow.events.contains(QStringLiteral("timer:0")));
    EXPECT_EQ(s.commandLog(), QStringList{QStringLiteral("@")});
    EXPECT_FALSE(CommLink().OnlineWarningShown);
}

TEST_P(ConnectTest, FailedJLeavesChannelsAndStaysOnLine) {
    Simulator& s = serve(GetParam());
    s.setStatusFor(QStringLiteral("J"), 'B');
    CommLink().NumChannels = 4;
    s.setChannels(2);
    EXPECT_TRUE(Comm_Connect());
    EXPECT_EQ(Comm_GetChannels(), 4);
    EXPECT_EQ(Comm_GetStatus(), COMM_NOT_READY);
    EXPECT_TRUE(CommLink().Online);
}

TEST_P(ConnectTest, TransportThatDoesNotOpenGoesOffLineQuietly) {
    serve(GetParam());
    if (GetParam() == Carrier::Tcp) {
        sim->stopTcp();   // nothing listens on that port any more
    } else if (GetParam() == Carrier::Pty) {
        SaveSetting(kAppTitleForPorts(), QStringLiteral("Ports"), QStringLiteral("COM1"), dir.filePath("no-such-tty"));
    } else {
        inproc->setOpenable(false);
    }
    CommLink().Online = true;
    EXPECT_FALSE(Comm_Connect());
    EXPECT_EQ(Comm_GetStatus(), COMM_IDENTIFYING);
    EXPECT_TRUE(dialogs.boxes.isEmpty());
    EXPECT_EQ(mainWindow.caption, QStringLiteral("KDX-740 Comm - [Off Line]"));
    EXPECT_TRUE(sim->commandLog().isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Link, ConnectTest, ::testing::Values(Carrier::InProcess, Carrier::Tcp, Carrier::Pty),
                         [](const auto& info) { return std::string(CarrierName(info.param)); });

// ---- Ethernet and RS-232 details -------------------------------------------------------------

class PortTest : public LinkTest {};

TEST_F(PortTest, EthernetWaitsItsTimeAfterTheConnectRequest) {
    serve(Carrier::Tcp);
    // The program waits 1 s; here a shorter wait, which a timer set to half of it always
    // falls into: no "@" has gone out by then, although the socket connects at once.
    EXPECT_EQ(CommLink().EthernetConnectWaitMs, 1000);
    CommLink().EthernetConnectWaitMs = 200;
    bool probed = false;
    qsizetype sentAtHalfTime = -1;
    QTimer::singleShot(CommLink().EthernetConnectWaitMs / 2, [&] {
        probed = true;
        sentAtHalfTime = sim->commandLog().size();
    });
    EXPECT_TRUE(Comm_Connect());
    EXPECT_TRUE(probed);
    EXPECT_EQ(sentAtHalfTime, 0);
    // A second connect finds the socket connected to the same instrument and keeps it.
    EXPECT_TRUE(Comm_Connect());
    EXPECT_EQ(sim->commandLog(), (QStringList{"@", "J", "@", "J"}));
}

TEST_F(PortTest, SerialPortNumbersAndRates) {
    Simulator& s = serve(Carrier::Pty);
    EXPECT_TRUE(Comm_OpenPort(0));    // outside 1 to 9: nothing happens
    EXPECT_TRUE(Comm_OpenPort(10));
    EXPECT_FALSE(serial->portOpen());
    EXPECT_TRUE(Comm_ClosePort());    // closed but present: opened and closed once
    EXPECT_FALSE(serial->portOpen());
    EXPECT_TRUE(Comm_OpenPort(1));
    EXPECT_TRUE(serial->portOpen());
    EXPECT_EQ(serial->settings(), QStringLiteral("115200,N,8,1"));
    EXPECT_TRUE(Comm_ClosePort());
    EXPECT_FALSE(serial->portOpen());
    CommSettings.RS232Baud = 7;                    // no rate at that index: the port refuses it
    EXPECT_FALSE(Comm_OpenPort(1));
    EXPECT_FALSE(serial->portOpen());
    CommSettings.RS232Baud = 0;
    EXPECT_TRUE(Comm_OpenPort(1));
    EXPECT_EQ(serial->settings(), QStringLiteral("19200,N,8,1"));
    EXPECT_EQ(Comm_SendCommand(QStringLiteral("J")), QStringLiteral("4"));
    EXPECT_EQ(s.commandLog(), QStringList{QStringLiteral("J")});
    // A port that is not there.
    SaveSetting(kAppTitleForPorts(), QStringLiteral("Ports"), QStringLiteral("COM2"), dir.filePath("absent"));
    EXPECT_FALSE(Comm_OpenPort(2));
    EXPECT_FALSE(Comm_ClosePort());
    EXPECT_EQ(SerialPortControl::DeviceForPort(3), QStringLiteral("/dev/ttyS2"));
}
