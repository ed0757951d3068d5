#pragma once
// The bracket of every batch transfer of the editors, with its rule for a dropped link: "XSTART"
// when the batch opens, the transfer's group inside, "XSTOP" when it closes, on every road out.
// After a failed item the transfer asks whether the link dropped: a reply that was only late is
// waited for first (the link probes until it comes), so the answer is no and the transfer goes on
// as its own rules say (the next item, a restore, the next group). A link that dropped (the
// instrument answered no probe for the drop bound, or no probe could go out) gets one box, the
// failure's message ending with that line and what was left undone, and the transfer stops.
#include <QString>

#include <cstdint>

class TransferBatch {
public:
    // Opens the batch with "XSTART"; with bracketed false nothing goes out, and the rule of a
    // dropped link holds all the same.
    explicit TransferBatch(bool bracketed = true);
    // Closes it, unless close() has.
    ~TransferBatch();
    TransferBatch(const TransferBatch&) = delete;
    TransferBatch& operator=(const TransferBatch&) = delete;

    // The status the "XSTART" left (0 without the bracket).
    int16_t lockStatus() const { return lock_; }
    // The link was busy: the "XSTART" was refused and never reached the instrument.
    bool refused() const { return refused_; }
    // "XSTOP" now, once, and its status. Nothing goes out when no "XSTART" did: none was sent,
    // or it was refused because another exchange was in progress (it never reached the
    // instrument, and the batch that holds it now is not this one's to close).
    int16_t close();

    // True when the link has dropped (it may take the drop bound to find out).
    bool dropped() const;
    // A failure after which the transfer tries nothing more: its one box, which ends with the
    // dropped line and `notDone` when the link dropped.
    void fail(const QString& failure, const QString& notDone = QString()) const;
    // A failure after which the transfer would go on: through a dropped link its one box, with
    // the dropped line and `notDone`, and true (the transfer stops); otherwise nothing shown and
    // false.
    bool stopsAt(const QString& failure, const QString& notDone) const;

private:
    bool open_ = false;
    bool refused_ = false;
    int16_t lock_ = 0;
};

// The one message of a transfer whose link dropped: what failed, then that the link dropped
// ("\r\nThe link to the instrument dropped.") and what was left undone (a sentence, or empty).
QString DroppedText(const QString& failure, const QString& notDone = QString());
