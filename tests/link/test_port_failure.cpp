// A serial port that cannot be opened says why: the link keeps the reason for the setup window,
// which shows it, and the error log gets it once; a connect then goes off line as before.
#include "LinkTestSupport.h"

#include "common/FileBytes.h"
#include "support/ErrHandler.h"

#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>

class PortFailureTest : public LinkTest {
protected:
    void SetUp() override {
        LinkTest::SetUp();
        log = dir.filePath(QStringLiteral("ERRORS.TXT"));
        ErrHandler().setDestination(log);
    }
    void TearDown() override {
        ErrHandler().setDestination(oldLog);
        DeleteSetting(kAppTitleForPorts(), QStringLiteral("Ports"), QStringLiteral("COM2"));
        LinkTest::TearDown();
    }
    // COM<port> stands for this device.
    void mapPort(int port, const QString& device) {
        SaveSetting(kAppTitleForPorts(), QStringLiteral("Ports"), QStringLiteral("COM%1").arg(port), device);
    }
    // A device this user may neither read nor write: a file without permissions.
    QString lockedDevice() {
        const QString path = dir.filePath(QStringLiteral("ttyLOCKED"));
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.close();
        EXPECT_TRUE(QFile::setPermissions(path, QFileDevice::Permissions()));
        return path;
    }
    QString logText() const { return QString::fromLatin1(ReadFileBytes(log)); }

    QString log;
    const QString oldLog = ErrHandler().Destination();
};

TEST_F(PortFailureTest, TheReasonNamesTheDeviceAndWhatTheSystemSaid) {
    const QString missing = dir.filePath(QStringLiteral("ttyNONE"));
    const QString locked = lockedDevice();
    const QString plain = dir.filePath(QStringLiteral("ttyPLAIN"));
    {
        QFile f(plain);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    }
    const auto notSerial = [](const QString& device) {
        return QStringLiteral("COM2 (%1) cannot be opened: it is not a serial port.").arg(device);
    };
    const struct {
        const char* name;
        QString device;
        QString reason;
    } cases[] = {
        {"no such device", missing, QStringLiteral("COM2 (%1) cannot be opened: no such device.").arg(missing)},
        {"permission denied", locked,
         QStringLiteral("COM2 (%1) cannot be opened: permission denied. The user needs read and write access to %1 "
                        "(on Debian, membership of the dialout group; log in again after joining it).")
             .arg(locked)},
        {"a device that is no terminal", QStringLiteral("/dev/null"), notSerial(QStringLiteral("/dev/null"))},
        {"a folder", dir.path(), notSerial(dir.path())},
        {"a plain file", plain, notSerial(plain)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        mapPort(2, c.device);
        EXPECT_FALSE(Comm_OpenPort(2));
        EXPECT_FALSE(serial->portOpen());
        EXPECT_EQ(CommLink().PortFailure, c.reason);
        // Logged once, under the port's open, without a box.
        EXPECT_EQ(logText().count(c.reason.left(200)), 1) << logText().toStdString();
        EXPECT_TRUE(logText().contains(QStringLiteral("Error Procedure: Comm_OpenPort")));
        // Every poll of an instrument never found tries the port again: the same reason is not
        // logged again.
        EXPECT_FALSE(Comm_OpenPort(2));
        EXPECT_EQ(logText().count(c.reason.left(200)), 1);
    }
    EXPECT_TRUE(dialogs.boxes.isEmpty()) << dialogs.boxTexts().join(QLatin1Char('|')).toStdString();
}

TEST_F(PortFailureTest, ABusyDeviceSaysSoAndAnOpenClearsTheReason) {
    const QString path = serve(Carrier::Pty).ptyPath();
    // Another program has the terminal: a second control holds it open.
    SerialPortControl other;
    other.setCommPort(1);
    ASSERT_TRUE(other.setPortOpen(true));
    if (Comm_OpenPort(1)) GTEST_SKIP() << "this system lets a terminal be opened twice";
    EXPECT_TRUE(CommLink().PortFailure.startsWith(QStringLiteral("COM1 (%1) cannot be opened: ").arg(path)))
        << CommLink().PortFailure.toStdString();
    EXPECT_TRUE(CommLink().PortFailure.contains(QLatin1String("busy"))) << CommLink().PortFailure.toStdString();
    other.setPortOpen(false);
    EXPECT_TRUE(Comm_OpenPort(1));
    EXPECT_TRUE(CommLink().PortFailure.isEmpty());
}

TEST_F(PortFailureTest, TheSetupWindowShowsTheReasonAndTheConnectGoesOffLine) {
    const QString locked = lockedDevice();
    mapPort(1, locked);
    CommSettings.CommType = 2;
    frmComm* f = CommSetupForm();
    ShowCommSetup();
    EXPECT_TRUE(f->lblStatus->text().isEmpty());
    // Choosing RS-232 opens the port: the window says why it could not.
    QTest::mouseClick(f->optComm[0], Qt::LeftButton);
    EXPECT_EQ(CommSettings.CommType, 0);
    EXPECT_TRUE(f->lblStatus->text().contains(QStringLiteral("COM1 (%1) cannot be opened: permission denied").arg(locked)))
        << f->lblStatus->text().toStdString();
    EXPECT_TRUE(f->lblStatus->text().contains(QLatin1String("dialout")));
    EXPECT_TRUE(f->lblStatus->isVisible());
    // Find: the transport does not open, so the connect goes off line without a message.
    QTest::mouseClick(f->cmdFind, Qt::LeftButton);
    EXPECT_FALSE(CommLink().Online);
    EXPECT_EQ(mainWindow.caption, QStringLiteral("KDX-740 Comm - [Off Line]"));
    EXPECT_TRUE(dialogs.boxes.isEmpty()) << dialogs.boxTexts().join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(f->lblStatus->text().contains(QLatin1String("permission denied")));
    // Another transport has no serial reason to show.
    QTest::mouseClick(f->optComm[2], Qt::LeftButton);
    EXPECT_TRUE(f->lblStatus->text().isEmpty());
}
