// The communication setup window, offscreen, against the simulated instrument: loading, the
// transport rows, Find, Send and Close with their effect on the main window.
#include "LinkTestSupport.h"

#include "common/Artefacts.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTcpServer>
#include <QTest>
#include <QTimer>

class SetupFormTest : public LinkTest {
protected:
    frmComm* open() {
        frmComm* f = CommSetupForm();
        ShowCommSetup();
        return f;
    }
};

TEST_F(SetupFormTest, ControlsCaptionsAndToolTips) {
    frmComm* f = open();
    EXPECT_EQ(f->windowTitle(), QStringLiteral("KDX-740 Comm Setup"));
    struct Control {
        const char* name;
        const char* caption;
        const char* tip;
    };
    const Control controls[] = {
        {"optComm(0)", "&RS-232", "Select RS-242 communications."},
        {"optComm(1)", "&USB", "Select USB communications."},
        {"optComm(2)", "&Ethernet", "Select Ethernet communications."},
        {"cmdESetup", "&Setup", ""},
        {"chkStart", "Search at Start", "Search for instrument when program starts."},
        {"chkSum", "Use Checksum", "Use message checksums."},
        {"cmdFind", "&Find", "Search for an instrument on the selected comm port."},
        {"cmdOK", "&Close", "Close this form."},
        {"cmdSend", "&Send", "Send command to the instrument."},
    };
    for (const Control& c : controls) {
        auto* b = f->findChild<QAbstractButton*>(QString::fromLatin1(c.name));
        ASSERT_NE(b, nullptr) << c.name;
        EXPECT_EQ(b->text(), QString::fromLatin1(c.caption)) << c.name;
        EXPECT_EQ(b->toolTip(), QString::fromLatin1(c.tip)) << c.name;
    }
    EXPECT_EQ(f->findChild<QGroupBox*>("Frame1")->title(), QStringLiteral("Comm Port"));
    EXPECT_EQ(f->findChild<QLabel*>("lblBaud")->text(), QStringLiteral("Baud"));
    EXPECT_EQ(f->findChild<QLabel*>("lblPort")->text(), QStringLiteral("Port"));
    EXPECT_EQ(f->findChild<QLabel*>("Label2")->text(), QStringLiteral("Command:"));
    EXPECT_EQ(f->findChild<QLabel*>("Label3")->text(), QStringLiteral("Response:"));
    EXPECT_EQ(f->findChild<QComboBox*>("cboBaud")->toolTip(), QStringLiteral("Select RS-232 baud rate."));
    EXPECT_EQ(f->findChild<QLineEdit*>("txtEport")->toolTip(), QStringLiteral("KDX-700 Ethernet port, typically 2101."));
    EXPECT_EQ(f->findChild<QLineEdit*>("txtSend")->toolTip(), QStringLiteral("Enter a command to send."));
    EXPECT_EQ(f->findChild<QPlainTextEdit*>("txtRcv")->toolTip(), QStringLiteral("Instrument response to the command."));
    EXPECT_TRUE(f->findChild<QPlainTextEdit*>("txtRcv")->isReadOnly());
    EXPECT_TRUE(f->cmdSend->isDefault());
    auto* rs = f->findChild<QComboBox*>("cboRS232");
    ASSERT_EQ(rs->count(), 9);
    EXPECT_EQ(rs->itemText(0), QStringLiteral("COM1"));
    EXPECT_EQ(rs->itemText(8), QStringLiteral("COM9"));
}

TEST_F(SetupFormTest, LoadingShowsTheSettingsAndStopsTheTimer) {
    CommSettings.CommType = 2;
    CommSettings.RS232Port = 3;
    CommSettings.RS232Baud = 2;
    CommSettings.EPort = QStringLiteral("2102");
    CommSettings.EAddress = QStringLiteral("127.0.0.1");
    CommSettings.CheckSum = 0;
    CommSettings.SearchAtStart = 1;
    frmComm* f = open();
    EXPECT_TRUE(mainWindow.events.contains(QStringLiteral("timer:0")));
    EXPECT_FALSE(mainWindow.timerEnabled);
    EXPECT_TRUE(f->optComm[2]->isChecked());
    EXPECT_EQ(f->cboRS232->currentIndex(), 2);
    EXPECT_EQ(f->cboBaud->count(), 4);
    EXPECT_EQ(f->cboBaud->currentText(), QStringLiteral("57600"));
    EXPECT_EQ(f->txtEport->text(), QStringLiteral("2102"));
    EXPECT_EQ(f->txtEAddr->text(), QStringLiteral("127.0.0.1"));
    EXPECT_FALSE(f->chkSum->isChecked());
    EXPECT_TRUE(f->chkStart->isChecked());
    // Ethernet row shown, the others hidden.
    EXPECT_TRUE(f->txtEAddr->isVisible());
    EXPECT_TRUE(f->txtEport->isVisible());
    EXPECT_TRUE(f->cmdESetup->isVisible());
    EXPECT_FALSE(f->cboRS232->isVisible());
    EXPECT_FALSE(f->cboUSB->isVisible());
    // Changes take effect at once.
    f->chkSum->click();
    EXPECT_EQ(CommSettings.CheckSum, 1);
    f->txtEport->setText(QStringLiteral("2105"));
    f->txtEPort_LostFocus();
    EXPECT_EQ(CommSettings.EPort, QStringLiteral("2105"));
}

TEST_F(SetupFormTest, SerialPortIsReopenedOnlyAfterLoading) {
    serve(Carrier::Pty);
    frmComm* f = open();                 // CommType 0: loading does not open the port
    EXPECT_FALSE(serial->portOpen());
    f->optComm[2]->click();
    EXPECT_EQ(CommSettings.CommType, 2);
    EXPECT_FALSE(serial->portOpen());    // choosing Ethernet does not touch the serial port
    f->optComm[0]->click();              // back to RS-232: closed and opened again
    EXPECT_EQ(CommSettings.CommType, 0);
    EXPECT_TRUE(serial->portOpen());
    f->cboBaud->setCurrentIndex(1);
    f->cboBaud_Click();
    EXPECT_EQ(CommSettings.RS232Baud, 1);
    EXPECT_EQ(serial->settings(), QStringLiteral("38400,N,8,1"));
    EXPECT_TRUE(serial->portOpen());
}

TEST_F(SetupFormTest, UsbListShowsTheLastSearch) {
    CommLink().USBDeviceCount = 2;
    CommLink().USBSerials[0] = QStringLiteral("KDX0001");
    CommLink().USBSerials[1] = QStringLiteral("KDX0002");
    CommSettings.USBDevice = QStringLiteral("kdx0002");
    CommSettings.CommType = 1;
    frmComm* f = open();
    EXPECT_TRUE(f->cboUSB->isVisible());
    EXPECT_EQ(f->cboUSB->count(), 2);
    EXPECT_EQ(f->cboUSB->currentText(), QStringLiteral("KDX0002"));
    EXPECT_FALSE(serial->portOpen());
    // A stored serial number not in the list gives way to the first one listed.
    f->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    CommSettings.USBDevice = QStringLiteral("KDX0009");
    frmComm* g = open();
    g->optComm[1]->click();
    EXPECT_EQ(CommSettings.USBDevice, QStringLiteral("KDX0001"));
}

TEST_F(SetupFormTest, FindTwiceSendsOneIdentification) {
    Simulator& s = serve(Carrier::Tcp);
    frmComm* f = open();
    // The Ethernet connect waits 1 s; the second click lands inside that wait.
    QTimer::singleShot(200, f, [f] { f->cmdFind->click(); });
    f->cmdFind->click();
    EXPECT_EQ(s.countOf(QStringLiteral("@")), 1);
    EXPECT_EQ(f->txtSend->text(), QStringLiteral("@"));
    EXPECT_EQ(f->txtRcv->toPlainText(), s.identification());
    EXPECT_TRUE(CommLink().Online);
    EXPECT_FALSE(f->FindBusy);
}

TEST_F(SetupFormTest, FailedFindLeavesTheResponse) {
    Simulator& s = serve(Carrier::InProcess);
    s.addFault(SimFault::NoReply, -1);
    frmComm* f = open();
    f->txtRcv->setPlainText(QStringLiteral("earlier"));
    f->cmdFind->click();
    EXPECT_EQ(f->txtRcv->toPlainText(), QStringLiteral("earlier"));
    EXPECT_EQ(dialogs.boxes.size(), 1);
    EXPECT_TRUE(f->isVisible());
}

TEST_F(SetupFormTest, SendShowsTheReplyOrTheStatusText) {
    Simulator& s = serve(Carrier::InProcess);
    s.setHandler(QStringLiteral("Q"), [](const QString& c) { return SimReply{'D', c.mid(1)}; });
    frmComm* f = open();
    const struct {
        QString command;
        QString shown;
    } cases[] = {
        {QStringLiteral("J"), QStringLiteral("4")},
        {QStringLiteral("Q 12"), QStringLiteral("Bad Data")},      // its data is not shown
        {QString(), QStringLiteral("Bad Command")},                // an empty frame goes out
        {QStringLiteral("A!"), QStringLiteral("Bad Command")},     // never sent
    };
    for (const auto& c : cases) {
        f->txtSend->setText(c.command);
        f->cmdSend->click();
        EXPECT_EQ(f->txtRcv->toPlainText(), c.shown) << qPrintable(c.command);
        EXPECT_TRUE(f->cmdSend->isEnabled());
    }
    EXPECT_EQ(s.commandLog(), (QStringList{"J", "Q 12", ""}));
}

TEST_F(SetupFormTest, CloseDuringASendWaitsForTheReply) {
    Simulator& s = serve(Carrier::InProcess);
    s.setLateDelayMs(300);
    s.addFault(SimFault::LateReply);
    QPointer<frmComm> f = open();
    CommLink().Online = true;
    QTimer::singleShot(50, [f] {
        if (f) f->cmdOK->click();
    });
    f->txtSend->setText(QStringLiteral("J"));
    f->cmdSend->click();
    // The window lived through the wait, showed the answer, then went.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(f.isNull());
    EXPECT_EQ(CommSetupFormIfLoaded(), nullptr);
    EXPECT_TRUE(mainWindow.runControls);
    EXPECT_TRUE(mainWindow.timerEnabled);
}

TEST_F(SetupFormTest, CloseFollowsTheOnLineState) {
    frmComm* f = open();
    CommLink().Online = false;
    f->cmdOK->click();
    EXPECT_FALSE(mainWindow.runControls);
    EXPECT_FALSE(mainWindow.timerEnabled);
    EXPECT_TRUE(mainWindow.events.endsWith(QStringLiteral("timer:0")));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(CommSetupFormIfLoaded(), nullptr);

    serve(Carrier::InProcess);
    frmComm* g = open();
    g->cmdFind->click();
    ASSERT_TRUE(CommLink().Online);
    mainWindow.events.clear();
    g->cmdOK->click();
    EXPECT_EQ(mainWindow.events, (QStringList{"runControls:1", "timer:1"}));
}

TEST_F(SetupFormTest, MenuShowsItOnceAndNoInstrumentBringsItUp) {
    ShowCommSetup();
    frmComm* f = CommSetupFormIfLoaded();
    ASSERT_NE(f, nullptr);
    EXPECT_TRUE(f->isVisible());
    const int loads = static_cast<int>(mainWindow.events.count(QStringLiteral("timer:0")));
    ShowCommSetup();   // visible: nothing happens
    EXPECT_EQ(CommSetupFormIfLoaded(), f);
    EXPECT_EQ(mainWindow.events.count(QStringLiteral("timer:0")), loads);
}

// An Ethernet address where nothing takes connections: Find goes off line as before, and the
// status line says which address and port refused and what to do; a connection that works again
// clears it. A connect made without the window (the search at start) leaves the same reason for
// the window when it is opened.
namespace {
// A loopback port that nothing listens on: one the system just gave out and took back.
quint16 UnusedPort() {
    QTcpServer server;
    EXPECT_TRUE(server.listen(QHostAddress::LocalHost, 0));
    const quint16 port = server.serverPort();
    server.close();
    return port;
}
}  // namespace

TEST_F(SetupFormTest, ARefusedEthernetConnectionSaysWhereAndWhatToDo) {
    CommLink().EthernetConnectWaitMs = 300;
    CommSettings.CommType = 2;
    CommSettings.EAddress = QStringLiteral("127.0.0.1");
    const quint16 port = UnusedPort();
    CommSettings.EPort = QString::number(port);
    const QString reason = QStringLiteral("127.0.0.1 port %1 cannot be connected: the connection was refused. Verify "
                                          "the Ethernet address and port and that the instrument is on the network, "
                                          "then press Find.")
                               .arg(port);
    frmComm* f = open();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(f));
    EXPECT_TRUE(f->lblStatus->text().isEmpty());    // nothing tried yet

    QTest::mouseClick(f->cmdFind, Qt::LeftButton);
    EXPECT_FALSE(CommLink().Online);
    EXPECT_EQ(mainWindow.caption, QStringLiteral("KDX-740 Comm - [Off Line]"));
    EXPECT_EQ(f->lblStatus->text(), reason);
    EXPECT_TRUE(f->lblStatus->isVisible());
    EXPECT_TRUE(dialogs.boxes.isEmpty());
    test_common::SaveScreenshot(*f, QStringLiteral("comm_setup_ethernet_refused.png"));

    // The window closed, the connect of the search at start fails the same way: the window
    // opened afterwards shows why.
    f->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(Comm_Connect());
    frmComm* g = open();
    EXPECT_EQ(g->lblStatus->text(), reason);

    // The instrument listens there now: Find connects and the status line is empty again.
    Simulator& s = serve(Carrier::Tcp);
    CommSettings.EPort = QString::number(port);   // still what the window shows
    g->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(g));
    QTest::mouseClick(g->txtEport, Qt::LeftButton);
    ASSERT_TRUE(g->txtEport->hasFocus());
    QTest::keyClick(g->txtEport, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(g->txtEport, QString::number(s.tcpPort()));
    QTest::mouseClick(g->cmdFind, Qt::LeftButton);   // the box loses the focus: the port is taken
    EXPECT_EQ(CommSettings.EPort, QString::number(s.tcpPort()));
    EXPECT_TRUE(CommLink().Online);
    EXPECT_TRUE(g->lblStatus->text().isEmpty()) << g->lblStatus->text().toStdString();
}
