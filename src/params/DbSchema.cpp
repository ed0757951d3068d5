#include "params/DbSchema.h"

#include "platform/AppInfo.h"
#include "platform/AppPaths.h"
#include "support/Numbers.h"

namespace {

DbColumnDef I(const QString& name, int def = 0) { return {name, DbType::Integer, 0, def}; }
DbColumnDef L(const QString& name, int def = 0) { return {name, DbType::Long, 0, def}; }
DbColumnDef D(const QString& name, double def = 0.0) { return {name, DbType::Double, 0, def}; }
DbColumnDef Y(const QString& name) { return {name, DbType::YesNo, 0, false}; }
DbColumnDef T(const QString& name, int size, const char* def = "") {
    return {name, DbType::Text, size, QString::fromLatin1(def)};
}

const char* const kZeroList = "0:0:0:0:0:0:0:0:0:0:0:0:0:0:0:0";

QVector<DbTableDef> makeTables() {
    QVector<DbTableDef> t;
    t.push_back({QStringLiteral("Processes"), QStringLiteral("Process_Number"), 99,
                 {L("Process_Number"), T("Process_Name", 50), I("First_Layer", -1), I("Number_Layers"),
                  I("Number_Act_Layers")}});

    QVector<DbColumnDef> layer = {L("Layer_Number"), D("Rate"), D("Time_Setpoint"), D("Final_Thick"),
                                  D("Thick_Limit"), I("Film_Number", -1), I("Start_Mode", 1), I("Next_Layer", -1),
                                  I("CoDep_Layer", -1), I("Sensor1", 1), I("Sensor2"), I("Sensor3"), I("Sensor4"),
                                  I("Output_Number", 1), D("Max_Power1", 25.0), D("Slew_Rate1", 25.0)};
    for (const char* r : {"Ramp1", "Ramp2", "Ramp3"}) {
        const QString p = QString::fromLatin1(r);
        layer.push_back(Y(p + "_Enabled"));
        layer.push_back(D(p + "_Start"));
        layer.push_back(D(p + "_Rate"));
        layer.push_back(D(p + "_Time"));
    }
    layer.push_back(D("FS_Rate", 10.0));
    layer.push_back(D("FS_Thick", 10.0));
    layer.push_back(Y("Ramp4_Enabled"));
    layer.push_back(D("Ramp4_Start"));
    layer.push_back(D("Ramp4_Rate"));
    layer.push_back(D("Ramp4_Time"));
    t.push_back({QStringLiteral("Layers"), QStringLiteral("Layer_Number"), 999, layer});

    QVector<DbColumnDef> film = {L("Film_Number"), T("Film_Name", 50), D("Pterm"), D("Iterm"), D("Dterm"),
                                 I("Material_Index", 1)};
    for (const char* r : {"1", "2", "3", "4"}) {
        const QString n = QString::fromLatin1(r);
        film.push_back(D("Ramp" + n + "_Power"));
        film.push_back(D("Ramp" + n + "_Time"));
        film.push_back(D("Soak" + n + "_Time"));
    }
    for (const char* f : {"Feed", "Feed2", "Feed3"}) {
        const QString p = QString::fromLatin1(f);
        film.push_back(D(p + "_Power"));
        film.push_back(D(p + "_Ramp"));
        film.push_back(D(p + "_Time"));
    }
    film += {D("Idle_Power"),  D("Idle_Ramp_Time"), I("Pocket"),      I("Tooling", 100),   I("Crystal_Fail"),
             I("Quality_Dev"), I("Quality_Cts"),    I("Stability_Single"), I("Stability_Total"), D("Shutter_Delay"),
             D("Capture"),     I("Control_Error"),  D("Control_Error_Percent"), I("Sampling"), D("Sample_Accuracy"),
             I("Sample_Time"), I("Control_Delay"),  I("Sample_Hold")};
    for (const char* s : {"Sens1", "Sens2", "Sens3", "Sens4"}) {
        const QString p = QString::fromLatin1(s);
        film.push_back(I(p + "_Fail"));
        film.push_back(I(p + "_Pos"));
        film.push_back(I(p + "_Back"));
        film.push_back(I(p + "_BkPos"));
    }
    t.push_back({QStringLiteral("Films"), QStringLiteral("Film_Number"), 50, film});

    t.push_back({QStringLiteral("Materials"), QStringLiteral("MatNum"), 100,
                 {L("MatNum"), T("Material", 50), D("Density", 1.0), D("ZFactor", 1.0)}});

    t.push_back({QStringLiteral("System"), QString(), 1,
                 {D("Period", 0.25),         I("Simulate Mode"),      I("System Tooling", 100),
                  D("Min Freq", 5000000.0),  D("Max Freq", 6100000.0), I("Dev Graph"),
                  D("Alpha", 1.0),           I("Baud"),               I("Pass Enable"),
                  I("Password"),             I("Alarm Sound"),        I("Alert Sound"),
                  I("Attn Sound"),           I("Xtool1", 100),        I("Xtool2", 100),
                  I("Xtool3", 100),          I("Xtool4", 100),        D("Power Scale 1", 5.0),
                  D("Power Scale 2", 5.0),   D("Power Scale 3", 5.0), D("Power Scale 4", 5.0),
                  D("Rate_FilterAlpha_TC", 1.0)}});

    t.push_back({QStringLiteral("Outputs"), QStringLiteral("OutputNum"), 16, {L("OutputNum")}});
    t.push_back({QStringLiteral("Inputs"), QStringLiteral("InputNum"), 16, {L("InputNum"), L("Input Type")}});

    QVector<DbColumnDef> logic = {L("Number"), T("Name", 50, "<Empty>")};
    for (int i = 1; i <= 16; ++i) logic.push_back(L(QStringLiteral("IF") + QString::number(i)));
    logic.push_back(L("THEN"));
    logic.push_back(I("Defined"));
    t.push_back({QStringLiteral("Logic"), QStringLiteral("Number"), 32, logic});

    const QVector<DbColumnDef> channel = {L("Shutter"),       D("Shutter_Delay"),       L("Num_Positions", 1),
                                          L("Current_Position", 1), L("Control_Type"), L("Feedback_Type"),
                                          L("Indexer_Delay"), T("UseInputs", 255, kZeroList),
                                          T("UseRelays", 255, kZeroList)};
    t.push_back({QStringLiteral("Sensors"), QStringLiteral("Number"), 4,
                 QVector<DbColumnDef>{L("Number"), L("Tooling", 100)} + channel});
    t.push_back({QStringLiteral("Sources"), QStringLiteral("Number"), 4,
                 QVector<DbColumnDef>{L("Number"), D("Voltage_Scale", 10.0)} + channel});

    t.push_back({QStringLiteral("InputsV9"), QStringLiteral("Number"), 16,
                 {L("Number"), T("Name", 50), L("Level"), L("Pin"), L("UsedBy"), L("NameMode")}});
    t.push_back({QStringLiteral("RelaysV9"), QStringLiteral("Number"), 16,
                 {L("Number"), T("Name", 50), L("Type"), L("Pulses"), D("Width"), L("Pin"), L("UsedBy"),
                  L("NameMode")}});
    return t;
}

QString quoteIdent(const QString& name) {
    QString q = name;
    q.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + q + QLatin1Char('"');
}

QString defaultLiteral(const DbColumnDef& c) {
    switch (c.type) {
    case DbType::Text:
    case DbType::Memo: {
        QString s = c.defaultValue.toString();
        s.replace(QLatin1Char('\''), QStringLiteral("''"));
        return QLatin1Char('\'') + s + QLatin1Char('\'');
    }
    case DbType::YesNo:
        return c.defaultValue.toBool() ? QStringLiteral("-1") : QStringLiteral("0");
    case DbType::Double:
        return NumberText(c.defaultValue.toDouble());
    default:
        return QString::number(c.defaultValue.toLongLong());
    }
}

}  // namespace

const QVector<DbTableDef>& ParameterTables() {
    static const QVector<DbTableDef> tables = makeTables();
    return tables;
}

QString TableCreateSql(const DbTableDef& table) {
    QStringList cols;
    for (const DbColumnDef& c : table.columns)
        cols << QStringLiteral("%1 %2 DEFAULT %3").arg(quoteIdent(c.name), DbTypeDeclaration(c.type, c.size),
                                                      defaultLiteral(c));
    return QStringLiteral("CREATE TABLE %1 (%2)").arg(quoteIdent(table.name), cols.join(QStringLiteral(", ")));
}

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
    db->beginTrans();
    for (const DbTableDef& t : ParameterTables()) {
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
