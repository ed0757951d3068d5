/*
 * Turns each launch request into a checked absolute path or URL, then gives it to the desktop
 * opener, to QProcess or to lp. The helpers in the unnamed namespace resolve relative paths and
 * pick the refusal code, so a missing file is reported before anything is started. Every launch
 * first clears the kept result and process number. Of them only LaunchProgram stores a process
 * number again, and StillExecuting relies on it, so it answers for the latest launch alone.
 */
#include "support/Shell.h"

#include "platform/Launcher.h"
#include "support/Faults.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QUrl>

#include <cerrno>
#include <csignal>
#include <sys/types.h>

namespace {
// The shell's refusal codes.
constexpr int32_t seFileNotFound = 2;
constexpr int32_t sePathNotFound = 3;
constexpr int32_t seAccessDenied = 5;
constexpr int32_t seBadFormat = 11;
constexpr int32_t seNoAssociation = 31;
constexpr int32_t seAccepted = 42;   // what the shell leaves for an accepted request (above 32)

// Only joins texts and does not test that the result exists: "a.txt" in "/srv" gives "/srv/a.txt".
// An empty folder stands for the current directory.
QString absoluteIn(const QString& path, const QString& folder) {
    if (QFileInfo(path).isAbsolute()) return path;
    return QDir(folder.isEmpty() ? QDir::currentPath() : folder).absoluteFilePath(path);
}

// 0 when the path exists; otherwise 2 (file missing) or 3 (its folder missing).
int32_t missingCode(const QString& absolutePath) {
    const QFileInfo fi(absolutePath);
    if (fi.exists()) return 0;
    // With /srv present and /srv/a/b.txt asked for, a missing b.txt gives 2 if /srv/a is a folder,
    // and 3 if it is not.
    return QFileInfo(fi.absolutePath()).isDir() ? seFileNotFound : sePathNotFound;
}

// Success is -1 here while missingCode uses 0, so a caller that mixes the two has to translate.
int32_t openWithDesktop(const QUrl& url) { return OpenDocument(url) ? -1 : seNoAssociation; }

// A folder shown by the desktop's file manager; 2 or 3 when it is not an existing folder.
int32_t openFolder(const QString& folder) {
    if (folder.isEmpty()) return seFileNotFound;
    const QString path = absoluteIn(folder, QString());
    // A path that exists but is a plain file makes missingCode return 0; the choice here turns
    // that into 2, so 0 never leaves as a result.
    if (!QFileInfo(path).isDir()) return missingCode(path) == sePathNotFound ? sePathNotFound : seFileNotFound;
    return openWithDesktop(QUrl::fromLocalFile(path));
}
}  // namespace

QString ExpandEnvironmentStrings(const QString& text) {
    // At least one character must stand between the signs, so "%%" is left alone. Matches are
    // sought in the original text only, so a percent sign inside an inserted value is not expanded
    // again.
    static const QRegularExpression re(QStringLiteral("%([^%]+)%"));
    QString out;
    qsizetype last = 0;
    auto it = re.globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        out += text.mid(last, m.capturedStart() - last);
        const QString name = m.captured(1);
        // A variable that is set but empty is replaced by nothing; only an unset one keeps its
        // text, percent signs included.
        out += qEnvironmentVariableIsSet(name.toLocal8Bit().constData()) ? qEnvironmentVariable(name.toLocal8Bit().constData())
                                                                          : m.captured(0);
        last = m.capturedEnd();
    }
    return out + text.mid(last);
}

bool cShellExecute::StillExecuting() {
    return UtilityGuard<bool>(QStringLiteral("StillExecuting"), false, [&] {
        // Zero and negative numbers must not reach kill, which takes them as process groups rather
        // than one process.
        if (resultCode_ == 0 || pid_ <= 0) return false;
        // Signal 0 delivers nothing and only tests for existence. EPERM means the process exists
        // but may not be signalled, so it counts as running.
        if (::kill(static_cast<pid_t>(pid_), 0) != 0 && errno != EPERM) return false;
        // An ended program that nobody has reaped yet still answers; its state says it has ended.
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid_));
        if (stat.open(QIODevice::ReadOnly)) {
            const QByteArray s = stat.readAll();
            // The program's name stands in parentheses and may itself contain ")" or blanks, so
            // the last one is sought. In "812 (my) app) Z 1" it is at 12, and the state letter is
            // two further on, at 14.
            const auto close = s.lastIndexOf(')');
            if (close >= 0 && close + 2 < s.size()) {
                const char state = s.at(close + 2);
                if (state == 'Z' || state == 'X') return false;
            }
        }
        // Also reached when the stat file cannot be read; the answer from kill then stands.
        return true;
    });
}

int32_t cShellExecute::LaunchProgram(QWidget* lnghWnd, const QString& strProgram, const QString& strParameters,
                                     const QString& strStartIn, int32_t eShowStyle) {
    return LaunchProgram(lnghWnd, strProgram, QProcess::splitCommand(strParameters), strStartIn, eShowStyle);
}

int32_t cShellExecute::LaunchProgram(QWidget*, const QString& strProgram, const QStringList& arguments,
                                     const QString& strStartIn, int32_t) {
    return UtilityGuard<int32_t>(QStringLiteral("LaunchProgram"), 0, [&]() -> int32_t {
        clearKept();
        const QString program = ExpandEnvironmentStrings(strProgram);
        const QString folder = ExpandEnvironmentStrings(strStartIn);
        int32_t code = 0;
        QString path;
        // Tested first, so a bad start folder gives 3 even when the program is missing too.
        if (!folder.isEmpty() && !QFileInfo(folder).isDir()) {
            code = sePathNotFound;
        } else if (program.isEmpty()) {
            code = seFileNotFound;
        } else if (program.contains(QLatin1Char('/'))) {
            // A relative program path is taken from the start folder: "bin/tool" with "/opt/app"
            // gives "/opt/app/bin/tool".
            path = absoluteIn(program, folder);
            code = missingCode(path);
            // Folders usually carry the execute bit as well, so they need their own test.
            if (code == 0 && (QFileInfo(path).isDir() || !QFileInfo(path).isExecutable())) code = seAccessDenied;
        } else {
            // Found on PATH only; the program name is never handed to a shell.
            path = QStandardPaths::findExecutable(program);
            if (path.isEmpty()) code = seFileNotFound;
        }
        qint64 pid = 0;
        if (code == 0 && !QProcess::startDetached(path, arguments, folder, &pid)) code = seBadFormat;
        // The kept code uses 42 for success because 0 there means that nothing has been launched;
        // the caller gets -1 instead.
        resultCode_ = code == 0 ? seAccepted : code;
        pid_ = code == 0 ? pid : 0;
        return code == 0 ? -1 : code;
    });
}

int32_t cShellExecute::LaunchDocument(QWidget*, const QString& strDocument, const QString& strStartIn, int32_t) {
    return UtilityGuard<int32_t>(QStringLiteral("LaunchDocument"), 0, [&]() -> int32_t {
        clearKept();
        const QString doc = ExpandEnvironmentStrings(strDocument);
        int32_t code = seFileNotFound;
        if (!doc.isEmpty()) {
            // The start folder serves only to resolve a relative document; it is not passed on to
            // the desktop.
            const QString path = absoluteIn(doc, ExpandEnvironmentStrings(strStartIn));
            code = missingCode(path);
            // Translates -1 to 0, so that below 0 means accepted whichever step set the code.
            if (code == 0) code = openWithDesktop(QUrl::fromLocalFile(path)) == -1 ? 0 : seNoAssociation;
        }
        resultCode_ = code == 0 ? seAccepted : code;
        pid_ = 0;   // the desktop's handler does not tell which process it started
        return code == 0 ? -1 : code;
    });
}

int32_t cShellExecute::Explore(QWidget*, const QString& strFolder, int32_t) {
    return UtilityGuard<int32_t>(QStringLiteral("Explore"), 0, [&]() -> int32_t {
        clearKept();
        return openFolder(strFolder);
    });
}

int32_t cShellExecute::LaunchFolder(QWidget*, const QString& strFolder, int32_t) {
    return UtilityGuard<int32_t>(QStringLiteral("LaunchFolder"), 0, [&]() -> int32_t {
        clearKept();
        return openFolder(strFolder);
    });
}

int32_t cShellExecute::LaunchEmail(QWidget*, const QString& strAddress, int32_t) {
    return UtilityGuard<int32_t>(QStringLiteral("LaunchEmail"), 0, [&]() -> int32_t {
        clearKept();
        return openWithDesktop(QUrl(QStringLiteral("mailto:") + strAddress));
    });
}

int32_t cShellExecute::LaunchURL(QWidget*, const QString& strURL, int32_t) {
    return UtilityGuard<int32_t>(QStringLiteral("LaunchURL"), 0, [&]() -> int32_t {
        clearKept();
        const QUrl url(strURL);
        // A scheme of one letter is a drive, not a scheme: such texts are file paths.
        if (url.isValid() && url.scheme().size() > 1) return openWithDesktop(url);
        // Texts without a scheme, such as "notes.txt", come here too, since their scheme has
        // length 0.
        const QString path = absoluteIn(strURL, QString());
        // An empty text resolves to the current folder, which exists, so without this test that
        // folder would be opened.
        if (strURL.isEmpty()) return seFileNotFound;
        if (const int32_t code = missingCode(path)) return code;
        return openWithDesktop(QUrl::fromLocalFile(path));
    });
}

int32_t cShellExecute::PrintDocument(QWidget*, const QString& strDocument) {
    return UtilityGuard<int32_t>(QStringLiteral("PrintDocument"), 0, [&]() -> int32_t {
        clearKept();
        if (strDocument.isEmpty()) return seFileNotFound;
        const QString path = absoluteIn(strDocument, QString());
        if (const int32_t code = missingCode(path)) return code;
        const QString lp = QStandardPaths::findExecutable(QStringLiteral("lp"));
        // 31 covers both a missing lp and one that fails to start; -1 says only that lp was
        // started, not that anything was printed.
        if (lp.isEmpty()) return seNoAssociation;
        // The absolute path starts with "/", so it cannot be read as an option.
        return QProcess::startDetached(lp, {path}) ? -1 : seNoAssociation;
    });
}
