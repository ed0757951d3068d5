// The material editor offscreen with scripted boxes: the range check on Enter and on leaving a
// box, typed values and the spinner's hundredths, the arrows and their limits, renaming, and
// records that only the user's own edits change.
#include "FilmEditorFixture.h"

#include "editors/process/frmMaterial.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

using namespace editor_test;

namespace {

// Drives a shown frmMaterial with key presses, focus moves and spinner steps, then checks that the
// text box, the spinner and the MaterialList record agree. The spinners count whole hundredths, so
// a value passes between typed text, an integer and the stored double. Tests fill MaterialList
// before calling open(), so the form loads known values. Message and input boxes are scripted: the
// texts shown collect in dialogs.boxes, and name questions take their replies from
// dialogs.inputAnswers.
class MaterialEditor : public EditorTest {
protected:
    void TearDown() override {
        // The form must go before the base fixture cleans up, so that no live window is left
        // during that step.
        form.reset();
        EditorTest::TearDown();
    }
    frmMaterial& open() {
        // A second call in the same test replaces the form: the new one is built first, then the
        // old one is destroyed, so references from an earlier call dangle.
        form = std::make_unique<frmMaterial>();
        form->Form_Load();
        form->show();
        form->activateWindow();
        // Focus changes reach a box only in the active window, and the checks on leaving a box
        // depend on them. ASSERT cannot be used here because the function returns a value.
        EXPECT_TRUE(QTest::qWaitForWindowActive(form.get()));
        return *form;
    }
    static void type(QLineEdit* box, const QString& text) {
        box->setFocus();
        // Selecting everything makes the keys replace the old text. Real key events also mark the
        // box as modified, which setText would not do.
        box->selectAll();
        QTest::keyClicks(box, text);
    }
    static void enter(QLineEdit* box) { QTest::keyClick(box, Qt::Key_Return); }
    std::unique_ptr<frmMaterial> form;
};

void SetMaterials() {
    // Records count from 1 while the combo box counts from 0, so material m sits at index m - 1.
    // Densities run from 1.1 in steps of 0.1, inside the accepted range, and the names are all
    // different.
    for (int m = 1; m <= NUM_MATERIALS; ++m) {
        MaterialList[static_cast<size_t>(m)].Name = QStringLiteral("Mat%1").arg(m);
        MaterialList[static_cast<size_t>(m)].Density = 1 + m / 10.0;
        MaterialList[static_cast<size_t>(m)].ZFactor = 1;
    }
}

}  // namespace

TEST_F(MaterialEditor, OpensOnMaterialOneWithTwoDecimals) {
    SetMaterials();
    MaterialList[1].Density = 2.7;
    MaterialList[1].ZFactor = 1.08;
    frmMaterial& f = open();
    EXPECT_EQ(f.windowTitle(), QStringLiteral("Materials"));
    EXPECT_EQ(f.property("HelpContextID").toInt(), 270);
    EXPECT_EQ(f.cboMaterials->count(), 100);
    EXPECT_EQ(f.cboMaterials->itemText(0), QStringLiteral("Mat1            "));
    EXPECT_EQ(f.txtDensity->text(), QStringLiteral("2.70"));
    EXPECT_EQ(f.txtZFactor->text(), QStringLiteral("1.08"));
    EXPECT_EQ(f.spnDensity->value(), 270);
    EXPECT_EQ(f.spnZFactor->value(), 108);
}

TEST_F(MaterialEditor, TypedValuesAreCheckedOnEnterAndOnLeavingTheBox) {
    SetMaterials();
    frmMaterial& f = open();
    const double density = MaterialList[1].Density;
    // 0.3 lies below 0.40: the text stays for correction, the focus does not move and the record
    // keeps 1.1.
    type(f.txtDensity, "0.3");
    enter(f.txtDensity);
    ASSERT_EQ(dialogs.boxes.size(), 1);
    EXPECT_EQ(dialogs.boxes[0].text, QStringLiteral("Valid values are 0.40 to 99.99."));
    EXPECT_EQ(dialogs.boxes[0].buttons, vbOKOnly);
    EXPECT_TRUE(f.txtDensity->hasFocus());
    EXPECT_EQ(f.txtDensity->text(), QStringLiteral("0.3"));
    EXPECT_EQ(MaterialList[1].Density, density);

    type(f.txtDensity, "12.5");
    enter(f.txtDensity);
    EXPECT_EQ(MaterialList[1].Density, 12.5);
    EXPECT_EQ(f.txtDensity->text(), QStringLiteral("12.50"));
    EXPECT_EQ(f.spnDensity->value(), 1250);

    type(f.txtZFactor, "12");
    f.cmdEdit->setFocus();  // leaving the box
    ASSERT_EQ(dialogs.boxes.size(), 2);
    EXPECT_EQ(dialogs.boxes[1].text, QStringLiteral("Valid values are 0.10 to 9.99."));
    EXPECT_TRUE(f.txtZFactor->hasFocus());
    EXPECT_EQ(MaterialList[1].ZFactor, 1);

    // .125 is 12.5 hundredths and the spinner holds 12, so 0.12 is stored and shown rather than
    // the typed value.
    type(f.txtZFactor, ".125");
    enter(f.txtZFactor);
    EXPECT_EQ(f.spnZFactor->value(), 12);
    EXPECT_EQ(MaterialList[1].ZFactor, 0.12);
    EXPECT_EQ(f.txtZFactor->text(), QStringLiteral("0.12"));
    type(f.txtZFactor, "abc");
    enter(f.txtZFactor);
    EXPECT_EQ(dialogs.boxes.size(), 3);  // no number counts as 0
    EXPECT_EQ(MaterialList[1].ZFactor, 0.12);
}

TEST_F(MaterialEditor, TwoRefusedBoxesNeverHandTheMessageBackAndForth) {
    SetMaterials();
    frmMaterial& f = open();
    type(f.txtZFactor, "12");
    // Typed into the density box too, without the Z-factor box being left (as a paste would).
    f.txtDensity->setText(QStringLiteral("0.3"));
    // setText clears the modified flag, so it is set by hand to make the text count as a user's
    // edit.
    f.txtDensity->setModified(true);
    // Refusing the 12 sends the focus back to the Z-factor box, which makes the density box lose
    // it while holding a bad value too. That second loss must not raise a message of its own.
    f.txtDensity->setFocus();
    // Several rounds let queued focus changes and any message they cause happen before the boxes
    // are counted.
    for (int i = 0; i < 20; ++i) QCoreApplication::processEvents();
    ASSERT_EQ(dialogs.boxes.size(), 1);
    EXPECT_EQ(dialogs.boxes[0].text, QStringLiteral("Valid values are 0.10 to 9.99."));
    EXPECT_TRUE(f.txtZFactor->hasFocus());
    // The user's next move out of the box asks once more, and only about that box.
    f.txtDensity->setFocus();
    for (int i = 0; i < 20; ++i) QCoreApplication::processEvents();
    EXPECT_EQ(dialogs.boxes.size(), 2);
    EXPECT_EQ(dialogs.boxes[1].text, QStringLiteral("Valid values are 0.10 to 9.99."));
}

TEST_F(MaterialEditor, ArrowsStepOneHundredthAndStopAtTheLimits) {
    SetMaterials();
    MaterialList[1].Density = 99.98;
    MaterialList[1].ZFactor = 0.11;
    frmMaterial& f = open();
    f.spnDensity->stepBy(1);
    EXPECT_EQ(MaterialList[1].Density, 99.99);
    EXPECT_EQ(f.txtDensity->text(), QStringLiteral("99.99"));
    f.spnDensity->stepBy(1);
    EXPECT_EQ(f.spnDensity->value(), 9999);
    EXPECT_EQ(MaterialList[1].Density, 99.99);
    // Starting from 11, the first step reaches 10 and the second changes nothing.
    f.spnZFactor->stepBy(-1);
    f.spnZFactor->stepBy(-1);
    EXPECT_EQ(f.spnZFactor->value(), 10);
    EXPECT_EQ(MaterialList[1].ZFactor, 0.1);
    EXPECT_EQ(f.txtZFactor->text(), QStringLiteral("0.10"));
    f.cboMaterials->setCurrentIndex(1);
    // Index 1 is material 2, so 40 is stored there as 0.4, the lower density limit.
    f.spnDensity->setValue(40);
    f.spnDensity->stepBy(-1);
    EXPECT_EQ(f.spnDensity->value(), 40);
    EXPECT_EQ(MaterialList[2].Density, 0.4);
    EXPECT_TRUE(dialogs.boxes.isEmpty());
}

TEST_F(MaterialEditor, ValuesFromAFileAreShownAndLeftAsTheyAre) {
    SetMaterials();
    MaterialList[1].ZFactor = 0.125;  // thousandths, as the instrument gives them
    MaterialList[1].Density = 120;    // outside the spinner's range
    MaterialList[2].Density = 0.1;
    // A full copy of the table, so that a write to any record shows up in the final comparison.
    const MaterialTable before = MaterialList;
    frmMaterial& f = open();
    EXPECT_EQ(f.txtDensity->text(), QStringLiteral("120"));
    EXPECT_EQ(f.txtZFactor->text(), QStringLiteral("0.125"));
    // Tabbed through both boxes, Enter in each, another material shown and back, closed.
    f.txtDensity->setFocus();
    // Enter in an unedited box must neither check nor store: 120 would otherwise be refused as
    // above 99.99.
    enter(f.txtDensity);
    QTest::keyClick(f.txtDensity, Qt::Key_Tab);
    f.txtZFactor->setFocus();
    enter(f.txtZFactor);
    f.cmdEdit->setFocus();
    // Loading material 2 brings in 0.1, below the density spinner's minimum; showing it must not
    // write a limited value back.
    f.cboMaterials->setCurrentIndex(1);
    f.txtDensity->setFocus();
    f.cmdClose->setFocus();
    f.cboMaterials->setCurrentIndex(0);
    f.cmdClose_Click();
    EXPECT_FALSE(f.isVisible());
    EXPECT_TRUE(dialogs.boxes.isEmpty()) << dialogs.boxTexts().join(QLatin1Char('|')).toStdString();
    for (int m = 1; m <= NUM_MATERIALS; ++m) EXPECT_TRUE(MaterialList[static_cast<size_t>(m)] == before[static_cast<size_t>(m)]) << m;
}

TEST_F(MaterialEditor, RenameRefusesDuplicatesAndUnsendableNames) {
    SetMaterials();
    struct Case {
        const char* what;
        // One entry per question asked, in order; nullopt stands for Cancel.
        QList<std::optional<QString>> answers;
        QStringList boxes;
        QString stored;  // material 3's name afterwards
    };
    const QString mine = QStringLiteral("Mat3            ");
    const Case cases[] = {
        {"duplicate in other case, then cancelled", {QStringLiteral("mAT7"), std::nullopt},
         {QStringLiteral("Duplicate Name @ Material #7.")}, mine},
        {"own name in capitals", {QStringLiteral("MAT3")}, {}, mine},
        {"blanks around", {QStringLiteral("  Gold  ")}, {}, QStringLiteral("Gold            ")},
        {"a cut name holding a \"!\"", {QStringLiteral("Twenty chars! yes")}, {}, QString()},
        {"a long name keeps 16", {QStringLiteral("Silicon dioxide layer")}, {}, QStringLiteral("Silicon dioxide ")},
        {"not sendable, then a good one", {QStringLiteral("Gr\u00fcn"), QStringLiteral("Green")},
         {QStringLiteral("Material names may contain only printable ASCII characters other than \"!\".")},
         QStringLiteral("Green           ")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Earlier cases may have renamed the record, so each starts again from the same name.
        MaterialList[3].Name = QStringLiteral("Mat3");
        frmMaterial& f = open();
        f.cboMaterials->setCurrentIndex(2);
        dialogs.boxes.clear();
        dialogs.inputs.clear();
        dialogs.inputAnswers = c.answers;
        f.cmdEdit->click();
        // A null stored name marks the one case that is checked apart. Its 17-character answer
        // still holds the "!" after the cut.
        if (c.stored.isNull()) {
            // Cut to 16 characters, which then hold a "!": refused, and the question ends on Cancel.
            EXPECT_EQ(MaterialList[3].Name.str(), mine);
            EXPECT_EQ(dialogs.boxes.size(), 1);
            continue;
        }
        EXPECT_EQ(dialogs.boxTexts(), c.boxes);
        EXPECT_EQ(MaterialList[3].Name.str(), c.stored);
        EXPECT_EQ(f.cboMaterials->itemText(2).trimmed(), c.stored.trimmed());
        ASSERT_FALSE(dialogs.inputs.isEmpty());
        EXPECT_EQ(dialogs.inputs[0].prompt, QStringLiteral("Enter new name:"));
        EXPECT_EQ(dialogs.inputs[0].title, QStringLiteral("Edit Material"));
        EXPECT_EQ(dialogs.inputs[0].defaultText, QStringLiteral("Mat3"));
        // A refusal asks again and an accepted name ends the questions, so every scripted answer
        // is used: the duplicate case shows one message but asks twice.
        EXPECT_EQ(dialogs.inputs.size(), c.answers.size());
    }
}
