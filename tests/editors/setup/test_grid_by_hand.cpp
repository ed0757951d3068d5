// The sensor, source, system and digital I/O grids driven as a person drives them: a mouse click
// on a cell's rectangle, then keys typed into whatever has the focus (the cell's editor, its open
// list, or the grid itself when no editor opened), then Enter. Every case clicks one cell in one
// of three states (a fresh cell; the current cell after an accepted entry; the current cell after
// an entry closed with Escape: a refused number, or an abandoned name or list), types at once, after
// 100 ms or after 600 ms (longer than a double-click interval), and expects exactly the clicked
// cell's member to change, the cursor to stay on that cell, and no message. Then, against the
// simulated instrument on 127.0.0.1, a value typed right after clicking the current cell is the
// one the download sends.
#include "SetupEditorFixture.h"

#include "editors/grid/CellInput.h"
#include "editors/setup/frmIO.h"

#include <QMap>
#include <QRadioButton>

using namespace setup_test;

namespace {

// Every member of the records a grid edits, by a key such as "2.Tooling" (record 2's tooling).
using Members = QMap<QString, QString>;

QString Num(double v) { return QString::number(v, 'g', 12); }

template <typename Table>
Members ChannelMembers(const Table& t) {
    Members m;
    for (int i = 1; i <= 4; ++i) {
        const auto& r = t[static_cast<size_t>(i)];
        const QString k = QString::number(i) + QLatin1Char('.');
        m[k + QStringLiteral("UseRelays")] = r.UseRelays;
        m[k + QStringLiteral("UseInputs")] = r.UseInputs;
        if constexpr (std::is_same_v<Table, SensorTable>) m[k + QStringLiteral("Tooling")] = Num(r.Tooling);
        else m[k + QStringLiteral("Voltage_Scale")] = Num(r.Voltage_Scale);
        m[k + QStringLiteral("Shutter")] = Num(r.Shutter);
        m[k + QStringLiteral("Shutter_Delay")] = Num(r.Shutter_Delay);
        m[k + QStringLiteral("Num_Positions")] = Num(r.Num_Positions);
        m[k + QStringLiteral("Current_Position")] = Num(r.Current_Position);
        m[k + QStringLiteral("Control_Type")] = Num(r.Control_Type);
        m[k + QStringLiteral("Drive_Type")] = Num(r.Drive_Type);
        m[k + QStringLiteral("Feedback_Type")] = Num(r.Feedback_Type);
        m[k + QStringLiteral("Indexer_Delay")] = Num(r.Indexer_Delay);
    }
    return m;
}

Members SystemMembers(const SystemBlock& s) {
    return {{"Period", Num(s.Period)},           {"Simulate", Num(s.Simulate)},       {"SystemTooling", Num(s.SystemTooling)},
            {"MinFreq", Num(s.MinFreq)},         {"MaxFreq", Num(s.MaxFreq)},         {"DevGraph", Num(s.DevGraph)},
            {"Baud", Num(s.Baud)},               {"PassEnable", Num(s.PassEnable)},   {"Password", Num(s.Password)},
            {"AlarmSound", Num(s.AlarmSound)},   {"AlertSound", Num(s.AlertSound)},   {"AttnSound", Num(s.AttnSound)},
            {"Xtool1", Num(s.Xtool1)},           {"Xtool2", Num(s.Xtool2)},           {"Xtool3", Num(s.Xtool3)},
            {"Xtool4", Num(s.Xtool4)},           {"PowerScale1", Num(s.PowerScale1)}, {"PowerScale2", Num(s.PowerScale2)},
            {"PowerScale3", Num(s.PowerScale3)}, {"PowerScale4", Num(s.PowerScale4)}, {"Alpha", Num(s.Alpha)}};
}

Members InputMembers(const InputTable& t) {
    Members m;
    for (int n = 1; n <= 16; ++n) {
        const InputRecord& r = t[static_cast<size_t>(n)];
        const QString k = QString::number(n) + QLatin1Char('.');
        m[k + QStringLiteral("Name")] = r.Name.str();
        m[k + QStringLiteral("NameMode")] = Num(r.NameMode);
        m[k + QStringLiteral("Level")] = Num(r.Level);
        m[k + QStringLiteral("Pin")] = Num(r.Pin);
        m[k + QStringLiteral("UsedBy")] = Num(r.UsedBy);
    }
    return m;
}

// One editor under test: opened, loaded and shown; its grid; the members its grid edits.
struct Editor {
    std::unique_ptr<QDialog> window;
    ParamGrid* grid = nullptr;
    std::function<Members()> members;
};

enum class Start { Fresh, AfterAccepted, AfterEscape };
const char* StartName(Start s) {
    return s == Start::Fresh ? "fresh cell" : s == Start::AfterAccepted ? "current cell after an accepted entry"
                                                                         : "current cell after an entry closed with Escape";
}

// One clicked cell of one editor's grid and what typing into it does.
struct Row {
    const char* what;
    int row, column;
    bool list;
    QString first;    // typed for the accepted entry that makes the cell current
    QString refused;  // typed for the entry closed with Escape (a refused number); empty: Escape
                      // abandons the open editor (a name, a list)
    QString typed;    // the keys of the case, Enter follows
    Members changes;  // the members that change, with their values afterwards
};

class GridByHand : public SetupEditorTest {
protected:
    void TearDown() override {
        editor.window.reset();
        SetupEditorTest::TearDown();
    }

    void show(QDialog* w) {
        w->show();
        QApplication::setActiveWindow(w);
        ASSERT_TRUE(QTest::qWaitForWindowActive(w));
    }

    void openChannels(const ChannelTwin& twin) {
        auto f = std::make_unique<frmChannels>(twin);
        f->Form_Load();
        editor.grid = f->grid;
        ChannelBook* book = &f->book();
        if (twin.kind == ChannelKind::Sensor)
            editor.members = [book] { return ChannelMembers(static_cast<SensorCopies*>(book)->channels); };
        else editor.members = [book] { return ChannelMembers(static_cast<SourceCopies*>(book)->channels); };
        editor.window = std::move(f);
        show(editor.window.get());
    }
    void openSystem() {
        auto f = std::make_unique<frmSystem>();
        f->Form_Load();
        editor.grid = f->grdSystem;
        editor.members = [] { return SystemMembers(SystemParams); };
        editor.window = std::move(f);
        show(editor.window.get());
    }
    void openInputs() {
        auto f = std::make_unique<frmIO>();
        f->Form_Load();
        editor.grid = f->grdInputs;
        frmIO* io = f.get();
        editor.members = [io] { return InputMembers(io->Working.inputs); };
        editor.window = std::move(f);
        show(editor.window.get());
        QTest::mouseClick(io->optIO[1], Qt::LeftButton);
        ASSERT_TRUE(io->grdInputs->isVisible());
    }

    // A click in the middle of a data cell; keys to whatever holds the focus at each key (an open
    // list before anything else).
    void click(int row, int column) { cell_input::ClickCell(editor.grid, row, column); }
    static void keys(const QString& text) { cell_input::TypeKeys(text); }
    static void key(Qt::Key k) { cell_input::PressKey(k); }
    bool editorOpen(bool list) const {
        return editor.grid->editing() && (!list || QApplication::activePopupWidget() != nullptr);
    }
    bool settled() const { return !editor.grid->editing() && QApplication::activePopupWidget() == nullptr; }

    // Brings the cell into the case's starting state.
    void prepare(const Row& row, Start start) {
        if (start == Start::Fresh) return;
        click(row.row, row.column);
        ASSERT_TRUE(WaitUntil([&] { return editorOpen(row.list); }));
        if (start == Start::AfterAccepted) {
            keys(row.first);
            key(Qt::Key_Return);
        } else if (!row.refused.isEmpty()) {
            const auto boxes = dialogs.boxes.size();
            keys(row.refused);
            key(Qt::Key_Return);
            // The refusal's message (answered OK), then the cell opens again; Escape closes it.
            ASSERT_TRUE(WaitUntil([&] { return dialogs.boxes.size() > boxes && editor.grid->editing(); }));
            key(Qt::Key_Escape);
        } else {
            if (!row.list) keys(QStringLiteral("abandoned"));
            key(Qt::Key_Escape);
        }
        ASSERT_TRUE(WaitUntil([&] { return settled(); }));
        ASSERT_EQ(editor.grid->currentDataRow(), row.row);
        ASSERT_EQ(editor.grid->currentDataColumn(), row.column);
        // A person looks at the cell before clicking it again: no double click.
        QTest::qWait(QApplication::doubleClickInterval() + 100);
    }

    // The whole table of one editor: every row x every starting state x every pause.
    void runTable(const std::function<void()>& open, const QList<Row>& rows) {
        for (const Row& row : rows)
            for (Start start : {Start::Fresh, Start::AfterAccepted, Start::AfterEscape})
                for (int pause : {0, 100, 600}) {
                    SCOPED_TRACE(QStringLiteral("%1, %2, typing after %3 ms")
                                     .arg(QLatin1String(row.what), QLatin1String(StartName(start)))
                                     .arg(pause)
                                     .toStdString());
                    dialogs.boxes.clear();
                    open();
                    const Members before = editor.members();
                    prepare(row, start);
                    if (HasFatalFailure()) return;
                    const auto boxesBefore = dialogs.boxes.size();

                    click(row.row, row.column);
                    if (pause > 0) QTest::qWait(pause);
                    keys(row.typed);
                    key(Qt::Key_Return);
                    EXPECT_TRUE(WaitUntil([&] { return settled(); }, 2000));

                    const Members after = editor.members();
                    for (auto it = before.cbegin(); it != before.cend(); ++it) {
                        const QString expected = row.changes.value(it.key(), it.value());
                        EXPECT_EQ(after.value(it.key()), expected) << it.key().toStdString();
                    }
                    EXPECT_EQ(editor.grid->currentDataRow(), row.row);
                    EXPECT_EQ(editor.grid->currentDataColumn(), row.column);
                    EXPECT_EQ(dialogs.boxes.size(), boxesBefore) << dialogs.boxTexts().join(" / ").toStdString();
                    editor.window.reset();
                    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
                }
    }

    Editor editor;
};

// Row numbers of the grids.
enum { kSensorValue = 0, kSensorShutter = 1, kSensorControl = 5 };
enum { kSysTooling = 2, kSysDevGraph = 5 };

}  // namespace

TEST_F(GridByHand, SensorGrid) {
    runTable([&] { openChannels(SensorTwin()); },
             {
                 {"Tooling Factor of sensor 2", kSensorValue, 1, false, "120", "400", "150", {{"2.Tooling", "150"}}},
                 {"Control Type of sensor 2", kSensorControl, 1, true, "I", {}, "B", {{"2.Control_Type", "2"}}},
             });
}

TEST_F(GridByHand, SourceGrid) {
    runTable([&] { openChannels(SourceTwin()); },
             {
                 {"Voltage Scale of source 3", kSensorValue, 2, false, "2", "11", "7.5", {{"3.Voltage_Scale", "7.5"}}},
                 {"Control Type of source 3", kSensorControl, 2, true, "I", {}, "B", {{"3.Control_Type", "2"}}},
             });
}

TEST_F(GridByHand, SystemGrid) {
    runTable([&] { openSystem(); },
             {
                 {"Tooling", kSysTooling, 0, false, "120", "400", "150", {{"SystemTooling", "150"}}},
                 {"Dev. Graph Limit", kSysDevGraph, 0, true, "1", {}, "2", {{"DevGraph", "20"}}},
             });
}

TEST_F(GridByHand, InputGrid) {
    const Members named = {{"3.Name", Name16Text(QStringLiteral("Door")).str()}, {"3.NameMode", "1"}};
    runTable([&] { openInputs(); },
             {
                 {"Name of input 3", 2, frmIO::InName, false, "Lid", {}, "Door", named},
                 {"# of input 3", 2, frmIO::InPin, true, "3", {}, "7", {{"3.Pin", "7"}}},
             });
}

// As a user works against the instrument: read the setup, make an entry in a cell, click that
// (now current) cell again and type at once, write the setup: the instrument holds what was typed.
TEST_F(GridByHand, AValueTypedRightAfterClickingTheCurrentCellIsTheOneDownloaded) {
    Simulator& s = serve(4);
    SimParamSet& inst = SimParamsOf(s);
    struct Case {
        const char* what;
        std::function<void()> open;
        Row row;
        std::function<bool()> instrumentHolds;
    };
    const auto buttons = [this](const char* upload, const char* download) {
        return std::make_pair(editor.window->findChild<QPushButton*>(QLatin1String(upload)),
                              editor.window->findChild<QPushButton*>(QLatin1String(download)));
    };
    const Case cases[] = {
        {"sensor tooling", [&] { openChannels(SensorTwin()); },
         {"Tooling Factor of sensor 2", kSensorValue, 1, false, "120", {}, "150", {}},
         [&] { return inst.sensors[2].v[1] == 150; }},
        {"sensor shutter", [&] { openChannels(SensorTwin()); },
         {"Shutter of sensor 2", kSensorShutter, 1, true, "D", {}, "Y", {}},
         [&] { return inst.sensors[2].v[3] == 2; }},
        {"source voltage", [&] { openChannels(SourceTwin()); },
         {"Voltage Scale of source 3", kSensorValue, 2, false, "2", {}, "7.5", {}},
         [&] { return inst.sources[3].v[1] == 75; }},
        {"system tooling", [&] { openSystem(); }, {"Tooling", kSysTooling, 0, false, "120", {}, "150", {}},
         [&] { return inst.system[2] == 150; }},
        {"input name", [&] { openInputs(); }, {"Name of input 3", 2, frmIO::InName, false, "Lid", {}, "Door", {}},
         [&] { return inst.inputs[3].name == Name16(QStringLiteral("Door")); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        dialogs.boxes.clear();
        c.open();
        const auto [upload, download] = buttons("cmdUpLoad", "cmdDnLoad");
        ASSERT_TRUE(upload && download && upload->isEnabled());
        QTest::mouseClick(upload, Qt::LeftButton);
        prepare(c.row, Start::AfterAccepted);
        if (HasFatalFailure()) return;
        click(c.row.row, c.row.column);
        keys(c.row.typed);
        key(Qt::Key_Return);
        EXPECT_TRUE(WaitUntil([&] { return settled(); }, 2000));
        QTest::mouseClick(download, Qt::LeftButton);
        EXPECT_TRUE(c.instrumentHolds());
        EXPECT_TRUE(dialogs.boxes.isEmpty()) << dialogs.boxTexts().join(" / ").toStdString();
        editor.window.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}
