#include "link/CommReceiver.h"

#include "link/CmdCommon.h"
#include "link/CommFrame.h"
#include "support/Numbers.h"

#include <algorithm>

// ---- Frames ---------------------------------------------------------------------------------

FrameReceiver::Outcome FrameReceiver::take(uint8_t b) {
    if (b == 0) return Outcome::Pending;   // never part of a frame: the format keeps zero out of every position
    if (b == static_cast<uint8_t>(kFrameStart)) {
        // A "!" anywhere starts a new frame and abandons the bytes before it.
        RxCount = 1;
        return Outcome::Pending;
    }
    if (RxCount == 0) return Outcome::Pending;   // waiting for "!": also every byte after a finished frame
    if (RxCount == 1) {
        if (b <= 2) return Outcome::Pending;   // not a length: the next byte is taken as the length byte
        if (b < kCommandLengthBias) {
            // Too short to hold its own length byte and check characters: a damaged frame.
            RxCount = 0;
            return Outcome::Damaged;
        }
        // Indices 0 to L - 32; the buffer of the previous frame is taken again when it is the
        // receiver's alone, as it is between frames.
        RxBuffer.resize(b - 31);
        RxBuffer.fill('\0');
        RxBuffer[0] = kFrameStart;
        RxBuffer[1] = static_cast<char>(b);
        RxCount = 2;
        return Outcome::Pending;
    }
    const qsizetype last = RxBuffer.size() - 1;
    RxBuffer.data()[std::min<qsizetype>(RxCount, last)] = static_cast<char>(b);
    if (RxCount < last) {
        ++RxCount;
        return Outcome::Pending;
    }
    // b completes the frame. Whatever follows up to the next "!" is not part of it.
    return finish(false);
}

FrameReceiver::Outcome FrameReceiver::finish(bool damaged) {
    RxCount = 0;
    return damaged || !Comm_FrameCheckOk(RxBuffer) ? Outcome::Damaged : Outcome::Good;
}

const char* FrameReceiver::take(const char* p, const char* end, Outcome& outcome) {
    outcome = Outcome::Pending;
    while (p < end) {
        if (RxCount >= 2 && RxCount < RxBuffer.size() - 1) {
            const qsizetype last = RxBuffer.size() - 1;
            char* d = RxBuffer.data();
            qsizetype at = RxCount;
            while (p < end && at < last && *p != '\0' && *p != kFrameStart) d[at++] = *p++;
            RxCount = static_cast<int>(at);
            if (p == end) break;
        }
        outcome = take(static_cast<uint8_t>(*p++));
        if (outcome != Outcome::Pending) return p;
    }
    return p;
}

char FrameReceiver::letter() const { return RxBuffer.size() > 2 ? RxBuffer.at(2) : '\0'; }

QString FrameReceiver::data() const {
    // Cut from the frame's own bytes: between the status letter and the checks.
    if (RxBuffer.size() <= 5) return QString();
    const qsizetype n = RxBuffer.size() - 5;
    if (!Text.isDetached()) {
        Text = QString();
        Text.reserve(kMaxReplyData);
    }
    Text.resize(n);
    const auto* from = reinterpret_cast<const uint8_t*>(RxBuffer.constData() + 3);
    char16_t* to = reinterpret_cast<char16_t*>(Text.data());
    for (qsizetype i = 0; i < n; ++i) to[i] = from[i];  // Latin-1: each byte is its character
    return Text;
}

// ---- Identifications ------------------------------------------------------------------------

double FirmwareVersion(const QString& id) {
    const qsizetype n = id.size();
    QString text;
    if (n < 5 || id.at(n - 5) == QLatin1Char(' '))
        text = id.right(4);
    else
        text = id.right(3);
    return LeadingNumber(text);
}

bool LooksLikeIdentification(const QString& data) {
    const QString t = data.trimmed();
    return !t.isEmpty() && t.at(0).isLetter();
}

bool IsProbeAnswer(const QString& data, const QString& known) {
    const QString k = known.trimmed();
    if (!k.isEmpty()) return data.trimmed() == k;
    return LooksLikeIdentification(data) && FirmwareVersion(data) > 0;
}

// ---- Shapes ---------------------------------------------------------------------------------

namespace {

// Calls each(word) for the blank-separated words of t (runs of blanks count as one), until
// each returns true; true when one did.
template <typename Each>
bool AnyWord(QStringView t, Each&& each) {
    t = t.trimmed();
    while (!t.isEmpty()) {
        const qsizetype blank = cmd::FindUnit(t, u' ');
        if (each(blank < 0 ? t : t.left(blank))) return true;
        if (blank < 0) break;
        t = t.mid(blank + 1).trimmed();
    }
    return false;
}

// The item numbers a query asks for: the words after its "?".
QStringView AskedItems(QStringView command) {
    const qsizetype mark = cmd::FindUnit(command, u'?');
    return mark < 0 ? QStringView() : command.mid(mark + 1);
}

bool IsAsked(QStringView item, QStringView asked) {
    return !item.isEmpty() && AnyWord(asked, [item](QStringView a) { return a == item; });
}

// A query's reply. Asked for one item, it is one word ("7,300", or its only field "300"): a
// reading, another query's items and a name of two words are more. Asked for several, some word
// "item,value" names an asked item, or every word is a bare asked item number (a bare word is its
// own item and value): a reading holds none and has decimals.
bool LooksLikeQueryReply(QStringView data, QStringView command) {
    data = data.trimmed();
    if (data.isEmpty()) return true;   // the read itself tells a frame without its field
    const QStringView asked = AskedItems(command);
    int count = 0;
    AnyWord(asked, [&count](QStringView) { return ++count > 1; });
    if (count <= 1) return cmd::FindUnit(data, u' ') < 0;
    if (AnyWord(data, [asked](QStringView w) {
            const qsizetype comma = cmd::FindUnit(w, u',');
            return comma > 0 && IsAsked(w.left(comma), asked);
        }))
        return true;
    return !AnyWord(data, [asked](QStringView w) { return cmd::FindUnit(w, u',') >= 0 || !IsAsked(w, asked); });
}

// A single value's reply: its first word is no "item,value" pair (another query's answer).
bool LooksLikeValue(QStringView data) {
    data = data.trimmed();
    const qsizetype blank = cmd::FindUnit(data, u' ');
    return cmd::FindUnit(blank < 0 ? data : data.left(blank), u',') < 0;
}

}  // namespace

bool FitsShape(ReplyShape shape, QStringView command, const QString& known, char letter, const QString& data) {
    switch (shape) {
    case ReplyShape::Any: return true;
    case ReplyShape::Identification: return letter != 'A' || LooksLikeIdentification(data);
    case ReplyShape::Query: return letter != 'A' || LooksLikeQueryReply(data, command);
    case ReplyShape::Value: return letter != 'A' || LooksLikeValue(data);
    case ReplyShape::Channels: {
        if (letter != 'A') return true;
        const QStringView t = QStringView(data).trimmed();
        return t.size() == 1 && (t.front() == u'2' || t.front() == u'4');
    }
    case ReplyShape::Probe:
        // An error letter cannot be told from an earlier command's: only the identification ends
        // the probe.
        return letter == 'A' && IsProbeAnswer(data, known);
    }
    return true;
}
