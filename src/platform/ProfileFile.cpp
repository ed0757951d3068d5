#include "platform/ProfileFile.h"

#include <QByteArrayView>
#include <QFile>
#include <QSaveFile>
#include <QStringDecoder>

#include <utility>

namespace {

// One line of the file as it lies there: its bytes and its line end ("\r\n", "\n", or none for a
// last line that has none). A write puts back every line it does not write exactly so.
struct Line {
    QByteArray text;
    QByteArray end;
};

struct Profile {
    QByteArray bom;   // a UTF-8 byte-order mark opening the file: kept, and no part of the first line
    QList<Line> lines;
};

const QByteArray kCrLf = QByteArrayLiteral("\r\n");
const QByteArray kLf = QByteArrayLiteral("\n");

// The file's own line end: the one most of its lines have; CR LF for a new file, a file without
// line ends and a tie.
QByteArray ownLineEnd(const Profile& p) {
    int crlf = 0, lf = 0;
    for (const Line& l : p.lines) {
        if (l.end == kCrLf) ++crlf;
        else if (l.end == kLf) ++lf;
    }
    return crlf >= lf ? kCrLf : kLf;
}

// Part of a line as text. UTF-8, the encoding of what the program writes, where the bytes are
// UTF-8; otherwise one character per byte (Latin-1), so that a section or value the user wrote in
// a single-byte code page reads as its own characters, never as replacement marks.
QString decoded(QByteArrayView bytes) {
    if (!bytes.isValidUtf8()) return QString::fromLatin1(bytes);
    // A byte-order mark inside the file is a character of its line like any other.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom);
    return utf8(bytes);
}

bool load(const QString& file, Profile& p) {
    if (file.isEmpty()) return false;  // no settings file named: every read takes its default
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly)) return false;
    const QByteArray all = f.readAll();
    p = Profile{};
    if (all.startsWith("\xef\xbb\xbf")) p.bom = all.left(3);
    qsizetype start = p.bom.size();
    while (start < all.size()) {
        const qsizetype nl = all.indexOf('\n', start);
        if (nl < 0) {
            p.lines.append({all.mid(start), QByteArray()});
            break;
        }
        QByteArray text = all.mid(start, nl - start);
        const bool crlf = text.endsWith('\r');
        if (crlf) text.chop(1);
        p.lines.append({text, crlf ? kCrLf : kLf});
        start = nl + 1;
    }
    return true;
}

// "[Name]" gives Name; anything else gives a null text.
QString sectionName(const QByteArray& line) {
    const QString t = decoded(line).trimmed();
    if (!t.startsWith(QLatin1Char('['))) return QString();
    const int close = t.indexOf(QLatin1Char(']'));
    if (close < 0) return QString();
    return t.mid(1, close - 1).trimmed();
}

// The key of a Key=Value line, and where its value starts; false for any other line. Key and
// value are read apart, so a value in another encoding than its key still reads as it was written.
bool keyOf(const QByteArray& line, QString& key, qsizetype& valueAt) {
    const qsizetype eq = line.indexOf('=');
    if (eq < 0) return false;
    key = decoded(QByteArrayView(line).first(eq)).trimmed();
    if (key.startsWith(QLatin1Char(';')) || key.startsWith(QLatin1Char('['))) return false;
    valueAt = eq + 1;
    return true;
}

QString valueOf(const QByteArray& line, qsizetype valueAt) { return decoded(QByteArrayView(line).sliced(valueAt)).trimmed(); }

QString unquote(const QString& v) {
    if (v.size() >= 2 && ((v.startsWith(QLatin1Char('"')) && v.endsWith(QLatin1Char('"'))) ||
                          (v.startsWith(QLatin1Char('\'')) && v.endsWith(QLatin1Char('\''))))) {
        return v.mid(1, v.size() - 2);
    }
    return v;
}

// Index range [begin, end) of the lines after the header of the section, or begin = -1.
void findSection(const Profile& p, const QString& section, int& header, int& end) {
    header = -1;
    end = p.lines.size();
    for (int i = 0; i < p.lines.size(); ++i) {
        const QString name = sectionName(p.lines.at(i).text);
        if (name.isNull()) continue;
        if (header >= 0) {
            end = i;
            return;
        }
        if (name.compare(section, Qt::CaseInsensitive) == 0) header = i;
    }
}

// The line of key in the section's lines [header + 1, end), or -1.
int findKey(const Profile& p, int header, int end, const QString& key, qsizetype& valueAt) {
    if (header < 0) return -1;
    for (int i = header + 1; i < end; ++i) {
        QString k;
        if (keyOf(p.lines.at(i).text, k, valueAt) && k.compare(key, Qt::CaseInsensitive) == 0) return i;
    }
    return -1;
}

bool lookup(const QString& section, const QString& key, const QString& file, QString& value) {
    Profile p;
    if (!load(file, p)) return false;
    int header, end;
    findSection(p, section, header, end);
    qsizetype valueAt = 0;
    const int found = findKey(p, header, end, key, valueAt);
    if (found < 0) return false;
    value = unquote(valueOf(p.lines.at(found).text, valueAt));
    return true;
}

QByteArray keyLine(const QString& key, const QString& value) { return key.toUtf8() + '=' + value.toUtf8(); }

}  // namespace

QString ProfileGetString(const QString& section, const QString& key, const QString& defaultText, int size,
                         const QString& file) {
    QString value;
    if (!lookup(section, key, file, value)) {
        // Like the classic call, only trailing blanks of the default are dropped.
        value = defaultText;
        while (!value.isEmpty() && value.back().isSpace()) value.chop(1);
    }
    if (size <= 0) return QString();
    return value.left(size - 1);
}

bool ProfileHoldsString(const QString& section, const QString& key, const QString& value, const QString& file) {
    if (section.isEmpty() || key.isEmpty() || value.isNull()) return false;
    QString stored;
    return lookup(section, key, file, stored) && stored == value;
}

int ProfileGetInt(const QString& section, const QString& key, int defaultValue, const QString& file) {
    QString value;
    if (!lookup(section, key, file, value)) return defaultValue;
    int i = 0;
    bool neg = false;
    if (i < value.size() && (value[i] == QLatin1Char('-') || value[i] == QLatin1Char('+'))) {
        neg = value[i] == QLatin1Char('-');
        ++i;
    }
    qint64 n = 0;
    for (; i < value.size() && value[i].isDigit() && value[i].unicode() < 128; ++i) {
        n = n * 10 + (value[i].unicode() - '0');
        if (n > 0xFFFFFFFFLL) break;
    }
    return static_cast<int>(static_cast<quint32>(neg ? -n : n));
}

bool ProfileWriteString(const QString& section, const QString& key, const QString& value, const QString& file) {
    if (file.isEmpty() || section.isEmpty()) return false;
    Profile p;
    const bool existed = QFile::exists(file);
    if (existed && !load(file, p)) return false;
    const QByteArray lineEnd = ownLineEnd(p);

    int header, end;
    findSection(p, section, header, end);
    if (key.isNull()) {
        if (header < 0) return true;
        p.lines.erase(p.lines.begin() + header, p.lines.begin() + end);
    } else {
        qsizetype valueAt = 0;
        const int found = findKey(p, header, end, key, valueAt);
        if (value.isNull()) {
            if (found < 0) return true;
            p.lines.removeAt(found);
        } else if (found >= 0) {
            // A key that already reads as this value keeps its line: the settings writer writes
            // back every key at close, and one it did not change stays byte for byte (a value in
            // the user's own code page too).
            Line& line = p.lines[found];
            if (unquote(valueOf(line.text, valueAt)) == value) return true;
            // The key as spelled in the file, with the blanks around its "=", and the line's own
            // line end stay; only the value changes.
            while (valueAt < line.text.size() && (line.text.at(valueAt) == ' ' || line.text.at(valueAt) == '\t')) ++valueAt;
            line.text = line.text.left(valueAt) + value.toUtf8();
        } else if (header >= 0) {
            // After the section's last key, so that a comment closing the section stays below the
            // keys; in a section without keys, after its last line that is not blank.
            int at = -1;
            for (int i = header + 1; i < end; ++i) {
                QString k;
                qsizetype v = 0;
                if (keyOf(p.lines.at(i).text, k, v)) at = i + 1;
            }
            if (at < 0) {
                at = end;
                while (at > header + 1 && decoded(p.lines.at(at - 1).text).trimmed().isEmpty()) --at;
            }
            // Below a last line without a line end, that line gets one and the new line, last
            // now, has none.
            Line added{keyLine(key, value), lineEnd};
            if (p.lines.at(at - 1).end.isEmpty()) std::swap(added.end, p.lines[at - 1].end);
            p.lines.insert(at, added);
        } else {
            if (!p.lines.isEmpty() && p.lines.last().end.isEmpty()) p.lines.last().end = lineEnd;
            p.lines.append({'[' + section.toUtf8() + ']', lineEnd});
            p.lines.append({keyLine(key, value), lineEnd});
        }
    }

    QByteArray out = p.bom;
    for (const Line& l : p.lines) out += l.text + l.end;
    // Written beside the file and renamed over it, so a failed write leaves the old file whole.
    QSaveFile f(file);
    if (!f.open(QIODevice::WriteOnly)) return false;
    if (f.write(out) != out.size()) {
        f.cancelWriting();
        return false;
    }
    return f.commit();
}
