// The process tree without a mouse: Tab to the tree, arrow keys to a node, then Return, Enter or
// Space does what a click on the node does (the layer editor "Layer Edit" opens, a process is
// renamed, the armed Insert Layer, Insert CoDep and Delete Layer act), and F2 renames a process.
#include "ProcessEditorFixture.h"

#include "editors/process/frmLayer.h"

#include <QApplication>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>

using namespace editor_test;

namespace {

class TreeKeys : public EditorTest {
protected:
    // Process 3 "Optics": a single layer (slot 1), a co-deposition group (slots 2 and 3) and a
    // single layer (slot 4).
    void SetUp() override {
        EditorTest::SetUp();
        MakeChain(3, "1 | 2+3 | 4");
        for (int s = 1; s <= 4; ++s) LayerPool[static_cast<size_t>(s)].Output_Number = static_cast<int16_t>(s);
        ProcessList[3].Name = "Optics";
        frmProcess& f = newForm();
        f.UpdateTreeView();
        f.show();
        QApplication::setActiveWindow(&f);
        ASSERT_TRUE(QTest::qWaitForWindowActive(&f));
        f.cmdOK->setFocus(Qt::OtherFocusReason);
    }

    frmProcess& f() { return *form; }

    static QWidget* focus() { return QApplication::focusWidget(); }
    static void key(Qt::Key k, Qt::KeyboardModifiers m = Qt::NoModifier) {
        QWidget* w = focus();
        ASSERT_NE(w, nullptr);
        QTest::keyClick(w, k, m);
    }
    // Tab (at most once round the window) until the widget has the focus.
    static bool tabTo(QWidget* target) {
        for (int i = 0; i < 20 && focus() != target; ++i) key(Qt::Key_Tab);
        return focus() == target;
    }
    // On the tree, from its first node, down the arrow keys to the node with this key: Right
    // opens a process, Down moves on.
    void arrowTo(const QString& nodeKey) {
        QTreeWidgetItem* target = f().NodeByKey(nodeKey);
        ASSERT_NE(target, nullptr);
        auto leadsTo = [target](QTreeWidgetItem* node) {
            for (QTreeWidgetItem* up = target->parent(); up; up = up->parent())
                if (up == node) return true;
            return false;
        };
        ASSERT_TRUE(tabTo(f().TV1));
        key(Qt::Key_Home);
        for (int i = 0; i < 120 && f().TV1->currentItem() != target; ++i) {
            QTreeWidgetItem* cur = f().TV1->currentItem();
            key(cur && leadsTo(cur) && !cur->isExpanded() ? Qt::Key_Right : Qt::Key_Down);
        }
        ASSERT_EQ(frmProcess::NodeKey(f().TV1->currentItem()), nodeKey);
    }
    // Arms a mode by the keyboard, as its button is reached and pressed.
    void arm(QPushButton* b) {
        ASSERT_TRUE(tabTo(b));
        key(Qt::Key_Space);
    }
};

class TreeKeysOpenTheLayerEditor : public TreeKeys, public ::testing::WithParamInterface<Qt::Key> {};

TEST_P(TreeKeysOpenTheLayerEditor, OnTheSelectedLayerNode) {
    SetProcessSubEditor(ProcessSubEditor::Layer, ShowLayerEditor);
    arrowTo(QStringLiteral("L2,P3"));
    QString title;
    int layer = 0, process = 0;
    QTimer::singleShot(0, [&] {
        QWidget* m = QApplication::activeModalWidget();
        if (!m) return;
        title = m->windowTitle();
        layer = CurrentLayerNum;
        process = CurrentProcessNum;
        QTest::keyClick(m, Qt::Key_Escape);
    });
    key(GetParam());
    EXPECT_EQ(title, QStringLiteral("Layer Edit"));
    EXPECT_EQ(layer, 2);
    EXPECT_EQ(process, 3);
    // Back in the tree, on the same node; nothing else opened.
    EXPECT_EQ(f().focusWidget(), f().TV1);
    EXPECT_EQ(frmProcess::NodeKey(f().TV1->currentItem()), QStringLiteral("L2,P3"));
    EXPECT_TRUE(dialogs.boxes.isEmpty());
    EXPECT_TRUE(f().isVisible());
}

INSTANTIATE_TEST_SUITE_P(Keys, TreeKeysOpenTheLayerEditor, ::testing::Values(Qt::Key_Return, Qt::Key_Enter, Qt::Key_Space),
                         [](const ::testing::TestParamInfo<Qt::Key>& info) {
                             return info.param == Qt::Key_Return ? std::string("Return")
                                    : info.param == Qt::Key_Enter ? std::string("Enter")
                                                                  : std::string("Space");
                         });

TEST_F(TreeKeys, F2OnALayerNodeOpensNothingAndAHeldReturnOpensOnce) {
    int opened = 0;
    SetProcessSubEditor(ProcessSubEditor::Layer, [&](QWidget*) { ++opened; });
    arrowTo(QStringLiteral("L1,P3"));
    key(Qt::Key_F2);
    EXPECT_EQ(opened, 0);
    // A held key: the press, then the repeats while it stays down.
    QTest::keyPress(f().TV1, Qt::Key_Return);
    for (int i = 0; i < 3; ++i) {
        QKeyEvent repeat(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QString(), true);
        QApplication::sendEvent(f().TV1, &repeat);
    }
    QTest::keyRelease(f().TV1, Qt::Key_Return);
    EXPECT_EQ(opened, 1);
}

TEST_F(TreeKeys, F2AndReturnOnAProcessNodeRenameIt) {
    arrowTo(QStringLiteral("P3"));
    dialogs.inputAnswers = {QStringLiteral("Lenses"), QStringLiteral("Mirrors")};
    key(Qt::Key_F2);
    ASSERT_EQ(dialogs.inputs.size(), 1);
    EXPECT_EQ(dialogs.inputs[0].prompt, QStringLiteral("Enter new name:"));
    EXPECT_EQ(dialogs.inputs[0].title, QStringLiteral("Edit Process"));
    EXPECT_EQ(ProcessList[3].Name.trimmed(), QStringLiteral("Lenses"));
    EXPECT_EQ(f().Node(3)->text(0), QStringLiteral("Lenses          "));
    key(Qt::Key_Return);
    EXPECT_EQ(dialogs.inputs.size(), 2);
    EXPECT_EQ(ProcessList[3].Name.trimmed(), QStringLiteral("Mirrors"));
}

TEST_F(TreeKeys, ArmedInsertLayerActsOnTheNodeTheKeyIsPressedOn) {
    arm(f().cmdInsertLayer);
    ASSERT_TRUE(f().InsertLayerArmed);
    arrowTo(QStringLiteral("P3"));
    // F2 on the process renames it only when its click would: with Insert Layer armed it does not.
    key(Qt::Key_F2);
    EXPECT_TRUE(dialogs.inputs.isEmpty());
    EXPECT_TRUE(f().InsertLayerArmed);
    key(Qt::Key_Return);
    EXPECT_FALSE(f().InsertLayerArmed);
    EXPECT_EQ(ProcessList[3].Number_Layers, 4);
    EXPECT_EQ(ProcessList[3].Number_Act_Layers, 5);
    EXPECT_EQ(ProcessList[3].First_Layer, 5);   // the lowest free slot, at the top
    EXPECT_TRUE(dialogs.inputs.isEmpty());
}

TEST_F(TreeKeys, ArmedInsertCoDepAndDeleteLayerActOnTheSelectedLayer) {
    arm(f().cmdInsertCoDep);
    ASSERT_TRUE(f().InsertCoDepArmed);
    arrowTo(QStringLiteral("L4,P3"));
    key(Qt::Key_Space);
    EXPECT_FALSE(f().InsertCoDepArmed);
    EXPECT_EQ(LayerPool[4].CoDep_Layer, 5);
    EXPECT_EQ(ProcessList[3].Number_Layers, 3);
    EXPECT_EQ(ProcessList[3].Number_Act_Layers, 5);

    arm(f().cmdDeleteLayer);
    ASSERT_TRUE(f().DeleteLayerArmed);
    arrowTo(QStringLiteral("L1,P3"));
    key(Qt::Key_Return);
    EXPECT_FALSE(f().DeleteLayerArmed);
    EXPECT_EQ(ProcessList[3].First_Layer, 2);
    EXPECT_EQ(ProcessList[3].Number_Layers, 2);
    EXPECT_EQ(ProcessList[3].Number_Act_Layers, 4);
    EXPECT_EQ(LayerPool[1].Free, 1);
    EXPECT_TRUE(dialogs.boxes.isEmpty()) << dialogs.boxTexts().join(QLatin1Char('|')).toStdString();
}

TEST_F(TreeKeys, ReturnOnAFilmNodeOpensItsFilmAndTheTreeHasItsName) {
    int opened = 0;
    SetProcessSubEditor(ProcessSubEditor::Film, [&](QWidget*) { ++opened; });
    arrowTo(QStringLiteral("F1,P3,L4"));
    key(Qt::Key_Return);
    EXPECT_EQ(opened, 1);
    EXPECT_EQ(CurrentFilmNum, 1);
    EXPECT_EQ(CurrentLayerNum, 4);
    EXPECT_EQ(f().TV1->accessibleName(), QStringLiteral("Processes and Layers"));
}

}  // namespace
