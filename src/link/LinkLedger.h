#pragma once
// Inside the link: what it keeps of its exchanges beyond the state the rest of the program reads
// (LinkState). Whose reply comes next and the probes that find out, when a silent instrument has
// dropped the link, the batch bracket, the program's end, and the numbers of the exchanges. Each
// rule is one method here; the exchange (Comm.cpp) and the connect (CommConnect.cpp) keep it.
// Everything starts at zero or empty: `Ledger() = LinkLedger(Clock())` (Comm_ResetLink) starts
// afresh. Its times are read from the clock the link goes by.
#include "link/CommReceiver.h"
#include "link/LinkClock.h"

#include <QString>

#include <cstdint>

// The link's patience, in shares of its reply time-out (2.0 s in the program). While the
// instrument owes answers a probe goes out at most every half time-out (one a second); an
// instrument that owed answers for five time-outs (ten seconds, several probes) without answering
// one has dropped the link. A probe sent once the link has dropped waits a tenth of a time-out.
inline constexpr int kProbeGapShare = 2;
inline constexpr int kDropAfterTimeouts = 5;

class LinkLedger {
public:
    explicit LinkLedger(const LinkClock& clock = SteadyClock()) : clock_(&clock) {}
    const LinkClock& clock() const { return *clock_; }

    // ---- The exchanges and their numbers ------------------------------------------------------
    // Every exchange that sends takes the next number, so that an exchange whose wait a connect
    // interrupted can tell whose reply it finds when its wait resumes. While one runs it is the
    // awaited exchange: the shape its reply takes, its command and the end of its wait.
    struct Turn {
        uint64_t mine = 0;
        uint64_t outer = 0;   // the exchange this one runs inside (during a connect), or 0
        ReplyShape outerShape = ReplyShape::Any;
        QString outerFor;
    };
    // Exchange `command`, which takes replies of `shape`, begins; its wait is armed with arm().
    Turn begin(const QString& command, ReplyShape shape);
    // Its wait ends as a time-out after more than `waitMs`, counted from now.
    void arm(int waitMs);
    // A parameter read met another command's frame: its own answer, when it comes at all, comes
    // right behind, so the wait ends after a short quiet.
    void shortenWait(int quietMs);
    // What the wait left is the exchange's own: no connect ran during it, or the connect sent its
    // command once more (and that second sending was the last exchange).
    bool outcomeIsMine(const Turn& turn) const;
    // The exchange has ended: the one it ran inside is awaited again.
    void end(const Turn& turn);
    // The exchange just ended sent `command`, the command of exchange `interrupted`, once more.
    void noteResend(uint64_t interrupted, const QString& command);

    uint64_t inProgress() const { return inProgress_; }   // the innermost awaited exchange, or 0
    uint64_t exchangeCount() const { return count_; }
    uint64_t resentFor() const { return resentFor_; }   // the interrupted exchange sent once more,
    uint64_t resentAs() const { return resentAs_; }     // and the number of that second sending
    ReplyShape expects() const { return expect_; }
    const QString& expectsFor() const { return expectFor_; }
    const ClockMark& deadline() const { return deadline_; }

    // Exchanges whose wait runs (a probe's or a command's); more than one while a connect runs
    // inside another exchange's wait.
    void enterWait() { ++waits_; }
    void leaveWait() {
        if (waits_ > 0) --waits_;
    }
    int waitsRunning() const { return waits_; }

    // ---- Whose reply comes next -----------------------------------------------------------------
    // The instrument answers in order and its frames carry no number, so once a reply has not
    // come in time (or a frame came that the awaited exchange does not take) the link owes a
    // reply: it cannot tell whose answer the next frame is. Probes ("@") find out: what comes
    // before the identification answered earlier commands.
    bool replyOwed() const { return owed_; }
    const QString& owedLine() const { return owedLine_; }   // the line the link lost track on
    // The link lost track on `line` (kept from the first time until it is in step again).
    void oweReply(const QString& line);
    // Another line, or an instrument given up on, carries none of the replies owed.
    void forgetOwed();
    // The link talks on `line` now. Nothing it owed on another line goes to this one: the replies
    // owed there are forgotten, and so is a batch open there with its "XSTOP" (the instrument on
    // this line never got that batch's "XSTART"; a batch here starts afresh).
    void onLine(const QString& line);
    // Everything the instrument owed has come.
    void inStep();

    // A probe went out, or could not (the transport took no frame: a closed port or socket).
    void probeSent(bool sent);
    int probesOut() const { return probesOut_; }
    // An identification came while probes are out: true when it answers the last of them;
    // otherwise the other probes' answers come right behind it (probeSeen() says one came).
    bool probeAnswered(const QString& id);
    bool probeSeen() const { return probeSeen_; }
    void unseeProbe() { probeSeen_ = false; }
    const QString& probeID() const { return probeID_; }   // the identification the probes saw last
    // Whether the next probe may go out: none went out within the probe gap.
    bool probeDue(int timeoutMs) const;

    // The link has dropped: the instrument owes answers and has answered no probe for the drop
    // bound since the link lost track, or no probe could be sent at all. A dropped link costs no
    // time-out per command: commands stay unsent until a probe is answered.
    bool dropped(int timeoutMs) const { return msUntilDrop(timeoutMs) == 0; }
    // Milliseconds until the link drops, 0 once it has, -1 while the instrument owes nothing.
    qint64 msUntilDrop(int timeoutMs) const;

    // Good frames: every one received, and of them the ones the awaited exchange did not take.
    // While the reply of a batch's "XSTOP" is the first one owed, a frame that no exchange takes
    // is that reply: the instrument has the "XSTOP", and the batch is closed.
    void heard();
    void notTaken();
    uint64_t framesReceived() const { return framesReceived_; }
    uint64_t framesDropped() const { return framesDropped_; }
    const ClockMark& lastAnswer() const { return lastAnswer_; }   // invalid: never

    // ---- Batches --------------------------------------------------------------------------------
    // "XSTART" went out on `line` and no "XSTOP" has been answered since: a batch holds the
    // instrument on that line.
    void batchStarted(const QString& line) {
        batchOpen_ = true;
        batchLine_ = line;
    }
    bool batchOpen() const { return batchOpen_; }
    const QString& batchLine() const { return batchLine_; }
    // An "XSTOP" exchange of the open batch ended; a reply of any letter says the instrument has
    // it, without one it is owed. `firstOwed`: nothing was owed before it, so the next frame that
    // is no probe's answer is its reply, however late.
    void stopExchanged(bool answered, bool firstOwed);
    // Its "XSTOP" could not be sent: it is owed all the same. Owed, it goes out first once the
    // instrument answers again.
    void oweStop() {
        if (batchOpen_) stopOwed_ = true;
    }
    bool stopOwed() const { return stopOwed_; }

    // ---- The program's end ----------------------------------------------------------------------
    // No exchange starts any more, but the shutdown's own "XSTOP" for an open batch.
    void beginShutdown() { shuttingDown_ = true; }
    bool shuttingDown() const { return shuttingDown_; }
    void allowShutdownSend(bool on) { shutdownSend_ = on; }
    bool shutdownSend() const { return shutdownSend_; }

    bool operator==(const LinkLedger&) const = default;

private:
    const LinkClock* clock_;

    // The exchanges.
    uint64_t count_ = 0;        // exchanges sent since the link began
    uint64_t inProgress_ = 0;   // the innermost awaited exchange
    uint64_t resentFor_ = 0;    // an interrupted exchange that a connect sent once more,
    uint64_t resentAs_ = 0;     // and the number of that second sending
    QString lastSent_;          // command text of the last exchange sent
    ReplyShape expect_ = ReplyShape::Any;
    QString expectFor_;
    ClockMark deadline_;
    int waits_ = 0;

    // Whose reply comes next.
    bool owed_ = false;
    QString owedLine_;
    ClockMark owedSince_;
    int probesOut_ = 0;          // probes sent since, whose identification has not come back
    bool probeSeen_ = false;     // an identification came, more probes are out
    QString probeID_;
    ClockMark lastProbe_;        // when the last probe went out (or could not)
    bool unsendable_ = false;    // the last probe could not be sent
    uint64_t framesReceived_ = 0;
    uint64_t framesDropped_ = 0;
    ClockMark lastAnswer_;

    // Batches and the end.
    bool batchOpen_ = false;
    QString batchLine_;
    bool stopOwed_ = false;
    bool stopReplyOwed_ = false;   // the first reply owed is the "XSTOP"'s
    bool shuttingDown_ = false;
    bool shutdownSend_ = false;
};

// The bookkeeping of the link lent (link/Link.h).
LinkLedger& Ledger();
