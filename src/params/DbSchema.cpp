/*
 * Turns the column descriptions of the parameter records into database table definitions, and
 * those into the SQL that builds an empty parameter file. The definitions are made once, on the
 * first call of ParameterTables, and shared from then on by the template code here and by the save
 * steps. CreateBlankTemplate brings it together: it creates the tables with their key indexes,
 * then the stored queries and the version property, in one transaction. The version text and the
 * template's name come from the same three version constants.
 */
#include "params/DbSchema.h"

#include "params/ParamColumns.h"
#include "params/ParamGroups.h"

#include "platform/AppInfo.h"
#include "platform/AppPaths.h"
#include "support/Numbers.h"

namespace {

// Name and Text leave the switch and share DbType::Text; they differ only in length, which tableOf
// chooses.
DbType typeOf(ColumnKind kind) {
    switch (kind) {
    case ColumnKind::Integer: return DbType::Integer;
    case ColumnKind::Long: return DbType::Long;
    case ColumnKind::Double: return DbType::Double;
    case ColumnKind::YesNo: return DbType::YesNo;
    case ColumnKind::Name:
    case ColumnKind::Text: break;
    }
    return DbType::Text;
}

// A record table's layout: its key column, then the column of each stored member with the
// member's default.
template <class Rec>
DbTableDef tableOf(const RecordTable<Rec>& t) {
    // A table without a key gets an empty keyColumn, which later tells CreateBlankTemplate to make
    // no index for it.
    DbTableDef def{QString::fromLatin1(t.table), t.key ? QString::fromLatin1(t.key) : QString(), t.count, {}};
    // The key goes in first, ahead of the described columns, with 0 as its default.
    if (t.key) def.columns.push_back({def.keyColumn, DbType::Long, 0, 0});
    for (const ParamColumn<Rec>& c : t.columns) {
        if (!c.stored()) continue;
        if (!c.hasColumnDefault()) {
            // The invalid QVariant marks "no default": defaultLiteral writes it as NULL, and for a
            // WhenPresent column readRecord then leaves the member as it was.
            def.columns.push_back({c.column, typeOf(c.kind), c.kind == ColumnKind::Text ? 255 : 50, QVariant()});
            continue;
        }
        switch (c.kind) {
        case ColumnKind::Name: def.columns.push_back({c.column, DbType::Text, 50, c.columnDefaultText()}); break;
        case ColumnKind::Text: def.columns.push_back({c.column, DbType::Text, 255, c.columnDefaultText()}); break;
        case ColumnKind::YesNo: def.columns.push_back({c.column, DbType::YesNo, 0, c.columnDefault() != 0}); break;
        case ColumnKind::Double: def.columns.push_back({c.column, DbType::Double, 0, c.columnDefault()}); break;
        case ColumnKind::Integer:
        case ColumnKind::Long:
            // The cast stores a whole number in the QVariant, with any fraction cut off, to suit
            // the integer column.
            def.columns.push_back({c.column, typeOf(c.kind), 0, static_cast<int>(c.columnDefault())});
            break;
        }
    }
    return def;
}

QVector<DbTableDef> makeTables() {
    QVector<DbTableDef> tables;
    // The lambda is generic because the column description of each table has its own record type.
    ForEachParamTable([&](const ParamGroupRow& row, const auto& columns, const auto&) {
        tables.push_back(tableOf(columns));
        // Only the System step goes on, so the two extra tables land directly after System in the
        // order.
        if (row.table != ParamTable::System) return;
        // Outputs and Inputs are the layout of older files: neither read nor written, kept so
        // that every file has the twelve tables of its stored queries (where those files had them).
        tables.push_back({QStringLiteral("Outputs"),
                          QStringLiteral("OutputNum"),
                          16,
                          {{QStringLiteral("OutputNum"), DbType::Long, 0, 0}}});
        tables.push_back(
            {QStringLiteral("Inputs"),
             QStringLiteral("InputNum"),
             16,
             {{QStringLiteral("InputNum"), DbType::Long, 0, 0}, {QStringLiteral("Input Type"), DbType::Long, 0, 0}}});
    });
    return tables;
}

// Quoting lets a name hold a blank, as "Input Type" does; a quote inside is doubled, so a"b
// becomes "a""b".
QString quoteIdent(const QString& name) {
    QString q = name;
    q.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + q + QLatin1Char('"');
}

QString defaultLiteral(const DbColumnDef& c) {
    if (!c.defaultValue.isValid()) return QStringLiteral("NULL");  // no default
    switch (c.type) {
    case DbType::Text:
    case DbType::Memo: {
        QString s = c.defaultValue.toString();
        // A single quote would end the literal early, so it is doubled: it's becomes 'it''s'.
        s.replace(QLatin1Char('\''), QStringLiteral("''"));
        return QLatin1Char('\'') + s + QLatin1Char('\'');
    }
    case DbType::YesNo:
        // Yes is written as -1, the same number that numberIn gives for a true value when a row is
        // loaded.
        return c.defaultValue.toBool() ? QStringLiteral("-1") : QStringLiteral("0");
    case DbType::Double:
        return NumberText(c.defaultValue.toDouble());
    default:
        // Integer and Long defaults arrive here.
        return QString::number(c.defaultValue.toLongLong());
    }
}

}  // namespace

// BeginSaveTables keeps pointers to the elements, so the vector must stay in place and unchanged
// after it is built.
const QVector<DbTableDef>& ParameterTables() {
    static const QVector<DbTableDef> tables = makeTables();
    return tables;
}

QString TableCreateSql(const DbTableDef& table) {
    QStringList cols;
    // All three parts go through one arg call, so a default or name that itself contains %1 is not
    // substituted again. Outputs gives one entry: "OutputNum", its declared type, then DEFAULT 0.
    for (const DbColumnDef& c : table.columns)
        cols << QStringLiteral("%1 %2 DEFAULT %3").arg(quoteIdent(c.name), DbTypeDeclaration(c.type, c.size),
                                                      defaultLiteral(c));
    return QStringLiteral("CREATE TABLE %1 (%2)").arg(quoteIdent(table.name), cols.join(QStringLiteral(", ")));
}

// The parameter names must match the p_int constants that DbTables passes to setParameter, and the
// table after FROM must match a name in ParameterTables, since saveTableOf pairs query and table
// by it. System Query takes no parameter, as its table has no key.
const std::array<StoredQueryDef, 12>& StoredQueries() {
    static const std::array<StoredQueryDef, 12> q = {{
        {QStringLiteral("Process Query"),
         QStringLiteral("PARAMETERS intProcNum Integer;SELECT * FROM Processes WHERE Process_Number=intProcNum")},
        {QStringLiteral("Layer Query"),
         QStringLiteral("PARAMETERS intLayrNum Integer;SELECT * FROM Layers WHERE Layer_Number=intLayrNum")},
        {QStringLiteral("Film Query"),
         QStringLiteral("PARAMETERS intFilmNum Integer;SELECT * FROM Films WHERE Film_Number=intFilmNum")},
        {QStringLiteral("Material Query"),
         QStringLiteral("PARAMETERS intMtrlNum Integer;SELECT * FROM Materials WHERE MatNum=intMtrlNum")},
        {QStringLiteral("System Query"), QStringLiteral("SELECT * FROM System")},
        {QStringLiteral("Input Query"),
         QStringLiteral("PARAMETERS intInNum Integer;SELECT * FROM Inputs WHERE InputNum=intInNum")},
        {QStringLiteral("Output Query"),
         QStringLiteral("PARAMETERS intOutNum Integer;SELECT * FROM Outputs WHERE OutputNum=intOutNum")},
        {QStringLiteral("Logic Query"),
         QStringLiteral("PARAMETERS intLogicNum Integer;SELECT * FROM Logic WHERE Number=intLogicNum")},
        {QStringLiteral("Sensor Query"),
         QStringLiteral("PARAMETERS intSensorNum Integer;SELECT * FROM Sensors WHERE Number=intSensorNum")},
        {QStringLiteral("Source Query"),
         QStringLiteral("PARAMETERS intSourceNum Integer;SELECT * FROM Sources WHERE Number=intSourceNum")},
        {QStringLiteral("InputV9 Query"),
         QStringLiteral("PARAMETERS intInputNum Integer;SELECT * FROM InputsV9 WHERE Number=intInputNum")},
        {QStringLiteral("RelayV9 Query"),
         QStringLiteral("PARAMETERS intRelayNum Integer;SELECT * FROM RelaysV9 WHERE Number=intRelayNum")},
    }};
    return q;
}

QString ProgramVersionText() {
    return QString::number(kVersionMajor) + QLatin1Char('.') + QString::number(kVersionMinor) +
           QString::number(kVersionRevision);
}

QString BlankTemplateName() {
    return QString::number(kVersionMajor) + QString::number(kVersionMinor) + QString::number(kVersionRevision) +
           QStringLiteral("_Blank.mdb");
}

QString BlankTemplatePath() { return ProgramFolder() + QLatin1Char('/') + BlankTemplateName(); }

void CreateBlankTemplate(const QString& path, const QString& version) {
    auto db = DbCreateDatabase(path);
    // An error raised by any step below leaves the function before commitTrans is reached.
    db->beginTrans();
    for (const DbTableDef& t : ParameterTables()) {
        // The table has to exist before the index on it can be created.
        db->runInternal(TableCreateSql(t));
        // Every row is reached by its key: an index keeps each lookup short.
        if (!t.keyColumn.isEmpty())
            db->runInternal(QStringLiteral("CREATE INDEX %1 ON %2 (%3)")
                                .arg(quoteIdent(QStringLiteral("Key_") + t.name), quoteIdent(t.name),
                                     quoteIdent(t.keyColumn)));
    }
    for (const StoredQueryDef& q : StoredQueries()) db->createQueryDef(q.name, q.sql);
    db->setProperty(QStringLiteral("Version"), version);
    db->commitTrans();
    db->close();
}
