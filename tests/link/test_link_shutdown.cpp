// The link at the program's end: the exchange whose reply is awaited is finished, a batch whose
// "XSTART" has no "XSTOP" gets it, and nothing more goes out afterwards; no box on the way.
#include "LinkTestSupport.h"

#include <QTimer>

namespace {
constexpr int kTimeoutMs = 300;
}

class LinkShutdown : public LinkTest {};

TEST_F(LinkShutdown, FinishesTheAwaitedExchangeUnlocksABatchAndSendsNothingMore) {
    enum class When { Idle, DuringAReply, DuringASilence, WhileTheProbeWaits, DuringTheStop };
    const struct {
        const char* name;
        bool batch;
        When when;
        QStringList log;
    } cases[] = {
        {"idle, no batch", false, When::Idle, {}},
        {"idle inside a batch", true, When::Idle, {"XSTART", "XSTOP"}},
        {"a batch command answered late", true, When::DuringAReply, {"XSTART", "Q 1", "XSTOP"}},
        {"a batch command never answered", true, When::DuringASilence, {"XSTART", "Q 1", "XSTOP"}},
        {"a command outside a batch", false, When::DuringAReply, {"Q 1"}},
        {"a batch's probe answered late", true, When::WhileTheProbeWaits, {"XSTART", "Q 0", "@", "XSTOP"}},
        // Its answer, taken by the shutdown, has closed the batch: no second one.
        {"a batch's XSTOP answered late", true, When::DuringTheStop, {"XSTART", "XSTOP"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Comm_ResetLink();
        Simulator& s = serve(Carrier::Tcp);
        ASSERT_TRUE(openTransport());
        CommLink().ReplyTimeoutMs = kTimeoutMs;
        s.setHandler(QStringLiteral("Q"), [](const QString& q) { return SimReply{'A', q.mid(1)}; });
        if (c.batch) {
            Comm_SendCommand(QStringLiteral("XSTART"));
            ASSERT_EQ(Comm_GetStatus(), COMM_OK);
        }
        int finishedStatus = -1;
        const auto shutDown = [&] {
            Comm_Shutdown();
            finishedStatus = Comm_GetStatus();
        };
        switch (c.when) {
        case When::Idle: shutDown(); break;
        case When::DuringAReply:
        case When::DuringASilence:
            if (c.when == When::DuringAReply) s.addFault(SimFault::LateReply, 1, QStringLiteral("Q"), kTimeoutMs / 2);
            else s.addFault(SimFault::NoReply, 1, QStringLiteral("Q"));
            // The end comes from inside the wait (a signal's handler runs there).
            QTimer::singleShot(kTimeoutMs / 6, shutDown);
            Comm_SendCommand(QStringLiteral("Q 1"));
            // The exchange was finished by the shutdown: answered, or timed out, before "XSTOP".
            EXPECT_NE(finishedStatus, -1);
            break;
        case When::WhileTheProbeWaits:
            s.addFault(SimFault::NoReply, 1, QStringLiteral("Q"));
            Comm_SendCommand(QStringLiteral("Q 0"));
            ASSERT_EQ(Comm_GetStatus(), COMM_TIMEOUT);
            s.addFault(SimFault::LateReply, 1, QStringLiteral("@"), kTimeoutMs / 2);
            QTimer::singleShot(kTimeoutMs / 6, shutDown);
            // Ended while the probe that goes before it waits: the probe is finished, the
            // command stays unsent.
            Comm_SendCommand(QStringLiteral("Q 1"));
            break;
        case When::DuringTheStop:
            s.addFault(SimFault::LateReply, 1, QStringLiteral("XSTOP"), kTimeoutMs / 2);
            QTimer::singleShot(kTimeoutMs / 6, shutDown);
            Comm_EndBatch();
            EXPECT_NE(finishedStatus, -1);
            break;
        }
        EXPECT_NE(finishedStatus, COMM_BUSY);
        EXPECT_TRUE(Ledger().shuttingDown());
        EXPECT_FALSE(Ledger().batchOpen());
        // Nothing more goes to the instrument, and the caller sees the link busy.
        EXPECT_EQ(Comm_SendCommand(QStringLiteral("Q 2")), QString());
        EXPECT_EQ(Comm_GetStatus(), COMM_BUSY);
        test_common::RunEventsUntil([] { return false; }, kTimeoutMs / 3);
        EXPECT_EQ(s.commandLog(), c.log);
        EXPECT_TRUE(dialogs.boxes.isEmpty());
        sim.reset();
    }
}
