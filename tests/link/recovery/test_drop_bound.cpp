// One drop bound, counted the same way, over TCP loopback and a pseudo-terminal: a poll's reply
// held back, or an instrument that falls silent. The link gives the instrument up once it has
// owed answers for five reply time-outs since the poll's own time-out, give or take a poll; a
// reply that comes before then is taken and the link stays on line. The instrument's own line
// stays as it is meanwhile: no connect opens it again.
#include "RecoveryFixture.h"

#include "link/LinkLedger.h"

using namespace recovery;

namespace {

constexpr int kSilent = 0;
using DropCase = std::tuple<Carrier, int>;   // the carrier, and how late (s) the reply is, or kSilent

std::string CaseName(const ::testing::TestParamInfo<DropCase>& info) {
    const int late = std::get<1>(info.param);
    return std::string(CarrierName(std::get<0>(info.param))) + (late == kSilent ? "_silent" : "_" + std::to_string(late) + "s");
}

// The main window stand-in, with the link clock's time at which the caption went off line.
class TimedWindow final : public MainWindowHooks {
public:
    TimedWindow(FakeMainWindow& inner, const LinkClock& clock) : inner_(inner), clock_(clock) {}
    qint64 offLineAtMs = -1;
    void setCaption(const QString& c) override {
        if (c.endsWith(QLatin1String("[Off Line]")) && offLineAtMs < 0) offLineAtMs = clock_.nowNs() / 1000000;
        inner_.setCaption(c);
    }
    void setEditInstrumentEnabled(bool on) override { inner_.setEditInstrumentEnabled(on); }
    void loadProcesses() override { inner_.loadProcesses(); }
    void setUpdateTimerEnabled(bool on) override { inner_.setUpdateTimerEnabled(on); }
    void setRunControlsEnabled(bool on) override { inner_.setRunControlsEnabled(on); }

private:
    FakeMainWindow& inner_;
    const LinkClock& clock_;
};

}  // namespace

class DropBound : public RecoveryTest, public ::testing::WithParamInterface<DropCase> {
protected:
    Carrier carrierOf() const { return std::get<0>(GetParam()); }
    int late() const { return std::get<1>(GetParam()); }
    // The poll's own time-out, then the drop bound.
    static constexpr int kBoundMs = (1 + kDropAfterTimeouts) * kTimeoutMs;
    bool drops() const { return late() == kSilent || LateMs(late()) > kBoundMs; }
};

TEST_P(DropBound, TheInstrumentIsGivenUpAtTheBoundOnEveryTransport) {
    Simulator& s = connectTo(carrierOf());
    TimedWindow window(mainWindow, clock);
    RegisterMainWindowHooks(&window);
    struct Restore {
        FakeMainWindow& w;
        ~Restore() { RegisterMainWindowHooks(&w); }
    } restore{mainWindow};
    int connections = 0;
    QObject::connect(&s, &Simulator::connectionChanged, &s, [&] { ++connections; });
    Polling poll(clock);
    ASSERT_TRUE(WaitUntil([&] { return poll.view.readingsShown >= 2; }, kGuardMs));

    // The next poll's "K1" is answered late, or from it on nothing is answered.
    qint64 fromMs = -1;
    QObject::connect(&s, &Simulator::commandReceived, &s, [&](const QString& c) {
        if (fromMs >= 0 || c != QLatin1String("K1")) return;
        fromMs = nowMs();
        if (late() == kSilent) s.addFault(SimFault::NoReply, 1000000);
    });
    if (late() != kSilent) s.addFault(SimFault::LateReply, 1, QStringLiteral("K1"), LateMs(late()));
    ASSERT_TRUE(WaitUntil([&] { return fromMs >= 0; }, kGuardMs));

    if (drops()) {
        ASSERT_TRUE(WaitUntil([&] { return window.offLineAtMs >= 0 && !dialogs.boxes.isEmpty(); }, kGuardMs));
        // At the bound, give or take one poll and the short probe of a dropped link; never
        // waiting out a time-out of its own past it.
        const qint64 after = window.offLineAtMs - fromMs;
        EXPECT_GE(after, kBoundMs);
        EXPECT_LE(after, kBoundMs + kPollMs + kTimeoutMs / kProbeQuietShare);
        EXPECT_EQ(dialogs.boxTexts(),
                  QStringList{QStringLiteral("Instrument not found.\r\nVerify Comm Port and instrument Baud Rate.")});
        EXPECT_FALSE(Comm_IsOnline());
        EXPECT_FALSE(Ledger().replyOwed());
    } else {
        // Taken before the bound: the polls come back with their own replies, never off line.
        ASSERT_TRUE(heldBackRepliesGone());
        const int shown = poll.view.readingsShown;
        ASSERT_TRUE(WaitUntil([&] { return poll.view.readingsShown >= shown + 3; }, kGuardMs));
        EXPECT_TRUE(Comm_IsOnline());
        EXPECT_LT(window.offLineAtMs, 0);
        EXPECT_TRUE(dialogs.boxes.isEmpty()) << dialogs.boxTexts().join(QLatin1Char('|')).toStdString();
        ExpectReadingsOfTheReplies();
        EXPECT_FALSE(Ledger().replyOwed());
    }
    poll.stop();
    // Probed where it stood: the instrument's line was never opened again meanwhile.
    EXPECT_EQ(connections, 0);
}

INSTANTIATE_TEST_SUITE_P(Link, DropBound,
                         ::testing::Combine(::testing::Values(Carrier::Tcp, Carrier::Pty),
                                            ::testing::Values(11, 13, 15, kSilent)),
                         CaseName);
