/*
 * Checks how a window's place is saved, restored, centred and kept on top. The place is one
 * settings text of the form "L=..;T=..;W=..;H=..;S=..;" under the window's object name, so a test
 * either saves through the helper or stores a text by hand, then restores it and reads the window.
 * The fixture removes its entry before and after each test, which keeps one test's place from
 * reaching the next.
 */
#include "SupportTestEnv.h"

#include "platform/AppInfo.h"
#include "platform/ScriptedDialogs.h"
#include "platform/UserSettings.h"
#include "support/WindowPlacement.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <gtest/gtest.h>

namespace {
const QString kSection = QStringLiteral("Form Positions");

// The further widgets in the tests copy w's object name, because that name is the key under which
// the saved text is found.
class PlacementTest : public ::testing::Test {
protected:
    void SetUp() override {
        w.setObjectName(QStringLiteral("frmPlacementTest"));
        // Also done here, not just in TearDown, in case an earlier run ended before it could clean
        // up.
        DeleteSetting(kAppTitle, kSection, w.objectName());
        // The full screen size, not the part free of task bars, is what the expected positions are
        // worked out from.
        screen = QGuiApplication::primaryScreen()->geometry().size();
    }
    void TearDown() override { DeleteSetting(kAppTitle, kSection, w.objectName()); }
    void store(const QString& text) { SaveSetting(kAppTitle, kSection, w.objectName(), text); }
    QWidget w;
    QSize screen;
    ScriptedDialogs dialogs;
};

TEST_F(PlacementTest, NothingSavedLeavesTheWindowAlone) {
    w.setGeometry(30, 40, 200, 100);
    EXPECT_FALSE(RestoreFormPosition(&w, false));
    EXPECT_EQ(w.geometry(), QRect(30, 40, 200, 100));
    // An entry that holds empty text gives the same result as no entry.
    store(QString());
    EXPECT_FALSE(RestoreFormPosition(&w, true));
    EXPECT_EQ(w.geometry(), QRect(30, 40, 200, 100));
    EXPECT_TRUE(dialogs.boxes.isEmpty());
}

TEST_F(PlacementTest, SaveStoresTheExactTextAndRestoreRoundTripsWithoutCreep) {
    w.show();
    w.move(120, 90);
    w.resize(400, 300);
    SaveFormPosition(&w);
    EXPECT_EQ(GetSetting(kAppTitle, kSection, w.objectName()), "L=120;T=90;W=400;H=300;S=0;");
    EXPECT_EQ(FormPositionText(&w), "L=120;T=90;W=400;H=300;S=0;");

    // Repeated because a frame offset added in saving or restoring would shift L and T a little
    // further on each round.
    for (int run = 0; run < 3; ++run) {
        w.setGeometry(5, 5, 50, 50);
        ASSERT_TRUE(RestoreFormPosition(&w, false));
        EXPECT_EQ(w.pos(), QPoint(120, 90));
        EXPECT_EQ(w.size(), QSize(400, 300));
        SaveFormPosition(&w);
        EXPECT_EQ(GetSetting(kAppTitle, kSection, w.objectName()), "L=120;T=90;W=400;H=300;S=0;");
    }
    // A window not yet shown restores the same way (the main window restores before it shows).
    QWidget fresh;
    fresh.setObjectName(w.objectName());
    ASSERT_TRUE(RestoreFormPosition(&fresh, false));
    EXPECT_EQ(fresh.pos(), QPoint(120, 90));
    EXPECT_EQ(fresh.size(), QSize(400, 300));
    EXPECT_TRUE(dialogs.boxes.isEmpty());
}

TEST_F(PlacementTest, StateFixedBorderAndMissingFields) {
    w.setGeometry(10, 20, 200, 100);
    // S=2 is maximized, S=1 minimized and S=0 normal. With S=2 the saved place and size are not
    // applied.
    store("L=300;T=200;W=500;H=400;S=2;");
    ASSERT_TRUE(RestoreFormPosition(&w, false));
    EXPECT_TRUE(w.windowState() & Qt::WindowMaximized);
    EXPECT_EQ(w.geometry(), QRect(10, 20, 200, 100));   // not moved

    QWidget m;
    m.setObjectName(w.objectName());
    store("L=300;T=200;W=500;H=400;S=1;");
    ASSERT_TRUE(RestoreFormPosition(&m, false));
    EXPECT_TRUE(m.windowState() & Qt::WindowMinimized);

    QWidget fixed;
    fixed.setObjectName(w.objectName());
    // A window of fixed size takes the saved position but keeps its own size, so W=500 and H=400
    // have no effect.
    fixed.setFixedSize(150, 80);
    store("L=30;T=40;W=500;H=400;S=0;");
    ASSERT_TRUE(RestoreFormPosition(&fixed, false));
    EXPECT_EQ(fixed.pos(), QPoint(30, 40));
    EXPECT_EQ(fixed.size(), QSize(150, 80));

    QWidget partial;
    partial.setObjectName(w.objectName());
    // The missing T counts as 0 and the missing S as a normal window; the fields present still
    // apply.
    store("L=30;W=210;H=110;");
    ASSERT_TRUE(RestoreFormPosition(&partial, false));
    EXPECT_EQ(partial.pos(), QPoint(30, 0));
    EXPECT_EQ(partial.size(), QSize(210, 110));

    QWidget halves;
    halves.setObjectName(w.objectName());
    // Halves round to the even neighbour, so 2.5 becomes 2 and 3.5 becomes 4.
    store("L=2.5;T=3.5;W=100;H=100;S=0;");
    ASSERT_TRUE(RestoreFormPosition(&halves, false));
    EXPECT_EQ(halves.pos(), QPoint(2, 4));
    EXPECT_TRUE(dialogs.boxes.isEmpty());
}

TEST_F(PlacementTest, KeepOnScreen) {
    const int sw = screen.width(), sh = screen.height();
    store(QStringLiteral("L=%1;T=%2;W=200;H=100;S=0;").arg(sw).arg(sh + 50));
    ASSERT_TRUE(RestoreFormPosition(&w, true));
    // The window is pulled back until its right and bottom edges touch the screen's: at 1920 by
    // 1080, a saved 1920, 1130 becomes 1720, 980.
    EXPECT_EQ(w.pos(), QPoint(sw - 200, sh - 100));

    // Without the correction (the main window's call) the place is applied as saved.
    ASSERT_TRUE(RestoreFormPosition(&w, false));
    EXPECT_EQ(w.pos(), QPoint(sw, sh + 50));

    // Wider than the screen: pulled back to 0; negative positions become 0.
    store(QStringLiteral("L=%1;T=-40;W=%2;H=100;S=0;").arg(sw + 10).arg(sw + 300));
    // Aligning the right edge alone would give sw - (sw + 300) = -300, so the limit at 0 has to
    // win.
    ASSERT_TRUE(RestoreFormPosition(&w, true));
    EXPECT_EQ(w.pos(), QPoint(0, 0));
}

TEST_F(PlacementTest, CentringTopMostAndFaults) {
    w.resize(200, 100);
    CenterFormScreen(&w);
    EXPECT_EQ(w.pos(), QPoint((screen.width() - 200) / 2, (screen.height() - 100) / 2));
    // Centring has no limit at 0: a window 200 wider and 100 higher than the screen goes to -200 /
    // 2 = -100 and -100 / 2 = -50.
    w.resize(screen.width() + 200, screen.height() + 100);
    CenterFormScreen(&w);
    EXPECT_EQ(w.pos(), QPoint(-100, -50));

    w.setGeometry(50, 60, 200, 100);
    w.show();
    // Qt hides a widget when its window flags change, so the helper has to show it again and keep
    // its geometry.
    FormOnTop(&w, true);
    EXPECT_TRUE(w.windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_TRUE(w.isVisible());
    EXPECT_EQ(w.geometry(), QRect(50, 60, 200, 100));
    FormOnTop(&w, false);
    EXPECT_FALSE(w.windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_TRUE(w.isVisible());
    EXPECT_EQ(w.geometry(), QRect(50, 60, 200, 100));
    EXPECT_TRUE(dialogs.boxes.isEmpty());

    // The L value does not fit 32 bits. The failure must come back as false and a message box, not
    // as an exception.
    store("L=9999999999;T=0;W=10;H=10;S=0;");
    EXPECT_FALSE(RestoreFormPosition(&w, false));
    CenterFormScreen(nullptr);
    ASSERT_EQ(dialogs.boxes.size(), 2);
    EXPECT_EQ(dialogs.boxes.at(0).title, "RestoreFormPosition");
    EXPECT_EQ(dialogs.boxes.at(0).text, "Error: 6. Overflow");
    EXPECT_EQ(dialogs.boxes.at(1).title, "CenterFormScreen");
}
}  // namespace
