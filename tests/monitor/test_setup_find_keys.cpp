// Find in the communication setup at the keyboard, against the simulated instrument over TCP
// loopback and the real main window: Tab to Find and Space. Whether the instrument is found or
// not, the focus stays on Find, so a screen reader goes on from there and the next Tab goes on
// to the control after it; the found instrument's identification is in the named response box.
#include "MainWindowFixture.h"

#include "common/AccessibleWalk.h"
#include "common/Artefacts.h"
#include "instrument/Simulator.h"
#include "link/frmComm.h"

#include <QAccessibleTextInterface>
#include <QApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>

#include <functional>
#include <ostream>

using namespace monitor_test;
using test_common::AccessibleWalk;

namespace {

struct Attempt {
    const char* name;
    // Sets the instrument up; returns the port the setup window is given.
    std::function<quint16(Simulator&)> instrument;
    bool found;
};
void PrintTo(const Attempt& a, std::ostream* os) { *os << a.name; }

class FindByKeys : public MainWindowTest, public ::testing::WithParamInterface<Attempt> {
protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        ASSERT_TRUE(sim.listenTcp(0));
    }
    void TearDown() override {
        if (frmComm* f = CommSetupFormIfLoaded()) f->cmdOK_Click();
        window.reset();
        sim.stopTcp();
        MainWindowTest::TearDown();
    }

    Simulator sim;
};

TEST_P(FindByKeys, TheFocusStaysOnFindAndTheResponseBoxSaysWhatWasFound) {
    const Attempt& a = GetParam();
    const quint16 port = a.instrument(sim);
    writeIni(QStringLiteral("[CommSettings]\r\nType=2\r\nEAddress=127.0.0.1\r\nEPort=%1\r\nStart=0\r\n").arg(port));
    frmMain& w = open();
    w.show();
    w.mnuEditComm->trigger();
    QPointer<frmComm> f = CommSetupFormIfLoaded();
    ASSERT_TRUE(f);
    QApplication::setActiveWindow(f);
    ASSERT_TRUE(QTest::qWaitForWindowActive(f));
    if (!a.found) {
        // What is not found need not be waited for as long (what is found keeps its waits).
        CommLink().ReplyTimeoutMs = 300;
        CommLink().EthernetConnectWaitMs = 300;
    }
    const QString before = f->txtRcv->toPlainText();

    // From the transport the window opens on, Tab to Find and press it.
    for (int i = 0; i < 20 && QApplication::focusWidget() != f->cmdFind; ++i)
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), f->cmdFind);
    QTest::keyClick(f->cmdFind, Qt::Key_Space);
    ASSERT_TRUE(f);
    EXPECT_EQ(Comm_IsOnline(), a.found);
    EXPECT_EQ(dialogs.boxTexts().contains("Instrument not found.\r\nVerify Comm Port and instrument Baud Rate."),
              a.name == std::string("silent"))
        << dialogs.boxTexts().join(QLatin1Char('|')).toStdString();

    // The window is active again with the focus on Find, and a screen reader is told so.
    EXPECT_TRUE(WaitFor([&] { return QApplication::focusWidget() == f->cmdFind; }, 3000))
        << (QApplication::focusWidget() ? QApplication::focusWidget()->objectName().toStdString() : "no focus");
    EXPECT_EQ(QApplication::activeWindow(), f.data());
    QAccessibleInterface* focused = AccessibleWalk::FocusedObject(f);
    ASSERT_NE(focused, nullptr);
    EXPECT_EQ(focused->object(), f->cmdFind);
    EXPECT_EQ(focused->text(QAccessible::Name), "Find");
    EXPECT_EQ(AccessibleWalk(f).Problems().join(QLatin1Char('\n')).toStdString(), "");

    // The response box, named and labelled, read only, holds the identification of what was
    // found; a refused attempt leaves it as it was.
    QAccessibleInterface* response = QAccessible::queryAccessibleInterface(f->txtRcv);
    ASSERT_NE(response, nullptr);
    EXPECT_EQ(response->text(QAccessible::Name), "Response");
    EXPECT_EQ(AccessibleWalk::LabelsOf(response), "Response:");
    EXPECT_TRUE(response->state().readOnly);
    EXPECT_FALSE(response->state().editable);
    QAccessibleTextInterface* text = response->textInterface();
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->text(0, text->characterCount()), a.found ? sim.identification() : before);
    EXPECT_TRUE(test_common::SaveScreenshot(*f, QStringLiteral("comm_setup_find_%1.png").arg(QLatin1String(a.name))));

    // The next Tab goes on from Find to Close, not from the top of the window.
    QTest::keyClick(f->cmdFind, Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), f->cmdOK);
}

INSTANTIATE_TEST_SUITE_P(
    Attempts, FindByKeys,
    ::testing::Values(
        // Found: the main window reads the processes, disabled meanwhile.
        Attempt{"found", [](Simulator& s) { return s.tcpPort(); }, true},
        // Refused: the instrument takes the connection and never answers.
        Attempt{"silent",
                [](Simulator& s) {
                    s.addFault(SimFault::NoReply, -1);
                    return s.tcpPort();
                },
                false},
        // Refused: nothing takes the connection (the instrument's port, closed again).
        Attempt{"no_connection",
                [](Simulator& s) {
                    const quint16 port = s.tcpPort();
                    s.stopTcp();
                    return port;
                },
                false}),
    [](const ::testing::TestParamInfo<Attempt>& info) { return std::string(info.param.name); });

}  // namespace
