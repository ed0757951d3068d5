// The settings file "KDX740 Comm.ini": every key and default read at start-up, values that are no
// number, a missing file (never created), and what shutdown writes back (only the program's own
// keys change; the database and log file names are shortened only inside the program folder).
#include "MainWindowFixture.h"

#include "link/Comm.h"
#include "monitor/DataLog.h"
#include "monitor/LiveGraphs.h"
#include "params/Database.h"
#include "params/Model.h"
#include "support/IniFile.h"

#include "common/NoModeOverride.h"

#include <QDir>
#include <QFileInfo>
#include <QHostAddress>
#include <QTimer>
#include <QWindow>

#include <optional>

using namespace monitor_test;

namespace {

using SettingsFile = MainWindowTest;

// Puts every settings variable at a value no default has, so a test sees what the reader set.
void scramble() {
    CurrentDbPath = QStringLiteral("junk");
    DbDebugFlag = 77;
    CommSettings.CommType = CommSettings.RS232Port = CommSettings.RS232Baud = CommSettings.CheckSum = CommSettings.SearchAtStart = 77;
    CommSettings.USBDevice = CommSettings.EPort = CommSettings.EAddress = QStringLiteral("junk");
    DataLog.LogFile = QStringLiteral("junk");
    DataLog.LogType = DataLog.LogStart = DataLog.LogEnd = DataLog.LogInterval = 77;
    TransferChoice.UpDnAll = TransferChoice.UpDnProcesses = TransferChoice.UpDnSystem = TransferChoice.UpDnMaterials = 77;
}

bool isPrivateIPv4(const QString& text) {
    QHostAddress a;
    if (!a.setAddress(text) || a.protocol() != QAbstractSocket::IPv4Protocol) return false;
    const quint32 v = a.toIPv4Address();
    return (v >> 24) == 10 || (v >> 20) == ((172u << 4) | 1u) || (v >> 16) == ((192u << 8) | 168u);
}

// The window shown, then closed as the window system asks it to (its close box).
void closeFromTheWindowSystem(frmMain& w) {
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    w.windowHandle()->close();
}

// Puts the process's current folder back when a test that moved it ends.
struct RestoreCurrentFolder {
    QString path = QDir::currentPath();
    ~RestoreCurrentFolder() { QDir::setCurrent(path); }
};

}  // namespace

TEST_F(SettingsFile, WithoutAFileEveryKeyTakesItsDefaultAndNoFileIsCreated) {
    scramble();
    ProcessList[3].Name = QStringLiteral("Changed");
    // Start defaults to 1 (polling); no instrument is reachable with the default serial port, so
    // stop the timer before its first tick.
    frmMain& w = open();
    w.tmrUpdate->stop();
    EXPECT_EQ(CurrentDbPath, "KDX740.mdb");
    EXPECT_EQ(DbDebugFlag, 0);
    EXPECT_EQ(CommSettings.CommType, 0);
    EXPECT_EQ(CommSettings.RS232Port, 1);
    EXPECT_EQ(CommSettings.RS232Baud, 0);
    EXPECT_EQ(CommSettings.USBDevice, "0");
    EXPECT_EQ(CommSettings.EPort, "2101");
    EXPECT_TRUE(isPrivateIPv4(CommSettings.EAddress)) << CommSettings.EAddress.toStdString();
    EXPECT_EQ(CommSettings.CheckSum, 1);
    EXPECT_EQ(CommSettings.SearchAtStart, 1);
    EXPECT_EQ(DataLog.LogFile, "KDX740.txt");
    EXPECT_EQ(DataLog.LogType, 0);
    EXPECT_EQ(DataLog.LogStart, 0);
    EXPECT_EQ(DataLog.LogEnd, 300);
    EXPECT_EQ(DataLog.LogInterval, 1);
    EXPECT_EQ(TransferChoice.UpDnAll, 0);
    EXPECT_EQ(TransferChoice.UpDnProcesses, 0);
    EXPECT_EQ(TransferChoice.UpDnSystem, 0);
    EXPECT_EQ(TransferChoice.UpDnMaterials, 0);
    EXPECT_EQ(GetDisplay(), 0);
    const QString rates[4] = {"19200", "38400", "57600", "115200"};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(CommSettings.BaudRates[i], rates[i]);
    // The parameter defaults were set.
    EXPECT_EQ(ProcessList[3].Name.str(), QStringLiteral("Process 3").leftJustified(16));
    EXPECT_EQ(w.windowTitle(), "KDX-740 Comm");
    EXPECT_TRUE(w.tmrUpdate->interval() == 500);

    w.close();
    EXPECT_EQ(ExitCalls(), 1);
    EXPECT_FALSE(QFileInfo::exists(iniPath()));
    EXPECT_TRUE(QDir(programDir.path()).entryList(QDir::Files).isEmpty());
}

TEST_F(SettingsFile, EveryKeyIsReadIntoItsVariable) {
    scramble();
    const QString db = programDir.filePath(QStringLiteral("Mine.mdb"));
    const QString log = programDir.filePath(QStringLiteral("run.txt"));
    WriteFile(db, "x");
    WriteFile(log, "x");
    writeIni(QStringLiteral("[Database]\r\nFile=%1\r\nDebug=1\r\n"
                            "[CommSettings]\r\nType=2\r\nRS232Port=3\r\nRS232Baud=2\r\nUSBDevice=KX0042\r\n"
                            "EPort=2200\r\nEAddress=127.0.0.1\r\nCheckSum=0\r\nStart=0\r\n"
                            "UpDnAll=1\r\nUpDnProcesses=1\r\nUpDnSystem=1\r\nUpDnMaterials=1\r\n"
                            "[DataLog]\r\nFile=%2\r\nType=2\r\nStart=12.6\r\nEnd=2.5\r\nInterval=0\r\n"
                            "[Graph]\r\nDisplay=5\r\n")
                 .arg(db, log));
    open();
    EXPECT_EQ(CurrentDbPath, db);
    EXPECT_EQ(DbDebugFlag, 1);
    EXPECT_EQ(CommSettings.CommType, 2);
    EXPECT_EQ(CommSettings.RS232Port, 3);
    EXPECT_EQ(CommSettings.RS232Baud, 2);
    EXPECT_EQ(CommSettings.USBDevice, "KX0042");
    EXPECT_EQ(CommSettings.EPort, "2200");
    EXPECT_EQ(CommSettings.EAddress, "127.0.0.1");
    EXPECT_EQ(CommSettings.CheckSum, 0);
    EXPECT_EQ(CommSettings.SearchAtStart, 0);
    EXPECT_EQ(DataLog.LogFile, log);
    EXPECT_EQ(DataLog.LogType, 2);
    EXPECT_EQ(DataLog.LogStart, 13);   // single precision, then rounded
    EXPECT_EQ(DataLog.LogEnd, 2);      // a half goes to the even neighbour
    EXPECT_EQ(DataLog.LogInterval, 0);
    EXPECT_EQ(TransferChoice.UpDnAll, 1);
    EXPECT_EQ(TransferChoice.UpDnProcesses, 1);
    EXPECT_EQ(TransferChoice.UpDnSystem, 1);
    EXPECT_EQ(TransferChoice.UpDnMaterials, 1);
    EXPECT_EQ(GetDisplay(), 5);   // kept as read, written back as read
}

TEST_F(SettingsFile, ValuesThatAreNoNumberTakeTheirDefaultsAndStartUpCarriesOn) {
    writeIni(QStringLiteral("[CommSettings]\r\nType=ethernet\r\nRS232Port=\r\nRS232Baud=99999\r\nCheckSum=1x\r\n"
                            "Start=0\r\n[DataLog]\r\nType=two\r\nStart=abc\r\nEnd=1e9\r\nInterval=  7 \r\n"
                            "[Graph]\r\nDisplay=?\r\n"));
    frmMain& w = open();
    EXPECT_EQ(CommSettings.CommType, 0);
    EXPECT_EQ(CommSettings.RS232Port, 1);      // empty value: the default
    EXPECT_EQ(CommSettings.RS232Baud, 0);      // outside 16 bits
    EXPECT_EQ(CommSettings.CheckSum, 1);
    EXPECT_EQ(DataLog.LogType, 0);
    EXPECT_EQ(DataLog.LogStart, 0);
    EXPECT_EQ(DataLog.LogEnd, 300);
    EXPECT_EQ(DataLog.LogInterval, 7);    // blanks around a number are fine
    EXPECT_EQ(GetDisplay(), 0);
    // The rest of the start-up ran: off line as the file asks, no fault reported.
    EXPECT_FALSE(w.Loading());
    EXPECT_EQ(w.windowTitle(), "KDX-740 Comm - [Off Line]");
    EXPECT_TRUE(dialogs.boxes.isEmpty()) << dialogs.boxTexts().join(QLatin1Char('|')).toStdString();
}

TEST_F(SettingsFile, MissingFilesFallBackToTheirBareNames) {
    writeIni(QStringLiteral("[Database]\r\nFile=/nowhere/at/all/Gone.mdb\r\n[DataLog]\r\nFile=/nowhere/at/all/old.txt\r\n"
                            "[CommSettings]\r\nStart=0\r\n"));
    // Bare names resolve in the current folder: give the test one of its own.
    QTemporaryDir current;
    ASSERT_TRUE(current.isValid());
    const RestoreCurrentFolder restore;
    ASSERT_TRUE(QDir::setCurrent(current.path()));
    // The database named is gone and no KDX740.mdb lies in the current folder: the path stays.
    open();
    EXPECT_EQ(CurrentDbPath, "/nowhere/at/all/Gone.mdb");
    // A missing log file keeps only its name, so a new log is made in the current folder.
    EXPECT_EQ(DataLog.LogFile, "old.txt");
    window.reset();
    // With a KDX740.mdb in the current folder, that one is taken.
    WriteFile(current.filePath(QStringLiteral("KDX740.mdb")), "x");
    open();
    EXPECT_EQ(CurrentDbPath, "KDX740.mdb");
    window.reset();
}

TEST_F(SettingsFile, BareNamesAreLookedForInTheCurrentFolderThenInTheProgramFolder) {
    // Started from another folder (a desktop launcher starts the program in the home folder).
    QTemporaryDir current;
    ASSERT_TRUE(current.isValid());
    const RestoreCurrentFolder restore;
    ASSERT_TRUE(QDir::setCurrent(current.path()));
    WriteFile(programDir.filePath(QStringLiteral("Lab.mdb")), "x");
    WriteFile(programDir.filePath(QStringLiteral("Run.txt")), "x");
    writeIni(QStringLiteral("[Database]\r\nFile=Lab.mdb\r\n[DataLog]\r\nFile=Run.txt\r\n[CommSettings]\r\nStart=0\r\n"));
    frmMain& w = open();
    EXPECT_EQ(CurrentDbPath, programDir.filePath(QStringLiteral("Lab.mdb")));
    EXPECT_EQ(DataLog.LogFile, programDir.filePath(QStringLiteral("Run.txt")));
    // Saved again as the bare names they were.
    w.close();
    const QString text = QString::fromUtf8(ReadAll(iniPath()));
    EXPECT_TRUE(text.contains(QStringLiteral("[Database]\r\nFile=Lab.mdb\r\n"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("[DataLog]\r\nFile=Run.txt\r\n"))) << text.toStdString();
    window.reset();

    // Files of that name in the current folder come first.
    WriteFile(current.filePath(QStringLiteral("Lab.mdb")), "x");
    WriteFile(current.filePath(QStringLiteral("Run.txt")), "x");
    open();
    EXPECT_EQ(CurrentDbPath, QStringLiteral("Lab.mdb"));
    EXPECT_EQ(DataLog.LogFile, QStringLiteral("Run.txt"));
    window.reset();

    // Without a Database key the default KDX740.mdb is looked for the same way; a name found
    // nowhere stays bare (a new log is made in the current folder).
    writeIni(QStringLiteral("[DataLog]\r\nFile=New.txt\r\n[CommSettings]\r\nStart=0\r\n"));
    WriteFile(programDir.filePath(QStringLiteral("KDX740.mdb")), "x");
    open();
    EXPECT_EQ(CurrentDbPath, programDir.filePath(QStringLiteral("KDX740.mdb")));
    EXPECT_EQ(DataLog.LogFile, QStringLiteral("New.txt"));
    window.reset();
    // The named database gone: the default, found in the program folder, is taken.
    writeIni(QStringLiteral("[Database]\r\nFile=/nowhere/at/all/Gone.mdb\r\n[CommSettings]\r\nStart=0\r\n"));
    open();
    EXPECT_EQ(CurrentDbPath, programDir.filePath(QStringLiteral("KDX740.mdb")));
    window.reset();
}

TEST_F(SettingsFile, ASettingsFileThatCannotBeWrittenIsToldOnceAndTheProgramEnds) {
    const QByteArray before = "[CommSettings]\r\nStart=0\r\nType=0\r\n";
    WriteFile(iniPath(), before);
    ASSERT_TRUE(QFile::setPermissions(iniPath(), QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
    frmMain& w = open();
    CommSettings.CommType = 2;
    // File, Exit as the user chooses it.
    w.mnuFileExit->trigger();
    ASSERT_EQ(dialogs.boxes.size(), 1) << dialogs.boxTexts().join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(dialogs.boxes.first().text.startsWith(QStringLiteral("The settings cannot be saved to \"") + iniPath() +
                                                      QStringLiteral("\": the file is read-only.")))
        << dialogs.boxes.first().text.toStdString();
    EXPECT_TRUE(dialogs.boxes.first().text.contains(QStringLiteral("Make the file and its folder writable")));
    EXPECT_EQ(ReadAll(iniPath()), before);
    EXPECT_EQ(ExitCalls(), 1);
    window.reset();

    // Writable again: saved without a word.
    ASSERT_TRUE(QFile::setPermissions(iniPath(), QFile::ReadOwner | QFile::WriteOwner));
    frmMain& w2 = open();
    CommSettings.CommType = 2;
    w2.mnuFileExit->trigger();
    EXPECT_EQ(dialogs.boxes.size(), 1);
    EXPECT_TRUE(ReadAll(iniPath()).contains("Type=2\r\n"));
    window.reset();

    // No settings file at all: none is made, and nothing is said.
    ASSERT_TRUE(QFile::remove(iniPath()));
    frmMain& w3 = open();
    w3.tmrUpdate->stop();
    w3.mnuFileExit->trigger();
    EXPECT_EQ(dialogs.boxes.size(), 1);
    EXPECT_FALSE(QFile::exists(iniPath()));
}

// A settings file that cannot be written but already holds every value the close writes loses
// nothing: the close says nothing and the file stays byte for byte. Only a value that changed and
// could not be written is told (once). The same for a writable file in a folder the user may not
// write, with the program run as a user whom file modes bind.
TEST_F(SettingsFile, AnUnwritableSettingsFileThatHoldsEveryValueClosesWithoutAWord) {
    const QByteArray held =
        "[Database]\r\nFile=KDX740.mdb\r\n"
        "[CommSettings]\r\nType=0\r\nRS232Port=1\r\nRS232Baud=0\r\nUSBDevice=0\r\nEPort=2101\r\n"
        "EAddress=127.0.0.1\r\nCheckSum=1\r\nStart=0\r\nUpDnAll=0\r\nUpDnProcesses=0\r\nUpDnSystem=0\r\n"
        "UpDnMaterials=0\r\n"
        "[DataLog]\r\nFile=KDX740.txt\r\nType=0\r\nStart=0\r\nEnd=300\r\nInterval=1\r\n"
        "[Graph]\r\nDisplay=0\r\n";
    for (const bool folderLocked : {false, true}) {
        SCOPED_TRACE(folderLocked ? "a writable file in a folder the user may not write" : "a read-only file");
        WriteFile(iniPath(), held);
        const QString folder = programDir.path();
        if (folderLocked) {
            ASSERT_TRUE(QFile::setPermissions(iniPath(), QFile::ReadOwner | QFile::WriteOwner));
            ASSERT_TRUE(QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner));
        } else {
            ASSERT_TRUE(QFile::setPermissions(iniPath(), QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
        }
        std::optional<test_common::ModesBindScope> modesBind;
        if (folderLocked) {
            modesBind.emplace();
            ASSERT_TRUE(modesBind->active()) << "the capabilities to override file modes could not be dropped";
        }
        for (const bool changed : {false, true}) {
            SCOPED_TRACE(changed ? "a value changed" : "nothing changed");
            dialogs.boxes.clear();
            frmMain& w = open();
            if (changed) CommSettings.CommType = 2;
            closeFromTheWindowSystem(w);
            ASSERT_TRUE(WaitFor([&] { return !w.isVisible(); }, 5000));
            EXPECT_EQ(ReadAll(iniPath()), held);
            if (!changed) {
                EXPECT_TRUE(dialogs.boxes.isEmpty()) << dialogs.boxTexts().join(QLatin1Char('|')).toStdString();
            } else {
                ASSERT_EQ(dialogs.boxes.size(), 1) << dialogs.boxTexts().join(QLatin1Char('|')).toStdString();
                const QString cause = folderLocked ? QStringLiteral("its folder cannot be written to")
                                                   : QStringLiteral("the file is read-only");
                EXPECT_TRUE(dialogs.boxes.first().text.startsWith(QStringLiteral("The settings cannot be saved to \"") +
                                                                  iniPath() + QStringLiteral("\": ") + cause))
                    << dialogs.boxes.first().text.toStdString();
            }
            window.reset();
        }
        modesBind.reset();
        ASSERT_TRUE(QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        ASSERT_TRUE(QFile::setPermissions(iniPath(), QFile::ReadOwner | QFile::WriteOwner));
    }
}

TEST_F(SettingsFile, ShutdownRewritesOnlyTheProgramsOwnKeys) {
    const QByteArray before =
        "; site settings, keep this comment\r\n"
        "[Database]\r\nFile=KDX740.mdb\r\nDebug=1\r\nOwner=lab 3\r\n"
        "[CommSettings]\r\nType=0\r\nRS232Port=1\r\nRS232Baud=0\r\nUSBDevice=0\r\nEPort=2101\r\n"
        "EAddress=127.0.0.1\r\nCheckSum=1\r\nStart=0\r\nUpDnAll=0\r\nUpDnProcesses=0\r\nUpDnSystem=0\r\n"
        "UpDnMaterials=0\r\nComment=keep me\r\n"
        "[DataLog]\r\nFile=KDX740.txt\r\nType=0\r\nStart=0\r\nEnd=300\r\nInterval=1\r\n"
        "[Graph]\r\nDisplay=0\r\n"
        "[Other]\r\nKey=Value\r\n";
    WriteFile(iniPath(), before);
    frmMain& w = open();
    // Nothing changed: the file comes back byte for byte.
    w.close();
    EXPECT_EQ(ReadAll(iniPath()), before);
    window.reset();

    frmMain& w2 = open();
    CommSettings.CommType = 2;
    CommSettings.EPort = QStringLiteral("2300");
    DataLog.LogType = 2;
    DataLog.LogInterval = 0;
    TransferChoice.UpDnMaterials = 1;
    DbDebugFlag = 0;   // never written
    SetDisplay(2);
    w2.close();
    QByteArray expected = before;
    expected.replace("Type=0\r\nRS232Port", "Type=2\r\nRS232Port");
    expected.replace("EPort=2101", "EPort=2300");
    expected.replace("UpDnMaterials=0", "UpDnMaterials=1");
    expected.replace("[DataLog]\r\nFile=KDX740.txt\r\nType=0", "[DataLog]\r\nFile=KDX740.txt\r\nType=2");
    expected.replace("Interval=1", "Interval=0");
    expected.replace("Display=0", "Display=2");
    EXPECT_EQ(QString::fromUtf8(ReadAll(iniPath())).toStdString(), QString::fromUtf8(expected).toStdString());
}

TEST_F(SettingsFile, DatabaseAndLogPathsInTheProgramFolderAreWrittenAsBareNames) {
    writeIni(QStringLiteral("[CommSettings]\r\nStart=0\r\n"));
    const QString otherDir = configDir.path();   // any folder but the program folder
    const QString inProgram = programDir.filePath(QStringLiteral("Run.txt"));
    WriteFile(inProgram, "x");
    WriteFile(otherDir + QStringLiteral("/Run.txt"), "x");
    WriteFile(programDir.filePath(QStringLiteral("Lab.mdb")), "x");
    WriteFile(otherDir + QStringLiteral("/Lab.mdb"), "x");
    struct Case {
        QString db;
        QString log;
        QString dbWritten;
        QString logWritten;
    };
    const Case cases[] = {
        {programDir.filePath(QStringLiteral("Lab.mdb")), inProgram, QStringLiteral("Lab.mdb"), QStringLiteral("Run.txt")},
        // Another spelling of the program folder names the same folder.
        {programDir.path() + QStringLiteral("/./Lab.mdb"), inProgram, QStringLiteral("Lab.mdb"), QStringLiteral("Run.txt")},
        // A database that is gone has no long form to compare: it keeps its full path.
        {programDir.filePath(QStringLiteral("Gone.mdb")), inProgram, programDir.filePath(QStringLiteral("Gone.mdb")),
         QStringLiteral("Run.txt")},
        {otherDir + QStringLiteral("/Lab.mdb"), otherDir + QStringLiteral("/Run.txt"), otherDir + QStringLiteral("/Lab.mdb"),
         otherDir + QStringLiteral("/Run.txt")},
        {QStringLiteral("Lab.mdb"), QStringLiteral("Run.txt"), QStringLiteral("Lab.mdb"), QStringLiteral("Run.txt")},
        // A log file not (yet) made keeps its full path, even in the program folder.
        {QStringLiteral("Lab.mdb"), programDir.filePath(QStringLiteral("New.txt")), QStringLiteral("Lab.mdb"),
         programDir.filePath(QStringLiteral("New.txt"))},
    };
    for (const Case& c : cases) {
        frmMain& w = open();
        CurrentDbPath = c.db;
        DataLog.LogFile = c.log;
        w.WriteINI();
        const QString text = QString::fromUtf8(ReadAll(iniPath()));
        EXPECT_TRUE(text.contains(QStringLiteral("[Database]\r\nFile=") + c.dbWritten + QStringLiteral("\r\n")))
            << c.db.toStdString() << "\n" << text.toStdString();
        EXPECT_TRUE(text.contains(QStringLiteral("[DataLog]\r\nFile=") + c.logWritten + QStringLiteral("\r\n")))
            << c.log.toStdString() << "\n" << text.toStdString();
        window.reset();
    }
}

TEST_F(SettingsFile, FoldersWhoseNamesDifferOnlyInCaseAreNotTheProgramFolder) {
    // Folder names tell upper from lower case: "Prog" is the program folder, "PROG" is not.
    const QString prog = programDir.filePath(QStringLiteral("Prog"));
    const QString other = programDir.filePath(QStringLiteral("PROG"));
    ASSERT_TRUE(QDir().mkpath(prog));
    ASSERT_TRUE(QDir().mkpath(other));
    SetProgramFolder(prog);
    const QString ini = prog + QStringLiteral("/KDX740 Comm.ini");
    WriteFile(ini, "[CommSettings]\r\nStart=0\r\n");
    for (const QString& folder : {prog, other}) {
        WriteFile(folder + QStringLiteral("/Lab.mdb"), "x");
        WriteFile(folder + QStringLiteral("/Run.txt"), "x");
    }
    struct Case {
        QString folder;
        bool bare;
    };
    for (const Case& c : {Case{prog, true}, Case{other, false}}) {
        frmMain& w = open();
        CurrentDbPath = c.folder + QStringLiteral("/Lab.mdb");
        DataLog.LogFile = c.folder + QStringLiteral("/Run.txt");
        w.WriteINI();
        const QString text = QString::fromUtf8(ReadAll(ini));
        const QString db = c.bare ? QStringLiteral("Lab.mdb") : CurrentDbPath;
        const QString logText = c.bare ? QStringLiteral("Run.txt") : DataLog.LogFile;
        EXPECT_TRUE(text.contains(QStringLiteral("[Database]\r\nFile=") + db + QStringLiteral("\r\n")))
            << c.folder.toStdString() << "\n" << text.toStdString();
        EXPECT_TRUE(text.contains(QStringLiteral("[DataLog]\r\nFile=") + logText + QStringLiteral("\r\n")))
            << c.folder.toStdString() << "\n" << text.toStdString();
        window.reset();
    }
}

TEST_F(SettingsFile, ClosingKeepsEveryByteItDoesNotOwnAndWhatItWritesReadsBack) {
    // A section and a comment of the user's own in a single-byte code page, a log file named in
    // it, 64 KB of lines holding every byte value (NULs and lone CRs among them) and both line
    // ends; the data log's Interval is missing.
    QByteArray binary;
    for (int line = 0; line < 256; ++line) {
        for (int i = 0; i < 255; ++i) {
            const char c = static_cast<char>((i * 37 + line) & 0xff);
            binary += c == '\n' ? '\t' : c;
        }
        binary += '\n';
    }
    const QByteArray before =
        "; Me\xdfplatz 3\r\n"
        "[Operator]\r\nName=J\xfcrgen\r\n; Me\xdfplatz 3\n"
        "[Database]\r\nFile=KDX740.mdb\r\nDebug=0\r\n"
        "[CommSettings]\r\nType=0\r\nRS232Port=1\r\nRS232Baud=0\r\nUSBDevice=0\r\nEPort=2101\r\n"
        "EAddress=127.0.0.1\r\nCheckSum=1\r\nStart=0\r\nUpDnAll=0\r\nUpDnProcesses=0\r\nUpDnSystem=0\r\n"
        "UpDnMaterials=0\r\n"
        "[DataLog]\nFile=Me\xdfwerte.txt\nType=0\nStart=0\nEnd=300\n"
        "[Binary]\n" + binary +
        "[Graph]\r\nDisplay=0\r\n";
    ASSERT_GT(before.size(), 65536);
    WriteFile(iniPath(), before);

    // Nothing changed: only the missing key is added, in the file's own line end (LF, most of its
    // lines have it); the log file's name, Latin-1 in the file, is the program's own value unchanged.
    frmMain& w = open();
    EXPECT_EQ(DataLog.LogFile, QStringLiteral("Me\u00dfwerte.txt"));
    EXPECT_EQ(IniFile().ReadIniStr(QStringLiteral("Operator"), QStringLiteral("Name"), QString()), QStringLiteral("J\u00fcrgen"));
    closeFromTheWindowSystem(w);
    EXPECT_EQ(ExitCalls(), 1);
    QByteArray expected = before;
    expected.replace("End=300\n", "End=300\nInterval=1\n");
    EXPECT_EQ(ReadAll(iniPath()).size(), expected.size());
    EXPECT_TRUE(ReadAll(iniPath()) == expected);
    window.reset();

    // Changed values replace their own values, UTF-8 where they are not plain ASCII.
    frmMain& w2 = open();
    CommSettings.CommType = 2;
    CommSettings.EPort = QStringLiteral("2300");
    DataLog.LogFile = QStringLiteral("Me\u00dfwerte \u2116 2.txt");
    SetDisplay(3);
    closeFromTheWindowSystem(w2);
    expected.replace("[CommSettings]\r\nType=0\r\n", "[CommSettings]\r\nType=2\r\n");
    expected.replace("EPort=2101\r\n", "EPort=2300\r\n");
    expected.replace("File=Me\xdfwerte.txt\n", "File=Me\xc3\x9fwerte \xe2\x84\x96 2.txt\n");
    expected.replace("Display=0\r\n", "Display=3\r\n");
    EXPECT_EQ(ReadAll(iniPath()).size(), expected.size());
    EXPECT_TRUE(ReadAll(iniPath()) == expected);
    window.reset();

    // And they read back as they were written.
    scramble();
    open();
    EXPECT_EQ(CommSettings.CommType, 2);
    EXPECT_EQ(CommSettings.EPort, QStringLiteral("2300"));
    EXPECT_EQ(DataLog.LogFile, QStringLiteral("Me\u00dfwerte \u2116 2.txt"));
    EXPECT_EQ(DataLog.LogInterval, 1);
    EXPECT_EQ(GetDisplay(), 3);
    EXPECT_EQ(IniFile().ReadIniStr(QStringLiteral("Operator"), QStringLiteral("Name"), QString()), QStringLiteral("J\u00fcrgen"));
}
