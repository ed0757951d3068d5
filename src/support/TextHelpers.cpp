#include "support/TextHelpers.h"

#include "platform/MsgBox.h"
#include "support/Faults.h"
#include "support/Numbers.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QRegularExpression>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace {
int16_t g_editSource = 0;

CriticalExitHook& criticalHook() {
    static CriticalExitHook h;
    return h;
}

// Position (from 1) of t in s at or after start, 0 when not found; an empty t is found at start;
// a start past the end finds nothing.
int inStr(int start, const QString& s, const QString& t) {
    if (start < 1) RaiseFault(errInvalidCall);
    if (start > s.size()) return 0;
    if (t.isEmpty()) return start;
    return static_cast<int>(s.indexOf(t, start - 1)) + 1;
}

const QString kTimeMessage =
    QStringLiteral("Valid Time values are hh:mm:ss from 00:00:00 to 1:39:59, or 0 to 5999 seconds.");

// "h:mm:ss", "h:mm", optionally followed by AM or PM: seconds since midnight, or -1.
int32_t timeOfDaySeconds(const QString& text) {
    static const QRegularExpression re(
        QStringLiteral("^\\s*(\\d{1,2})\\s*:\\s*(\\d{1,2})(?:\\s*:\\s*(\\d{1,2}))?\\s*(?:(A|P)\\.?M?\\.?)?\\s*$"),
        QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = re.match(text);
    if (!m.hasMatch()) return -1;
    int h = m.captured(1).toInt();
    const int mi = m.captured(2).toInt();
    const int s = m.captured(3).isEmpty() ? 0 : m.captured(3).toInt();
    const QString ampm = m.captured(4).toUpper();
    if (mi > 59 || s > 59) return -1;
    if (ampm.isEmpty()) {
        if (h > 23) return -1;
    } else {
        if (h > 12) return -1;
        if (h == 12) h = 0;
        if (ampm == QLatin1String("P")) h += 12;
    }
    return h * 3600 + mi * 60 + s;
}
}  // namespace

int32_t CountDelimitedWords(const QString& text, const QString& delimiter) {
    return UtilityGuard<int32_t>(QStringLiteral("CountDelimitedWords"), 0, [&] {
        int32_t count = 1;
        int pos = inStr(1, text, delimiter);
        while (pos > 0) {
            ++count;
            pos = inStr(pos + 1, text, delimiter);
        }
        return count;
    });
}

QString GetDelimitedWord(const QString& text, int32_t n, const QString& delimiter) {
    return UtilityGuard<QString>(QStringLiteral("GetDelimitedWord"), QString(), [&] {
        // Field n is reached by n - 1 hops from one delimiter to the next; past the last field a
        // hop falls back to the start, so the hops repeat with a fixed period, which lets a
        // large field number be reduced without walking every hop.
        qint64 hops = n >= 2 ? static_cast<qint64>(n) - 1 : 0;
        int start = 1;
        qint64 done = 0;
        bool reduced = false;
        while (hops > 0) {
            start = inStr(start, text, delimiter) + 1;
            --hops;
            ++done;
            if (start == 1 && !reduced) {
                hops %= done;
                reduced = true;
            }
        }
        int end = inStr(start, text, delimiter) - 1;
        if (end <= 0) end = static_cast<int>(text.size());
        if (end < start) return QString();
        return text.mid(start - 1, end - start + 1);
    });
}

QStringList DelimitedWords(const QString& text, const QString& delimiter) {
    QStringList words;
    if (delimiter.size() != 1) {
        const int32_t n = CountDelimitedWords(text, delimiter);
        for (int32_t j = 1; j <= n; ++j) words << GetDelimitedWord(text, j, delimiter);
        return words;
    }
    const QChar d = delimiter.at(0);
    qsizetype start = 0;
    qsizetype at = text.indexOf(d, start);
    // A text that begins with the delimiter is its own first field.
    words << (at == 0 ? text : text.mid(0, at < 0 ? -1 : at));
    while (at >= 0) {
        start = at + 1;
        at = text.indexOf(d, start);
        words << text.mid(start, at < 0 ? -1 : at - start);
    }
    return words;
}

QString TrimBlanks(const QString& s) {
    int b = 0, e = static_cast<int>(s.size());
    while (b < e && s.at(b) == QLatin1Char(' ')) ++b;
    while (e > b && s.at(e - 1) == QLatin1Char(' ')) --e;
    return s.mid(b, e - b);
}

QString GetFirstWord(const QString& text, QString& rest, const QString& delimiter) {
    return UtilityGuard<QString>(QStringLiteral("GetFirstWord"), QString(), [&] {
        const QString t = TrimBlanks(text);   // copy first: text and rest may be one variable
        const int p = inStr(1, t, delimiter);
        if (p == 0) {
            rest = QString();
            return t;
        }
        rest = TrimBlanks(t.mid(p - 1 + delimiter.size()));
        return t.left(p - 1);
    });
}

QString ReplaceChars(const QString& text, const QString& ch, const QString& replacement) {
    return UtilityGuard<QString>(QStringLiteral("ReplaceChars"), QString(), [&] {
        if (ch.size() != 1) return text;
        QString out;
        out.reserve(text.size());
        for (const QChar c : text) {
            if (c == ch.at(0)) out += replacement;
            else out += c;
        }
        return out;
    });
}

QString StripChars(const QString& text, const QString& ch) {
    return UtilityGuard<QString>(QStringLiteral("StripChars"), QString(), [&] {
        if (ch.size() != 1) return text;
        QString out;
        out.reserve(text.size());
        for (const QChar c : text)
            if (c != ch.at(0)) out += c;
        return out;
    });
}

int16_t EditSource() { return g_editSource; }
void SetEditSource(int16_t value) { g_editSource = value; }

QString ShortQuote(const QString& text, int limit) {
    QString t;
    const qsizetype shown = std::min<qsizetype>(text.size(), std::max(limit, 0));
    t.reserve(shown + 3);
    for (qsizetype i = 0; i < shown; ++i) t += text[i].isPrint() ? text[i] : QChar(u'?');
    if (text.size() > shown) t += QStringLiteral("...");
    return t;
}

QString SecondsToHMS(int32_t seconds) {
    const qint64 total = seconds;
    const qint64 h = static_cast<qint64>(std::floor(static_cast<double>(total) / 3600.0));
    const qint64 r = total - 3600 * h;
    const qint64 m = static_cast<qint64>(std::floor(static_cast<double>(r) / 60.0));
    const qint64 s = r - 60 * m;
    auto two = [](qint64 v) { return v < 10 ? QStringLiteral("0") + QString::number(v) : QString::number(v); };
    return QString::number(h) + QLatin1Char(':') + two(m) + QLatin1Char(':') + two(s);
}

void Wait(float seconds) {
    // A monotonic clock: midnight (or a change of the system clock) does not stretch the wait.
    QElapsedTimer clock;
    const bool haveApp = QCoreApplication::instance() != nullptr;
    if (haveApp) QCoreApplication::processEvents();
    clock.start();
    // Not a number waits no time; anything beyond a year is held to a year.
    const double ms = std::isfinite(seconds) ? std::min(static_cast<double>(seconds) * 1000.0, 31536000000.0) : 0.0;
    const qint64 total = ms > 0 ? static_cast<qint64>(std::ceil(ms)) : 0;
    for (;;) {
        const qint64 left = total - clock.elapsed();
        if (left <= 0) break;
        if (!haveApp) {
            QThread::msleep(static_cast<unsigned long>(left));
            continue;
        }
        // Sleeps in the event loop until the time is up, running timers and window events.
        QEventLoop loop;
        QTimer timer;
        timer.setSingleShot(true);
        timer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
        timer.start(static_cast<int>(std::min<qint64>(left, 1000000)));
        loop.exec();
    }
}

int32_t ParseTimeSeconds(const QString& text) {
    int32_t value = -1;
    try {
        if (text.contains(QLatin1Char(':'))) {
            value = timeOfDaySeconds(text);
        } else {
            // A number that does not fit 32 bits is refused like any other value out of range.
            value = RoundToInt32(LeadingNumber(text)).value_or(-1);
        }
    } catch (...) {
        // A text that cannot be read is refused like a value out of range, with the message below.
        value = -1;
    }
    if (value >= 0 && value <= 5999) return value;
    MsgBox(kTimeMessage, vbOKOnly);
    return -1;
}

void CriticalError(const QString& text) {
    MsgBox(QStringLiteral("Critical Error: ") + text + QStringLiteral("\r\nApplication must close!"),
           vbOKOnly | vbCritical);
    if (criticalHook()) criticalHook()(text);
    std::fflush(nullptr);
    std::_Exit(EXIT_FAILURE);
}

CriticalExitHook SetCriticalExitHook(CriticalExitHook hook) {
    CriticalExitHook old = std::move(criticalHook());
    criticalHook() = std::move(hook);
    return old;
}

bool IsSendableName(const QString& name) {
    for (const QChar c : name)
        if (c.unicode() < 0x20 || c.unicode() > 0x7E || c == QLatin1Char('!')) return false;
    return true;
}

QRegularExpression SendableNamePattern() { return QRegularExpression(QStringLiteral("[ \"-~]*")); }

int FindStringComboBox(QComboBox* combo, const QString& text, bool exact) {
    return UtilityGuard<int>(QStringLiteral("FindStringComboBox"), 0, [&] {
        if (!combo) RaiseFault(errObjectNotSet);
        for (int i = 0; i < combo->count(); ++i) {
            const QString item = combo->itemText(i);
            if (exact ? item.compare(text, Qt::CaseInsensitive) == 0 : item.startsWith(text, Qt::CaseInsensitive))
                return i;
        }
        return -1;
    });
}

bool IsComboBoxDropped(QComboBox* combo) {
    return UtilityGuard<bool>(QStringLiteral("IsComboBoxDropped"), false, [&] {
        if (!combo) RaiseFault(errObjectNotSet);
        const QAbstractItemView* view = combo->view();
        return view != nullptr && view->isVisible();
    });
}
