// The layer editor: its three grids' row tables, the window opened from a layer node of the
// process tree (film list, OK renaming the nodes, Escape giving every slot back, the close box),
// and the single-layer transfers against the simulated instrument over loopback.
#include "ProcessEditorFixture.h"
#include "common/Artefacts.h"
#include "editors/grid/ParamGrid.h"
#include "editors/process/RegisterEditors.h"
#include "editors/process/frmLayer.h"
#include "link/CmdProcess.h"
#include "support/Numbers.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>

namespace editor_test {
namespace {

const QString kTimeMessage = QStringLiteral(
    "Valid Time values are hh:mm:ss from 00:00:00 to 1:39:59, or 0 to 5999 seconds.");

class LayerEditorTest : public EditorTest {
protected:
    void SetUp() override {
        EditorTest::SetUp();
        RegisterParameterEditors();
        CurrentProcessNum = 12;
        CurrentLayerNum = 45;
        LayerRecord& l = LayerPool[45];
        l.Film_Number = 3;
        l.Output_Number = 2;
        l.Rate = 12.5;
        l.FS_Rate = 10;
        l.FS_Thick = 1;
        l.Max_Power1 = 25;
        FilmList[3].Name = QStringLiteral("Gold");
        FilmList[7].Name = QStringLiteral("Chrome");
    }

    LayerRecord& slot() { return LayerPool[45]; }

    // The first modal frmLayer on screen (opened from the tree by a click).
    static frmLayer* openLayerEditor() {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* f = qobject_cast<frmLayer*>(w); f && f->isVisible()) return f;
        return nullptr;
    }

    // Runs `script` on the layer editor once it is shown by `open`, which blocks in its modal run.
    void whileOpen(const std::function<void()>& open, const std::function<void(frmLayer&)>& script) {
        bool ran = false;
        auto* poll = new QTimer;
        poll->setInterval(10);
        QObject::connect(poll, &QTimer::timeout, [&, poll] {
            frmLayer* f = openLayerEditor();
            if (!f || ran) return;
            ran = true;
            poll->stop();
            script(*f);
            if (f->isVisible()) f->closeWindow(QDialog::Rejected);  // a failed script still ends the run
        });
        poll->start();
        open();
        delete poll;
        EXPECT_TRUE(ran);
    }
};

// Every text row of the three grids: both ends accepted, a hundredth beyond rejected with the
// row's exact message and the stored value put back in the row's own form; "" and "abc" read as
// the zero text.
TEST_F(LayerEditorTest, EveryTextRowChecksItsRangeWithItsOwnMessageAndRestoreForm) {
    frmLayer form;
    form.Form_Load();
    struct Row {
        ParamGrid* grid;
        int row;
        double lo, hi;
        const char* message;
        double stored;         // the member before the rejected entry
        const char* restored;  // how the cell shows it afterwards
    };
    slot() = LayerRecord{};
    const Row rows[] = {
        {form.grdLayer1, 0, 0, 999.9, "Valid Rate values are 0.0 to 999.9", 25, "25.0"},
        {form.grdLayer1, 1, 0, 999.99, "Valid Thickness values are 0.0 to 999.99", 1.5, "1.500"},
        {form.grdLayer1, 3, 0, 999.99, "Valid Thickness values are 0.0 to 999.99", 2, "2.000"},
        {form.grdLayer2, 0, 0, 99.9, "Valid Slew rate values are 0.0 to 99.9%/sec.", 25, "25"},
        {form.grdLayer2, 1, 0, 99.9, "Valid Power values are 0.0 to 99.9", 25, "25"},
        {form.grdLayer2, 2, 0, 99.9, "Valid Power values are 0.0 to 99.9", 2.5, "2.5"},
        {form.grdLayer2, 3, 0, 99, "Valid Alarm values are 0 to 99 sec.", 3, "3"},
        {form.grdLayer2, 4, 0, 99.9, "Valid Alarm values are 0 to 99.9 %", 4, "4"},
        {form.grdLayer2, 5, 0, 99.9, "Valid Alarm values are 0 to 99.9 %", 5, "5"},
        {form.grdLayer2, 6, 0, 99.9, "Valid Alarm values are 0 to 99.9 %", 6, "6"},
        {form.grdLayer2, 7, 1, 999.9, "Valid Rate values are 1.0 to 999.9", 10, "10.0"},
        {form.grdLayer2, 8, 0.1, 999.9, "Valid Thickness values are 0.1 to 999.9", 1, "1.0"},
        {form.grdLayer3, 1, 0, 999.99, "Valid Thickness values are 0 to 999.99", 0, "0"},
        {form.grdLayer3, 2, 0, 999.9, "Valid Rate values are 0 to 999.9", 7.5, "7.5"},
        {form.grdLayer3, 5, 0, 999.99, "Valid Thickness values are 0 to 999.99", 1, "1"},
        {form.grdLayer3, 6, 0, 999.9, "Valid Rate values are 0 to 999.9", 2, "2"},
        {form.grdLayer3, 9, 0, 999.99, "Valid Thickness values are 0 to 999.99", 3, "3"},
        {form.grdLayer3, 10, 0, 999.9, "Valid Rate values are 0 to 999.9", 4, "4"},
    };
    for (const Row& r : rows) {
        const CellRule& rule = r.grid->rule(r.row, 0);
        const QString where = r.grid->objectName() + QLatin1Char(' ') + r.grid->caption(r.row);
        ASSERT_EQ(rule.kind, CellKind::Number) << where.toStdString();
        for (double v : {r.lo, r.hi}) {
            dialogs.boxes.clear();
            const CommitResult res = Commit(rule, NumberText(v), -1);
            EXPECT_TRUE(res.stored) << where.toStdString() << " " << v;
            EXPECT_DOUBLE_EQ(rule.member.get(), v) << where.toStdString();
            EXPECT_TRUE(dialogs.boxes.isEmpty()) << where.toStdString();
        }
        for (double v : {r.lo - 0.01, r.hi + 0.01}) {
            rule.member.set(r.stored);
            dialogs.boxes.clear();
            const CommitResult res = Commit(rule, NumberText(v), -1);
            EXPECT_TRUE(res.rejected) << where.toStdString() << " " << v;
            EXPECT_DOUBLE_EQ(rule.member.get(), r.stored) << where.toStdString();
            EXPECT_EQ(res.cellText.value_or(QString()), QString::fromLatin1(r.restored)) << where.toStdString();
            EXPECT_EQ(dialogs.boxTexts(), QStringList{QString::fromLatin1(r.message)}) << where.toStdString();
        }
        for (const char* zero : {"", "abc"}) {
            rule.member.set(r.stored);
            dialogs.boxes.clear();
            const CommitResult res = Commit(rule, QString::fromLatin1(zero), -1);
            if (r.lo <= 0) {
                EXPECT_TRUE(res.stored) << where.toStdString();
                EXPECT_EQ(rule.member.get(), 0) << where.toStdString();
                EXPECT_EQ(res.cellText.value_or(QString()), "0") << where.toStdString();
            } else {
                // "FS Rate" and "FS Thick" start above 0: the zero text is refused.
                EXPECT_TRUE(res.rejected) << where.toStdString();
                EXPECT_EQ(dialogs.boxTexts(), QStringList{QString::fromLatin1(r.message)}) << where.toStdString();
            }
        }
    }
}

TEST_F(LayerEditorTest, ListAndTimeRowsShowAndStoreTheirValues) {
    LayerRecord& l = slot();
    l.Start_Mode = 2;
    l.Sensor1 = 0;
    l.Sensor2 = 2;
    l.Output_Number = 3;
    l.Ramp2_Enabled = 0.5;
    l.Time_Setpoint = 5999;
    const LayerRecord neighbour44 = LayerPool[44], neighbour46 = LayerPool[46];
    l.Ramp3_Enabled = 1;
    frmLayer form;
    form.Form_Load();
    // The switches show their items for 0 and 1; any other value (from the instrument or a file)
    // shows as it is, not as the item that 1 stands for.
    EXPECT_EQ(form.grdLayer1->cellText(4, 0), "2");
    EXPECT_EQ(form.grdLayer1->cellText(5, 0), "Off");
    EXPECT_EQ(form.grdLayer1->cellText(6, 0), "2");
    EXPECT_EQ(form.grdLayer1->cellText(9, 0), "3");
    EXPECT_EQ(form.grdLayer1->cellText(2, 0), "1:39:59");
    EXPECT_EQ(form.grdLayer3->cellText(4, 0), "0.5");
    EXPECT_EQ(form.grdLayer3->cellText(8, 0), "Enable");
    EXPECT_EQ(form.grdLayer3->cellText(0, 0), "Disable");
    EXPECT_EQ(form.grdLayer3->caption(11), "Ramp3 Time");
    EXPECT_EQ(form.grdLayer2->caption(9), "");

    // "Source" offers 1 to 4 whatever the channel count and stores the picked number.
    const CellRule& source = form.grdLayer1->rule(9, 0);
    EXPECT_EQ(source.listItems(), (QStringList{"1", "2", "3", "4"}));
    EXPECT_TRUE(Commit(source, QStringLiteral("4"), 3).stored);
    EXPECT_EQ(l.Output_Number, 4);
    // Disabling a ramp keeps its start, rate and time.
    l.Ramp1_Start = 5;
    EXPECT_TRUE(Commit(form.grdLayer3->rule(0, 0), QStringLiteral("Disable"), 0).stored);
    EXPECT_EQ(l.Ramp1_Enabled, 0);
    EXPECT_EQ(l.Ramp1_Start, 5);
    // Times: "1:30" is an hour and a half, 90 is seconds, 6000 and 2:00:00 are refused.
    const CellRule& time = form.grdLayer3->rule(3, 0);
    EXPECT_EQ(Commit(time, QStringLiteral("1:30"), -1).cellText.value_or(QString()), "1:30:00");
    EXPECT_EQ(l.Ramp1_Time, 5400);
    EXPECT_TRUE(Commit(time, QStringLiteral("6000"), -1).rejected);
    EXPECT_EQ(l.Ramp1_Time, 5400);
    EXPECT_EQ(dialogs.boxTexts(), QStringList{kTimeMessage});
    // Typing into a row below the last parameter stores nothing.
    EXPECT_EQ(form.grdLayer1->rule(10, 0).kind, CellKind::Empty);
    EXPECT_EQ(form.grdLayer1->cellKind(10, 0), EditKind::None);
    // Edits reach only the shown slot.
    EXPECT_EQ(LayerPool[44], neighbour44);
    EXPECT_EQ(LayerPool[46], neighbour46);
}

TEST_F(LayerEditorTest, TheFilmListNamesTheFiftyFilmsAndAPickSetsTheFilm) {
    frmLayer form;
    form.Form_Load();
    ASSERT_EQ(form.cboFilms->count(), NUM_FILMS);
    EXPECT_EQ(form.cboFilms->itemText(2), Name16(QStringLiteral("Gold")));
    EXPECT_EQ(form.cboFilms->currentIndex(), 2);
    form.cboFilms_Click(6);
    EXPECT_EQ(slot().Film_Number, 7);
    form.cboFilms_Click(-1);  // not a film: the layer's film is selected again
    EXPECT_EQ(slot().Film_Number, 7);
    EXPECT_EQ(form.cboFilms->currentIndex(), 6);
    // Off line both transfer buttons stay disabled.
    EXPECT_FALSE(form.cmdUpLoad->isEnabled());
    EXPECT_FALSE(form.cmdDnLoad->isEnabled());

    slot().Film_Number = 0;
    frmLayer none;
    none.Form_Load();
    EXPECT_EQ(none.cboFilms->currentIndex(), -1);
}

TEST_F(LayerEditorTest, OpenedFromTheTreeOkRenamesTheLayerAndFilmNodes) {
    MakeChain(12, QStringLiteral("45+46"));
    slot().Film_Number = 3;
    slot().Output_Number = 2;
    frmProcess& pf = newForm();
    pf.UpdateTreeView();
    QTreeWidgetItem* node = pf.NodeByKey(QStringLiteral("L45,P12"));
    ASSERT_NE(node, nullptr);
    ASSERT_EQ(node->text(0), "Layer 1.2");
    whileOpen([&] { pf.TV1_NodeClick(node); },
              [&](frmLayer& f) {
                  EXPECT_EQ(f.windowTitle(), "Layer Edit");
                  EXPECT_EQ(f.grdLayer1->cellText(0, 0), "12.5");
                  // A typed rate, a picked output and a picked film, then OK.
                  f.grdLayer1->startEdit(0, 0);
                  auto* e = qobject_cast<QLineEdit*>(f.grdLayer1->indexWidget(f.grdLayer1->currentIndex()));
                  ASSERT_NE(e, nullptr);
                  e->setText(QStringLiteral("33.3"));
                  e->setModified(true);
                  EXPECT_TRUE(Commit(f.grdLayer1->rule(9, 0), QStringLiteral("4"), 3).stored);
                  f.cboFilms->setCurrentIndex(6);
                  f.cboFilms_Click(6);
                  f.cmdOK_Click();
              });
    EXPECT_DOUBLE_EQ(slot().Rate, 33.3);
    EXPECT_EQ(slot().Output_Number, 4);
    // The film changed: the tree is rebuilt from the records after the editor closes.
    QTreeWidgetItem* layerNode = pf.NodeByKey(QStringLiteral("L45,P12"));
    ASSERT_NE(layerNode, nullptr);
    EXPECT_EQ(layerNode->text(0), "Layer 1.4");
    ASSERT_NE(pf.NodeByKey(QStringLiteral("F7,P12,L45")), nullptr);
    EXPECT_EQ(pf.NodeByKey(QStringLiteral("F7,P12,L45"))->text(0), Name16(QStringLiteral("Chrome")));
}

TEST_F(LayerEditorTest, OkRewritesTheSelectedNodeWithoutARebuild) {
    MakeChain(12, QStringLiteral("45+46"));
    slot().Film_Number = 3;
    frmProcess& pf = newForm();
    pf.UpdateTreeView();
    QTreeWidgetItem* node = pf.NodeByKey(QStringLiteral("L45,P12"));
    ASSERT_NE(node, nullptr);
    slot().Output_Number = 3;
    frmLayer form(nullptr, node);
    form.Form_Load();
    form.cboFilms->setEditText(QStringLiteral("typed, not picked"));
    form.cmdOK_Click();
    EXPECT_EQ(node->text(0), "Layer 1.3");
    // Typed text names the film node after the layer's own film.
    EXPECT_EQ(node->child(0)->text(0), Name16(QStringLiteral("Gold")));
    EXPECT_EQ(frmProcess::NodeKey(node->child(0)), "F3,P12,L45");
    EXPECT_EQ(pf.NodeByKey(QStringLiteral("F3,P12,L45")), node->child(0));

    // A node text without "." after its first character is left alone.
    QTreeWidgetItem plain(QStringList{QStringLiteral("Layer 1")});
    frmLayer other(nullptr, &plain);
    other.Form_Load();
    other.cmdOK_Click();
    EXPECT_EQ(plain.text(0), "Layer 1");
}

TEST_F(LayerEditorTest, EscapeGivesBackEverySlotAndTheCloseBoxKeepsTheEdits) {
    Simulator& s = serve();
    SimParamsOf(s).layers[45][1] = 4321;  // 432.1 A/s in the instrument
    LayerPool[300].Rate = 7;
    const LayerTable before = LayerPool;
    {
        frmLayer form;
        form.Form_Load();
        form.show();
        EXPECT_TRUE(Commit(form.grdLayer2->rule(1, 0), QStringLiteral("50"), -1).stored);
        form.cmdUpLoad_Click();
        EXPECT_DOUBLE_EQ(slot().Rate, 432.1);
        EXPECT_EQ(form.grdLayer1->cellText(0, 0), "432.1");
        QTest::keyClick(&form, Qt::Key_Escape);
        EXPECT_FALSE(form.isVisible());
        EXPECT_TRUE(LayerPool == before);
    }
    {
        frmLayer form;
        form.Form_Load();
        form.show();
        EXPECT_TRUE(Commit(form.grdLayer2->rule(1, 0), QStringLiteral("50"), -1).stored);
        form.close();
        EXPECT_FALSE(form.isVisible());
        EXPECT_EQ(slot().Max_Power1, 50);
    }
}

TEST_F(LayerEditorTest, TransfersAreBracketedAndReloadTheGrids) {
    Simulator& s = serve();
    auto& wire = SimParamsOf(s).layers[45];
    wire[1] = 1234;  // rate in tenths
    wire[21] = 3;    // the slot's film: a layer of a chain, which a download may write
    frmLayer form;
    form.Form_Load();
    EXPECT_TRUE(form.cmdUpLoad->isEnabled());
    form.cmdUpLoad_Click();
    QStringList log = s.commandLog();
    ASSERT_EQ(log.size(), 3);
    EXPECT_EQ(log[0], "XSTART");
    EXPECT_TRUE(log[1].startsWith("D45? 1 2 3 ")) << log[1].toStdString();
    EXPECT_TRUE(log[1].endsWith(" 35"));
    EXPECT_EQ(log[2], "XSTOP");
    EXPECT_EQ(form.grdLayer1->cellText(0, 0), "123.4");
    EXPECT_TRUE(dialogs.boxes.isEmpty());

    // Edit two values in two grids and download: the instrument then holds what was edited.
    EXPECT_TRUE(Commit(form.grdLayer1->rule(1, 0), QStringLiteral("5.25"), -1).stored);
    EXPECT_TRUE(Commit(form.grdLayer2->rule(7, 0), QStringLiteral("250"), -1).stored);
    s.clearLog();
    form.cmdDnLoad_Click();
    log = s.commandLog();
    ASSERT_EQ(log.size(), 4);
    EXPECT_EQ(log[0], "XSTART");
    EXPECT_TRUE(log[1].startsWith("D45  1,")) << log[1].toStdString();
    EXPECT_TRUE(log[2].startsWith("D45  30,")) << log[2].toStdString();
    EXPECT_EQ(log[3], "XSTOP");
    EXPECT_TRUE(dialogs.boxes.isEmpty());
    for (int p = 1; p <= 35; ++p)
        EXPECT_EQ(wire[static_cast<size_t>(p)], GetLayerParam(45, p)) << "parameter " << p;
    EXPECT_EQ(wire[2], 5250);
}

TEST_F(LayerEditorTest, ASilentInstrumentShowsTheErrorAndStillUnlocks) {
    Simulator& s = serve();
    frmLayer form;
    form.Form_Load();
    const LayerRecord kept = slot();
    s.addFault(SimFault::NoReply, 1, QStringLiteral("D45?"));
    form.cmdUpLoad_Click();
    EXPECT_EQ(dialogs.boxTexts(), QStringList{"Layer Upload Error\r\nLayer 45: Timeout.\r\nThe layer keeps the values it "
                                              "had. Verify the connection to the instrument, then press UpLoad again."});
    EXPECT_EQ(s.commandLog().last(), "XSTOP");
    EXPECT_EQ(slot(), kept);

    dialogs.boxes.clear();
    s.clearLog();
    s.setStatusFor(QStringLiteral("D45 "), 'D');
    form.cmdDnLoad_Click();
    EXPECT_EQ(dialogs.boxTexts(), QStringList{"Layer Download Error\r\nLayer 45: Bad Data.\r\nThe instrument refused a "
                                              "value of the layer. Verify the layer's values, then press DnLoad again."});
    EXPECT_EQ(s.commandLog().first(), "XSTART");
    EXPECT_EQ(s.commandLog().last(), "XSTOP");
    EXPECT_EQ(slot(), kept);
}

// A start mode the instrument holds beyond what the layer's reading takes (16 bits) fails the
// upload: the message names the item and its value, and the slot keeps what it held.
TEST_F(LayerEditorTest, AnUploadOfANumberTooWideForItsMemberNamesItAndKeepsTheSlot) {
    Simulator& s = serve();
    SimParamsOf(s).layers[45][5] = 40000;
    frmLayer form;
    form.Form_Load();
    form.show();
    const LayerRecord kept = slot();
    QTest::mouseClick(form.cmdUpLoad, Qt::LeftButton);
    EXPECT_EQ(dialogs.boxTexts(),
              QStringList{"Layer Upload Error\r\nLayer 45: Bad Data.\r\nThe reply's item 5 = 40000 does not fit the "
                          "program's field.\r\nThe layer keeps the values it had. The instrument's reply could not be "
                          "read. Verify the layer's values on the instrument, then press UpLoad again."});
    EXPECT_EQ(s.commandLog().last(), "XSTOP");
    EXPECT_EQ(slot(), kept);
}

// A failed transfer, started with a click on its button, names the layer, the instrument's reason
// and what to do next, below the message's first line; the box has only OK and the program's
// title, and the instrument is unlocked afterwards.
struct Failure {
    const char* name;
    bool upload;
    char letter;  // the instrument's status letter for the layer command; 0: no reply at all
    const char* text;
};

class LayerTransferFailure : public LayerEditorTest, public ::testing::WithParamInterface<Failure> {};

TEST_P(LayerTransferFailure, NamesTheLayerTheReasonAndWhatToDo) {
    const Failure& c = GetParam();
    Simulator& s = serve();
    frmLayer form;
    form.Form_Load();
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    const LayerRecord kept = slot();
    const QString command = c.upload ? QStringLiteral("D45?") : QStringLiteral("D45 ");
    if (c.letter)
        s.setStatusFor(command, c.letter);
    else
        s.addFault(SimFault::NoReply, 1, command);
    QTest::mouseClick(c.upload ? form.cmdUpLoad : form.cmdDnLoad, Qt::LeftButton);
    ASSERT_EQ(dialogs.boxes.size(), 1);
    EXPECT_EQ(dialogs.boxes[0].text, QString::fromLatin1(c.text));
    EXPECT_EQ(dialogs.boxes[0].buttons, vbOKOnly);
    EXPECT_EQ(dialogs.boxes[0].icon, 0);
    EXPECT_EQ(dialogs.boxes[0].title, QStringLiteral("KDX740 Comm"));  // the application's title
    EXPECT_EQ(s.commandLog().last(), "XSTOP");
    EXPECT_EQ(slot(), kept);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LayerTransferFailure,
    ::testing::Values(
        Failure{"DownloadTimesOut", false, 0,
                "Layer Download Error\r\nLayer 45: Timeout.\r\nVerify the connection to the instrument, then press "
                "DnLoad again."},
        Failure{"DownloadNotReady", false, 'B',
                "Layer Download Error\r\nLayer 45: Not Ready.\r\nThe instrument was busy. Wait a moment, then press "
                "DnLoad again."},
        Failure{"DownloadBadMode", false, 'E',
                "Layer Download Error\r\nLayer 45: Bad Mode.\r\nThe instrument refused the command in its present "
                "mode. Stop the process, then press DnLoad again."},
        Failure{"DownloadRefusedValue", false, 'D',
                "Layer Download Error\r\nLayer 45: Bad Data.\r\nThe instrument refused a value of the layer. Verify "
                "the layer's values, then press DnLoad again."},
        Failure{"UploadBadCommand", true, 'C',
                "Layer Upload Error\r\nLayer 45: Bad Command.\r\nThe layer keeps the values it had. The instrument "
                "refused the request. Verify the connection to the instrument, then press UpLoad again."}),
    [](const ::testing::TestParamInfo<Failure>& info) { return std::string(info.param.name); });

TEST_F(LayerEditorTest, ClosingIsRefusedWhileATransferWaits) {
    Simulator& s = serve();
    frmLayer form;
    form.Form_Load();
    form.show();
    s.setLateDelayMs(300);
    s.addFault(SimFault::LateReply, 1, QStringLiteral("D45?"));
    bool triedDuring = false;
    QTimer::singleShot(100, &form, [&] {
        triedDuring = true;
        EXPECT_TRUE(form.Busy());
        QTest::keyClick(&form, Qt::Key_Escape);
        form.cmdOK_Click();
        form.close();
        form.cmdUpLoad_Click();  // a second transfer does not start
        EXPECT_TRUE(form.isVisible());
    });
    form.cmdUpLoad_Click();
    EXPECT_TRUE(triedDuring);
    EXPECT_FALSE(form.Busy());
    EXPECT_EQ(s.countOf(QStringLiteral("XSTART")), 1);
    EXPECT_TRUE(form.isVisible());
}

TEST_F(LayerEditorTest, Screenshot) {
    serve();
    frmLayer form;
    form.Form_Load();
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    form.grdLayer1->cellOver(0, 0);
    for (ParamGrid* g : {form.grdLayer1, form.grdLayer2, form.grdLayer3})
        for (int r = 0; r < g->dataRows(); ++r)
            if (!g->caption(r).isEmpty()) {
                const QFontMetrics fm(g->font());
                EXPECT_LE(fm.horizontalAdvance(g->caption(r)), g->columnWidth(0)) << g->caption(r).toStdString();
                EXPECT_LE(fm.horizontalAdvance(g->cellText(r, 0)), g->columnWidth(1)) << g->cellText(r, 0).toStdString();
            }
    EXPECT_TRUE(test_common::SaveScreenshot(form, QStringLiteral("layer_editor.png")));
}

}  // namespace
}  // namespace editor_test
