#pragma once
// The reply receiver: received bytes in, frames out. Each frame that ends is either good (its
// status letter and data) or damaged (check characters that do not match, or a length byte too
// short for the frame it begins). No I/O and no link state: the exchange feeds it and decides what
// a frame means. Beside it, the shapes a reply may take and the test of a good frame against the
// shape the awaited exchange takes.
#include <QByteArray>
#include <QString>
#include <QStringView>

#include <cstdint>

// What the awaited exchange takes for its reply. A good frame of another shape answers an earlier
// command and is dropped. Only "A" frames are judged: the other letters are the instrument's own
// error reports.
enum class ReplyShape : uint8_t {
    Any,              // every frame
    Identification,   // "@": model text first
    Channels,         // "J": 2 or 4
    Probe,            // the probe after a lost reply: the identification already known (else one
                      // that ends in a firmware version)
    Query,            // a parameter query of items ("D12? 1 2 3"): one word when it asks one item;
                      // for several, "item,value" words naming an asked item (or bare asked item
                      // numbers); a good frame without data also goes through
    Value,            // a single value ("C5? 2", "F7? 3"): not an "item,value" pair
};

class FrameReceiver {
public:
    enum class Outcome : uint8_t { Pending, Good, Damaged };

    // One received byte: Good or Damaged when it ends a frame, else Pending.
    Outcome take(uint8_t b);
    // The bytes [p, end), exactly as take(b) takes them one by one, up to and including a byte
    // that ends a frame (its outcome in `outcome`, else Pending); returns where it stopped. Inside a
    // frame its bytes go in as a run, up to a "!" or a zero, which the byte step judges: every
    // reply of a transfer passes here.
    const char* take(const char* p, const char* end, Outcome& outcome);
    // All of [p, end): onFrame(outcome) for each frame that ends, until it returns false (the
    // rest is left: the next exchange drops it). True when every byte was taken.
    template <typename OnFrame>
    bool takeAll(const char* p, const char* const end, OnFrame onFrame) {
        while (p < end) {
            Outcome outcome;
            p = take(p, end, outcome);
            if (outcome != Outcome::Pending && !onFrame(outcome)) return false;
        }
        return true;
    }

    // The frame that ended last as Good: its status letter, and its data (the bytes between the
    // letter and the check characters, as characters).
    char letter() const;
    QString data() const;

    // A frame half received is dropped: the next frame begins at its "!".
    void restart() { RxCount = 0; }

    // For checks of the receiver's own bounds: where the next byte goes (0: waiting for "!", 1:
    // the length byte is expected) and the size of the frame being assembled.
    int count() const { return RxCount; }
    qsizetype frameSize() const { return RxBuffer.size(); }

    // Two receivers are alike when they stand at the same byte of the same frame.
    bool operator==(const FrameReceiver& other) const { return RxCount == other.RxCount && RxBuffer == other.RxBuffer; }

private:
    Outcome finish(bool damaged);

    int RxCount = 0;       // 0 waiting for "!", 1 length byte expected, 2+ next index
    QByteArray RxBuffer;   // "!", L, status letter, data, two check characters
    // The text data() gave last. The next one is written over it when no one holds it any more
    // (the exchange has let its reply go before the next frame comes): no allocation a frame.
    mutable QString Text;
};

// The firmware version at the end of an identification: its last 4 characters when the fifth from
// the end is a blank, else its last 3; a text shorter than 5 characters counts whole. 0 when that
// text does not begin with a number.
double FirmwareVersion(const QString& id);

// A text that reads as an identification: the model text first.
bool LooksLikeIdentification(const QString& data);

// The probe's answer: the identification the link already knows (`known`); with none known yet
// (the link was never identified), one that also ends in a firmware version, which no other reply
// does.
bool IsProbeAnswer(const QString& data, const QString& known);

// Whether a good frame with this letter and data has the shape an exchange that takes `shape`
// takes; `command` is that exchange's command text (a query's asked items), `known` the
// identification the link knows (the probe's).
bool FitsShape(ReplyShape shape, QStringView command, const QString& known, char letter, const QString& data);
