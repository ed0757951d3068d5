#include "params/Database.h"

#include "params/DbFiles.h"
#include "params/DbTables.h"
#include "params/Model.h"
#include "params/ParamChecks.h"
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

// A read-only file is the user's protection against replacing it: the save fails and the file
// stays as it is, bytes and mode. The rename that ends a save would replace it whatever its
// mode, and root may write to it anyway, so the owner's write bit is looked at here.
void refuseReadOnlyTarget(const QString& path) {
    if (IsReadOnlyFile(path))
        RaiseFault(errPathFileAccess, QStringLiteral("Path/File access error ('%1' is read-only)").arg(path));
}

}  // namespace

bool DbBusy() { return g_busy; }

bool DBOpen(const QString& path) {
    if (g_busy) return false;
    BusyScope busy;
    ProcTrace trace(QStringLiteral("modDatabase_DBOpen"));
    ClearDbItemLabel();
    SetLastOpenFindings({});
    std::shared_ptr<DbDatabase> db;
    try {
        trace.line = 1;
        // The handle the version was read through serves the load as well.
        if (UpgradeDB(path, db) != path) {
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
        if (IsAttrSet(path, vbReadOnly)) {
            SetAttr(path, vbNormal);
            // A handle opened while the file was read-only cannot write to it.
            if (db) db->close();
            db.reset();
        }
        trace.line = 5;
        InitDefaults();
        // One handle and one transaction around the whole load; rows it adds (and queries it
        // creates) are kept even when it fails later.
        if (!db) db = DbOpenDatabase(path);
        db->beginTrans();
        InitDBPointers(db);
        trace.line = 6;
        LoadProcessTable();
        trace.line = 7;
        LoadLayerRows();
        trace.line = 8;
        LoadFilmTable();
        LoadMaterialTable();
        trace.line = 9;
        LoadSystemTable();
        LoadLogicTable();
        LoadSensorTable();
        LoadSourceTable();
        LoadInputTable();
        LoadRelayTable();
        trace.line = 10;
        if (db) db->commitTrans();
        trace.line = 11;
        Splash().unload();
        CurrentDbPath = path;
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
        if (db && db->inTransaction()) {
            try {
                db->commitTrans();
            } catch (...) {
                // The rows the load added could not be kept; the load's own failure is reported
                // below, so this one only undoes the transaction.
                db->rollback();
            }
        }
        Splash().unload();
        MsgBox(QStringLiteral("Error opening ") + DbItemLabel(), vbOKOnly);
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
    ClearDbItemLabel();
    QString scratch;
    std::shared_ptr<DbDatabase> db;
    try {
        trace.line = 1;
        if (isTemplateName(path)) {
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
        BeginSaveTables(*db);
        trace.line = 7;
        if (DbDebugFlag == 1) DumpDBToText(QStringLiteral("DBSave.txt"));
        trace.line = 8;
        Splash().setLabel1(QStringLiteral("Saving Database:"));
        Splash().setLabel2(QStringLiteral("Save Data"));
        DbLetEventsRun();
        trace.line = 9;
        InitDBPointers(db);
        trace.line = 10;
        SaveProcessTable();
        trace.line = 11;
        SaveFilmTable();
        SaveMaterialTable();
        trace.line = 12;
        SaveSystemTable();
        SaveLogicTable();
        SaveSensorTable();
        SaveSourceTable();
        SaveInputTable();
        SaveRelayTable();
        ClearDbItemLabel();
        EndSaveTables(*db);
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
        if (!scratch.isEmpty()) QFile::remove(scratch);
        Splash().unload();
        MsgBox(SaveFailureText(path, DbItemLabel(), fault), vbOKOnly);
        trace.HandleFault(fault);
        return false;
    }
}
