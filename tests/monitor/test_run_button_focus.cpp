// The run buttons at the keyboard and the mouse: a button pressed and then hidden by the phase it
// brought hands the focus to the button shown in its place, unless that one stops, resets or
// aborts; then the focus rests where no key sends anything, so a second Space never ends a run.
// And the coloured buttons look disabled while the window is disabled.
#include "MainWindowFixture.h"
#include "ScriptedInstrument.h"

#include "common/Artefacts.h"

#include <QApplication>
#include <QImage>
#include <QPushButton>
#include <QSlider>

#include <ostream>

using namespace monitor_test;

namespace {

enum class Press { Space, Mouse };

// One press: the phase the window shows, the button the user reaches (Tab from the window's
// first control, or a click), the phase the instrument then reports, where the focus goes.
struct Step {
    const char* name;
    int phaseBefore;
    const char* pressed;    // object name of the button
    Press how;
    int phaseAfter;
    const char* focusAfter;   // object name, or nullptr: no control takes it
};
void PrintTo(const Step& s, std::ostream* os) { *os << s.name; }

class RunButtonFocus : public MainWindowTest, public ::testing::WithParamInterface<Step> {
protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        writeIni(QStringLiteral("[CommSettings]\r\nStart=0\r\n"));
    }

    // At the given phase as read from the instrument, shown and active.
    frmMain& shown(ScriptedInstrument& inst, int phase) {
        frmMain& w = open();
        CommLink().NumChannels = 2;
        inst.phase = phase;
        EXPECT_EQ(GetRunStatus(), phase);   // a good reply: the link is on line
        w.tmrUpdate_Timer();
        EXPECT_EQ(w.Phase(), phase);
        w.show();
        QApplication::setActiveWindow(&w);
        EXPECT_TRUE(QTest::qWaitForWindowActive(&w));
        inst.clearLog();
        return w;
    }

    // Tab from wherever the focus is until it reaches the button (a bounded round).
    static bool tabTo(QWidget* target) {
        for (int i = 0; i < 40 && QApplication::focusWidget() != target; ++i) {
            QWidget* f = QApplication::focusWidget();
            QTest::keyClick(f ? f : QApplication::activeWindow(), Qt::Key_Tab);
        }
        return QApplication::focusWidget() == target;
    }

    static void press(QPushButton* b, Press how) {
        if (how == Press::Mouse) {
            QTest::mouseClick(b, Qt::LeftButton);
        } else {
            ASSERT_TRUE(tabTo(b)) << b->objectName().toStdString();
            QTest::keyClick(b, Qt::Key_Space);
        }
    }

    // Space at whatever has the keyboard focus now.
    static void secondSpace(frmMain& w) {
        QWidget* f = QApplication::focusWidget();
        QTest::keyClick(f ? f : static_cast<QWidget*>(&w), Qt::Key_Space);
    }
};

// The stopping commands on the wire: reset process, stop layer.
bool Stops(const QStringList& log) { return log.contains(QStringLiteral("U 1")) || log.contains(QStringLiteral("U 3")); }

TEST_P(RunButtonFocus, FocusGoesToTheButtonInItsPlaceAndNeverToOneThatStops) {
    const Step& s = GetParam();
    ScriptedInstrument inst;
    frmMain& w = shown(inst, s.phaseBefore);
    auto* pressed = w.findChild<QPushButton*>(QString::fromLatin1(s.pressed));
    ASSERT_NE(pressed, nullptr);
    ASSERT_FALSE(pressed->isHidden());
    press(pressed, s.how);
    ASSERT_EQ(QApplication::focusWidget(), pressed);
    inst.phase = s.phaseAfter;
    w.tmrUpdate_Timer();
    ASSERT_EQ(w.Phase(), s.phaseAfter);

    QWidget* f = QApplication::focusWidget();
    if (s.focusAfter) {
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(f->objectName().toStdString(), s.focusAfter);
    } else {
        // Resting on the window's surface: no button, slider or list has it.
        EXPECT_TRUE(f == nullptr || (!qobject_cast<QPushButton*>(f) && !qobject_cast<QSlider*>(f)))
            << f->objectName().toStdString();
        EXPECT_EQ(f, w.centralWidget());
    }
    for (QPushButton* stop : {w.cmdAbort, w.cmdStopLayer}) EXPECT_NE(f, stop);

    // The second press, meant for the button that was there: nothing that stops the run.
    inst.clearLog();
    secondSpace(w);
    w.tmrUpdate_Timer();
    EXPECT_FALSE(Stops(inst.log())) << inst.log().join(QLatin1Char(' ')).toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Places, RunButtonFocus,
    ::testing::Values(
        // The reported case: Auto -> Manual during a run, by key and by mouse, and back.
        Step{"AutoToManualBySpace", 13, "cmdAutoMan", Press::Space, 26, "cmdManAuto"},
        Step{"AutoToManualByMouse", 13, "cmdAutoMan", Press::Mouse, 26, "cmdManAuto"},
        Step{"ManualToAutoBySpace", 26, "cmdManAuto", Press::Space, 13, "cmdAutoMan"},
        Step{"ManualToAutoByMouse", 26, "cmdManAuto", Press::Mouse, 13, "cmdAutoMan"},
        // Stopped: Auto -> Manual is answered by Manual -> Auto in its place, the phase unchanged.
        Step{"AutoToManualWhileStopped", 0, "cmdAutoMan", Press::Space, 0, "cmdManAuto"},
        // Start Process and Start Layer give their place to Reset Process and Stop Layer.
        Step{"StartProcessBySpace", 0, "cmdStart", Press::Space, 13, nullptr},
        Step{"StartProcessByMouse", 0, "cmdStart", Press::Mouse, 13, nullptr},
        Step{"StartLayerAfterAStop", 25, "cmdStartLayer", Press::Space, 13, nullptr},
        // Stop Layer and Reset Process give theirs to Start Layer and Start Process.
        Step{"StopLayer", 13, "cmdStopLayer", Press::Space, 25, "cmdStartLayer"},
        Step{"ResetProcess", 13, "cmdAbort", Press::Mouse, 0, "cmdStart"},
        // Next Layer gives its place to Start Man Layer when the layer waits for a manual start.
        Step{"NextLayerToAManualStart", 0, "cmdNextLayer", Press::Space, 3, "cmdStartManLayer"},
        // A place left empty: Manual -> Auto when the crystal fails.
        Step{"ManualToAutoIntoCrystalFail", 26, "cmdManAuto", Press::Space, 24, nullptr}),
    [](const ::testing::TestParamInfo<Step>& info) { return std::string(info.param.name); });

TEST_F(RunButtonFocus, ASliderHiddenAtTheEndOfManualPowerLeavesTheFocusOffTheStopButtons) {
    ScriptedInstrument inst;
    frmMain& w = shown(inst, 26);
    QTest::mouseClick(w.sldManPwr[0], Qt::LeftButton);
    ASSERT_EQ(QApplication::focusWidget(), w.sldManPwr[0]);
    inst.phase = 13;
    w.tmrUpdate_Timer();
    EXPECT_TRUE(w.sldManPwr[0]->isHidden());
    EXPECT_EQ(QApplication::focusWidget(), w.centralWidget());
    inst.clearLog();
    secondSpace(w);
    w.tmrUpdate_Timer();
    EXPECT_EQ(inst.log(), (QStringList{"V", "K2", "K1"}));
}

// The colour of the button's middle, as drawn.
QColor Middle(QPushButton* b) {
    const QImage img = b->grab().toImage();
    return img.pixelColor(img.width() / 2, img.height() / 4);
}

TEST_F(RunButtonFocus, TheColouredButtonsLookDisabledWhileTheWindowIsDisabled) {
    ScriptedInstrument inst;
    frmMain& w = shown(inst, 0);
    const QColor green = Middle(w.cmdStart);
    EXPECT_GT(green.green(), green.red() + 100) << green.name().toStdString();
    w.setEnabled(false);   // as while an editor is open
    const QColor off = Middle(w.cmdStart);
    EXPECT_NE(off, green);
    // Grey, as the other disabled buttons: no hue left of the green.
    EXPECT_LT(std::abs(off.red() - off.green()), 24) << off.name().toStdString();
    EXPECT_EQ(Middle(w.cmdStartLayer), Middle(w.cmdZero));
    test_common::SaveScreenshot(w, QStringLiteral("main_window_disabled.png"));
    w.setEnabled(true);
    EXPECT_EQ(Middle(w.cmdStart), green);
    test_common::SaveScreenshot(w, QStringLiteral("main_window_enabled.png"));
}

}  // namespace
