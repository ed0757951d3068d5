// What a parameter file holds against what the instrument accepts: hostile files are reported
// when they are opened (and still open) or refused; the column descriptions cover every column of
// the file and every member, and load and save use each one under the same name.
#include "params/HostileFiles.h"

#include "params/DbSchema.h"
#include "params/ParamChecks.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QSet>

using namespace dbtest;

namespace {

QString baseFile(Env& env) {
    MakeHostileBaseSet();
    const QString p = env.path("base.mdb");
    EXPECT_TRUE(DBSave(p));
    return p;
}

}  // namespace

TEST(ParamChecks, HostileFilesAreReportedAtOpeningOrRefused) {
    Env env;
    const QString base = baseFile(env);
    ResetModel();
    ASSERT_TRUE(DBOpen(base));
    ASSERT_TRUE(env.dialogs.boxes.isEmpty()) << env.dialogs.boxTexts().join(" | ").toStdString();
    EXPECT_TRUE(LastOpenFindings().empty());

    for (const HostileCase& c : HostileCases()) {
        SCOPED_TRACE(c.what);
        const QString p = env.path("hostile.mdb");
        QFile::remove(p);
        ASSERT_TRUE(QFile::copy(base, p));
        ApplyHostileChange(p, c.sql);
        env.dialogs.boxes.clear();
        ResetModel();
        const bool opened = DBOpen(p);
        const QStringList texts = env.dialogs.boxTexts();
        ASSERT_FALSE(texts.isEmpty());
        if (c.refused) {
            EXPECT_FALSE(opened);
            EXPECT_EQ(CurrentDbPath, QString());
            EXPECT_EQ(texts.first(), QString::fromLatin1(c.line));
            EXPECT_TRUE(LastOpenFindings().empty());
            continue;
        }
        // The file opens, and one message names the file and, a line each, what it holds.
        EXPECT_TRUE(opened);
        EXPECT_EQ(CurrentDbPath, p);
        ASSERT_EQ(texts.size(), 1) << texts.join(" | ").toStdString();
        const QStringList lines = texts[0].split(QStringLiteral("\r\n"));
        ASSERT_GE(lines.size(), 4);
        EXPECT_EQ(lines[0], QStringLiteral("The file ") + p + QStringLiteral(" holds values that the instrument does not accept:"));
        EXPECT_EQ(lines[1], QString::fromLatin1(c.line));
        EXPECT_EQ(lines.last(), QStringLiteral("The file is open: correct them in the editors before a download."));
        EXPECT_EQ(env.dialogs.boxes[0].icon, vbExclamation);
        ASSERT_FALSE(LastOpenFindings().empty());
        EXPECT_EQ(LastOpenFindings().front().message(), QString::fromLatin1(c.line));
        EXPECT_EQ(ErrHandler().StackPointer(), 0);
    }
}

TEST(ParamChecks, AChainWalkStopsAtItsFirstRepeatAndAtThePoolsEdge) {
    Env env;
    const QString base = baseFile(env);
    // Slot 1 leads to itself, its process counts 30000 layers.
    ApplyHostileChange(base, "UPDATE Layers SET Next_Layer = 1, Rate = 3.5 WHERE Layer_Number = 1; "
                             "UPDATE Processes SET Number_Act_Layers = 30000 WHERE Process_Number = 1");
    ResetModel();
    ASSERT_TRUE(DBOpen(base));
    EXPECT_EQ(LayerPool[1].Rate, 3.5);
    EXPECT_EQ(LayerPool[1].Free, 0);
    EXPECT_EQ(LayerPool[2].Free, 1);  // never reached
    ASSERT_EQ(LastOpenFindings().size(), 2u);
    EXPECT_EQ(LastOpenFindings()[1].message(),
              QStringLiteral("Layers, Layer 1: Next_Layer = 1 (the chain of Process 1 comes back to a layer it has passed)"));

    // Saving writes what memory holds, the chain as far as it goes; the next opening tells the same.
    ASSERT_TRUE(DBSave(base));
    EXPECT_EQ(RawDb(base).value("SELECT Number_Act_Layers FROM Processes WHERE Process_Number = 1").toInt(), 30000);
    const ParamFindings first = LastOpenFindings();
    ResetModel();
    ASSERT_TRUE(DBOpen(base));
    EXPECT_EQ(LastOpenFindings(), first);

    // A chain longer than its links: the open and the save stop where the links end.
    ApplyHostileChange(base, "UPDATE Layers SET Next_Layer = 2 WHERE Layer_Number = 1; "
                             "UPDATE Processes SET Number_Act_Layers = 6 WHERE Process_Number = 1");
    ResetModel();
    env.dialogs.boxes.clear();
    ASSERT_TRUE(DBOpen(base));
    EXPECT_EQ(LayerPool[2].Free, 0);
    ASSERT_EQ(LastOpenFindings().size(), 1u);
    EXPECT_EQ(LastOpenFindings()[0].record, 2);
    ASSERT_TRUE(DBSave(base));
    EXPECT_EQ(env.dialogs.boxes.size(), 1);  // the report of the opening, no save failure
}

TEST(ParamChecks, TheReportShowsTheFirstTenAndCountsTheRest) {
    Env env;
    const QString base = baseFile(env);
    ApplyHostileChange(base, "UPDATE Materials SET Density = 200 WHERE MatNum <= 25");
    ResetModel();
    ASSERT_TRUE(DBOpen(base));
    ASSERT_EQ(LastOpenFindings().size(), 25u);
    ASSERT_EQ(env.dialogs.boxes.size(), 1);
    const QStringList lines = env.dialogs.boxes[0].text.split(QStringLiteral("\r\n"));
    ASSERT_EQ(lines.size(), 1 + 10 + 1 + 2);
    EXPECT_EQ(lines[1], QStringLiteral("Materials, Material 1: Density = 200 (accepted: 0.4 to 99.99)"));
    EXPECT_EQ(lines[10], QStringLiteral("Materials, Material 10: Density = 200 (accepted: 0.4 to 99.99)"));
    EXPECT_EQ(lines[11], QStringLiteral("and 15 more."));
}

// Every column of every parameter table of the file is described once, under the spelling of the
// file's layout; the key columns are the loops' own. So a column the load reads under one name and
// the save writes under another has no place to hide: either name is missing from the layout.
TEST(ParamChecks, TheDescriptionsCoverEveryColumnOfTheFileOnce) {
    QHash<QString, QStringList> described;
    auto add = [&](const auto& table) {
        for (const auto& c : table.columns)
            if (c.stored()) described[QString::fromLatin1(table.table)] << c.column;
    };
    add(ProcessColumns());
    add(LayerColumns());
    add(FilmColumns());
    add(MaterialColumns());
    add(SystemColumns());
    add(LogicColumns());
    add(SensorColumns());
    add(SourceColumns());
    add(InputColumns());
    add(RelayColumns());
    for (const DbTableDef& t : ParameterTables()) {
        if (t.name == QLatin1String("Inputs") || t.name == QLatin1String("Outputs")) continue;  // neither read nor written
        SCOPED_TRACE(t.name.toStdString());
        QStringList layout;
        for (const DbColumnDef& c : t.columns)
            if (c.name != t.keyColumn) layout << c.name;
        QStringList mine = described.value(t.name);
        EXPECT_EQ(QSet<QString>(mine.begin(), mine.end()).size(), mine.size());
        layout.sort();
        mine.sort();
        EXPECT_EQ(mine, layout);
    }
}

namespace {

// One record of a table whose every loaded column (the chain links aside: the chains have tests
// of their own) is given a value of its own in the file.
template <class Rec>
struct Marked {
    const RecordTable<Rec>& table;
    QString where;  // the row: " WHERE Number = 5", empty for the system row
    Rec& memory;    // where the load puts it
    Rec want;       // what it must hold then

    bool skipped(const ParamColumn<Rec>& c) const {
        return !c.loaded() || c.column == QLatin1String("Next_Layer") || c.column == QLatin1String("CoDep_Layer") ||
               c.column == QLatin1String("First_Layer") || c.column == QLatin1String("Number_Act_Layers");
    }
    // The stored value of the k-th column, as SQL, and what the member holds after the load.
    QString mark(const ParamColumn<Rec>& c, int k) {
        const MemberRef m = c.ref(want);
        switch (c.kind) {
        case ColumnKind::Name:
            m.setText(QStringLiteral("Col%1").arg(k));
            return QStringLiteral("'Col%1'").arg(k);
        case ColumnKind::Text:
            m.setText(QStringLiteral("%1:0:0:0:0:0:0:0:0:0:0:0:0:0:0:0").arg(k));
            return QStringLiteral("'%1:0:0:0:0:0:0:0:0:0:0:0:0:0:0:0'").arg(k);
        case ColumnKind::YesNo:
            m.setNumber(k % 2);
            return k % 2 ? QStringLiteral("-1") : QStringLiteral("0");
        default:
            if (c.load == LoadRule::MegaHertz) {
                m.setNumber(k);
                return QString::number(k * 1000000);
            }
            m.setNumber(k + 0.5 * (c.kind == ColumnKind::Double));
            return QString::number(k + 0.5 * (c.kind == ColumnKind::Double));
        }
    }
    QString update() {
        QStringList sets;
        int k = 0;
        for (const ParamColumn<Rec>& c : table.columns) {
            k += 3;
            if (!skipped(c)) sets << QStringLiteral("\"%1\" = %2").arg(c.column, mark(c, k));
        }
        return QStringLiteral("UPDATE \"%1\" SET %2%3").arg(QString::fromLatin1(table.table), sets.join(", "), where);
    }
    // What the save wrote, column by column, against what the file held.
    int compare(RawDb& saved, RawDb& original) {
        int n = 0;
        for (const ParamColumn<Rec>& c : table.columns) {
            if (skipped(c)) continue;
            const QString sql = QStringLiteral("SELECT \"%1\" FROM \"%2\"%3").arg(c.column, QString::fromLatin1(table.table), where);
            QVariant before = original.value(sql);
            if (c.kind == ColumnKind::Name) before = Name16(before.toString());
            EXPECT_EQ(saved.value(sql).toString(), before.toString()) << table.table << "." << c.column.toStdString();
            ++n;
        }
        return n;
    }
};

template <class Rec>
Marked<Rec> marked(const RecordTable<Rec>& table, const QString& where, Rec& memory) {
    return Marked<Rec>{table, where, memory, memory};
}

}  // namespace

// Every column holds a value of its own in the file: the load brings each into its own member,
// and the save puts each member back into its own column. A column read under one name and
// written under another, or read into another member, shows here.
TEST(ParamChecks, EveryColumnTravelsBothWaysUnderItsOwnName) {
    Env env;
    const QString p = baseFile(env);
    ResetModel();
    ASSERT_TRUE(DBOpen(p));  // the records as the clean file gives them
    auto process = marked(ProcessColumns(), " WHERE Process_Number = 1", ProcessList[1]);
    auto layer = marked(LayerColumns(), " WHERE Layer_Number = 2", LayerPool[2]);
    auto film = marked(FilmColumns(), " WHERE Film_Number = 3", FilmList[3]);
    auto material = marked(MaterialColumns(), " WHERE MatNum = 4", MaterialList[4]);
    auto system = marked(SystemColumns(), "", SystemParams);
    auto logic = marked(LogicColumns(), " WHERE Number = 5", LogicList[5]);
    auto sensor = marked(SensorColumns(), " WHERE Number = 2", SensorList[2]);
    auto source = marked(SourceColumns(), " WHERE Number = 3", SourceList[3]);
    auto input = marked(InputColumns(), " WHERE Number = 6", InputList[6]);
    auto relay = marked(RelayColumns(), " WHERE Number = 7", RelayList[7]);
    {
        RawDb raw(p);
        for (const QString& sql : {process.update(), layer.update(), film.update(), material.update(), system.update(),
                                   logic.update(), sensor.update(), source.update(), input.update(), relay.update()})
            raw.exec(sql);
    }
    ResetModel();
    ASSERT_TRUE(DBOpen(p));
    EXPECT_TRUE(ProcessList[1] == process.want);
    EXPECT_TRUE(LayerPool[2] == layer.want);
    EXPECT_TRUE(FilmList[3] == film.want);
    EXPECT_TRUE(MaterialList[4] == material.want);
    EXPECT_TRUE(SystemParams == system.want);
    EXPECT_TRUE(LogicList[5] == logic.want);
    EXPECT_TRUE(SensorList[2] == sensor.want);
    EXPECT_TRUE(SourceList[3] == source.want);
    EXPECT_TRUE(InputList[6] == input.want);
    EXPECT_TRUE(RelayList[7] == relay.want);

    const QString saved = env.path("saved.mdb");
    ASSERT_TRUE(DBSave(saved));
    RawDb out(saved), in(p);
    int columns = process.compare(out, in) + layer.compare(out, in) + film.compare(out, in) + material.compare(out, in) +
                  system.compare(out, in) + logic.compare(out, in) + sensor.compare(out, in) + source.compare(out, in) +
                  input.compare(out, in) + relay.compare(out, in);
    EXPECT_EQ(columns, 2 + 31 + 60 + 3 + 21 + 19 + 10 + 10 + 5 + 7);
    // The filter constant's second column carries the first one's value.
    EXPECT_EQ(out.value("SELECT Rate_FilterAlpha_TC FROM System").toDouble(), SystemParams.Alpha);
}
