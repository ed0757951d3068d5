/*
 * Keeps the counters and flags by which an exchange tells whose reply it received, and works out
 * when silence means the link has dropped. Exchanges nest: begin() saves the outer one in the Turn
 * and end() restores it, so turns must end in reverse order. A missed reply sets the owed state,
 * which lasts until inStep() or forgetOwed(), with probes counted meanwhile. An open batch is
 * tracked separately, because its "XSTOP" can still be owed once the replies are settled.
 */
#include "link/LinkLedger.h"

#include <algorithm>
#include <utility>

// ---- The exchanges and their numbers --------------------------------------------------------

LinkLedger::Turn LinkLedger::begin(const QString& command, ReplyShape shape) {
    Turn turn;
    turn.mine = ++count_;
    turn.outer = std::exchange(inProgress_, turn.mine);
    turn.outerShape = std::exchange(expect_, shape);
    turn.outerFor = std::exchange(expectFor_, command);
    // end() does not restore this: noteResend() compares it after the second sending has ended.
    lastSent_ = command;
    return turn;
}

void LinkLedger::arm(int waitMs) { deadline_ = ClockMark::in(*clock_, waitMs + 1); }   // more than the wait

void LinkLedger::shortenWait(int quietMs) {
    const ClockMark quiet = ClockMark::in(*clock_, quietMs);
    if (quiet < deadline_) deadline_ = quiet;
}

bool LinkLedger::outcomeIsMine(const Turn& turn) const {
    // Exchanges run during the wait belong to a connect (nested exchanges are refused otherwise);
    // a link reset during it leaves another exchange in progress, or none.
    const bool resent = resentFor_ == turn.mine && resentAs_ == count_;
    // Example: exchange 7 is interrupted and the connect sends 8 and then 9, which repeats 7's
    // command. count_ and resentAs_ are both 9, so the outcome is 7's; a further exchange 10 would
    // undo that.
    return inProgress_ == turn.mine && (count_ == turn.mine || resent);
}

void LinkLedger::end(const Turn& turn) {
    expect_ = turn.outerShape;
    expectFor_ = turn.outerFor;
    inProgress_ = turn.outer;
}

void LinkLedger::noteResend(uint64_t interrupted, const QString& command) {
    if (interrupted == 0 || lastSent_ != command) return;   // the second sending did not go out
    resentFor_ = interrupted;
    resentAs_ = count_;
}

// ---- Whose reply comes next -----------------------------------------------------------------

void LinkLedger::oweReply(const QString& line) {
    // The first loss counts: moving owedSince_ at each later one would keep postponing the drop.
    if (owed_) return;
    owed_ = true;
    owedLine_ = line;
    owedSince_ = ClockMark::now(*clock_);
}

void LinkLedger::forgetOwed() {
    inStep();
    owedLine_.clear();
}

void LinkLedger::onLine(const QString& line) {
    if (owed_ && owedLine_ != line) forgetOwed();
    if (batchOpen_ && batchLine_ != line) {
        batchOpen_ = false;
        stopOwed_ = false;
        stopReplyOwed_ = false;
        batchLine_.clear();
    }
}

void LinkLedger::inStep() {
    owed_ = false;
    stopReplyOwed_ = false;   // its reply did not come before the probes' answers: still owed
    owedSince_ = ClockMark();
    probesOut_ = 0;
    probeSeen_ = false;
    unsendable_ = false;
}

void LinkLedger::probeSent(bool sent) {
    // Marked for a probe that could not go out too, so probeDue() spaces those attempts as well.
    lastProbe_ = ClockMark::now(*clock_);
    unsendable_ = !sent;
    if (sent) ++probesOut_;
}

bool LinkLedger::probeAnswered(const QString& id) {
    if (probesOut_ > 0) --probesOut_;
    probeID_ = id;
    if (probesOut_ == 0) return true;
    probeSeen_ = true;   // the other probes' answers come right after it
    return false;
}

bool LinkLedger::probeDue(int timeoutMs) const {
    return !lastProbe_.isValid() || lastProbe_.elapsed() >= std::max(1, timeoutMs / kProbeGapShare);
}

qint64 LinkLedger::msUntilDrop(int timeoutMs) const {
    if (!owed_) return -1;
    if (unsendable_) return 0;
    if (!owedSince_.isValid()) return -1;
    return std::max<qint64>(0, static_cast<qint64>(kDropAfterTimeouts) * timeoutMs - owedSince_.elapsed());
}

void LinkLedger::notTaken() {
    ++framesDropped_;
    if (owed_ && stopReplyOwed_) {
        stopReplyOwed_ = false;
        stopOwed_ = false;
        batchOpen_ = false;
        batchLine_.clear();
    }
}

void LinkLedger::heard() {
    ++framesReceived_;
    lastAnswer_ = ClockMark::now(*clock_);
}

// ---- Batches --------------------------------------------------------------------------------

void LinkLedger::stopExchanged(bool answered, bool firstOwed) {
    if (!batchOpen_) return;
    stopOwed_ = !answered;
    // Reads owed_, so oweReply() must have run before for a missing reply to count. An unanswered
    // stop leaves the batch open with its "XSTOP" owed.
    stopReplyOwed_ = !answered && firstOwed && owed_;
    if (answered) {
        batchOpen_ = false;
        batchLine_.clear();
    }
}
