#include "params/DbUpgrade.h"

#include "params/DbAccess.h"
#include "params/DbEngine.h"
#include "params/DbFiles.h"
#include "params/DbSchema.h"
#include "platform/MsgBox.h"
#include "support/AppGlobals.h"
#include "support/ErrHandler.h"
#include "support/FileHelpers.h"
#include "support/Numbers.h"
#include "support/TextHelpers.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <cerrno>
#include <cstring>
#include <limits>
#include <memory>

#include <fcntl.h>
#include <unistd.h>

namespace {

InstrumentIdSource& idSource() {
    static InstrumentIdSource source;
    return source;
}

QString instrumentId() { return idSource() ? idSource()() : QString(); }

const QString kCrLf = QStringLiteral("\r\n");

// "Contact Quenvar (phone)" and the ending, which begins with the ")"; without a telephone
// number the brackets go: "Contact Quenvar for upgrade information.", "Contact Quenvar.".
QString contactLine(const QString& ending) {
    const QString phone = MakerPhone().trimmed();
    if (phone.isEmpty()) return QStringLiteral("Contact Quenvar") + ending.mid(1);
    return QStringLiteral("Contact Quenvar (") + phone + ending;
}

// The version text as a part of a file name: the points go, and so does anything that would
// lead out of the file's folder.
QString versionNamePart(const QString& version) {
    QString part = StripChars(version, QStringLiteral("."));
    part = StripChars(part, QStringLiteral("/"));
    part = StripChars(part, QStringLiteral("\\"));
    part = StripChars(part, QString(QChar(0)));
    return part;
}

// The backup's name: the file's name with "_" and the version put before its last 4 characters
// (coat.mdb of version 5.20 gives coat_520.mdb). It always lies in the file's own folder: a name
// shorter than 4 characters takes the version at its end.
QString backupPathOf(const QString& path, const QString& version) {
    const QString middle = version.isEmpty() ? QStringLiteral("_100") : QLatin1Char('_') + versionNamePart(version);
    const QString name = GetNamePart(path);
    const QString folder = path.left(path.size() - name.size());
    if (name.size() < 4) return folder + name + middle;
    return folder + name.left(name.size() - 4) + middle + name.right(4);
}

// A version text as the single-precision number the comparisons use; a value beyond that range
// counts as infinitely large.
float versionNumber(const QString& text) {
    const double d = LeadingNumber(text);
    if (d > static_cast<double>(std::numeric_limits<float>::max())) return std::numeric_limits<float>::infinity();
    if (d < -static_cast<double>(std::numeric_limits<float>::max())) return -std::numeric_limits<float>::infinity();
    return static_cast<float>(d);
}

// The folder of a path, whole, as a message names it.
QString folderOf(const QString& path) { return QFileInfo(path).absolutePath(); }

// Whether this user may write the path, as the system decides for the user the program runs as
// (its effective rights: root without the capability to override file modes is bound by them);
// the system's reason when not.
bool mayWrite(const QString& path, QString& reason) {
    if (::faccessat(AT_FDCWD, QFile::encodeName(path).constData(), W_OK, AT_EACCESS) == 0) return true;
    reason = QString::fromLocal8Bit(std::strerror(errno));
    return false;
}

// Why the upgrade may not write its backup beside the file or the upgraded file in its place
// (a read-only file, a file or folder the user may not write); empty when it may.
QString whyTheFileCannotBeWritten(const QString& path) {
    if (IsReadOnlyFile(path)) return QStringLiteral("the file is read-only");
    QString reason;
    if (!mayWrite(path, reason)) return QStringLiteral("the file cannot be written (") + reason + QLatin1Char(')');
    for (const QString& folder : {folderOf(path), folderOf(SaveTargetOf(path))})
        if (!mayWrite(folder, reason))
            return QStringLiteral("its folder ") + ShortQuote(folder, kShortPathLimit) +
                   QStringLiteral(" cannot be written to (") + reason + QLatin1Char(')');
    return QString();
}

void copyOrFail(const QString& source, const QString& destination) {
    if (CopyFileByte(source, destination)) return;
    // The folder that would take the copy, and the system's reason, when it is that folder's.
    QString cause;
    QString reason;
    if (!mayWrite(folderOf(destination), reason))
        cause = QStringLiteral(": the folder '") + ShortQuote(folderOf(destination), kShortPathLimit) +
                QStringLiteral("' cannot be written to (") + reason + QLatin1Char(')');
    RaiseFault(errPathFileAccess,
               QStringLiteral("Path/File access error (copying '%1' to '%2'%3)")
                   .arg(ShortQuote(source, kShortPathLimit), ShortQuote(destination, kShortPathLimit), cause));
}

QString quotedFileName(const QString& path) {
    QString q = path;
    q.replace(QLatin1Char('\''), QStringLiteral("''"));
    return q;
}

}  // namespace

void SetInstrumentIdSource(InstrumentIdSource source) { idSource() = std::move(source); }

namespace {

// The "Version" property of an open file: missing, or its text, or a read that failed.
struct StoredVersion {
    bool present = false;
    QString text;
    QString error;  // the engine's description when the property could not be read
};

StoredVersion versionOf(DbDatabase& db) {
    const QVector<DbError> kept = DbErrors();
    StoredVersion v;
    try {
        v.text = db.property(QStringLiteral("Version"));
        v.present = true;
    } catch (const Fault& f) {
        if (f.number() != dbePropertyNotFound) v.error = f.description();
    }
    SetDbErrors(kept);
    return v;
}

// A version number: digits, a point and digits, perhaps an exponent; never a sign, "nan" or
// "inf". An empty text counts as no version, as a missing property does.
bool isVersionNumber(const QString& text) {
    static const QRegularExpression re(QStringLiteral("^\\s*([0-9]+(\\.[0-9]*)?|\\.[0-9]+)([eE][-+]?[0-9]+)?\\s*$"));
    return text.isEmpty() || re.match(text).hasMatch();
}

// A text from the file as a message quotes it: printable, and not too long to read.
QString quoted(const QString& text) { return QLatin1Char('"') + ShortQuote(text) + QLatin1Char('"'); }

// The tables the upgrade pours from an older file of that version.
QStringList pouredTables(float fileNumber) {
    QStringList tables = {QStringLiteral("Processes"), QStringLiteral("Layers"), QStringLiteral("Films"),
                          QStringLiteral("Materials"), QStringLiteral("System"), QStringLiteral("Inputs"),
                          QStringLiteral("Outputs")};
    if (fileNumber >= 6.0f)
        tables << QStringLiteral("InputsV9") << QStringLiteral("RelaysV9") << QStringLiteral("Sensors")
               << QStringLiteral("Sources") << QStringLiteral("Logic");
    return tables;
}

// The first table of the file that holds rows the upgrade would not pour; empty when none.
QString tableTheUpgradeWouldLose(DbDatabase& db, const QStringList& poured) {
    for (const QString& t : db.tableNames()) {
        if (poured.contains(t, Qt::CaseInsensitive)) continue;
        if (db.hasRows(t)) return t;
    }
    return QString();
}

}  // namespace

namespace {
QString upgrade(const QString& path, std::shared_ptr<DbDatabase>& checked, PendingUpgrade* pending);
}  // namespace

QString UpgradeDB(const QString& path) {
    std::shared_ptr<DbDatabase> checked;
    const QString result = UpgradeDB(path, checked);
    if (checked) checked->close();
    return result;
}

QString UpgradeDB(const QString& path, std::shared_ptr<DbDatabase>& checked) { return upgrade(path, checked, nullptr); }

QString UpgradeDB(const QString& path, std::shared_ptr<DbDatabase>& checked, PendingUpgrade& pending) {
    pending = {};
    return upgrade(path, checked, &pending);
}

void FinishUpgrade(PendingUpgrade& pending, DbDatabase& db) {
    if (pending.upgraded.isEmpty()) return;
    bool madeBackup = false;
    if (!pending.backup.isEmpty() && !FileExists(pending.backup)) {
        copyOrFail(pending.file, pending.backup);
        madeBackup = true;
    }
    try {
        ReplaceWithScratch(pending.upgraded, pending.file);
    } catch (...) {
        if (madeBackup) QFile::remove(pending.backup);
        throw;
    }
    db.renamedTo(pending.file);
    pending = {};
}

void DropUpgrade(PendingUpgrade& pending) {
    if (!pending.upgraded.isEmpty()) DiscardScratch(pending.upgraded);
    pending = {};
}

namespace {

QString upgrade(const QString& path, std::shared_ptr<DbDatabase>& checked, PendingUpgrade* pending) {
    checked.reset();
    ProcTrace trace(QStringLiteral("UpgradeDB"));
    ClearDbErrors();
    const QString programVersion = ProgramVersionText();
    std::shared_ptr<DbDatabase> file;
    std::shared_ptr<DbDatabase> work;
    std::unique_ptr<QTemporaryDir> workDir;
    QString building;  // the upgraded file while it is made; it replaces the file only when complete
    try {
        trace.line = 1;
        const QString templatePath = BlankTemplatePath();
        trace.line = 2;
        if (GetNamePart(path).compare(GetNamePart(templatePath), Qt::CaseInsensitive) == 0) {
            MsgBox(QStringLiteral("File ") + GetNamePart(path) + QStringLiteral(" is a blank database reserved for upgrades.") +
                       kCrLf + QStringLiteral("Select another database."),
                   vbExclamation);
            return QString();
        }
        trace.line = 3;
        file = DbOpenDatabase(path);
        trace.line = 4;
        // A version that cannot be read, or that is no version number, is a damaged file, not an
        // old one: upgrading it would drop what it holds. It is refused as it is.
        const StoredVersion version = versionOf(*file);
        if (!version.error.isEmpty() || !isVersionNumber(version.text)) {
            file->close();
            const QString cause = !version.error.isEmpty()
                                      ? QStringLiteral("its version cannot be read (") + version.error + QLatin1Char(')')
                                      : QStringLiteral("its version ") + quoted(version.text) +
                                            QStringLiteral(" is not a version number");
            MsgBox(QStringLiteral("Database ") + path + QStringLiteral(" cannot be opened: ") + cause + QLatin1Char('.') +
                       kCrLf + QStringLiteral("The file was left as it is."),
                   vbCritical);
            return QString();
        }
        const QString stored = version.text;
        const QString fileVersion =
            stored.isEmpty() || LeadingNumber(stored) == 0 ? QStringLiteral("1.00") : stored;
        const float fileNumber = versionNumber(fileVersion);
        const float programNumber = versionNumber(programVersion);
        trace.line = 5;
        if (fileNumber == programNumber) {
            checked = std::move(file);
            return path;
        }
        trace.line = 6;
        if (fileNumber > programNumber) {
            // Refused, not fatal: ending the program here would lose the user's unsaved work.
            file->close();
            MsgBox(QStringLiteral("Database ") + path + QStringLiteral(" is version ") + ShortQuote(fileVersion) +
                       kCrLf + QStringLiteral("Your KDX-740 program is only version ") + programVersion + kCrLf +
                       contactLine(QStringLiteral(") for upgrade information.")),
                   vbCritical);
            return QString();
        }
        trace.line = 7;
        const QString templateVersion =
            FileExists(templatePath) ? GetDBProperty(templatePath, QStringLiteral("Version")) : QString();
        if (templateVersion != programVersion) {
            file->close();
            MsgBox(QStringLiteral(" A file needed to upgrade your database to Ver. ") + programVersion +
                       QStringLiteral(" is not available") + kCrLf + kCrLf + contactLine(QStringLiteral(").")) + kCrLf,
                   vbCritical);
            return QString();
        }
        try {
            SetAttr(templatePath, vbReadOnly);  // kept read-only between upgrades, where the folder allows
        } catch (...) {
            // Only a safeguard against changing the template by mistake: a folder that refuses
            // the attribute leaves the template as it is, and the upgrade needs it readable only.
        }

        // An upgrade pours only the tables an older file of its version has; a table beyond them
        // that holds rows would be lost, so such a file is refused as it is.
        const QStringList tables = pouredTables(fileNumber);
        const QString lost = tableTheUpgradeWouldLose(*file, tables);
        if (!lost.isEmpty()) {
            file->close();
            MsgBox(QStringLiteral("Database ") + path + QStringLiteral(" cannot be upgraded from version ") +
                       ShortQuote(fileVersion) + QStringLiteral(": its table ") + ShortQuote(lost) +
                       QStringLiteral(" holds rows that the upgrade would lose.") + kCrLf +
                       QStringLiteral("The file was left as it is."),
                   vbCritical);
            return QString();
        }

        trace.line = 8;
        // A file the user may not write, or whose folder they may not write, is upgraded in
        // memory only: the load reads the upgraded set and the file stays as it is, with no
        // backup beside it (there is nothing to back up).
        const QString cannotWrite = whyTheFileCannotBeWritten(path);
        const bool inMemory = !cannotWrite.isEmpty();
        if (!inMemory) {
            const QString backupPath = backupPathOf(path, versionOf(*file).text);
            if (pending) pending->backup = FileExists(backupPath) ? QString() : backupPath;
            else if (!FileExists(backupPath)) copyOrFail(path, backupPath);
        }

        trace.line = 9;
        // The work copy lies in a folder of its own, so that no file of the user's (one named
        // "Work.mdb" included) is overwritten or deleted by it.
        workDir = std::make_unique<QTemporaryDir>();
        if (!workDir->isValid()) RaiseFault(errPathFileAccess, QStringLiteral("Path/File access error (work folder)"));
        const QString workPath = workDir->filePath(QStringLiteral("Work.mdb"));
        copyOrFail(path, workPath);
        file->close();
        file.reset();
        work = DbOpenDatabase(workPath);

        trace.line = 10;
        // The template copy is filled beside the file and put in its place at the end, so that
        // a failure on the way leaves the file as this upgrade found it; in memory, it is filled
        // in the work folder and read from there.
        building = inMemory ? workDir->filePath(QStringLiteral("Upgraded.mdb")) : ScratchFileBeside(path);
        copyOrFail(templatePath, building);
        SetAttr(building, vbNormal);
        file = DbOpenDatabase(building);

        trace.line = 11;
        for (const QString& t : tables)
            file->execute(QStringLiteral(" INSERT INTO ") + t + QStringLiteral(" SELECT * FROM ") + t +
                          QStringLiteral(" IN '") + quotedFileName(workPath) + QLatin1Char('\''));

        trace.line = 12;
        if (fileVersion == QLatin1String("1.00")) {
            file->close();
            file.reset();
            const QString scratch =
                inMemory ? workDir->filePath(QStringLiteral("Compacted.mdb")) : path + QStringLiteral("_tmp");
            KillFile(scratch);
            DbCompactDatabase(building, scratch);
            copyOrFail(scratch, building);
            KillFile(scratch);
            file = DbOpenDatabase(building);
            FillDBTables(*file);
        } else if (fileVersion >= QLatin1String("1.01") && fileVersion <= QLatin1String("1.08")) {
            // Instruments from firmware 4.13 on read the old input type 46.
            const QString id = instrumentId();
            if (id.size() > 3 && LeadingNumber(id.right(4)) >= 4.13) {
                auto rs = file->openTable(QStringLiteral("Inputs"));
                if (rs->recordCount() > 0) {
                    rs->moveFirst();
                    while (!rs->eof()) {
                        rs->edit();
                        rs->setField(QStringLiteral("Input Type"), 46);
                        rs->update();
                        rs->moveNext();
                    }
                }
            }
        }

        trace.line = 13;
        work->close();
        work.reset();
        KillFile(workPath);
        file->close();
        file.reset();
        if (inMemory) {
            checked = DbOpenDatabaseInMemory(building);
            checked->renamedTo(path);
            QFile::remove(building);
            building.clear();
            MsgBox(
                QStringLiteral("Database ") + path + QStringLiteral(" is version ") + ShortQuote(fileVersion) +
                    QStringLiteral(" and was upgraded to version ") + programVersion +
                    QStringLiteral(" in memory only: ") + cannotWrite + QLatin1Char('.') + kCrLf +
                    QStringLiteral("The file was left as it is. Save the set under another name to keep the upgrade."),
                vbInformation);
            trace.line = 14;
            return path;
        }
        if (pending) {
            // The load reads the upgraded copy; it takes the file's place when the load is done.
            checked = DbOpenDatabase(building);
            pending->file = path;
            pending->upgraded = building;
            building.clear();
            trace.line = 14;
            return path;
        }
        ReplaceWithScratch(building, path);
        building.clear();
        trace.line = 14;
        return path;
    } catch (...) {
        // Every failure of the upgrade ends here: the engine's errors are shown, the fault goes to
        // the error handler and the unfinished copy is removed.
        const Fault fault = CurrentFault();
        const QVector<DbError> errors = DbErrors();
        if (!errors.isEmpty() && errors[0].Number == dbeLayoutNotPoured) {
            MsgBox(QStringLiteral("Pre V2.00 database can't be upgraded to version ") + programVersion + kCrLf +
                       contactLine(QStringLiteral(").")) + kCrLf,
                   vbCritical);
        } else {
            for (const DbError& e : errors)
                MsgBox(QStringLiteral("Error number: ") + QString::number(e.Number) + QLatin1Char('\r') + e.Description,
                       vbOKOnly);
        }
        if (file) file->close();
        if (work) work->close();
        // The file itself was not touched; the unfinished copy goes.
        if (!building.isEmpty()) QFile::remove(building);
        if (pending) *pending = {};
        trace.HandleFault(fault);
        return QString();
    }
}

}  // namespace
