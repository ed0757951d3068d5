// Values the instrument holds that the editors never offer (past the ranges a person may type,
// codes that have no item in a list or no text in the logic editor), against the simulated
// instrument on 127.0.0.1: each editor, driven by hand, shows them as they are after its upload,
// keeps them however its cells are clicked, closed and left, and its download sends them back
// unchanged. When the instrument itself refuses one ("D"), the editor's own failure and restore
// path runs.
#include "SetupEditorFixture.h"

#include "editors/grid/CellInput.h"
#include "editors/process/frmFilm.h"
#include "editors/process/frmLayer.h"
#include "editors/setup/LogicCodes.h"
#include "editors/setup/frmIO.h"
#include "editors/setup/frmLogic.h"

#include <QLabel>
#include <QRegularExpression>
#include <QRadioButton>

using namespace setup_test;

namespace {

// Every cell of the grid that opens, clicked and left as a person does who only looks: a text
// cell closed with Enter, a list's popup closed with Escape; then Tab takes the focus out of the
// grid, which commits its current cell as leaving a grid does.
void LookThrough(ParamGrid* g) {
    for (int r = 0; r < g->dataRows(); ++r) {
        for (int c = 0; c < g->dataColumns(); ++c) {
            if (!g->rowShown(r) || g->cellKind(r, c) == EditKind::None) continue;
            SCOPED_TRACE(g->objectName().toStdString() + " row " + std::to_string(r) + " column " + std::to_string(c));
            cell_input::ClickCell(g, r, c);
            if (g->cellKind(r, c) == EditKind::List) {
                ASSERT_TRUE(WaitUntil([&] { return cell_input::ListPopupShown(g); }, 3000));
                cell_input::PressKey(Qt::Key_Escape);
            } else {
                ASSERT_TRUE(WaitUntil([&] { return g->editing(); }, 3000));
                cell_input::PressKey(Qt::Key_Return);
            }
            ASSERT_TRUE(WaitUntil([&] { return !g->editing() && !QApplication::activePopupWidget(); }, 3000));
        }
    }
    ASSERT_TRUE(g->hasFocus());
    cell_input::PressKey(Qt::Key_Tab);
    cell_input::RunPendingEvents();
    EXPECT_FALSE(g->hasFocus());
}

QString Numbers(const double* v, std::initializer_list<int> items) {
    QStringList l;
    for (int k : items) l << QString::number(v[k], 'g', 17);
    return l.join(QLatin1Char(' '));
}

QString IoPart(const SimParamSet& p) {
    QStringList l;
    for (int n = 1; n <= 16; ++n) {
        l << p.inputs[static_cast<size_t>(n)].name + Numbers(p.inputs[static_cast<size_t>(n)].v.data(), {2, 3, 4, 5});
        l << p.relays[static_cast<size_t>(n)].name + Numbers(p.relays[static_cast<size_t>(n)].v.data(), {2, 3, 4, 5, 6, 7});
    }
    return l.join(QLatin1Char('|'));
}

QString ChannelPart(const std::array<SimParamSet::Channel, 5>& channels) {
    QStringList l;
    for (int n = 1; n <= 4; ++n) {
        const auto& c = channels[static_cast<size_t>(n)];
        l << Numbers(c.v.data(), {1, 2, 3, 4, 5, 6, 7, 8, 9}) + c.inputs + c.relays;
    }
    return l.join(QLatin1Char('|'));
}

// One editor as the test drives it: its window, its transfer buttons and OK, and its grids, each
// brought into view by the function that returns it.
struct Driven {
    std::unique_ptr<QDialog> window;
    QPushButton* upload = nullptr;
    QPushButton* download = nullptr;
    QPushButton* ok = nullptr;
    std::vector<std::function<ParamGrid*()>> grids;
};

template <class W>
W* Shown(Driven& d, std::unique_ptr<W> w) {
    W* raw = w.get();
    raw->Form_Load();
    raw->show();
    QCoreApplication::processEvents();
    d.window = std::move(w);
    return raw;
}

struct Cell {
    int grid, row, column;
    const char* text;
};

struct Case {
    const char* what;
    std::function<void(SimParamSet&)> hold;                 // what the instrument holds
    std::function<QString(const SimParamSet&)> part;        // those members, as one text
    std::function<void(SimParamSet&)> forget;               // the instrument's factory values for them
    std::function<void(Driven&)> open;
    std::vector<Cell> shown;                                 // how the upload shows some of them
    std::vector<int> groups;                                 // the batch download groups that write them
};

std::vector<Case> Cases() {
    return {
        {"layer editor",
         [](SimParamSet& p) {
             auto& l = p.layers[45];
             l[21] = 3;        // its film
             l[1] = 12345;     // rate 1234.5
             l[3] = 7200;      // time set point 2:00:00
             l[5] = 2;         // start mode
             l[6] = 5;         // output 5
             l[10] = 2;        // sensor 2
             l[7] = l[8] = 1000;  // maximum power and slew rate 100.0
             l[25] = 1500;     // minimum power 150.0
             l[26] = 500;      // alarm time 500 s
             l[27] = 1200;     // attention at 120.0 %
             l[34] = l[35] = 0;  // full scales 0
             l[16] = 7000;     // ramp 1 time
             l[17] = 2;        // ramp 2 enable
         },
         [](const SimParamSet& p) {
             return Numbers(p.layers[45].data(), {1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15, 16, 17,
                                                  18, 19, 20, 21, 22, 23, 25, 26, 27, 28, 29, 30, 31, 32, 33, 34, 35});
         },
         [](SimParamSet& p) { p.layers[45] = SimParamSet().layers[45]; },
         [](Driven& d) {
             editor_test::MakeChain(1, QStringLiteral("45"));  // process 1 has the slot
             CurrentLayerNum = 45;
             frmLayer* f = Shown(d, std::make_unique<frmLayer>());
             d.upload = f->cmdUpLoad;
             d.download = f->cmdDnLoad;
             d.ok = f->cmdOK;
             d.grids = {[f] { return f->grdLayer1; }, [f] { return f->grdLayer2; }, [f] { return f->grdLayer3; }};
         },
         {{0, 0, 0, "1234.5"},
          {0, 2, 0, "2:00:00"},
          {0, 4, 0, "2"},
          {0, 6, 0, "2"},
          {0, 9, 0, "5"},
          {1, 0, 0, "100.0"},
          {1, 1, 0, "100.0"},
          {1, 2, 0, "150.0"},
          {1, 3, 0, "500"},
          {1, 4, 0, "120.0"},
          {1, 7, 0, "0.0"},
          {1, 8, 0, "0.0"},
          {2, 3, 0, "1:56:40"},
          {2, 4, 0, "2"}},
         {0}},
        {"film editor",
         [](SimParamSet& p) {
             auto& f = p.films[7];
             f.name = QStringLiteral("Film Seven");
             f.v[2][1] = 1000;  // P term
             f.v[2][2] = 2005;  // I term 200.5
             f.v[2][4] = 2;     // material 2
             f.v[2][5] = 20;    // pocket 21
             f.v[2][6] = 400;   // tooling
             f.v[2][8] = 10;    // stability 10 Hz
             f.v[3][2] = 7000;  // ramp 1 time
             f.v[3][1] = 1500;  // ramp 1 power 150.0
             f.v[4][1] = 7200;  // shutter delay 2:00:00
             f.v[4][2] = 1500;  // capture 150.0
             f.v[4][3] = 5;     // control error 5
             f.v[5][5] = 9;     // sensor 2 failure action 9
             f.v[5][7] = 6;     // sensor 2 backup 6
         },
         [](const SimParamSet& p) {
             const auto& f = p.films[7];
             return f.name + Numbers(f.v[2].data(), {1, 2, 3, 4, 5, 6, 7, 8, 10, 11}) + Numbers(f.v[3].data(), {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}) +
                    Numbers(f.v[4].data(), {1, 2, 3, 4, 5, 6, 7, 8}) +
                    Numbers(f.v[5].data(), {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16});
         },
         [](SimParamSet& p) { p.films[7] = SimParamSet().films[7]; },
         [](Driven& d) {
             CurrentFilmNum = 7;
             frmFilm* f = Shown(d, std::make_unique<frmFilm>());
             d.upload = f->cmdUpLoad;
             d.download = f->cmdDnLoad;
             d.ok = f->cmdOK;
             d.grids = {[f] { return f->grdFilm; }, [f] { return f->grdA3; }, [f] { return f->grdA5; }};
         },
         {{0, 0, 0, "1000"},
          {0, 1, 0, "200.5"},
          {0, 3, 0, "400"},
          {0, 4, 0, "21"},
          {0, 7, 0, "10"},
          {0, 9, 0, "2:00:00"},
          {0, 10, 0, "150.0"},
          {0, 12, 0, "5"},
          {1, 0, 0, "150.0"},
          {1, 1, 0, "1:56:40"},
          {2, 4, 0, "9"},
          {2, 6, 0, "6"}},
         {2}},
        {"sensor editor",
         [](SimParamSet& p) {
             auto& s = p.sensors[2];
             s.v[1] = 400;    // tooling
             s.v[2] = 24;     // positions
             s.v[3] = 2;      // a shutter
             s.v[4] = 10000;  // shutter delay 10 s
             s.v[5] = 7;      // control type
             s.v[8] = 150;    // indexer delay
         },
         [](const SimParamSet& p) { return ChannelPart(p.sensors); },
         [](SimParamSet& p) { p.sensors[2] = SimParamSet().sensors[2]; },
         [](Driven& d) {
             frmChannels* f = Shown(d, std::make_unique<frmChannels>(SensorTwin()));
             d.upload = f->cmdUpLoad;
             d.download = f->cmdDnLoad;
             d.ok = f->cmdSave;
             d.grids = {[f] { return f->grid; }};
         },
         {{0, 0, 1, "400"}, {0, 2, 1, "10"}, {0, 3, 1, "24"}, {0, 5, 1, "7"}, {0, 8, 1, "150"}},
         {6}},
        {"source editor",
         [](SimParamSet& p) {
             auto& s = p.sources[3];
             s.v[1] = 150;  // voltage scale 15 V
             s.v[3] = 5;    // shutter code 5
             s.v[7] = 9;    // feedback type 9
         },
         [](const SimParamSet& p) { return ChannelPart(p.sources); },
         [](SimParamSet& p) { p.sources[3] = SimParamSet().sources[3]; },
         [](Driven& d) {
             frmChannels* f = Shown(d, std::make_unique<frmChannels>(SourceTwin()));
             d.upload = f->cmdUpLoad;
             d.download = f->cmdDnLoad;
             d.ok = f->cmdSave;
             d.grids = {[f] { return f->grid; }};
         },
         {{0, 0, 2, "15"}, {0, 1, 2, "5"}, {0, 7, 2, "9"}},
         {7}},
        {"digital I/O editor",
         [](SimParamSet& p) {
             p.relays[2].name = QStringLiteral("Pump Valve").leftJustified(16);  // a blank inside
             p.relays[2].v[2] = 2;     // type 2
             p.relays[2].v[3] = 1;     // one pulse
             p.relays[2].v[4] = 5000;  // 5 s wide
             p.relays[4].v[3] = 4;     // four pulses
             p.relays[4].v[5] = 20;    // pin 20
             p.inputs[3].v[2] = -1;    // level -1
             p.inputs[5].v[3] = 20;    // pin 20
         },
         IoPart,
         [](SimParamSet& p) {
             const SimParamSet factory;
             for (int n : {2, 4}) p.relays[static_cast<size_t>(n)] = factory.relays[static_cast<size_t>(n)];
             for (int n : {3, 5}) p.inputs[static_cast<size_t>(n)] = factory.inputs[static_cast<size_t>(n)];
         },
         [](Driven& d) {
             frmIO* f = Shown(d, std::make_unique<frmIO>());
             d.upload = f->cmdUpLoad;
             d.download = f->cmdDnLoad;
             d.ok = f->cmdOK;
             d.grids = {[f] {
                            QTest::mouseClick(f->optIO[0], Qt::LeftButton);
                            return f->grdRelays;
                        },
                        [f] {
                            QTest::mouseClick(f->optIO[1], Qt::LeftButton);
                            return f->grdInputs;
                        }};
         },
         // A Type or Level other than 0 is on: "NC", "High" (the value itself stays).
         {{0, 1, frmIO::ReName, "Pump_Valve"},
          {0, 1, frmIO::ReType, "NC"},
          {0, 1, frmIO::ReTime, "5.0"},
          {0, 3, frmIO::RePulse, "4"},
          {0, 3, frmIO::RePin, "20"},
          {1, 2, frmIO::InLevel, "High"},
          {1, 4, frmIO::InPin, "20"}},
         {4, 5}},
        {"system editor",
         [](SimParamSet& p) {
             p.system[1] = 200;  // period 2 s
             p.system[2] = 500;  // tooling
             p.system[6] = 90;   // minimum frequency 9 MHz
             p.system[17] = 100; // deviation graph
             p.system[18] = 2;   // password enable 2
             p.system[14] = 3;   // alarm sound 3
         },
         [](const SimParamSet& p) {
             return Numbers(p.system.data(), {1, 2, 5, 6, 7, 14, 15, 16, 17, 18, 19});
         },
         [](SimParamSet& p) { p.system = SimParamSet().system; },
         [](Driven& d) {
             frmSystem* f = Shown(d, std::make_unique<frmSystem>());
             d.upload = f->cmdUpLoad;
             d.download = f->cmdDnLoad;
             d.ok = f->cmdOK;
             d.grids = {[f] { return f->grdSystem; }};
         },
         {{0, 0, 0, "2.00"}, {0, 2, 0, "500"}, {0, 3, 0, "9"}, {0, 5, 0, "100"}, {0, 6, 0, "2"}, {0, 8, 0, "3"}},
         {9}},
    };
}

class InstrumentValues : public SetupEditorTest {};

}  // namespace

TEST_F(InstrumentValues, EachGridEditorShowsKeepsAndSendsBackWhatTheInstrumentHolds) {
    for (const Case& c : Cases()) {
        SCOPED_TRACE(c.what);
        ResetTables();
        serve(4, true);
        SimParamSet& inst = SimParamsOf(*sim);
        c.hold(inst);
        const QString held = c.part(inst);
        Driven d;
        c.open(d);
        dialogs.boxes.clear();
        ASSERT_TRUE(d.upload->isEnabled());
        QTest::mouseClick(d.upload, Qt::LeftButton);
        cell_input::RunPendingEvents();
        ASSERT_TRUE(dialogs.boxes.isEmpty()) << dialogs.boxTexts().join(" / ").toStdString();

        // Shown as they are: past the editors' ranges, codes without an item as their numbers.
        for (const Cell& s : c.shown) {
            ParamGrid* g = d.grids[static_cast<size_t>(s.grid)]();
            EXPECT_EQ(g->cellText(s.row, s.column), QString::fromLatin1(s.text))
                << g->objectName().toStdString() << " row " << s.row << " column " << s.column;
        }

        // Every cell opened, closed untouched and the grid left: nothing refused, reported or changed.
        for (const auto& grid : d.grids) LookThrough(grid());
        EXPECT_TRUE(dialogs.boxes.isEmpty()) << dialogs.boxTexts().join(" / ").toStdString();

        // The download sends them back as they came.
        c.forget(inst);
        ASSERT_NE(c.part(inst), held);
        QTest::mouseClick(d.download, Qt::LeftButton);
        cell_input::RunPendingEvents();
        EXPECT_TRUE(dialogs.boxes.isEmpty()) << dialogs.boxTexts().join(" / ").toStdString();
        EXPECT_EQ(c.part(inst), held);

        // OK keeps them in the program's tables, from which the batch download sends them as they
        // came too.
        QTest::mouseClick(d.ok, Qt::LeftButton);
        cell_input::RunPendingEvents();
        EXPECT_TRUE(dialogs.boxes.isEmpty()) << dialogs.boxTexts().join(" / ").toStdString();
        EXPECT_FALSE(d.window->isVisible());
        d.window.reset();
        c.forget(inst);
        frmProcess& batch = newForm();
        for (int g : c.groups) EXPECT_EQ(batch.DownloadGroup(g), 0) << g;
        EXPECT_TRUE(dialogs.boxes.isEmpty()) << dialogs.boxTexts().join(" / ").toStdString();
        EXPECT_EQ(c.part(inst), held);
        form.reset();
    }
}

// The logic editor shows a code without a text as its number, and a statement of such codes
// goes to the instrument as the instrument sent it.
TEST_F(InstrumentValues, TheLogicEditorShowsAndSendsBackCodesWithoutAText) {
    serve(4, true);
    SimParamSet& inst = SimParamsOf(*sim);
    inst.logic[5].name = QStringLiteral("Heater_On").leftJustified(16);
    inst.logic[5].ifTerms = {21, 8, 1450};
    inst.logic[5].then = 40;
    inst.logic[5].defined = 1;
    inst.logic[6].name = QStringLiteral("Odd").leftJustified(16);
    inst.logic[6].ifTerms = {1, 4, 2};
    inst.logic[6].then = 6;
    inst.logic[6].defined = 1;
    const auto held = inst.logic;
    frmLogic f;
    f.Form_Load();
    f.show();
    QCoreApplication::processEvents();
    dialogs.boxes.clear();
    QTest::mouseClick(f.cmdUpLoad[1], Qt::LeftButton);
    cell_input::RunPendingEvents();
    ASSERT_TRUE(dialogs.boxes.isEmpty()) << dialogs.boxTexts().join(" / ").toStdString();

    // Moving through the statements with the names box's arrow keys.
    f.cboNames->setFocus();
    for (int n = 1; n <= 6; ++n) {
        if (n > 1) QTest::keyClick(f.cboNames, Qt::Key_Down);
        ASSERT_EQ(f.GetStatementNumber(), n);
        if (n == 5) {
            EXPECT_EQ(f.lblIf->text(), QStringLiteral("21 > ") + IfText(1450));
            EXPECT_EQ(f.lblThen->text(), QStringLiteral("40"));
        } else if (n == 6) {
            EXPECT_EQ(f.lblIf->text(), QStringLiteral("1 OR 2"));
            EXPECT_EQ(f.lblThen->text(), QStringLiteral("6"));
        }
    }
    QTest::keyClick(f.cboNames, Qt::Key_Tab);
    cell_input::RunPendingEvents();
    EXPECT_TRUE(dialogs.boxes.isEmpty()) << dialogs.boxTexts().join(" / ").toStdString();

    for (int n : {5, 6}) inst.logic[static_cast<size_t>(n)] = SimParamSet().logic[static_cast<size_t>(n)];
    QTest::mouseClick(f.cmdDnLoad[1], Qt::LeftButton);
    cell_input::RunPendingEvents();
    EXPECT_TRUE(dialogs.boxes.isEmpty()) << dialogs.boxTexts().join(" / ").toStdString();
    EXPECT_EQ(inst.logic, held);
}

namespace {

// A value the editors never offer, in the program's tables (as a file or an upload brings it),
// that the instrument refuses with "D" when the editor's download writes it.
struct Refusal {
    const char* what;
    std::function<void()> hold;
    std::function<void(Driven&)> open;
    const char* refused;                              // the command the instrument answers "D"
    QStringList boxes;                                // the editor's messages, in order
    std::function<QString(const SimParamSet&)> part;  // what a restore puts back (none: no restore)
};

std::vector<Refusal> Refusals() {
    return {
        {"layer editor",
         [] {
             editor_test::MakeChain(1, QStringLiteral("45"));
             LayerPool[45].Max_Power1 = 100;
             LayerPool[45].Output_Number = 5;
             LayerPool[45].Time_Setpoint = 7200;
         },
         [](Driven& d) {
             CurrentLayerNum = 45;
             frmLayer* f = Shown(d, std::make_unique<frmLayer>());
             d.download = f->cmdDnLoad;
         },
         "D45  1,",
         {"Layer Download Error\r\nLayer 45: Bad Data.\r\nThe instrument refused a value of the layer. Verify the "
          "layer's values, then press DnLoad again."},
         nullptr},
        {"film editor",
         [] {
             FilmList[7].Tooling = 400;
             FilmList[7].Pterm = 1000;
         },
         [](Driven& d) {
             CurrentFilmNum = 7;
             frmFilm* f = Shown(d, std::make_unique<frmFilm>());
             d.download = f->cmdDnLoad;
         },
         "A2 7 ", {"Film 7 Download Error Bad Data"}, nullptr},
        {"sensor editor",
         [] {
             SensorList[2].Shutter_Delay = 10;
             SensorList[2].Num_Positions = 24;
         },
         [](Driven& d) { d.download = Shown(d, std::make_unique<frmChannels>(SensorTwin()))->cmdDnLoad; },
         "HA2 1,", {"Sensor 2  download error.\r\nRestoring original KDX-740 data."},
         [](const SimParamSet& p) { return ChannelPart(p.sensors); }},
        {"source editor", [] { SourceList[3].Voltage_Scale = 15; },
         [](Driven& d) { d.download = Shown(d, std::make_unique<frmChannels>(SourceTwin()))->cmdDnLoad; },
         "HB3 1,", {"Source 3  download error.\r\nRestoring original KDX-740 data."},
         [](const SimParamSet& p) { return ChannelPart(p.sources); }},
        {"digital I/O editor",
         [] {
             RelayList[2].Width = 5;
             RelayList[2].Type = 2;
             InputList[2].Level = -1;
         },
         [](Driven& d) { d.download = Shown(d, std::make_unique<frmIO>())->cmdDnLoad; },
         "GB2 1,", {"Input/Relay 2  download error.\r\nRestoring original KDX-740 data."}, IoPart},
    };
}

}  // namespace

// The instrument judges what the editors never offer: when it refuses such a value ("D"), the
// editor's own failure message shows and, where the editor saved the instrument's data first,
// that data is written back.
TEST_F(InstrumentValues, WhenTheInstrumentRefusesSuchAValueTheEditorsOwnFailurePathRuns) {
    for (const Refusal& r : Refusals()) {
        SCOPED_TRACE(r.what);
        ResetTables();
        serve(4, true);
        for (int n = 1; n <= 4; ++n) {
            SensorList[static_cast<size_t>(n)].UseInputs = SourceList[static_cast<size_t>(n)].UseInputs = kZeroIOList;
            SensorList[static_cast<size_t>(n)].UseRelays = SourceList[static_cast<size_t>(n)].UseRelays = kZeroIOList;
        }
        r.hold();
        const QString before = r.part ? r.part(SimParamsOf(*sim)) : QString();
        Driven d;
        r.open(d);
        dialogs.boxes.clear();
        sim->setStatusFor(QString::fromLatin1(r.refused), 'D', 1);
        QTest::mouseClick(d.download, Qt::LeftButton);
        cell_input::RunPendingEvents();
        EXPECT_EQ(dialogs.boxTexts(), r.boxes);
        EXPECT_TRUE(sim->commandLog().filter(QRegularExpression(QStringLiteral("^") +
                                                                QRegularExpression::escape(QString::fromLatin1(r.refused))))
                        .size() >= 1);
        if (r.part) {
            EXPECT_EQ(r.part(SimParamsOf(*sim)), before);
        }
        d.window.reset();
    }
}

// The batch download's own failure paths on such a refusal: a layer the instrument refuses
// leaves its process without layers on the instrument (memory keeps the chain), a film ends its
// group; each names the item and the status.
TEST_F(InstrumentValues, WhenTheInstrumentRefusesSuchAValueTheBatchGroupFails) {
    serve(4, true);
    editor_test::MakeChain(1, QStringLiteral("45"));
    LayerPool[45].Max_Power1 = 100;
    LayerPool[45].Output_Number = 5;
    FilmList[7].Tooling = 400;
    frmProcess& f = newForm();
    sim->setStatusFor(QStringLiteral("D45  1,"), 'D', 1);
    EXPECT_EQ(f.DownloadGroup(0), COMM_BAD_DATA);
    EXPECT_EQ(dialogs.boxTexts(), QStringList{"Instrument Write Error: Process 1  Layer: 1.5\r\nBad Data"});
    EXPECT_EQ(SimParamsOf(*sim).processes[1].items[3], -1);
    EXPECT_EQ(ProcessList[1].First_Layer, 45);

    dialogs.boxes.clear();
    sim->setStatusFor(QStringLiteral("A2 7 "), 'D', 1);
    EXPECT_EQ(f.DownloadGroup(2), COMM_BAD_DATA);
    EXPECT_EQ(dialogs.boxTexts(), QStringList{"Instrument Write Error: Film 7\r\nBad Data"});
    EXPECT_TRUE(sim->commandLog().filter(QRegularExpression(QStringLiteral("^A[2-5] 8 "))).isEmpty());
}
