#include "platform/ProfileFile.h"

#include <QFile>
#include <QSaveFile>
#include <QStringList>

namespace {

struct Line {
    QString text;   // without its line ending
    bool crlf;      // the ending it had
};

struct Profile {
    QList<Line> lines;
    bool endsWithNewline = true;
};

// The file's own line end: the one most of its lines have; CR LF for a new file, a file without
// line ends and a tie.
bool usesCrLf(const Profile& p) {
    int crlf = 0, lf = 0;
    for (int i = 0; i < p.lines.size(); ++i) {
        if (i == p.lines.size() - 1 && !p.endsWithNewline) break;   // the last line has none
        if (p.lines.at(i).crlf) ++crlf;
        else ++lf;
    }
    return crlf >= lf;
}

bool load(const QString& file, Profile& p) {
    if (file.isEmpty()) return false;  // no settings file named: every read takes its default
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly)) return false;
    const QString all = QString::fromUtf8(f.readAll());
    p.lines.clear();
    int start = 0;
    while (start < all.size()) {
        int nl = all.indexOf(QLatin1Char('\n'), start);
        if (nl < 0) {
            p.lines.append({all.mid(start), true});
            p.endsWithNewline = false;
            break;
        }
        QString text = all.mid(start, nl - start);
        bool crlf = text.endsWith(QLatin1Char('\r'));
        if (crlf) text.chop(1);
        p.lines.append({text, crlf});
        start = nl + 1;
    }
    return true;
}

// "[Name]" gives Name; anything else gives a null text.
QString sectionName(const QString& line) {
    const QString t = line.trimmed();
    if (!t.startsWith(QLatin1Char('['))) return QString();
    const int close = t.indexOf(QLatin1Char(']'));
    if (close < 0) return QString();
    return t.mid(1, close - 1).trimmed();
}

bool keyOf(const QString& line, QString& key, QString& value) {
    const QString t = line.trimmed();
    if (t.isEmpty() || t.startsWith(QLatin1Char(';')) || t.startsWith(QLatin1Char('['))) return false;
    const int eq = t.indexOf(QLatin1Char('='));
    if (eq < 0) return false;
    key = t.left(eq).trimmed();
    value = t.mid(eq + 1).trimmed();
    return true;
}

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

bool lookup(const QString& section, const QString& key, const QString& file, QString& value) {
    Profile p;
    if (!load(file, p)) return false;
    int header, end;
    findSection(p, section, header, end);
    if (header < 0) return false;
    for (int i = header + 1; i < end; ++i) {
        QString k, v;
        if (keyOf(p.lines.at(i).text, k, v) && k.compare(key, Qt::CaseInsensitive) == 0) {
            value = unquote(v);
            return true;
        }
    }
    return false;
}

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
    const bool crlf = usesCrLf(p);

    int header, end;
    findSection(p, section, header, end);
    if (key.isNull()) {
        if (header < 0) return true;
        p.lines.erase(p.lines.begin() + header, p.lines.begin() + end);
    } else {
        int found = -1;
        if (header >= 0) {
            for (int i = header + 1; i < end; ++i) {
                QString k, v;
                if (keyOf(p.lines.at(i).text, k, v) && k.compare(key, Qt::CaseInsensitive) == 0) {
                    found = i;
                    break;
                }
            }
        }
        if (value.isNull()) {
            if (found < 0) return true;
            p.lines.removeAt(found);
        } else if (found >= 0) {
            // Keep the key as spelled in the file; only the value changes.
            QString k, v;
            keyOf(p.lines.at(found).text, k, v);
            p.lines[found] = {k + QLatin1Char('=') + value, true};
        } else if (header >= 0) {
            // After the section's last key, so that a comment closing the section stays below the
            // keys; in a section without keys, after its last line that is not blank.
            int at = -1;
            for (int i = header + 1; i < end; ++i) {
                QString k, v;
                if (keyOf(p.lines.at(i).text, k, v)) at = i + 1;
            }
            if (at < 0) {
                at = end;
                while (at > header + 1 && p.lines.at(at - 1).text.trimmed().isEmpty()) --at;
            }
            p.lines.insert(at, {key + QLatin1Char('=') + value, true});
        } else {
            if (!p.endsWithNewline && !p.lines.isEmpty()) p.endsWithNewline = true;
            p.lines.append({QLatin1Char('[') + section + QLatin1Char(']'), true});
            p.lines.append({key + QLatin1Char('=') + value, true});
        }
    }

    // One line end throughout, the file's own: a file edited elsewhere with LF keeps LF, and a
    // file that came mixed leaves mixed no longer.
    const QByteArray lineEnd = crlf ? QByteArrayLiteral("\r\n") : QByteArrayLiteral("\n");
    QByteArray out;
    for (int i = 0; i < p.lines.size(); ++i) {
        out += p.lines.at(i).text.toUtf8();
        const bool last = i == p.lines.size() - 1;
        if (last && !p.endsWithNewline) break;
        out += lineEnd;
    }
    // Written beside the file and renamed over it, so a failed write leaves the old file whole.
    QSaveFile f(file);
    if (!f.open(QIODevice::WriteOnly)) return false;
    if (f.write(out) != out.size()) {
        f.cancelWriting();
        return false;
    }
    return f.commit();
}
