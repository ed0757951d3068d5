// The layer and film editors worked by hand, as their user works them: clicks on the cells'
// rectangles and on the controls, keys typed into whatever holds the focus, with the pauses a
// person makes. A value typed into a clicked cell lands in that cell's member and nowhere else; a
// name typed into the film editor's list renames the film whatever the user does next; the layer
// editor's film list takes no text, a typed film's name picks that film and OK takes the film it
// shows; and a value typed at once into an editor's current cell is the one the simulated
// instrument receives.
#include "FilmEditorFixture.h"

#include "common/Artefacts.h"
#include "editors/grid/CellInput.h"
#include "editors/process/frmLayer.h"

#include <QApplication>
#include <QPushButton>
#include <QRadioButton>

#include <tuple>

using namespace editor_test;
using namespace cell_input;

namespace {

enum class Editor { Layer, Film };

constexpr int kLayer = 45;
constexpr int kFilm = 4;

// One cell of one editor page: where it is, what is typed and what its member holds afterwards.
struct Target {
    const char* name;
    Editor editor;
    const char* grid;     // object name of the page's grid
    int row;
    const char* keys;     // the entry under test
    double expected;
    const char* earlier;  // an accepted entry made before it
    const char* refused;  // a refused entry (text rows); a list is closed with Escape instead
    std::function<double()> value;     // the member in the shown record
    std::function<void(double)> set;
};

template <typename T>
Target OnLayer(const char* name, const char* grid, int row, const char* keys, double expected, const char* earlier,
               const char* refused, T LayerRecord::*m) {
    return {name, Editor::Layer, grid, row, keys, expected, earlier, refused,
            [m] { return static_cast<double>(LayerPool[kLayer].*m); },
            [m](double v) { LayerPool[kLayer].*m = static_cast<T>(v); }};
}
template <typename T>
Target OnFilm(const char* name, const char* grid, int row, const char* keys, double expected, const char* earlier,
              const char* refused, T FilmRecord::*m) {
    return {name, Editor::Film, grid, row, keys, expected, earlier, refused,
            [m] { return static_cast<double>(FilmList[kFilm].*m); },
            [m](double v) { FilmList[kFilm].*m = static_cast<T>(v); }};
}

// A text row of every page, and a list row of every page that has one of three items or more (so
// that the earlier entry and the one under test differ).
const std::vector<Target>& Targets() {
    static const std::vector<Target> t = {
        OnLayer("LayerSetupRate", "grdLayer1", 0, "150", 150, "77", "5000", &LayerRecord::Rate),
        OnLayer("LayerSetupSource", "grdLayer1", 9, "3", 3, "4", nullptr, &LayerRecord::Output_Number),
        OnLayer("LayerControlMaxPower", "grdLayer2", 1, "45.5", 45.5, "30", "100", &LayerRecord::Max_Power1),
        OnLayer("LayerRampStart", "grdLayer3", 5, "12.25", 12.25, "3", "1000", &LayerRecord::Ramp2_Start),
        OnFilm("FilmDepositTooling", "grdFilm", 3, "150", 150, "120", "400", &FilmRecord::Tooling),
        OnFilm("FilmDepositControlError", "grdFilm", 12, "Hold", 2, "Stop", nullptr, &FilmRecord::Control_Error),
        OnFilm("FilmPrePostPower", "grdA3", 0, "45.5", 45.5, "30", "101", &FilmRecord::Ramp1_Power),
        OnFilm("FilmSensorsFail", "grdA5", 0, "Backup", 5, "Switch", nullptr, &FilmRecord::Sens1_Fail),
        OnFilm("FilmSensorsPosition", "grdA5", 1, "12", 12, "3", nullptr, &FilmRecord::Sens1_Pos),
    };
    return t;
}

// The slots or films that differ, by number.
template <typename Table>
std::string Differing(const Table& a, const Table& b) {
    std::string n;
    for (size_t i = 0; i < a.size(); ++i)
        if (!(a[i] == b[i])) n += " " + std::to_string(i);
    return n;
}

class ByHand : public FilmEditorTest {
protected:
    void SetUp() override {
        FilmEditorTest::SetUp();
        CurrentProcessNum = 12;
        CurrentLayerNum = kLayer;
        LayerRecord& l = LayerPool[kLayer];
        l.Film_Number = 3;
        l.Output_Number = 2;
        l.Rate = 12.5;
        l.Max_Power1 = 25;
        l.FS_Rate = 10;
        l.FS_Thick = 1;
        for (int n = 1; n <= NUM_FILMS; ++n) FilmList[static_cast<size_t>(n)].Name = QStringLiteral("Coat %1").arg(n);
        FilmList[3].Name = QStringLiteral("Gold");
        FilmList[7].Name = QStringLiteral("Chrome");
        FilmList[kFilm].Sens1_Pos = 1;
    }
    void TearDown() override {
        layer.reset();
        FilmEditorTest::TearDown();
    }

    frmLayer& openLayer() {
        layer = std::make_unique<frmLayer>();
        layer->Form_Load();
        layer->show();
        layer->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(layer.get()));
        return *layer;
    }
    // The editor of the target, open and shown, with the focus on OK (so a click moves it).
    EditorDialog& open(Editor e) {
        EditorDialog* w = nullptr;
        if (e == Editor::Layer) {
            w = &openLayer();
            layer->cmdOK->setFocus(Qt::OtherFocusReason);
        } else {
            w = &openFilm(kFilm);
            film->activateWindow();
            EXPECT_TRUE(QTest::qWaitForWindowExposed(film.get()));
            film->cmdOK->setFocus(Qt::OtherFocusReason);
        }
        return *w;
    }

    std::unique_ptr<frmLayer> layer;
};

class CellsByHand : public ByHand, public ::testing::WithParamInterface<std::tuple<Before, int, int>> {};

TEST_P(CellsByHand, TheEntryLandsInTheClickedCellAndNowhereElse) {
    const auto [before, which, pause] = GetParam();
    const Target& t = Targets()[static_cast<size_t>(which)];
    EditorDialog& w = open(t.editor);
    auto* g = w.findChild<ParamGrid*>(QString::fromLatin1(t.grid));
    ASSERT_NE(g, nullptr);

    const double stored = t.value();
    ASSERT_TRUE(BringCellTo(before, g, t.row, QString::fromLatin1(t.earlier), QString::fromLatin1(t.refused),
                            [&] { return !dialogs.boxes.isEmpty(); }));
    if (before == Before::RefusedEscaped) {
        ASSERT_EQ(t.value(), stored);  // the refusal stored nothing
    }
    dialogs.boxes.clear();
    const LayerTable layersWere = LayerPool;
    const FilmTable filmsWere = FilmList;

    EnterByHand(g, t.row, QString::fromLatin1(t.keys), pause);

    EXPECT_FALSE(g->editing());
    EXPECT_EQ(g->currentDataRow(), t.row);
    EXPECT_EQ(t.value(), t.expected);
    // Nothing else changed: the tables as they were with only this member new.
    const LayerTable layersNow = LayerPool;
    const FilmTable filmsNow = FilmList;
    LayerPool = layersWere;
    FilmList = filmsWere;
    t.set(t.expected);
    EXPECT_TRUE(LayerPool == layersNow) << "layer slots" << Differing(LayerPool, layersNow);
    EXPECT_TRUE(FilmList == filmsNow) << "films" << Differing(FilmList, filmsNow);
    LayerPool = layersNow;
    FilmList = filmsNow;
    EXPECT_TRUE(dialogs.boxes.isEmpty()) << dialogs.boxTexts().join(QLatin1Char('|')).toStdString();
}

std::string CaseName(const ::testing::TestParamInfo<CellsByHand::ParamType>& info) {
    const auto [before, which, pause] = info.param;
    const char* b = before == Before::Fresh ? "Fresh" : before == Before::Accepted ? "AfterAccepted" : "AfterRefusal";
    return std::string(b) + "_" + Targets()[static_cast<size_t>(which)].name + "_" +
           (pause == 0 ? std::string("AtOnce") : std::to_string(pause) + "ms");
}

INSTANTIATE_TEST_SUITE_P(Cases, CellsByHand,
                         ::testing::Combine(::testing::Values(Before::Fresh, Before::Accepted, Before::RefusedEscaped),
                                            ::testing::Range(0, static_cast<int>(Targets().size())), ::testing::Values(0, 100, 600)),
                         CaseName);

// ---------------------------------------------------------------------------------------------
// The film editor's list: a typed name is stored whatever the user does next.

enum class Leave { GridCell, DnLoad, AllFilms };
struct Rename {
    const char* name;
    const char* typed;  // nullptr: the text is cleared
    Leave leave;
    const char* stored;
};

class FilmListByHand : public ByHand, public ::testing::WithParamInterface<Rename> {};

TEST_P(FilmListByHand, LeavingTheListStoresTheTypedName) {
    const Rename& c = GetParam();
    Simulator& s = serve();
    open(Editor::Film);
    frmFilm& f = *film;
    ASSERT_TRUE(f.cmdDnLoad->isEnabled());
    const FilmTable was = FilmList;
    s.clearLog();

    QTest::mouseClick(f.cboFilms->lineEdit(), Qt::LeftButton, Qt::NoModifier, f.cboFilms->lineEdit()->rect().center());
    ASSERT_EQ(QApplication::focusWidget(), f.cboFilms);
    QTest::keyClick(KeyTarget(), Qt::Key_A, Qt::ControlModifier);
    if (c.typed) TypeKeys(QString::fromLatin1(c.typed));
    else PressKey(Qt::Key_Backspace);
    switch (c.leave) {
    case Leave::GridCell:
        ClickCell(f.grdFilm, 0);
        EXPECT_TRUE(f.grdFilm->editing());  // the click still opens the cell
        EXPECT_EQ(f.grdFilm->currentDataRow(), 0);
        break;
    case Leave::DnLoad:
        QTest::mouseClick(f.cmdDnLoad, Qt::LeftButton);
        break;
    case Leave::AllFilms:
        QTest::mouseClick(f.optSelect[0], Qt::LeftButton);
        EXPECT_TRUE(f.optSelect[0]->isChecked());
        break;
    }
    const QString stored = QString::fromLatin1(c.stored);
    EXPECT_EQ(FilmList[kFilm].Name.str(), stored);
    EXPECT_EQ(f.GetFilmNum(), kFilm);
    EXPECT_EQ(f.cboFilms->currentIndex(), kFilm - 1);
    EXPECT_EQ(f.cboFilms->itemText(kFilm - 1), stored);
    FilmTable expected = was;
    expected[kFilm].Name = stored;
    EXPECT_TRUE(FilmList == expected) << "films" << Differing(FilmList, expected);
    if (c.leave == Leave::DnLoad) {
        // The download sends the name just typed.
        const QStringList log = s.commandLog();
        ASSERT_FALSE(log.isEmpty());
        EXPECT_EQ(log.first(), QStringLiteral("A1 %1 ").arg(kFilm) + stored.trimmed()) << log.first().toStdString();
    }
    EXPECT_TRUE(dialogs.boxes.isEmpty()) << dialogs.boxTexts().join(QLatin1Char('|')).toStdString();
}

INSTANTIATE_TEST_SUITE_P(Cases, FilmListByHand,
                         ::testing::Values(Rename{"GridCell", "Titanium", Leave::GridCell, "Titanium        "},
                                           Rename{"DnLoad", "Titanium", Leave::DnLoad, "Titanium        "},
                                           Rename{"AllFilms", "Titanium", Leave::AllFilms, "Titanium        "},
                                           Rename{"ClearedText", nullptr, Leave::GridCell, "                "}),
                         [](const ::testing::TestParamInfo<Rename>& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------------------------
// The layer editor's film list: a list that takes no text. Typed letters pick the film whose name
// they begin, as a pick does; letters that begin no film's name change nothing; OK takes the film
// the list shows.

enum class Then { Return, GridCell, OK };
struct Typed {
    const char* name;
    const char* keys;
    Then then;
    int film;   // the layer's film afterwards
};

class LayerFilmListByHand : public ByHand, public ::testing::WithParamInterface<Typed> {};

TEST_P(LayerFilmListByHand, TypedTextPicksOnlyAFilmItNames) {
    const Typed& c = GetParam();
    LayerPool[kLayer].Film_Number = 7;  // "Chrome"; "Gold" is film 3
    open(Editor::Layer);
    frmLayer& f = *layer;
    ASSERT_EQ(f.cboFilms->currentIndex(), 6);
    EXPECT_FALSE(f.cboFilms->isEditable());
    EXPECT_EQ(f.cboFilms->lineEdit(), nullptr);
    LayerTable expected = LayerPool;
    expected[kLayer].Film_Number = static_cast<int16_t>(c.film);

    QTest::mouseClick(f.cboFilms, Qt::LeftButton);   // opens the list
    ASSERT_TRUE(WaitUntil([&] { return f.cboFilms->view()->isVisible(); }, 3000));
    PressKey(Qt::Key_Escape);                         // closes it; the focus stays on the box
    ASSERT_TRUE(WaitUntil([&] { return !f.cboFilms->view()->isVisible(); }, 3000));
    ASSERT_EQ(QApplication::focusWidget(), f.cboFilms);
    TypeKeys(QString::fromLatin1(c.keys));
    switch (c.then) {
    case Then::Return:
        PressKey(Qt::Key_Return);
        break;
    case Then::GridCell:
        ClickCell(f.grdLayer1, 0);
        break;
    case Then::OK:
        QTest::mouseClick(f.cmdOK, Qt::LeftButton);
        EXPECT_FALSE(f.isVisible());
        break;
    }
    RunPendingEvents();
    EXPECT_TRUE(LayerPool == expected) << "layer slots" << Differing(LayerPool, expected);
    EXPECT_EQ(LayerPool[kLayer].Film_Number, c.film);
    if (c.then != Then::OK) {
        // What the list shows is the layer's film.
        EXPECT_EQ(f.cboFilms->currentIndex(), c.film - 1);
        EXPECT_EQ(f.cboFilms->currentText(), FilmList[static_cast<size_t>(c.film)].Name.str());
    }
    EXPECT_TRUE(dialogs.boxes.isEmpty()) << dialogs.boxTexts().join(QLatin1Char('|')).toStdString();
}

INSTANTIATE_TEST_SUITE_P(Cases, LayerFilmListByHand,
                         ::testing::Values(Typed{"BeginningAndReturn", "Go", Then::Return, 3},
                                           Typed{"WholeNameAndAGridCell", "Gold", Then::GridCell, 3},
                                           Typed{"BeginningAndOK", "Go", Then::OK, 3},
                                           Typed{"NoFilmsNameAndReturn", "Xy", Then::Return, 7},
                                           Typed{"NoFilmsNameAndOK", "Xy", Then::OK, 7}),
                         [](const ::testing::TestParamInfo<Typed>& info) { return std::string(info.param.name); });

TEST_F(ByHand, APickInTheLayersFilmListSetsTheFilmAndOKNamesItsNode) {
    frmLayer& f = openLayer();
    QTest::mouseClick(f.cboFilms, Qt::LeftButton);   // opens the list
    ASSERT_TRUE(WaitUntil([&] { return f.cboFilms->view()->isVisible(); }, 3000));
    TypeKeys(QStringLiteral("Ch"));
    PressKey(Qt::Key_Return);
    ASSERT_TRUE(WaitUntil([&] { return !f.cboFilms->view()->isVisible(); }, 3000));
    EXPECT_EQ(LayerPool[kLayer].Film_Number, 7);
    EXPECT_EQ(f.cboFilms->currentText(), FilmList[7].Name.str());
    test_common::SaveScreenshot(f, QStringLiteral("layer_editor_film_list.png"));
}

// ---------------------------------------------------------------------------------------------
// As the user works against the instrument: the current cell clicked, a value typed at once,
// "DnLoad ->" clicked; the instrument holds that value.

struct Sent {
    const char* name;
    Editor editor;
    const char* grid;
    int row;
    const char* earlier;
    const char* keys;
    std::function<double(SimParamSet&)> received;
    double expected;
};

class DownloadByHand : public ByHand, public ::testing::WithParamInterface<Sent> {};

TEST_P(DownloadByHand, TheValueTypedAtOnceIsTheOneDownloaded) {
    const Sent& c = GetParam();
    Simulator& s = serve();
    EditorDialog& w = open(c.editor);
    auto* g = w.findChild<ParamGrid*>(QString::fromLatin1(c.grid));
    ASSERT_NE(g, nullptr);
    auto* dnLoad = w.findChild<QPushButton*>(QStringLiteral("cmdDnLoad"));
    ASSERT_TRUE(dnLoad && dnLoad->isEnabled());

    ASSERT_TRUE(BringCellTo(Before::Accepted, g, c.row, QString::fromLatin1(c.earlier), QString(), {}));
    ClickCell(g, c.row);  // the current cell
    TypeKeys(QString::fromLatin1(c.keys));
    PressKey(Qt::Key_Return);
    QTest::qWait(200);  // the mouse on its way to the button
    QTest::mouseClick(dnLoad, Qt::LeftButton);

    EXPECT_EQ(c.received(SimParamsOf(s)), c.expected);
    EXPECT_TRUE(dialogs.boxes.isEmpty()) << dialogs.boxTexts().join(QLatin1Char('|')).toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DownloadByHand,
    ::testing::Values(Sent{"LayerRate", Editor::Layer, "grdLayer1", 0, "20", "150",
                           [](SimParamSet& p) { return p.layers[kLayer][1]; }, 1500},  // tenths
                      Sent{"FilmTooling", Editor::Film, "grdFilm", 3, "120", "150",
                           [](SimParamSet& p) { return p.films[kFilm].v[2][6]; }, 150}),
    [](const ::testing::TestParamInfo<Sent>& info) { return std::string(info.param.name); });

}  // namespace

// A refused entry, then a click on a cell of another grid: the refused cell opens again and is the
// one drawn current, the clicked grid keeps its current cell, and the keys typed next go into the
// refused cell.
TEST_F(ByHand, AfterARefusalTheCellThatOpensIsTheCurrentOneAndTakesTheKeys) {
    frmLayer& f = openLayer();
    LayerPool[kLayer].Rate_Dev_Attn = 5;
    f.grdLayer2->load();
    const int otherRow = f.grdLayer2->currentDataRow();
    ClickCell(f.grdLayer1, 0);  // Initial Rate
    TypeKeys(QStringLiteral("5000"));
    ClickCell(f.grdLayer2, 4);  // Dev. Attn.
    test_common::RunEventsUntil([&] { return !dialogs.boxes.isEmpty() && f.grdLayer1->editing(); }, 1500);
    RunPendingEvents();
    EXPECT_EQ(dialogs.boxTexts(), QStringList{"Valid Rate values are 0.0 to 999.9"});
    ASSERT_TRUE(f.grdLayer1->editing());
    EXPECT_EQ(f.grdLayer1->currentDataRow(), 0);
    EXPECT_FALSE(f.grdLayer2->editing());
    EXPECT_EQ(f.grdLayer2->currentDataRow(), otherRow);
    for (QWidget* w = QApplication::focusWidget(); ; w = w->parentWidget()) {
        ASSERT_NE(w, nullptr) << "the focus is not in the refused cell's grid";
        if (w == f.grdLayer1) break;
    }
    TypeKeys(QStringLiteral("8"));
    PressKey(Qt::Key_Return);
    RunPendingEvents();
    EXPECT_EQ(LayerPool[kLayer].Rate, 8.0);
    EXPECT_EQ(LayerPool[kLayer].Rate_Dev_Attn, 5.0);
}
