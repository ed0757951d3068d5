// The input and relay grids of the digital I/O editor, offscreen, typed into and picked from as a
// user does: the name rules and the name mode, the lists and what they store, the Time cell that
// follows the pulse setting, owner codes, tool tips, and every commit marking the window changed.
#include "IoTestSupport.h"

#include "editors/grid/ParamGrid.h"
#include "editors/setup/frmIO.h"

#include <QComboBox>
#include <QHelpEvent>
#include <QLineEdit>
#include <QRadioButton>

using namespace editor_test;
using namespace io_test;

namespace {

// Drives the I/O window's two grids through their real cell editors and compares the result in
// three places: the window's Working copy, the cell text and the DataChanged flag. SetUp seeds the
// shared InputList and RelayList, and open() builds a window that shows them, so a test that needs
// other values writes them into the lists before calling open(). The helpers type and pick then
// work on a cell by row and column. Rows count from 0 and records from 1, so row 2 is record 3.
class IoGrids : public EditorTest {
protected:
    void SetUp() override {
        EditorTest::SetUp();
        // Records run from 1 to 16; slot 0 is not seeded. The pulse count of 1 matters: a relay
        // with 0 pulses has its Time cell closed, and the tests that open that list would fail.
        for (int n = 1; n <= 16; ++n) {
            InputList[static_cast<size_t>(n)].Name = QStringLiteral("Door%1").arg(n);
            InputList[static_cast<size_t>(n)].UsedBy = 3;
            RelayList[static_cast<size_t>(n)].Name = QStringLiteral("Valve%1").arg(n);
            RelayList[static_cast<size_t>(n)].Pulses = 1;
            RelayList[static_cast<size_t>(n)].Width = 1.2;
        }
    }
    // Each call replaces the previous window, so a reference returned earlier is dead afterwards.
    // For relays no option is clicked; the window stays on the choice it loads with.
    frmIO& open(bool inputs) {
        io = std::make_unique<frmIO>();
        io->Form_Load();
        io->show();
        if (inputs) io->optIO[1]->setChecked(true);
        return *io;
    }
    void TearDown() override {
        // The window goes before the base fixture is torn down, so it never outlives what that
        // fixture set up.
        io.reset();
        EditorTest::TearDown();
    }

    // Types into a text cell and presses Enter.
    static void type(ParamGrid& g, int row, int column, const QString& text) {
        g.startEdit(row, column);
        auto* e = qobject_cast<QLineEdit*>(g.indexWidget(g.currentIndex()));
        ASSERT_NE(e, nullptr);
        e->selectAll();
        // Delete is needed for the empty-name case: keyClicks sends nothing for an empty text, so
        // without it the old name would still stand in the editor when Enter commits.
        QTest::keyClick(e, Qt::Key_Delete);
        QTest::keyClicks(e, text);
        QTest::keyClick(e, Qt::Key_Return);
        QCoreApplication::processEvents();
    }
    // Opens a list cell; the list as it opened (after the grid's own queued steps).
    static QComboBox* openList(ParamGrid& g, int row, int column) {
        g.startEdit(row, column);
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        // Null when the cell did not open or its editor is not a list, so callers check the
        // pointer before using it.
        return qobject_cast<QComboBox*>(g.indexWidget(g.currentIndex()));
    }
    static void pick(ParamGrid& g, int row, int column, int position) {
        QComboBox* c = openList(g, row, column);
        ASSERT_NE(c, nullptr);
        c->hidePopup();
        c->setCurrentIndex(position);
        // setCurrentIndex does not emit activated, which Qt keeps for a choice made by the user,
        // so the signal is sent by hand.
        emit c->activated(position);
        QCoreApplication::processEvents();
    }

    std::unique_ptr<frmIO> io;
};

}  // namespace

TEST_F(IoGrids, TypedNamesLoseOuterBlanksTakeUnderscoresAndSetTheNameModeOnlyWhenChanged) {
    struct Case {
        const char* typed;
        const char* stored;
        int nameMode;
    };
    const Case cases[] = {
        {"  my input 1 ", "my_input_1", 1},
        {"abcdefghijklmnopqrst", "abcdefghijklmnop", 1},
        {"  Door1   ", "Door1", 0},  // the same name with other blanks
        {"", "", 1},
    };
    for (bool inputs : {true, false}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(inputs ? "inputs: " : "relays: ") + c.typed);
            // Both lists are reset for each case, so the name mode starts at 0 and "Door1" is the
            // name every typed text is compared with.
            InputList[1].Name = "Door1";
            InputList[1].NameMode = 0;
            RelayList[1].Name = "Door1";
            RelayList[1].NameMode = 0;
            frmIO& f = open(inputs);
            ParamGrid& g = inputs ? *f.grdInputs : *f.grdRelays;
            EXPECT_FALSE(f.DataChanged);
            type(g, 0, 0, QString::fromLatin1(c.typed));
            const Name16Text& name = inputs ? f.Working.inputs[1].Name : f.Working.relays[1].Name;
            const int mode = inputs ? f.Working.inputs[1].NameMode : f.Working.relays[1].NameMode;
            EXPECT_EQ(name.str(), Name16(QString::fromLatin1(c.stored)));
            EXPECT_EQ(g.cellText(0, 0), QString::fromLatin1(c.stored));
            EXPECT_EQ(mode, c.nameMode);
            // Holds for the unchanged "Door1" too: the name mode tells whether the name differs,
            // DataChanged only that a commit took place.
            EXPECT_TRUE(f.DataChanged);
        }
    }
}

TEST_F(IoGrids, ACommitOnFocusLossNeverMarksAnotherRecordRenamed) {
    frmIO& f = open(true);
    ParamGrid& g = *f.grdInputs;
    type(g, 1, frmIO::InName, QStringLiteral("Gate"));
    EXPECT_EQ(f.Working.inputs[2].NameMode, 1);
    // Row 5's name cell becomes current without being opened; leaving the grid commits it.
    g.setCurrentCell(4, frmIO::InName + 1);
    // Typing "Gate" has already set the flag, so it is cleared to show that this commit sets it by
    // itself.
    f.DataChanged = false;
    EXPECT_TRUE(g.commitCurrent());
    EXPECT_EQ(f.Working.inputs[5].Name.trimmed(), QStringLiteral("Door5"));
    EXPECT_EQ(f.Working.inputs[5].NameMode, 0);
    EXPECT_TRUE(f.DataChanged);
    // Nothing typed in a list cell either: the commit still marks the window, stores nothing.
    g.setCurrentCell(6, frmIO::InPin + 1);
    f.DataChanged = false;
    // The whole record is copied, so a change to any compared field would show, not just one to
    // the pin.
    const InputRecord before = f.Working.inputs[7];
    EXPECT_TRUE(g.commitCurrent());
    EXPECT_EQ(f.Working.inputs[7], before);
    EXPECT_TRUE(f.DataChanged);
}

TEST_F(IoGrids, ListsStoreThePickedPositionAndOnlyTheLevelListOpensOnTheStoredValue) {
    InputList[3].Level = 1;
    frmIO& f = open(true);
    QComboBox* level = openList(*f.grdInputs, 2, frmIO::InLevel);
    ASSERT_NE(level, nullptr);
    EXPECT_EQ(level->currentIndex(), 1);
    EXPECT_EQ(level->itemText(0), QStringLiteral("Low"));
    level->hidePopup();
    QCoreApplication::processEvents();
    QComboBox* pin = openList(*f.grdInputs, 2, frmIO::InPin);
    ASSERT_NE(pin, nullptr);
    // Items "0" to "16" make 17, so the position in the list is the pin number itself.
    EXPECT_EQ(pin->count(), 17);
    EXPECT_EQ(pin->itemText(16), QStringLiteral("16"));
    // No item is selected on opening, unlike the Level list above, which opened on its stored 1.
    EXPECT_EQ(pin->currentIndex(), -1);
    pin->hidePopup();
    QCoreApplication::processEvents();

    struct Case {
        bool inputs;
        int column;
        int position;
        // Returns a double so that whole-number fields and the relay width can share one table.
        std::function<double(const frmIO&)> member;
        double stored;
        const char* shown;
    };
    const Case cases[] = {
        {true, frmIO::InLevel, 0, [](const frmIO& w) { return w.Working.inputs[3].Level; }, 0, "Low"},
        {true, frmIO::InPin, 0, [](const frmIO& w) { return w.Working.inputs[3].Pin; }, 0, "0"},
        {true, frmIO::InPin, 16, [](const frmIO& w) { return w.Working.inputs[3].Pin; }, 16, "16"},
        {false, frmIO::ReType, 1, [](const frmIO& w) { return w.Working.relays[3].Type; }, 1, "NC"},
        {false, frmIO::RePulse, 2, [](const frmIO& w) { return w.Working.relays[3].Pulses; }, 2, "Two"},
        {false, frmIO::ReTime, 0, [](const frmIO& w) { return w.Working.relays[3].Width; }, 0.5, ".5"},
        {false, frmIO::ReTime, 25, [](const frmIO& w) { return w.Working.relays[3].Width; }, 3.0, "3.0"},
        {false, frmIO::RePin, 12, [](const frmIO& w) { return w.Working.relays[3].Pin; }, 12, "12"},
    };
    // The cases share one window and all change record 3, so their order counts: a case picking
    // "None" for the pulses ahead of the Time cases would close the Time cell they need.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.column) + " / " + std::to_string(c.position));
        ParamGrid& g = c.inputs ? *f.grdInputs : *f.grdRelays;
        f.optIO[c.inputs ? 1 : 0]->setChecked(true);
        f.DataChanged = false;
        pick(g, 2, c.column, c.position);
        EXPECT_DOUBLE_EQ(c.member(f), c.stored);
        EXPECT_EQ(g.cellText(2, c.column), QString::fromLatin1(c.shown));
        EXPECT_TRUE(f.DataChanged);
    }
}

// Relay 4 is latched from loading, while relay 3 is switched to "None" and back by picking. Both
// paths must give the same closed cell, and the width of 1.2 must survive the round trip.
TEST_F(IoGrids, TheTimeCellFollowsThePulseSettingAndKeepsTheWidth) {
    RelayList[4].Pulses = 0;
    frmIO& f = open(false);
    ParamGrid& g = *f.grdRelays;
    // Loaded latched: white and closed.
    EXPECT_EQ(g.cellColor(3, frmIO::ReTime), QColor(Qt::white));
    EXPECT_EQ(g.cellKind(3, frmIO::ReTime), EditKind::None);
    EXPECT_EQ(g.cellText(3, frmIO::ReTime), QStringLiteral("1.2"));
    EXPECT_EQ(g.cellColor(2, frmIO::ReTime), QColor(Qt::black));

    pick(g, 2, frmIO::RePulse, 0);  // "None"
    EXPECT_EQ(f.Working.relays[3].Pulses, 0);
    EXPECT_EQ(g.cellColor(2, frmIO::ReTime), QColor(Qt::white));
    EXPECT_EQ(g.cellKind(2, frmIO::ReTime), EditKind::None);
    // A cell of kind None ignores the request, so no editor opens and the width cannot be changed
    // while the relay is latched.
    g.startEdit(2, frmIO::ReTime);
    EXPECT_FALSE(g.editing());
    EXPECT_DOUBLE_EQ(f.Working.relays[3].Width, 1.2);

    pick(g, 2, frmIO::RePulse, 1);  // "One"
    EXPECT_EQ(g.cellColor(2, frmIO::ReTime), QColor(Qt::black));
    EXPECT_EQ(g.cellKind(2, frmIO::ReTime), EditKind::List);
    EXPECT_DOUBLE_EQ(f.Working.relays[3].Width, 1.2);
    EXPECT_NE(openList(g, 2, frmIO::ReTime), nullptr);
}

TEST_F(IoGrids, LoadingShowsNamesOwnersAndWidthsAsTheUserReadsThem) {
    InputList[1].Name = "  lead blank";
    InputList[2].Name = QString(16, QChar(0));  // never loaded
    InputList[3].UsedBy = 5;                    // not an owner the program knows
    InputList[4].UsedBy = 0;
    // Shown as ".3": one decimal, with the half rounded up and the leading zero dropped.
    RelayList[1].Width = 0.25;
    RelayList[2].Width = 3;
    RelayList[3].Pulses = 7;
    frmIO& f = open(true);
    ParamGrid& in = *f.grdInputs;
    ParamGrid& re = *f.grdRelays;
    EXPECT_EQ(in.cellText(0, frmIO::InName), QStringLiteral("lead_blank"));
    // The working copy loses the outer blanks but keeps the inner one; at loading the underscore
    // appears only in the cell.
    EXPECT_EQ(f.Working.inputs[1].Name.str(), Name16(QStringLiteral("lead blank")));
    EXPECT_EQ(in.cellText(1, frmIO::InName), QString());
    // Sixteen null characters become sixteen blanks in the working copy, and the cell shows an
    // empty text.
    EXPECT_EQ(f.Working.inputs[2].Name.str(), QString(16, QLatin1Char(' ')));
    EXPECT_EQ(in.cellText(1, frmIO::InUsedBy), QStringLiteral("Sensor"));
    EXPECT_EQ(in.cellText(2, frmIO::InUsedBy), QStringLiteral("5"));
    EXPECT_EQ(in.cellText(3, frmIO::InUsedBy), QStringLiteral("Unused"));
    EXPECT_EQ(in.cellText(0, frmIO::InLevel), QStringLiteral("Low"));
    EXPECT_EQ(re.cellText(0, frmIO::ReTime), QStringLiteral(".3"));
    EXPECT_EQ(re.cellText(1, frmIO::ReTime), QStringLiteral("3.0"));
    // A pulse count without an item (from the instrument) shows as its number.
    EXPECT_EQ(re.cellText(2, frmIO::RePulse), QStringLiteral("7"));
    EXPECT_EQ(in.caption(15), QStringLiteral("16"));
    EXPECT_EQ(in.header(-1), QStringLiteral("Input"));
    EXPECT_EQ(re.header(-1), QStringLiteral("Relay"));
    EXPECT_EQ(re.header(frmIO::ReUsedBy), QStringLiteral("Used By"));
    // Tidying names while loading does not count as a change by the user.
    EXPECT_FALSE(f.DataChanged);
    // The owner cannot be edited.
    in.startEdit(0, frmIO::InUsedBy);
    EXPECT_FALSE(in.editing());
}

TEST_F(IoGrids, ToolTipsAreChosenByColumnAndTheCaptionAndOwnerColumnsShowNone) {
    frmIO& f = open(false);
    ParamGrid& g = *f.grdRelays;
    const std::pair<int, const char*> tips[] = {{frmIO::ReName, "Descriptive name for this relay."},
                                                {frmIO::ReType, "Relay action, normally open or closed."},
                                                {frmIO::RePulse, "Latched or pulsed action."},
                                                {frmIO::ReTime, "Pulse width in seconds."},
                                                {frmIO::RePin, "Physical relay assigned to this logical relay."}};
    // Sends the tool tip event straight to the viewport, at the centre of the cell. sendEvent
    // returns only after the event is handled, so the grid's tip can be read at once. The + 1
    // steps over the caption column, which makes column -1 the caption itself.
    auto hover = [&](int row, int column) {
        const QRect r = g.visualRect(g.model()->index(row, column + 1));
        QHelpEvent e(QEvent::ToolTip, r.center(), g.viewport()->mapToGlobal(r.center()));
        QCoreApplication::sendEvent(g.viewport(), &e);
    };
    for (const auto& [column, tip] : tips) {
        hover(5, column);
        EXPECT_EQ(g.toolTip(), QString::fromLatin1(tip));
    }
    for (int column : {-1, static_cast<int>(frmIO::ReUsedBy)}) {
        // Sets a tip first, so that the empty text afterwards proves the tip was cleared and not
        // merely never set.
        hover(5, frmIO::ReName);
        hover(5, column);
        EXPECT_EQ(g.toolTip(), QString()) << column;
    }
}
