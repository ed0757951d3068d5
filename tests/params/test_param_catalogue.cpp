// The parameter catalogue walked member by member: each stored member's column is in the blank
// template with the member's default, each member's wire item is where the command set sends it
// to the simulated instrument and where it reads it back from (the items the codec knows but no
// transfer carries never leave the program), and each editor row is a row of its editor's grids
// with the caption, decimals, typed range, message and tool tip the catalogue gives.
#include "link/test_cmd_fixture.h"

#include "editors/grid/ParamGrid.h"
#include "editors/process/ProcessEditorFixture.h"
#include "editors/process/frmFilm.h"
#include "editors/process/frmLayer.h"
#include "editors/process/frmMaterial.h"
#include "editors/setup/ChannelEditor.h"
#include "editors/setup/frmIO.h"
#include "editors/setup/frmSystem.h"

#include "params/DbSchema.h"
#include "params/ParamColumns.h"
#include "support/Numbers.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>
#include <QTest>
#include <QTemporaryDir>

#include <cmath>
#include <functional>
#include <optional>

namespace {

struct TemplateColumn {
    QString type;
    QString dflt;
};

// The columns of one table of a file as SQLite reports them.
QHash<QString, TemplateColumn> columnsOf(sqlite3* db, const char* table) {
    QHash<QString, TemplateColumn> out;
    sqlite3_stmt* st = nullptr;
    const QByteArray sql = QByteArray("PRAGMA table_info(\"") + table + "\")";
    EXPECT_EQ(sqlite3_prepare_v2(db, sql.constData(), -1, &st, nullptr), SQLITE_OK);
    while (sqlite3_step(st) == SQLITE_ROW) {
        const auto text = [st](int i) {
            const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(st, i));
            return t ? QString::fromUtf8(t) : QString();
        };
        out.insert(text(1), {text(2), text(4)});
    }
    sqlite3_finalize(st);
    return out;
}

template <class Rec>
void expectTemplateHas(sqlite3* db, const RecordTable<Rec>& t) {
    SCOPED_TRACE(t.table);
    const QHash<QString, TemplateColumn> cols = columnsOf(db, t.table);
    if (t.key) {
        EXPECT_TRUE(cols.contains(QString::fromLatin1(t.key)));
    }
    for (const ParamColumn<Rec>& c : t.columns) {
        if (!c.stored()) continue;
        SCOPED_TRACE(c.column.toStdString());
        ASSERT_TRUE(cols.contains(c.column));
        const QString d = cols.value(c.column).dflt;
        if (!c.hasColumnDefault()) {
            EXPECT_EQ(d, QStringLiteral("NULL"));  // a column older files lack: no value unless written
            continue;
        }
        switch (c.kind) {
        case ColumnKind::Name:
        case ColumnKind::Text:
            EXPECT_EQ(d, QLatin1Char('\'') + c.columnDefaultText() + QLatin1Char('\''));
            break;
        case ColumnKind::YesNo: EXPECT_EQ(d, c.columnDefault() != 0 ? QStringLiteral("-1") : QStringLiteral("0")); break;
        default: EXPECT_EQ(StrictDouble(d), c.columnDefault()); break;
        }
    }
}

TEST(ParamCatalogue, EveryStoredMemberIsAColumnOfTheBlankTemplateWithItsDefault) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("643_Blank.mdb"));
    CreateBlankTemplate(path);
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    expectTemplateHas(db, ProcessColumns());
    expectTemplateHas(db, LayerColumns());
    expectTemplateHas(db, FilmColumns());
    expectTemplateHas(db, MaterialColumns());
    expectTemplateHas(db, SystemColumns());
    expectTemplateHas(db, LogicColumns());
    expectTemplateHas(db, SensorColumns());
    expectTemplateHas(db, SourceColumns());
    expectTemplateHas(db, InputColumns());
    expectTemplateHas(db, RelayColumns());
    sqlite3_close(db);
    // The file's own conversions: the frequencies in Hz, a numbered name's column empty.
    EXPECT_EQ(SystemColumns().rowOf(&SystemBlock::MinFreq)->columnDefault(), 5000000.0);
    EXPECT_EQ(FilmColumns().rowOf(&FilmRecord::Name)->columnDefaultText(), QString());
    EXPECT_EQ(LogicColumns().rowOf(&LogicRecord::Name)->columnDefaultText(), QStringLiteral("<Empty>"));
}

// The members that travel as a number of their own item.
template <class Rec>
bool numbered(const ParamColumn<Rec>& c) {
    using F = WireField::Form;
    return c.wire.item > 0 && c.wire.travels() && c.wire.form != F::Name && c.wire.form != F::List;
}

// Each such member of rec set to its item number: whole, so every scale carries it exactly, and
// different for every member, so two members that changed places would show.
template <class Rec>
void giveItems(Rec& rec, const RecordTable<Rec>& t) {
    for (const ParamColumn<Rec>& c : t.columns)
        if (numbered(c)) c.ref(rec).setNumber(c.wire.item);
}

// The number the member's item carries on the wire.
template <class Rec>
double wireValue(const ParamColumn<Rec>& c, Rec& rec) {
    if (c.wire.form == WireField::Form::Dec) return StrictDouble(*c.wire.text(c.ref(rec))).value();
    return *c.wire.number(c.ref(rec));
}

// After a download of rec: the instrument holds every carried member at its item, and nothing
// of the codec-only ones (the value there is what it held before).
template <class Rec>
void expectSent(Rec& rec, const RecordTable<Rec>& t, const std::function<double(int item)>& after,
                const std::function<double(int item)>& before) {
    SCOPED_TRACE(t.table);
    int carried = 0;
    for (const ParamColumn<Rec>& c : t.columns) {
        if (!numbered(c)) continue;
        SCOPED_TRACE(c.member);
        if (c.wire.carried) {
            EXPECT_EQ(after(c.wire.item), wireValue(c, rec));
            ++carried;
        } else {
            EXPECT_EQ(after(c.wire.item), before(c.wire.item));
        }
    }
    EXPECT_GT(carried, 0);
}

// After an upload into a cleared record: every carried member is back at its item's value
// (`unread`: an item the record's read does not ask for).
template <class Rec>
void expectRead(const Rec& read, const RecordTable<Rec>& t, const std::function<bool(int item)>& unread = nullptr) {
    SCOPED_TRACE(t.table);
    Rec copy = read;
    for (const ParamColumn<Rec>& c : t.columns) {
        if (!numbered(c) || !c.wire.carried || (unread && unread(c.wire.item))) continue;
        SCOPED_TRACE(c.member);
        EXPECT_NEAR(c.ref(copy).number(), c.wire.item, 1e-9);
    }
}

class ParamCatalogueWire : public CmdLinkTest {};

TEST_F(ParamCatalogueWire, ProcessLayerFilmAndMaterialItemsTravelWhereTheirRowsSay) {
    const SimParamSet before = inst();
    giveItems(ProcessList[4], ProcessColumns());
    giveItems(LayerPool[7], LayerColumns());
    giveItems(FilmList[3], FilmColumns());
    giveItems(MaterialList[9], MaterialColumns());
    ASSERT_EQ(WriteProcess(4, 0), 0);
    ASSERT_EQ(WriteLayer(7, 0), 0);
    ASSERT_EQ(WriteFilm(3, 0), 0);
    ASSERT_EQ(WriteMaterial(9, 0), 0);
    const SimParamSet& now = inst();
    expectSent(ProcessList[4], ProcessColumns(), [&](int i) { return now.processes[4].items[i]; },
               [&](int i) { return before.processes[4].items[i]; });
    expectSent(LayerPool[7], LayerColumns(), [&](int i) { return now.layers[7][i]; },
               [&](int i) { return before.layers[7][i]; });
    // The instrument has no place for the codes past item 16 of a group (feeds 2 and 3).
    const auto film = [](const SimParamSet& s) {
        return [&s](int c) { return c % 100 <= 16 ? s.films[3].v[c / 100][c % 100] : -1.0; };
    };
    expectSent(FilmList[3], FilmColumns(), film(now), film(before));
    const auto material = [](const SimParamSet& s) {
        return [&s](int i) { return i == 2 ? s.materials[9].density : s.materials[9].zfactor; };
    };
    expectSent(MaterialList[9], MaterialColumns(), material(now), material(before));

    ProcessList[4] = {};
    LayerPool[7] = {};
    FilmList[3] = {};
    MaterialList[9] = {};
    ASSERT_EQ(ReadProcess(4, 0), 0);
    ASSERT_EQ(ReadLayer(7, 0), 0);
    ASSERT_EQ(ReadFilm(3, 0), 0);
    ASSERT_EQ(ReadMaterial(9, 0), 0);
    expectRead(ProcessList[4], ProcessColumns());
    expectRead(LayerPool[7], LayerColumns());
    // The read of group 4 does not ask for the control delay (item 9).
    expectRead(FilmList[3], FilmColumns(), [](int code) { return code == 409; });
    expectRead(MaterialList[9], MaterialColumns());
}

TEST_F(ParamCatalogueWire, SystemChannelAndIOItemsTravelWhereTheirRowsSay) {
    const SimParamSet before = inst();
    giveItems(SystemParams, SystemColumns());
    giveItems(SensorList[2], SensorColumns());
    giveItems(SourceList[3], SourceColumns());
    giveItems(InputList[5], InputColumns());
    giveItems(RelayList[6], RelayColumns());
    ASSERT_EQ(WriteSystem(0), 0);
    ASSERT_EQ(WriteSensor(2, 0, SensorList), 0);
    ASSERT_EQ(WriteSource(3, 0, SourceList), 0);
    ASSERT_EQ(WriteInput(5, 0, InputList), 0);
    ASSERT_EQ(WriteRelay(6, 0, RelayList), 0);
    const SimParamSet& now = inst();
    expectSent(SystemParams, SystemColumns(), [&](int i) { return now.system[i]; },
               [&](int i) { return before.system[i]; });
    expectSent(SensorList[2], SensorColumns(), [&](int i) { return now.sensors[2].v[i]; },
               [&](int i) { return before.sensors[2].v[i]; });
    expectSent(SourceList[3], SourceColumns(), [&](int i) { return now.sources[3].v[i]; },
               [&](int i) { return before.sources[3].v[i]; });
    expectSent(InputList[5], InputColumns(), [&](int i) { return now.inputs[5].v[i]; },
               [&](int i) { return before.inputs[5].v[i]; });
    expectSent(RelayList[6], RelayColumns(), [&](int i) { return now.relays[6].v[i]; },
               [&](int i) { return before.relays[6].v[i]; });

    SystemParams = {};
    SensorList[2] = {};
    SourceList[3] = {};
    InputList[5] = {};
    RelayList[6] = {};
    ASSERT_EQ(ReadSystem(0), 0);
    ASSERT_EQ(ReadSensor(2, 0, SensorList), 0);
    ASSERT_EQ(ReadSource(3, 0, SourceList), 0);
    ASSERT_EQ(ReadInput(5, 0, InputList), 0);
    ASSERT_EQ(ReadRelay(6, 0, RelayList), 0);
    expectRead(SystemParams, SystemColumns());
    expectRead(SensorList[2], SensorColumns());
    expectRead(SourceList[3], SourceColumns());
    expectRead(InputList[5], InputColumns());
    expectRead(RelayList[6], RelayColumns());
}

// Every numeric member of rec a value of its own, so a cell bound to another member shows.
template <class Rec>
void giveProbes(Rec& rec, const RecordTable<Rec>& t) {
    double probe = 1;
    for (const ParamColumn<Rec>& c : t.columns) {
        const MemberRef m = c.ref(rec);
        if (m.type != MemberRef::Type::Name && m.type != MemberRef::Type::Text) m.setNumber(probe++);
    }
}

// Every editor row of the table is a row of one of the grids: the row with its caption whose cell
// edits its member (the shown record holds its probes, so a row bound to another member does not
// pass, also where captions repeat), with the catalogue's tool tip and, for a number cell, its
// decimals, typed range, message and zero text.
template <class Rec>
void expectRowsShown(const RecordTable<Rec>& t, Rec& shown, std::initializer_list<ParamGrid*> grids) {
    SCOPED_TRACE(t.table);
    int captioned = 0;
    for (const ParamGrid* g : grids)
        for (int r = 0; r < g->dataRows(); ++r)
            if (!g->caption(r).isEmpty()) ++captioned;
    int rows = 0;
    for (const ParamColumn<Rec>& c : t.columns) {
        if (!c.edit.has()) continue;
        SCOPED_TRACE(c.member);
        ++rows;
        const QString caption = QString::fromLatin1(c.edit.caption);
        const double value = c.ref(shown).number();
        const CellRule* rule = nullptr;
        for (const ParamGrid* g : grids)
            for (int r = 0; r < g->dataRows() && !rule; ++r)
                if (g->caption(r) == caption && g->rule(r, 0).member && g->rule(r, 0).member.get() == value)
                    rule = &g->rule(r, 0);
        ASSERT_NE(rule, nullptr) << caption.toStdString();
        EXPECT_EQ(rule->toolTip, QString::fromLatin1(c.edit.tip));
        if (rule->kind != CellKind::Number) continue;
        EXPECT_EQ(rule->showDecimals, c.edit.decimals);
        EXPECT_EQ(rule->restoreDecimals, c.edit.restoreDecimals);
        EXPECT_EQ(rule->message, QString::fromLatin1(c.edit.message));
        EXPECT_EQ(rule->zeroText, c.edit.zeroText ? QString::fromLatin1(c.edit.zeroText) : QStringLiteral("0"));
        // A whole-number row lets through what rounds into its range; a further test comes along.
        const double slack = c.edit.whole ? 0.5 : 0;
        EXPECT_EQ(rule->minimum, c.edit.minimum - slack);
        EXPECT_EQ(rule->maximum, c.edit.maximum + slack);
        EXPECT_EQ(static_cast<bool>(rule->accept), c.edit.whole || c.edit.accept);
    }
    EXPECT_EQ(rows, captioned);
}

// The same for an editor that reads the record where it is shown.
template <class Rec>
void expectEditorRows(const RecordTable<Rec>& t, Rec& shown, std::initializer_list<ParamGrid*> grids) {
    giveProbes(shown, t);
    expectRowsShown(t, shown, grids);
}

// Every editor row of the table is a column of the grid, each row of which is one record: the
// column headed by the row's caption, with the row's tool tip, whose cells edit the member where
// they are bound to one (`shown`: the first record, holding its probes).
template <class Rec>
void expectEditorColumns(const RecordTable<Rec>& t, const Rec& shown, const ParamGrid& g) {
    SCOPED_TRACE(t.table);
    Rec copy = shown;
    int rows = 0;
    for (const ParamColumn<Rec>& c : t.columns) {
        if (!c.edit.has()) continue;
        SCOPED_TRACE(c.member);
        ++rows;
        int column = -1;
        for (int k = 0; k < g.dataColumns() && column < 0; ++k)
            if (g.header(k) == QString::fromLatin1(c.edit.caption)) column = k;
        ASSERT_GE(column, 0);
        const CellRule& rule = g.rule(0, column);
        EXPECT_EQ(rule.toolTip, QString::fromLatin1(c.edit.tip));
        if (rule.member) {
            EXPECT_EQ(rule.member.get(), c.ref(copy).number());
        }
    }
    EXPECT_EQ(rows, g.dataColumns());
}

class ParamCatalogueEditors : public editor_test::EditorTest {};

TEST_F(ParamCatalogueEditors, TheLayerEditorShowsEveryLayerEditorRow) {
    CurrentProcessNum = 1;
    CurrentLayerNum = 45;
    LayerPool[45].Film_Number = 1;
    frmLayer form;
    form.Form_Load();
    expectEditorRows(LayerColumns(), LayerPool[45], {form.grdLayer1, form.grdLayer2, form.grdLayer3});
    // Each cell writes the member its row describes: a value typed into a member's own cell.
    const ParamColumn<LayerRecord>* rate = LayerColumns().rowOf(&LayerRecord::Rate);
    EXPECT_EQ(form.grdLayer1->caption(0), QString::fromLatin1(rate->edit.caption));
    form.grdLayer1->rule(0, 0).member.set(12.5);
    EXPECT_EQ(LayerPool[45].Rate, 12.5);
}

TEST_F(ParamCatalogueEditors, TheFilmEditorShowsEveryFilmEditorRow) {
    CurrentFilmNum = 3;
    frmFilm form;
    form.Form_Load();
    expectEditorRows(FilmColumns(), FilmList[3], {form.grdFilm, form.grdA3, form.grdA5});
}

TEST_F(ParamCatalogueEditors, TheSystemEditorShowsEverySystemEditorRow) {
    frmSystem form;
    form.Form_Load();
    expectEditorRows(SystemColumns(), SystemParams, {form.grdSystem});
}

// The channel editors show the window's working copy of the channels: the probes go to the
// program's records before the window takes its copy.
TEST_F(ParamCatalogueEditors, TheSensorAndSourceEditorsShowEveryChannelEditorRow) {
    giveProbes(SensorList[1], SensorColumns());
    giveProbes(SourceList[1], SourceColumns());
    {
        frmChannels form(SensorTwin());
        form.Form_Load();
        expectRowsShown(SensorColumns(), SensorList[1], {form.grid});
    }
    frmChannels form(SourceTwin());
    form.Form_Load();
    expectRowsShown(SourceColumns(), SourceList[1], {form.grid});
    // The cells write the working copy, which OK brings into the program's records.
    const CellRule& voltage = form.grid->rule(0, 0);
    EXPECT_EQ(form.grid->caption(0), QString::fromLatin1(SourceColumns().rowOf(&SourceRecord::Voltage_Scale)->edit.caption));
    voltage.member.set(-7.5);
    EXPECT_EQ(SourceList[1].Voltage_Scale, 1);
    form.book().PutGlobalData();
    EXPECT_EQ(SourceList[1].Voltage_Scale, -7.5);
}

TEST_F(ParamCatalogueEditors, TheIOEditorShowsEveryInputAndRelayEditorRow) {
    giveProbes(InputList[1], InputColumns());
    giveProbes(RelayList[1], RelayColumns());
    frmIO form;
    form.Form_Load();
    expectEditorColumns(InputColumns(), form.Working.inputs[1], *form.grdInputs);
    expectEditorColumns(RelayColumns(), form.Working.relays[1], *form.grdRelays);
}

// The material editor's two boxes: caption, tool tip, the arrows' range in hundredths and the
// message of a typed value outside it.
TEST_F(ParamCatalogueEditors, TheMaterialEditorShowsBothMaterialEditorRows) {
    frmMaterial form;
    form.Form_Load();
    form.show();
    QCoreApplication::processEvents();
    struct Box {
        const EditRow& row;
        QLabel* label;
        QLineEdit* text;
        QSpinBox* arrows;
    };
    const Box boxes[] = {
        {MaterialColumns().rowOf(&MaterialRecord::Density)->edit, form.lblMaterial[0], form.txtDensity, form.spnDensity},
        {MaterialColumns().rowOf(&MaterialRecord::ZFactor)->edit, form.lblMaterial[1], form.txtZFactor, form.spnZFactor},
    };
    for (const Box& b : boxes) {
        SCOPED_TRACE(b.row.caption);
        EXPECT_EQ(b.label->text(), QString::fromLatin1(b.row.caption));
        EXPECT_EQ(b.text->toolTip(), QString::fromLatin1(b.row.tip));
        EXPECT_EQ(b.arrows->minimum(), std::lround(b.row.minimum * 100));
        EXPECT_EQ(b.arrows->maximum(), std::lround(b.row.maximum * 100));
        ScriptedDialogs dialogs;
        b.text->setFocus();
        b.text->selectAll();
        QTest::keyClicks(b.text, NumberText(b.row.maximum + 0.01));
        QTest::keyClick(b.text, Qt::Key_Return);
        EXPECT_EQ(dialogs.boxTexts(), QStringList{QString::fromLatin1(b.row.message)});
        // The lowest value the row names is taken, in hundredths.
        b.text->selectAll();
        QTest::keyClicks(b.text, NumberText(b.row.minimum));
        QTest::keyClick(b.text, Qt::Key_Return);
        EXPECT_EQ(dialogs.boxTexts().size(), 1);
        EXPECT_EQ(b.text->text(), QString::number(b.row.minimum, 'f', 2));
    }
}

}  // namespace
