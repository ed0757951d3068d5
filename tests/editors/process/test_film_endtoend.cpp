// The film and material editors opened as their user opens them: from the process editor on the
// simulated instrument (127.0.0.1), through the Edit menu and a film node of the tree, run
// modally; typed into, transferred, closed. The tests leave pictures of both editors in the
// artefacts folder.
#include "FilmEditorFixture.h"
#include "InstrumentSet.h"

#include "editors/process/RegisterEditors.h"
#include "editors/process/frmMaterial.h"

#include <QAction>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QTreeWidget>

using namespace editor_test;

namespace {

// Runs body on the modal window of type T as soon as it is up; a window still open after the
// body (or after 30 s) is closed so no test can hang on it.
template <typename T>
void WhenModal(std::function<void(T&)> body, bool& ran) {
    auto* poll = new QTimer;
    auto started = std::make_shared<QElapsedTimer>();
    started->start();
    QObject::connect(poll, &QTimer::timeout, poll, [poll, body, &ran, started] {
        QWidget* w = QApplication::activeModalWidget();
        T* form = qobject_cast<T*>(w);
        if (!form && started->elapsed() < 30000) return;
        poll->stop();
        poll->deleteLater();
        if (form) {
            body(*form);
            ran = true;
        }
        if (auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget())) d->done(QDialog::Rejected);
    });
    poll->start(10);
}

class FilmEndToEnd : public EditorTest {
protected:
    void TearDown() override {
        SetProcessSubEditor(ProcessSubEditor::Film, {});
        SetProcessSubEditor(ProcessSubEditor::Material, {});
        EditorTest::TearDown();
    }
};

}  // namespace

TEST_F(FilmEndToEnd, FilmEditorFromTheEditMenuAndFromAFilmNode) {
    Simulator& s = serve();
    FillInstrument(SimParamsOf(s));
    // Film 3 as an operator would set it up, for the picture.
    auto& film3 = SimParamsOf(s).films[3].v;
    film3[2][5] = 2;   // pocket 3
    film3[2][6] = 95;  // tooling
    film3[4][3] = 1;   // control error: Stop
    film3[4][5] = 2;   // time-based sampling
    for (int k = 0; k < 4; ++k) {
        film3[5][static_cast<size_t>(4 * k + 1)] = k + 1;
        film3[5][static_cast<size_t>(4 * k + 2)] = 4 * k + 1;
        film3[5][static_cast<size_t>(4 * k + 4)] = 4 * k + 2;
    }
    RegisterParameterEditors();
    SetEditSource(1);
    frmProcess& p = newForm();
    p.Form_Load();
    p.show();
    ASSERT_TRUE(p.mnuEditFilms->isEnabled());
    ASSERT_TRUE(p.mnuEditMaterials->isEnabled());
    s.clearLog();

    bool ran = false;
    WhenModal<frmFilm>(
        [&](frmFilm& f) {
            EXPECT_EQ(f.parentWidget(), &p);
            EXPECT_EQ(f.GetFilmNum(), 1);
            EXPECT_TRUE(f.cmdDnLoad->isEnabled());
            f.cboFilms->setCurrentIndex(2);
            EXPECT_EQ(f.lblNumber->text(), QStringLiteral("Film 3:"));
            EXPECT_TRUE(TypeInto(f.grdFilm, 0, "45.5"));
            EXPECT_TRUE(TypeInto(f.grdA3, 0, "12.5"));
            PickIn(f.grdA5, 0, 5);
            f.cboMaterials->setCurrentIndex(8);
            DropCellEditor(f.grdFilm);
            f.grdFilm->cellOver(7, 0);
            Screenshot(&f, QStringLiteral("film_editor.png"));
            Screenshot(f.grdFilm, QStringLiteral("film_editor_deposit.png"));
            Screenshot(f.grdA3, QStringLiteral("film_editor_prepost.png"));
            Screenshot(f.grdA5, QStringLiteral("film_editor_sensors.png"));
            f.cmdDnLoad_Click();  // the shown film alone
            f.cmdOK_Click();
        },
        ran);
    p.mnuEditFilms->trigger();
    EXPECT_TRUE(ran);
    EXPECT_EQ(FilmList[3].Pterm, 45.5);
    EXPECT_EQ(FilmList[3].Material_Index, 9);
    EXPECT_EQ(FilmList[3].Sens1_Fail, 5);
    const QStringList log = s.commandLog();
    ASSERT_EQ(log.size(), 5);
    EXPECT_TRUE(log[0].startsWith(QLatin1String("A1 3 ")));
    EXPECT_TRUE(log[1].startsWith(QLatin1String("A2 3 1,45.5 2,")));
    EXPECT_EQ(SimParamsOf(s).films[3].v[2][4], 9);
    EXPECT_EQ(SimParamsOf(s).films[3].v[3][1], 125);

    // A film node: the editor shows that film, and renaming it rebuilds the tree.
    QTreeWidgetItem* node = p.NodeByKey(QStringLiteral("F11,P1,L10"));
    ASSERT_NE(node, nullptr);
    ran = false;
    WhenModal<frmFilm>(
        [&](frmFilm& f) {
            EXPECT_EQ(f.GetFilmNum(), 11);
            EXPECT_EQ(f.optSelect[1]->text(), QStringLiteral("Film 11"));
            f.cboFilms->lineEdit()->setText(QStringLiteral("Titanium"));
            emit f.cboFilms->lineEdit()->textEdited(QStringLiteral("Titanium"));
            f.close();  // the close box keeps the edits
        },
        ran);
    p.TV1_NodeClick(node);
    EXPECT_TRUE(ran);
    EXPECT_EQ(FilmList[11].Name.str(), QStringLiteral("Titanium        "));
    QTreeWidgetItem* renamed = p.NodeByKey(QStringLiteral("F11,P1,L10"));
    ASSERT_NE(renamed, nullptr);
    EXPECT_EQ(renamed->text(0), QStringLiteral("Titanium        "));
    EXPECT_TRUE(dialogs.boxes.isEmpty()) << dialogs.boxTexts().join(QLatin1Char('|')).toStdString();
}

TEST_F(FilmEndToEnd, MaterialEditorFromTheEditMenu) {
    Simulator& s = serve();
    FillInstrument(SimParamsOf(s));
    RegisterParameterEditors();
    SetEditSource(1);
    frmProcess& p = newForm();
    p.Form_Load();
    p.show();
    const MaterialRecord uploaded = MaterialList[4];
    bool ran = false;
    WhenModal<frmMaterial>(
        [&](frmMaterial& m) {
            EXPECT_EQ(m.parentWidget(), &p);
            m.cboMaterials->setCurrentIndex(4);
            m.txtDensity->setFocus();
            m.txtDensity->setText(QStringLiteral("8.9"));
            m.txtDensity->setModified(true);
            m.txtDensity_KeyPress(Qt::Key_Return);
            m.spnZFactor->stepBy(1);
            dialogs.inputAnswers = {QStringLiteral("Copper")};
            m.cmdEdit_Click();
            m.cboMaterials->setCurrentIndex(3);
            Screenshot(&m, QStringLiteral("material_editor.png"));
            m.close();
        },
        ran);
    p.mnuEditMaterials->trigger();
    EXPECT_TRUE(ran);
    EXPECT_EQ(MaterialList[5].Density, 8.9);
    EXPECT_EQ(MaterialList[5].Name.str(), QStringLiteral("Copper          "));
    EXPECT_TRUE(MaterialList[4] == uploaded);  // only shown
    EXPECT_TRUE(dialogs.boxes.isEmpty()) << dialogs.boxTexts().join(QLatin1Char('|')).toStdString();
}
