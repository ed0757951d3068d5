#include "params/Database.h"

#include "params/DbFiles.h"
#include "params/DbTables.h"
#include "params/Model.h"
#include "params/ParamChecks.h"
#include "params/ParamGroups.h"
#include "params/SaveFailure.h"
#include "platform/MsgBox.h"
#include "support/ErrHandler.h"
#include "support/FileHelpers.h"
#include "support/MainWindowHooks.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

QString CurrentDbPath;
int16_t DbDebugFlag = 0;

namespace {

bool g_busy = false;

// Marks a load or save as running for the length of a scope.
class BusyScope {
public:
    BusyScope() { g_busy = true; }
    ~BusyScope() { g_busy = false; }
    BusyScope(const BusyScope&) = delete;
    BusyScope& operator=(const BusyScope&) = delete;
};

void tryDump(const QString& name) {
    try {
        DumpDBToText(name);
    } catch (...) {
        // The debug dump after a failed load: the load's own failure has been reported already,
        // and a dump that cannot be written must not replace that report with another.
    }
}

bool isTemplateName(const QString& path) {
    return GetNamePart(path).compare(BlankTemplateName(), Qt::CaseInsensitive) == 0;
}

// A name of the template, or a link that leads to it, is refused alike: the save would write the
// template.
bool namesTheTemplate(const QString& path) { return isTemplateName(path) || isTemplateName(SaveTargetOf(path)); }

// A read-only file is the user's protection against replacing it: the save fails and the file
// stays as it is, bytes and mode. The rename that ends a save would replace it whatever its
// mode, and root may write to it anyway, so the owner's write bit is looked at here.
void refuseReadOnlyTarget(const QString& path) {
    if (IsReadOnlyFile(path))
        RaiseFault(errPathFileAccess, QStringLiteral("Path/File access error ('%1' is read-only)").arg(path));
}

// The line a table step of the load or the save is traced at in an error report: the processes,
// the layers (the load only), the films and materials, then the rest.
int TraceLineOf(ParamTable table, bool save) {
    const int first = save ? 10 : 6;
    switch (table) {
    case ParamTable::Processes: return first;
    case ParamTable::Layers: return first + 1;
    case ParamTable::Films:
    case ParamTable::Materials: return save ? first + 1 : first + 2;
    default: return save ? first + 2 : first + 3;
    }
}

}  // namespace

bool DbBusy() { return g_busy; }

bool DBOpen(const QString& path) {
    if (g_busy) return false;
    BusyScope busy;
    ProcTrace trace(QStringLiteral("modDatabase_DBOpen"));
    DbTableRun run;
    SetLastOpenFindings({});
    std::shared_ptr<DbDatabase> db;
    PendingUpgrade upgrade;
    try {
        trace.line = 1;
        // What a save or an upgrade of this file that was stopped left beside it goes first.
        RemoveScratchLeftovers(path);
        // The handle the version was read through serves the load as well; an older file's
        // upgraded copy takes the file's place only when the load of it has succeeded.
        if (UpgradeDB(path, db, upgrade) != path) {
            CurrentDbPath.clear();
            return false;
        }
        trace.line = 2;
        ProgressWindow& w = Splash();
        w.setCaption(QStringLiteral("Open Database"));
        w.setLabel1(QStringLiteral("Opening database:"));
        w.setLabel2(GetNamePart(path));
        w.setValue(0);
        w.show();
        DbLetEventsRun();
        trace.line = 3;
        CloseParameterDatabase(db.get());
        trace.line = 4;
        // A read-only file is the user's protection against replacing it: the load leaves its
        // mode and its bytes alone (a later Save is refused). The rows and queries the load
        // makes for it are made in a copy of it in memory, which serves this load only: the
        // file is never written, also when the user may not write it (its mode binds them, or
        // it is someone else's).
        const bool readOnly = IsReadOnlyFile(path) || (db && db->isReadOnly());
        trace.line = 5;
        InitDefaults();
        // A file the upgrade could not write was upgraded in memory: that copy is the one read.
        const bool upgradedInMemory = db && db->isInMemory();
        if (readOnly && !upgradedInMemory) {
            if (db) db->close();
            db = DbOpenDatabaseInMemory(path);
        } else if (!db) {
            db = DbOpenDatabase(path);
        }
        // One handle and one transaction around the whole load: the rows it adds (and the
        // queries it creates) are kept only when it reaches its end, so a load that fails leaves
        // the file byte for byte as it found it (and a read-only file keeps none at all).
        db->beginTrans();
        InitDBPointers(db);
        for (const ParamGroupRow& t : ParamGroupRows()) {
            trace.line = TraceLineOf(t.table, false);
            LoadParamTable(t.table, run);
        }
        trace.line = 10;
        if (readOnly)
            db->rollback();
        else
            db->commitTrans();
        // Past the records: a failure from here on names none.
        run.clearItem();
        FinishUpgrade(upgrade, *db);
        trace.line = 11;
        Splash().unload();
        CurrentDbPath = path;
        Unread().clear();  // the file's set is whole
        // The file opens whatever it holds, so that the user can put it right in the editors;
        // what cannot be sent as it is is told now, and a download refuses it until then.
        SetLastOpenFindings(CheckLoadedSet());
        if (!LastOpenFindings().empty()) MsgBox(OpenFindingsText(path, LastOpenFindings()), vbExclamation);
        trace.line = 12;
        if (DbDebugFlag == 1) DumpDBToText(QStringLiteral("DBOpen.txt"));
        return true;
    } catch (...) {
        // Every failure of the load ends here: "Error opening" names the record, the fault goes
        // to the error handler.
        const Fault fault = CurrentFault();
        // Nothing the load made for a set that did not open is kept, nor an upgrade of it.
        if (db) db->rollback();
        if (!upgrade.upgraded.isEmpty()) {
            CloseParameterDatabase();
            db.reset();
            DropUpgrade(upgrade);
        }
        Splash().unload();
        MsgBox(QStringLiteral("Error opening ") + run.itemLabel(), vbOKOnly);
        trace.HandleFault(fault);
        CurrentDbPath.clear();
        if (DbDebugFlag == 1) tryDump(QStringLiteral("DBOpen.txt"));
        return false;
    }
}

bool DBSave(const QString& path) {
    if (g_busy) return false;
    BusyScope busy;
    ProcTrace trace(QStringLiteral("modDatabase_DBSave"));
    DbTableRun run;
    QString scratch;
    std::shared_ptr<DbDatabase> db;
    try {
        trace.line = 1;
        if (namesTheTemplate(path)) {
            MsgBox(QStringLiteral("File ") + GetNamePart(path) +
                       QStringLiteral(" is a blank database reserved for upgrades.") + QStringLiteral("\r\n") +
                       QStringLiteral("Select another database."),
                   vbExclamation);
            return false;
        }
        trace.line = 2;
        ProgressWindow& w = Splash();
        w.setCaption(QStringLiteral("Save To Database"));
        w.show();
        w.setLabel1(QStringLiteral("Saving Database:"));
        w.setLabel2(QStringLiteral("Create file ") + GetNamePart(path));
        w.setValue(0);
        DbLetEventsRun();
        trace.line = 3;
        CloseParameterDatabase();
        // What a save or an upgrade of this file that was stopped left beside it goes first.
        RemoveScratchLeftovers(path);
        trace.line = 4;
        refuseReadOnlyTarget(path);
        const QString templatePath = BlankTemplatePath();
        if (!FileExists(templatePath))
            RaiseDbError(dbeFileNotFound, QStringLiteral("Could not find file '%1'.").arg(templatePath));
        trace.line = 5;
        scratch = ScratchFileBeside(path);
        if (!CopyFileByte(templatePath, scratch)) RaiseTemplateCopyFailure(templatePath);
        trace.line = 6;
        db = DbOpenDatabase(scratch);
        // The scratch file is thrown away whole when anything fails: its rollback journal can
        // stay in memory.
        db->runInternal(QStringLiteral("PRAGMA journal_mode = MEMORY"));
        db->beginTrans();
        BeginSaveTables(run, *db);
        trace.line = 7;
        if (DbDebugFlag == 1) DumpDBToText(QStringLiteral("DBSave.txt"));
        trace.line = 8;
        Splash().setLabel1(QStringLiteral("Saving Database:"));
        Splash().setLabel2(QStringLiteral("Save Data"));
        DbLetEventsRun();
        trace.line = 9;
        InitDBPointers(db);
        for (const ParamGroupRow& t : ParamGroupRows()) {
            if (t.table == ParamTable::Layers) continue;  // written with their processes' chains
            trace.line = TraceLineOf(t.table, true);
            SaveParamTable(t.table, run);
        }
        run.clearItem();
        EndSaveTables(run, *db);
        trace.line = 13;
        db->commitTrans();
        trace.line = 14;
        refuseReadOnlyTarget(path);  // made read-only while the save ran
        ReplaceWithScratch(scratch, path);
        // The handle that filled the scratch file stays open on it under its new name, and the
        // data controls stay bound to the saved file through it (it is only read from now on:
        // the next load or save closes it first).
        db->renamedTo(path);
        scratch.clear();
        trace.line = 15;
        Splash().unload();
        return true;
    } catch (...) {
        // Every failure of the save ends here: "Error saving" names the record, the fault goes
        // to the error handler, and the user's file is left as it was.
        const Fault fault = CurrentFault();
        if (db) db->rollback();
        CloseParameterDatabase();
        db.reset();
        if (!scratch.isEmpty()) DiscardScratch(scratch);
        Splash().unload();
        MsgBox(SaveFailureText(path, run.itemLabel(), fault), vbOKOnly);
        trace.HandleFault(fault);
        return false;
    }
}
