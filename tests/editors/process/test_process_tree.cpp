// The process tree offscreen: node keys, texts and positions, expansion across rebuilds, the
// armed chain operations from clicks, and renaming through the input box.
#include "ProcessEditorFixture.h"

#include <QPushButton>
#include <QTreeWidget>

using namespace editor_test;

namespace {

QStringList ChildKeys(QTreeWidgetItem* node) {
    QStringList out;
    for (int i = 0; i < node->childCount(); ++i) out << frmProcess::NodeKey(node->child(i));
    return out;
}
QStringList ChildTexts(QTreeWidgetItem* node) {
    QStringList out;
    for (int i = 0; i < node->childCount(); ++i) out << node->child(i)->text(0);
    return out;
}

class ProcessTree : public EditorTest {
protected:
    // Process 3: a single layer, a two-layer co-deposition group and another single layer, with
    // outputs 1, 2, 3, 4 and films 1, 2, 3, 4.
    void SetUp() override {
        EditorTest::SetUp();
        MakeChain(3, "1 | 2+3 | 4");
        for (int s = 1; s <= 4; ++s) {
            LayerPool[static_cast<size_t>(s)].Output_Number = static_cast<int16_t>(s);
            LayerPool[static_cast<size_t>(s)].Film_Number = static_cast<int16_t>(s);
        }
        FilmList[2].Name = "Gold";
        ProcessList[3].Name = "Optics";
        newForm().UpdateTreeView();
    }
    frmProcess& f() { return *form; }
};

}  // namespace

TEST_F(ProcessTree, NodesKeysAndTextsFollowTheChains) {
    EXPECT_EQ(f().NodeCount(), 99 + 2 * 4);
    EXPECT_EQ(f().TV1->topLevelItemCount(), 99);
    for (int p : {1, 3, 99}) {
        QTreeWidgetItem* n = f().Node(p);
        ASSERT_NE(n, nullptr);
        EXPECT_EQ(frmProcess::NodeKey(n), QStringLiteral("P%1").arg(p));
        EXPECT_EQ(n->text(0), ProcessList[static_cast<size_t>(p)].Name.str());
        EXPECT_EQ(n->text(0).size(), 16);  // the stored field, pad blanks included
    }
    EXPECT_EQ(f().Node(3)->text(0), QStringLiteral("Optics          "));
    EXPECT_EQ(f().Node(1)->childCount(), 0);  // a process without layers

    QTreeWidgetItem* p3 = f().NodeByKey(QStringLiteral("P3"));
    EXPECT_EQ(ChildKeys(p3), (QStringList{"L1,P3", "L2,P3", "L3,P3", "L4,P3"}));
    EXPECT_EQ(ChildTexts(p3), (QStringList{"Layer 1", "Layer 2.2", "->Layer 2.3", "Layer 3"}));
    // Each layer's only child is its film; layer and film follow each other in node order.
    QTreeWidgetItem* l2 = f().NodeByKey(QStringLiteral("L2,P3"));
    ASSERT_EQ(l2->childCount(), 1);
    EXPECT_EQ(frmProcess::NodeKey(l2->child(0)), QStringLiteral("F2,P3,L2"));
    EXPECT_EQ(l2->child(0)->text(0), QStringLiteral("Gold            "));
    EXPECT_EQ(f().Node(100), f().NodeByKey(QStringLiteral("L1,P3")));
    EXPECT_EQ(f().Node(101), f().NodeByKey(QStringLiteral("F1,P3,L1")));
    EXPECT_EQ(f().Node(102), l2);

    EXPECT_EQ(frmProcess::GetNum(QStringLiteral("L12,P3"), 1), 12);
    EXPECT_EQ(frmProcess::GetNum(QStringLiteral("L12,P3"), 2), 3);
    EXPECT_EQ(frmProcess::GetNum(QStringLiteral("F7,P3,L12"), 3), 12);
    EXPECT_EQ(frmProcess::GetNum(QStringLiteral("P45"), 1), 45);
}

TEST_F(ProcessTree, ASlotSharedByTwoProcessesGetsAKeyUnderEach) {
    MakeChain(5, "1");
    f().UpdateTreeView();
    EXPECT_NE(f().NodeByKey(QStringLiteral("L1,P3")), nullptr);
    EXPECT_NE(f().NodeByKey(QStringLiteral("L1,P5")), nullptr);
    EXPECT_NE(f().NodeByKey(QStringLiteral("F1,P5,L1")), nullptr);
}

TEST_F(ProcessTree, ExpansionOfProcessNodesSurvivesEveryRebuild) {
    f().Node(3)->setExpanded(true);
    f().NodeByKey(QStringLiteral("L2,P3"))->setExpanded(true);
    f().UpdateTreeView();
    EXPECT_TRUE(f().Node(3)->isExpanded());
    EXPECT_FALSE(f().Node(2)->isExpanded());
    EXPECT_TRUE(f().NodeByKey(QStringLiteral("L2,P3"))->isExpanded());  // same position, same node

    // A delete rebuilds the whole tree: process nodes keep their state.
    f().DeleteLayerArmed = true;
    f().TV1_NodeClick(f().NodeByKey(QStringLiteral("L1,P3")));
    EXPECT_FALSE(f().DeleteLayerArmed);
    EXPECT_TRUE(f().Node(3)->isExpanded());
    EXPECT_EQ(ChildTexts(f().Node(3)), (QStringList{"Layer 1.2", "->Layer 1.3", "Layer 2"}));
}

TEST_F(ProcessTree, InsertsRebuildOnlyTheirProcessWithOutputsShown) {
    f().cmdInsertLayer->click();
    EXPECT_TRUE(f().InsertLayerArmed);
    f().cmdDeleteLayer->click();  // another mode cannot be armed meanwhile
    EXPECT_FALSE(f().DeleteLayerArmed);
    f().TV1_NodeClick(f().NodeByKey(QStringLiteral("L3,P3")));  // a member: after the whole group
    EXPECT_FALSE(f().InsertLayerArmed);
    EXPECT_EQ(ProcessList[3].Number_Layers, 4);
    EXPECT_EQ(ProcessList[3].Number_Act_Layers, 5);
    EXPECT_EQ(CurrentProcessNum, 3);
    QTreeWidgetItem* p3 = f().Node(3);
    EXPECT_TRUE(p3->isExpanded());
    EXPECT_EQ(ChildKeys(p3), (QStringList{"L1,P3", "L2,P3", "L3,P3", "L5,P3", "L4,P3"}));
    EXPECT_EQ(ChildTexts(p3), (QStringList{"Layer 1.1", "Layer 2.2", "->Layer 2.3", "Layer 3.1", "Layer 4.4"}));
    // The re-created nodes went to the end of the node list; the new layer shows film 1.
    EXPECT_EQ(f().NodeCount(), 99 + 2 * 5);
    EXPECT_EQ(f().Node(f().NodeCount() - 1), f().NodeByKey(QStringLiteral("L4,P3")));
    EXPECT_EQ(frmProcess::NodeKey(f().NodeByKey(QStringLiteral("L5,P3"))->child(0)), QStringLiteral("F1,P3,L5"));

    // Co-deposition on a member node: refused with the message, and the mode is cleared.
    f().cmdInsertCoDep->click();
    f().TV1_NodeClick(f().NodeByKey(QStringLiteral("L3,P3")));
    EXPECT_FALSE(f().InsertCoDepArmed);
    EXPECT_EQ(dialogs.boxTexts(), QStringList{" Click the top layer for this layer number."});
    // On a single layer it turns the layer into a head.
    f().cmdInsertCoDep->click();
    f().TV1_NodeClick(f().NodeByKey(QStringLiteral("L4,P3")));
    EXPECT_EQ(ChildTexts(f().Node(3)).mid(3), (QStringList{"Layer 3.1", "Layer 4.4", "->Layer 4.1"}));
    EXPECT_EQ(ProcessList[3].Number_Layers, 4);
    EXPECT_EQ(ProcessList[3].Number_Act_Layers, 6);

    // Insert on an empty process's node.
    f().cmdInsertLayer->click();
    f().TV1_NodeClick(f().Node(7));
    EXPECT_EQ(ChildTexts(f().Node(7)), QStringList{"Layer 1.1"});
    EXPECT_EQ(ProcessList[7].First_Layer, 7);
}

TEST_F(ProcessTree, AClickWithoutAMatchingModeEditsAndKeepsTheModeArmed) {
    f().DeleteLayerArmed = true;
    dialogs.inputAnswers << QStringLiteral("Renamed");
    f().TV1_NodeClick(f().Node(4));  // a process node: rename, the delete stays armed
    EXPECT_TRUE(f().DeleteLayerArmed);
    EXPECT_EQ(ProcessList[4].Name.str(), QStringLiteral("Renamed         "));
    EXPECT_EQ(f().Node(4)->text(0), QStringLiteral("Renamed         "));
    f().TV1_NodeClick(f().NodeByKey(QStringLiteral("F2,P3,L2")));  // a film node: no editor yet
    EXPECT_TRUE(f().DeleteLayerArmed);
    EXPECT_EQ(CurrentFilmNum, 2);
    EXPECT_EQ(CurrentLayerNum, 2);
}

TEST_F(ProcessTree, RenamingAsksAgainOnADuplicateAndKeepsSixteenCharacters) {
    // Differs from process 5's name only in letter case: refused with that process's number.
    dialogs.inputAnswers << QStringLiteral("  process 5 ") << QStringLiteral("  Lens coat  ");
    CurrentProcessNum = 3;
    f().RenameProcess();
    ASSERT_EQ(dialogs.inputs.size(), 2);
    EXPECT_EQ(dialogs.inputs[0].prompt, QStringLiteral("Enter new name:"));
    EXPECT_EQ(dialogs.inputs[0].title, QStringLiteral("Edit Process"));
    EXPECT_EQ(dialogs.inputs[0].defaultText, QStringLiteral("Optics"));
    EXPECT_EQ(dialogs.boxTexts(), QStringList{"Duplicate Name @ Process #5."});
    EXPECT_EQ(dialogs.boxes[0].buttons, vbOKOnly);
    EXPECT_EQ(dialogs.boxes[0].icon, 0);
    EXPECT_EQ(ProcessList[3].Name.str(), QStringLiteral("Lens coat       "));

    // A 20-character answer keeps its first 16 characters, blanks included.
    dialogs.inputAnswers << QStringLiteral(" 1234567890123456789");
    f().RenameProcess();
    EXPECT_EQ(ProcessList[3].Name.str(), QStringLiteral(" 123456789012345"));

    // The own name in other letters, an empty answer and Cancel change nothing.
    const Name16Text before = ProcessList[3].Name;
    dialogs.inputAnswers << QStringLiteral("123456789012345") << QString() << std::nullopt;
    f().RenameProcess();
    f().RenameProcess();
    f().RenameProcess();
    EXPECT_EQ(ProcessList[3].Name, before);
}

TEST_F(ProcessTree, TypedNamesAreLimitedToCharactersTheInstrumentCommandsCanCarry) {
    dialogs.inputAnswers << QString::fromUtf8("Lens\xC3\xA9") << QStringLiteral("Hi!") << QStringLiteral("Lens-2 (A)");
    CurrentProcessNum = 3;
    f().RenameProcess();
    EXPECT_EQ(dialogs.inputs.size(), 3);
    EXPECT_EQ(dialogs.boxes.size(), 2);
    EXPECT_EQ(ProcessList[3].Name.str(), QStringLiteral("Lens-2 (A)      "));
}

TEST_F(ProcessTree, ARealClickThatRebuildsTheTreeUnderTheMouseIsSafe) {
    f().show();
    f().Node(3)->setExpanded(true);
    QTreeWidgetItem* target = f().NodeByKey(QStringLiteral("L4,P3"));
    ASSERT_NE(target, nullptr);
    f().TV1->scrollToItem(target);
    const QRect r = f().TV1->visualItemRect(target);
    ASSERT_TRUE(r.isValid());
    f().cmdDeleteLayer->click();
    // The clicked node is deleted by the rebuild while the view is still handling the click.
    QTest::mouseClick(f().TV1->viewport(), Qt::LeftButton, Qt::NoModifier, r.center());
    EXPECT_FALSE(f().DeleteLayerArmed);
    EXPECT_EQ(ProcessList[3].Number_Layers, 2);
    EXPECT_EQ(ChildTexts(f().Node(3)), (QStringList{"Layer 1", "Layer 2.2", "->Layer 2.3"}));
    EXPECT_TRUE(f().Node(3)->isExpanded());
}

TEST_F(ProcessTree, AFilmNodeThatNamesNoFilmOpensNoEditor) {
    int opened = 0;
    SetProcessSubEditor(ProcessSubEditor::Film, [&](QWidget*) { ++opened; });
    LayerPool[4].Film_Number = -1;  // damaged: a chain record without a film
    f().UpdateTreeView();
    QTreeWidgetItem* film = f().NodeByKey(QStringLiteral("F-1,P3,L4"));
    ASSERT_NE(film, nullptr);
    EXPECT_TRUE(film->text(0).isEmpty());
    f().TV1_NodeClick(film);
    EXPECT_EQ(opened, 0);
    f().TV1_NodeClick(f().NodeByKey(QStringLiteral("F2,P3,L2")));
    EXPECT_EQ(opened, 1);
    EXPECT_EQ(CurrentFilmNum, 2);
    SetProcessSubEditor(ProcessSubEditor::Film, {});
}
