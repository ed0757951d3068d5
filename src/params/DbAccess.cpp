#include "params/DbAccess.h"

#include "params/DbSchema.h"
#include "support/ErrHandler.h"

DataControl datProcess;
DataControl datLayer;
DataControl datFilm;
DataControl datMaterial;
DataControl datSystem;
DataControl datInputs;
DataControl datOutputs;
DataControl datLogic;
DataControl datSensors;
DataControl datSources;
DataControl datInputsV9;
DataControl datRelaysV9;

namespace {

std::array<DataControl*, 12> controls() {
    return {&datProcess, &datLayer,   &datFilm,    &datMaterial, &datSystem,   &datInputs,
            &datOutputs, &datLogic,   &datSensors, &datSources,  &datInputsV9, &datRelaysV9};
}

// The names under which each query's parameter is set.
const std::array<const char*, 12> kParameterNames = {
    "intProcNum", "intLayrNum", "intFilmNum", "intMtrlNum", "", "intInNum",
    "intOutNum", "intLogicNum", "intSensorNum", "intSourceNum", "intInputNum", "intRelayNum"};

struct Module {
    std::shared_ptr<DbDatabase> handle;
    std::array<std::shared_ptr<DbQueryDef>, 12> queries;
    std::array<bool, 12> found{};
};

Module& module() {
    static Module m;
    return m;
}

}  // namespace

DataControl& DataControlFor(int k) { return *controls().at(static_cast<size_t>(k)); }

std::shared_ptr<DbQueryDef> QueryRef(int k) {
    if (k < 0 || k >= 12) return nullptr;
    return module().queries[static_cast<size_t>(k)];
}

std::shared_ptr<DbDatabase> CurrentDbHandle() { return module().handle; }

void ReleaseDataControls() {
    for (DataControl* c : controls()) c->Recordset.reset();
}

void CloseParameterDatabase(const DbDatabase* kept) {
    ReleaseDataControls();
    Module& m = module();
    for (auto& q : m.queries) q.reset();
    m.handle.reset();
    DbWorkspaceClose(kept);
}

namespace {
// Steps 2 to 5: find, create and bind the twelve queries on the open handle.
void bindQueries(const std::shared_ptr<DbDatabase>& db, int32_t& line) {
    Module& m = module();
    m.handle = db;
    const auto& defs = StoredQueries();
    line = 4;
    for (const QString& name : db->queryDefNames()) {
        for (size_t k = 0; k < defs.size(); ++k)
            if (name == defs[k].name) m.found[k] = true;  // exact, letter case included
    }
    for (size_t k = 0; k < defs.size(); ++k) {
        line = 5;
        auto q = m.found[k] ? db->queryDef(defs[k].name) : db->createQueryDef(defs[k].name, defs[k].sql);
        m.queries[k] = q;
        line = 6;
        if (*kParameterNames[k]) q->setParameter(QString::fromLatin1(kParameterNames[k]), 1);
        line = 7;
        DataControl& c = DataControlFor(static_cast<int>(k));
        if (!c.Recordset)
            c.Recordset = q->openRecordset();
        else
            c.Recordset->requery(*q);
    }
}

void resetModule() {
    Module& m = module();
    m.found.fill(false);
    for (auto& q : m.queries) q.reset();
    m.handle.reset();
}
}  // namespace

void InitDBPointers(const QString& path) {
    Traced(QStringLiteral("modDatabase_InitDBPointers"), [&](int32_t& line) {
        line = 1;
        resetModule();
        line = 2;
        auto db = DbOpenDatabase(path);
        line = 3;
        bindQueries(db, line);
    });
}

void InitDBPointers(const std::shared_ptr<DbDatabase>& db) {
    Traced(QStringLiteral("modDatabase_InitDBPointers"), [&](int32_t& line) {
        line = 1;
        resetModule();
        line = 3;
        bindQueries(db, line);
    });
}

void FillDBTables(DbDatabase& db) {
    // Many small inserts: one transaction of their own unless the caller holds one.
    const bool own = !db.inTransaction();
    if (own) db.beginTrans();
    try {
        for (const DbTableDef& t : ParameterTables()) FillDBTable(db, t);
    } catch (...) {
        // Any failure undoes the top-up's own transaction and goes on to the caller unchanged.
        if (own) db.rollback();
        throw;
    }
    if (own) db.commitTrans();
}

void FillDBTable(DbDatabase& db, const DbTableDef& t) {
    auto rs = db.openTable(t.name);
    const int have = rs->recordCount();
    for (int n = have + 1; n <= t.rows; ++n) {
        rs->addNew();
        SetTopUpColumns(*rs, t, n);
        rs->update();
    }
}

void SetTopUpColumns(DbRecordset& rs, const DbTableDef& t, int n) {
    // The key by position: a save sets it on every row it adds.
    if (!t.keyColumn.isEmpty()) rs.setIntAt(rs.fieldIndex(t.keyColumn), n);
    if (t.name == QLatin1String("Processes"))
        rs.setField(QStringLiteral("First_Layer"), -1);
    else if (t.name == QLatin1String("Materials"))
        rs.setField(QStringLiteral("Material"), QStringLiteral("Material ") + QString::number(n));
    else if (t.name == QLatin1String("InputsV9"))
        rs.setField(QStringLiteral("Name"), QStringLiteral("Input ") + QString::number(n));
    else if (t.name == QLatin1String("RelaysV9"))
        rs.setField(QStringLiteral("Name"), QStringLiteral("Relay ") + QString::number(n));
}

QString GetDBProperty(const QString& path, const QString& name) {
    const QVector<DbError> kept = DbErrors();
    QString value;
    try {
        auto db = DbOpenDatabase(path);
        try {
            value = db->property(name);
        } catch (...) {
            // A missing or unreadable property reads as empty: the callers treat empty as "no
            // version" and tell the user what that means for the file.
            value.clear();
        }
        db->close();
    } catch (...) {
        // A file that cannot be opened has no property either; opening it for real reports why.
        value.clear();
    }
    SetDbErrors(kept);
    return value;
}
