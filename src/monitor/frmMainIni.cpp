// The main window's settings reader and writer: "KDX740 Comm.ini" in the program folder holds the
// current database, the link settings, the transfer selection, the data-log settings and the
// visible chart. A missing file is never created here: every key takes its default and shutdown
// writes nothing to it (the build places a file with these defaults beside the executable,
// PlaceDefaultSettings.cmake; its test holds the two to the same values). A file that exists but cannot be written is
// told once at shutdown, when a value it does not hold yet is lost.
#include "monitor/frmMain.h"

#include "link/CmdRuntime.h"
#include "link/Comm.h"
#include "monitor/DataLog.h"
#include "monitor/LiveGraphs.h"
#include "params/Database.h"
#include "params/Model.h"
#include "platform/AppPaths.h"
#include "platform/MsgBox.h"
#include "support/FileHelpers.h"
#include "support/IniFile.h"
#include "support/Numbers.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QWidget>

#include <cmath>
#include <optional>

#include <fcntl.h>
#include <unistd.h>

namespace {

// A whole-number key: the text rounded to 16 bits. A text that is no number, or one outside
// 16 bits, takes the key's default rather than stopping the start-up.
int16_t readWhole(const QString& section, const QString& key, int16_t defaultValue) {
    const QString text = IniFile().ReadIniStr(section, key, QString::number(defaultValue));
    const std::optional<int16_t> v = StrictInt16(text);
    return v ? *v : defaultValue;
}

// LogStart and LogEnd: read as single precision first, then rounded to 16 bits.
int16_t readWholeViaSingle(const QString& section, const QString& key, int16_t defaultValue) {
    const QString text = IniFile().ReadIniStr(section, key, QString::number(defaultValue));
    const std::optional<double> d = StrictDouble(text);
    if (!d) return defaultValue;
    const float single = static_cast<float>(*d);
    if (!std::isfinite(single)) return defaultValue;
    const std::optional<int16_t> v = RoundToInt16(static_cast<double>(single));
    return v ? *v : defaultValue;
}

QString readText(const QString& section, const QString& key, const QString& defaultValue) {
    return IniFile().ReadIniStr(section, key, defaultValue);
}

// A bare name in the settings file stands for a file in the current folder and, when none is
// there, for one in the program folder: the settings writer keeps a file of the program folder by
// its bare name, and the program may be started from any folder (a desktop launcher starts it in
// the home folder).
QString locateBareName(const QString& name) {
    if (name.isEmpty() || !GetPathPart(name).isEmpty() || FileExists(name)) return name;
    const QString inProgramFolder = ProgramFolder() + QLatin1Char('/') + name;
    return FileExists(inProgramFolder) ? inProgramFolder : name;
}

bool holdsLineBreak(const QString& text) {
    return text.contains(QLatin1Char('\r')) || text.contains(QLatin1Char('\n')) || text.contains(QChar(0));
}

// The writes of one save. A settings file that cannot be written (read-only, in a folder the user
// may not write, an installed copy) would lose every choice without a word: the first write that
// fails says so, naming the file, and the others follow silently. A key the file already holds as
// its value needs no write, so a read-only file that holds every value is left without a word. Without a settings file
// nothing is written and nothing said (the program does not create one).
class SettingsWriter {
public:
    void text(const QString& section, const QString& key, const QString& value) {
        if (IniFile().WriteIniStr(section, key, value) != 0) return;
        // No file named; or a value the file cannot hold on one line, refused on its own.
        if (told_ || IniFile().FileName().isEmpty() || holdsLineBreak(value)) return;
        told_ = true;
        MsgBox(SettingsWriteFailureText(IniFile().FileName()));
    }
    void whole(const QString& section, const QString& key, int value) { text(section, key, QString::number(value)); }

private:
    bool told_ = false;
};

const QString kDatabase = QStringLiteral("Database");
const QString kComm = QStringLiteral("CommSettings");
const QString kDataLog = QStringLiteral("DataLog");
const QString kGraph = QStringLiteral("Graph");
const QString kDefaultDb = QStringLiteral("KDX740.mdb");

}  // namespace

void frmMain::ReadINI() {
    // 1. The rates the RS-232 baud index points into.
    FillBaudRates();

    // 2. The settings file; a missing one leaves the name empty and every read at its default.
    IniFile().setFileName(ProgramFolder() + QLatin1Char('/') + QLatin1String(kSettingsFileName));

    // 3. and 4. The current database (the bare default name when the one named is gone) and the
    // debug-dump switch.
    CurrentDbPath = locateBareName(readText(kDatabase, QStringLiteral("File"), kDefaultDb));
    if (!FileExists(CurrentDbPath) && FileExists(locateBareName(kDefaultDb))) CurrentDbPath = locateBareName(kDefaultDb);
    DbDebugFlag = readWhole(kDatabase, QStringLiteral("Debug"), 0);

    // 5. Parameter defaults (sensors, sources, inputs and relays are left as they are).
    InitDefaults();

    // 6. The link settings.
    CommSettings.CommType = readWhole(kComm, QStringLiteral("Type"), 0);
    CommSettings.RS232Port = readWhole(kComm, QStringLiteral("RS232Port"), 1);
    CommSettings.RS232Baud = readWhole(kComm, QStringLiteral("RS232Baud"), 0);
    CommSettings.USBDevice = readText(kComm, QStringLiteral("USBDevice"), QStringLiteral("0"));
    CommSettings.EPort = readText(kComm, QStringLiteral("EPort"), kDefaultEPort);
    CommSettings.EAddress = readText(kComm, QStringLiteral("EAddress"), kDefaultEAddress);
    CommSettings.CheckSum = readWhole(kComm, QStringLiteral("CheckSum"), 1);
    CommSettings.SearchAtStart = readWhole(kComm, QStringLiteral("Start"), 1);

    // 7. and 8. The data log; a log file that is gone is made afresh in the current folder.
    DataLog.LogFile = locateBareName(readText(kDataLog, QStringLiteral("File"), QStringLiteral("KDX740.txt")));
    if (!FileExists(DataLog.LogFile)) DataLog.LogFile = GetNamePart(DataLog.LogFile);
    DataLog.LogType = readWhole(kDataLog, QStringLiteral("Type"), 0);
    DataLog.LogStart = readWholeViaSingle(kDataLog, QStringLiteral("Start"), 0);
    DataLog.LogEnd = readWholeViaSingle(kDataLog, QStringLiteral("End"), 300);
    DataLog.LogInterval = readWhole(kDataLog, QStringLiteral("Interval"), 1);

    // 9. The process editor's transfer selection.
    TransferChoice.UpDnAll = readWhole(kComm, QStringLiteral("UpDnAll"), 0);
    TransferChoice.UpDnProcesses = readWhole(kComm, QStringLiteral("UpDnProcesses"), 0);
    TransferChoice.UpDnSystem = readWhole(kComm, QStringLiteral("UpDnSystem"), 0);
    TransferChoice.UpDnMaterials = readWhole(kComm, QStringLiteral("UpDnMaterials"), 0);

    // 10. and 11. The four charts with their stored axis settings, the View menu's entries and
    // the visible chart.
    const int16_t display = readWhole(kGraph, QStringLiteral("Display"), 0);
    CreateGraphs(area_);
    graphArea_ = GraphArea();
    if (graphArea_) {
        graphArea_->setObjectName(QStringLiteral("GraphArea"));
        placeControls();
        CopyRateChartRectangle();
    }
    SetViewGraphEntries(mnuViewGraph);
    SetDisplay(display);

    // 12. The sample ring starts at slot 1; the charts start empty.
    LiveGraph.FirstSampleIdx = 1;
    InitGraph(LatestReadings());
}

QString SettingsWriteFailureText(const QString& path) {
    QString cause = QStringLiteral("it cannot be written");
    if (IsReadOnlyFile(path)) cause = QStringLiteral("the file is read-only");
    // The rights of the user the program runs as (root whom file modes bind included).
    else if (::faccessat(AT_FDCWD, QFile::encodeName(QFileInfo(path).absolutePath()).constData(), W_OK, AT_EACCESS) !=
             0)
        cause = QStringLiteral("its folder cannot be written to");
    return QStringLiteral("The settings cannot be saved to \"") + QDir::toNativeSeparators(path) + QStringLiteral("\": ") +
           cause +
           QStringLiteral(".\n\nThe database, communication, data log and transfer choices of this session are not "
                          "kept for the next start. Make the file and its folder writable for your user, or run a "
                          "copy of the program from a folder of your own.");
}

void frmMain::WriteINI() {
    SettingsWriter out;
    auto writeText = [&out](const QString& section, const QString& key, const QString& value) {
        out.text(section, key, value);
    };
    auto writeWhole = [&out](const QString& section, const QString& key, int value) { out.whole(section, key, value); };
    const QString programFolder = ProgramFolder() + QLatin1Char('/');

    // 1. A database in the program folder is kept by its bare name, whatever form its path was
    // written in; one elsewhere keeps its full path. Folder names here tell upper from lower case,
    // so the two folders are compared exactly: "/data/Lab" and "/data/LAB" are different places.
    QString dbText = CurrentDbPath;
    if (!GetPathPart(CurrentDbPath).isEmpty()) {
        const QString dbFolder = ConvertPathToUNC(GetPathPart(GetLongFileName(CurrentDbPath)));
        if (!dbFolder.isEmpty() && dbFolder == ConvertPathToUNC(programFolder)) dbText = GetNamePart(CurrentDbPath);
    }
    writeText(kDatabase, QStringLiteral("File"), dbText);

    // 2. The link settings.
    writeWhole(kComm, QStringLiteral("Type"), CommSettings.CommType);
    writeWhole(kComm, QStringLiteral("RS232Port"), CommSettings.RS232Port);
    writeWhole(kComm, QStringLiteral("RS232Baud"), CommSettings.RS232Baud);
    writeText(kComm, QStringLiteral("USBDevice"), CommSettings.USBDevice);
    writeText(kComm, QStringLiteral("EPort"), CommSettings.EPort);
    writeText(kComm, QStringLiteral("EAddress"), CommSettings.EAddress);
    writeWhole(kComm, QStringLiteral("CheckSum"), CommSettings.CheckSum);
    writeWhole(kComm, QStringLiteral("Start"), CommSettings.SearchAtStart);

    // 3. A log file in the program folder is kept by its bare name only when its folder matches
    // the program folder exactly.
    const QString logFolder = GetPathPart(ConvertPathToUNC(GetShortFileName(DataLog.LogFile)));
    writeText(kDataLog, QStringLiteral("File"),
              (!logFolder.isEmpty() && logFolder == ConvertPathToUNC(programFolder)) ? GetNamePart(DataLog.LogFile) : DataLog.LogFile);

    // 4. The data log's settings.
    writeWhole(kDataLog, QStringLiteral("Type"), DataLog.LogType);
    writeWhole(kDataLog, QStringLiteral("Start"), DataLog.LogStart);
    writeWhole(kDataLog, QStringLiteral("End"), DataLog.LogEnd);
    writeWhole(kDataLog, QStringLiteral("Interval"), DataLog.LogInterval);

    // 5. and 6. The visible chart, and each chart's axis settings in the per-user store.
    writeWhole(kGraph, QStringLiteral("Display"), GetDisplay());
    SaveGraphSetups();

    // 7. The transfer selection.
    writeWhole(kComm, QStringLiteral("UpDnAll"), TransferChoice.UpDnAll);
    writeWhole(kComm, QStringLiteral("UpDnProcesses"), TransferChoice.UpDnProcesses);
    writeWhole(kComm, QStringLiteral("UpDnSystem"), TransferChoice.UpDnSystem);
    writeWhole(kComm, QStringLiteral("UpDnMaterials"), TransferChoice.UpDnMaterials);
}
