// The settings file the build places beside the program: there after the build, holding every
// key at the value the program takes without a file (so a first start behaves as without one),
// written in CR LF lines, never placed over a file (or a link) already there; and with it a
// newcomer's choice, made in the window with the mouse, outlives the program.
#include "MainWindowFixture.h"

#include "link/Comm.h"
#include "monitor/DataLog.h"
#include "monitor/LiveGraphs.h"
#include "params/Database.h"
#include "params/Model.h"

#include <QFileInfo>
#include <QMenu>
#include <QMenuBar>
#include <QProcess>
#include <QTimer>

using namespace monitor_test;

namespace {

const QString kName = QStringLiteral("KDX740 Comm.ini");

const QByteArray kDefaults =
    "[Database]\r\nFile=KDX740.mdb\r\nDebug=0\r\n"
    "[CommSettings]\r\nType=0\r\nRS232Port=1\r\nRS232Baud=0\r\nUSBDevice=0\r\nEPort=2101\r\nEAddress=192.168.1.200\r\n"
    "CheckSum=1\r\nStart=1\r\nUpDnAll=0\r\nUpDnProcesses=0\r\nUpDnSystem=0\r\nUpDnMaterials=0\r\n"
    "[DataLog]\r\nFile=KDX740.txt\r\nType=0\r\nStart=0\r\nEnd=300\r\nInterval=1\r\n"
    "[Graph]\r\nDisplay=0\r\n";

// What the build does for the program folder, here for another path.
bool Place(const QString& path) {
    QProcess cmake;
    cmake.start(QStringLiteral(KDX_CMAKE_COMMAND),
                {QStringLiteral("-DOUT=") + path, QStringLiteral("-P"), QStringLiteral(KDX_DEFAULT_SETTINGS_SCRIPT)});
    return cmake.waitForFinished(60000) && cmake.exitStatus() == QProcess::NormalExit && cmake.exitCode() == 0;
}

// Every settings variable start-up reads, as one text to compare.
QString Settings() {
    QStringList s{CurrentDbPath,
                  QString::number(DbDebugFlag),
                  QString::number(CommSettings.CommType),
                  QString::number(CommSettings.RS232Port),
                  QString::number(CommSettings.RS232Baud),
                  CommSettings.USBDevice,
                  CommSettings.EPort,
                  CommSettings.EAddress,
                  QString::number(CommSettings.CheckSum),
                  QString::number(CommSettings.SearchAtStart),
                  DataLog.LogFile,
                  QString::number(DataLog.LogType),
                  QString::number(DataLog.LogStart),
                  QString::number(DataLog.LogEnd),
                  QString::number(DataLog.LogInterval),
                  QString::number(TransferChoice.UpDnAll),
                  QString::number(TransferChoice.UpDnProcesses),
                  QString::number(TransferChoice.UpDnSystem),
                  QString::number(TransferChoice.UpDnMaterials),
                  QString::number(GetDisplay())};
    return s.join(QLatin1Char('|'));
}

class DefaultSettingsFile : public MainWindowTest {
protected:
    // The window as start-up leaves it, its polling stopped before the first tick (no instrument
    // answers the default serial port).
    frmMain& start() {
        frmMain& w = open();
        w.tmrUpdate->stop();
        return w;
    }
    // The window closed as the program ends: the settings are written.
    void end() {
        window->WriteINI();
        window.reset();
    }
};

TEST_F(DefaultSettingsFile, TheBuildPlacedOneBesideTheProgram) {
    const QFileInfo built(QStringLiteral(KDX_PROGRAM_DIR "/") + kName);
    EXPECT_TRUE(built.isFile()) << built.filePath().toStdString();
    // Every line ends in CR LF, whatever the program wrote into it since.
    const QByteArray bytes = ReadAll(built.filePath());
    EXPECT_TRUE(bytes.endsWith("\r\n"));
    EXPECT_EQ(bytes.count('\n'), bytes.count("\r\n"));
}

TEST_F(DefaultSettingsFile, ItHoldsEveryKeyAtTheValueTheProgramTakesWithoutAFile) {
    start();
    const QString withoutFile = Settings();
    window.reset();
    ASSERT_FALSE(QFile::exists(iniPath()));   // the program made none

    ASSERT_TRUE(Place(iniPath()));
    EXPECT_EQ(ReadAll(iniPath()), kDefaults);
    start();
    EXPECT_EQ(Settings(), withoutFile);
    // Ending with nothing changed writes the same values back.
    end();
    const QString written = QString::fromLatin1(ReadAll(iniPath()));
    for (const QByteArray& line : kDefaults.split('\n')) {
        if (line.trimmed().isEmpty() || line.startsWith("Debug")) continue;   // Debug is only read
        EXPECT_TRUE(written.contains(QString::fromLatin1(line.trimmed()))) << line.toStdString();
    }
}

TEST_F(DefaultSettingsFile, ANewcomersChoiceOutlivesTheProgram) {
    ASSERT_TRUE(Place(iniPath()));
    frmMain& w = start();
    w.show();
    QApplication::setActiveWindow(&w);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    ASSERT_EQ(GetDisplay(), 0);
    // View, Output Power Graph, with the mouse.
    QMenuBar* bar = w.menuBar();
    QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, bar->actionGeometry(w.mnuView->menuAction()).center());
    ASSERT_TRUE(WaitFor([&] { return w.mnuView->isVisible(); }, 3000));
    QAction* power = w.mnuView->actions().at(2);
    ASSERT_EQ(power->text(), QStringLiteral("Output &Power Graph"));
    QTest::mouseClick(w.mnuView, Qt::LeftButton, Qt::NoModifier, w.mnuView->actionGeometry(power).center());
    ASSERT_TRUE(WaitFor([&] { return GetDisplay() == 2; }, 3000));
    end();
    EXPECT_TRUE(QString::fromLatin1(ReadAll(iniPath())).contains(QStringLiteral("[Graph]\r\nDisplay=2\r\n")));

    // The next start shows the chart chosen.
    SetDisplay(0);
    start();
    EXPECT_EQ(GetDisplay(), 2);
}

TEST_F(DefaultSettingsFile, NeverPlacedOverAFileOrALinkAlreadyThere) {
    const QByteArray own = "[CommSettings]\r\nType=2\r\nEAddress=127.0.0.1\r\nEPort=7\r\n";
    WriteFile(iniPath(), own);
    const QDateTime modified = QFileInfo(iniPath()).lastModified();
    ASSERT_TRUE(Place(iniPath()));
    EXPECT_EQ(ReadAll(iniPath()), own);
    EXPECT_EQ(QFileInfo(iniPath()).lastModified(), modified);

    // A link, even one to nothing, is the user's: it stays a link and nothing is made where it
    // points.
    const QString other = programDir.filePath(QStringLiteral("other"));
    ASSERT_TRUE(QDir().mkpath(other));
    const QString link = other + QLatin1Char('/') + kName;
    const QString target = programDir.filePath(QStringLiteral("elsewhere.ini"));
    ASSERT_TRUE(QFile::link(target, link));
    ASSERT_TRUE(Place(link));
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_FALSE(QFile::exists(target));
    // Nothing else is left beside either.
    EXPECT_EQ(QDir(other).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System),
              QStringList{kName});
    EXPECT_EQ(QDir(programDir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{kName});
}

}  // namespace
