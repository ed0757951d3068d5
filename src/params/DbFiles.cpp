#include "params/DbFiles.h"

#include "support/Faults.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <filesystem>
#include <system_error>
#include <vector>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The process's umask, read without changing it where the system tells it (setting it to learn
// it gives, for that moment, any file made elsewhere in the process the wrong mode).
mode_t processUmask() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (status.open(QIODevice::ReadOnly | QIODevice::Text)) {
        for (QByteArray line = status.readLine(); !line.isEmpty(); line = status.readLine()) {
            if (!line.startsWith("Umask:")) continue;
            bool ok = false;
            const uint mask = line.mid(6).trimmed().toUInt(&ok, 8);
            if (ok) return static_cast<mode_t>(mask & 0777);
        }
    }
    const mode_t mask = ::umask(022);
    ::umask(mask);
    return mask;
}

// A part of the file's name is enough to tell whose scratch file it is; a long name must not make
// the scratch name too long for the folder.
QString scratchStem(const QString& fileName) { return fileName.left(64) + QStringLiteral(".saving."); }
constexpr int kScratchTail = 6;   // letters and digits after the stem
const char kTailCharacters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
const QString kJournal = QStringLiteral("-journal");   // the engine's rollback journal beside its file

bool sameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// The scratch files this program is filling, each with the descriptor that holds its lock. An
// entry whose name no longer leads to its file (renamed over its target, or removed) is let go.
struct HeldScratch {
    QString path;
    int fd = -1;
};
std::vector<HeldScratch>& held() {
    static std::vector<HeldScratch> files;
    return files;
}

bool stillAt(const HeldScratch& h) {
    struct stat byFd {}, byName {};
    return ::fstat(h.fd, &byFd) == 0 && ::lstat(QFile::encodeName(h.path).constData(), &byName) == 0 &&
           sameFile(byFd, byName);
}

void letGo(const QString& path) {
    auto& files = held();
    for (auto it = files.begin(); it != files.end();) {
        if (it->path == path || !stillAt(*it)) {
            ::close(it->fd);
            it = files.erase(it);
        } else {
            ++it;
        }
    }
}

QString randomTail() {
    QString t;
    for (int i = 0; i < kScratchTail; ++i)
        t += QLatin1Char(kTailCharacters[QRandomGenerator::global()->bounded(int(sizeof kTailCharacters - 1))]);
    return t;
}

// Removes one leftover scratch file when no one holds its lock: the lock is taken first and the
// name is removed only while it still names the file locked, so a file another program is filling
// (its lock held) stays, and so does one put in its place meanwhile.
void removeUnlocked(const QString& path) {
    const QByteArray name = QFile::encodeName(path);
    const int fd = ::open(name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return;
    struct stat byFd {}, byName {};
    if (::fstat(fd, &byFd) == 0 && S_ISREG(byFd.st_mode) && ::flock(fd, LOCK_EX | LOCK_NB) == 0 &&
        ::lstat(name.constData(), &byName) == 0 && sameFile(byFd, byName))
        ::unlink(name.constData());
    ::close(fd);
}

// Whether `name` is `stem`, kScratchTail ASCII letters or digits and `suffix`: a scratch file's
// name (no suffix) or its journal's. Looked at character by character: every open and save looks
// through the folder, and a pattern made for the file's name was compiled anew each time.
bool isScratchName(QStringView name, QStringView stem, QStringView suffix) {
    if (name.size() != stem.size() + kScratchTail + suffix.size() || !name.startsWith(stem) || !name.endsWith(suffix))
        return false;
    for (const QChar c : name.mid(stem.size(), kScratchTail)) {
        const char16_t u = c.unicode();
        if (!((u >= u'A' && u <= u'Z') || (u >= u'a' && u <= u'z') || (u >= u'0' && u <= u'9'))) return false;
    }
    return true;
}

// The leftovers of the file `fileName` in `folder`: scratch files no one holds, then journals
// whose scratch file is gone (no engine can be using a journal without its file).
void removeLeftoversIn(const QString& folder, const QString& fileName) {
    const QDir dir(folder);
    if (fileName.isEmpty() || !dir.exists()) return;
    const QString stem = scratchStem(fileName);
    const QStringList names = dir.entryList(QDir::Files | QDir::Hidden | QDir::System);
    for (const QString& n : names)
        if (isScratchName(n, stem, {})) removeUnlocked(dir.filePath(n));
    for (const QString& n : names) {
        if (!isScratchName(n, stem, kJournal)) continue;
        const QString path = dir.filePath(n);
        struct stat st {};
        if (QFileInfo::exists(path.chopped(kJournal.size())) || ::lstat(QFile::encodeName(path).constData(), &st) != 0 ||
            !S_ISREG(st.st_mode))
            continue;
        QFile::remove(path);
    }
}

std::filesystem::path fsPath(const QString& p) { return std::filesystem::path(QFile::encodeName(p).toStdString()); }
QString qPath(const std::filesystem::path& p) { return QFile::decodeName(QByteArray::fromStdString(p.string())); }

// The system's reason for error number err, as it words it ("Permission denied").
QString systemReason(int err) { return QString::fromStdString(std::generic_category().message(err)); }

// Where the name the user gave is a link to the file a save writes, that link; otherwise nothing.
QString linkNote(const QString& target, const QString& file) {
    const QString named = QFileInfo(target).absoluteFilePath();
    if (QFileInfo(file).absoluteFilePath() == named) return QString();
    return QStringLiteral(", where the link '%1' leads").arg(named);
}

// A save's scratch file could not be made: the folder it is made in (the one a link leads into,
// not the link's own) and the system's reason.
[[noreturn]] void raiseNoScratch(const QString& what, const QString& target, const QString& file, int err) {
    RaiseFault(errPathFileAccess, QStringLiteral("Path/File access error (cannot %1 a file in the folder '%2'%3: %4)")
                                      .arg(what, QFileInfo(file).absolutePath(), linkNote(target, file), systemReason(err)));
}

// Removes the file open as fd while its name still leads to it.
void unlinkIfStill(int fd, const QByteArray& name) {
    struct stat byFd {}, byName {};
    if (::fstat(fd, &byFd) == 0 && ::lstat(name.constData(), &byName) == 0 && sameFile(byFd, byName)) ::unlink(name.constData());
}

}  // namespace

QString SaveTargetOf(const QString& target) {
    // As the system follows links: at most 40 of them, relative ones from the link's own folder.
    std::filesystem::path p = fsPath(target);
    for (int i = 0; i <= 40; ++i) {
        std::error_code ec;
        if (!std::filesystem::is_symlink(std::filesystem::symlink_status(p, ec))) return i == 0 ? target : qPath(p);
        const std::filesystem::path to = std::filesystem::read_symlink(p, ec);
        if (ec) break;
        p = (to.is_absolute() ? to : p.parent_path() / to).lexically_normal();
    }
    RaiseFault(errPathFileAccess, QStringLiteral("Path/File access error ('%1' is a loop of symbolic links)").arg(target));
}

QString ScratchFileBeside(const QString& target) {
    const QString file = SaveTargetOf(target);
    const QFileInfo fi(file);
    const QString stem = fi.absolutePath() + QLatin1Char('/') + scratchStem(fi.fileName());
    letGo(QString());   // entries of files renamed or removed since
    int why = EEXIST;   // should every name tried be taken
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QString name = stem + randomTail();
        const QByteArray encoded = QFile::encodeName(name);
        const int fd = ::open(encoded.constData(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0) {
            why = errno;
            if (why == EEXIST) continue;
            raiseNoScratch(QStringLiteral("create"), target, file, why);
        }
        // Locked at once; a cleaner of another program that took the name away in between (it
        // found no lock, or holds it to remove the file) leaves this file without a name: then
        // another name.
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            why = errno;
            if (why != EWOULDBLOCK) {
                // A folder whose files cannot be locked: the file made is not left behind.
                unlinkIfStill(fd, encoded);
                ::close(fd);
                raiseNoScratch(QStringLiteral("lock"), target, file, why);
            }
            ::close(fd);
            continue;
        }
        struct stat byFd {}, byName {};
        if (::fstat(fd, &byFd) == 0 && ::lstat(encoded.constData(), &byName) == 0 && sameFile(byFd, byName)) {
            held().push_back({name, fd});
            return name;
        }
        ::close(fd);
    }
    raiseNoScratch(QStringLiteral("create"), target, file, why);
}

void ReplaceWithScratch(const QString& scratch, const QString& target) {
    const QString file = SaveTargetOf(target);
    const QByteArray to = QFile::encodeName(file);
    struct stat st {};
    const mode_t mode = ::stat(to.constData(), &st) == 0 ? (st.st_mode & 0777) : (0666 & ~processUmask());
    if (::chmod(QFile::encodeName(scratch).constData(), mode) != 0) {
        const int why = errno;
        RaiseFault(errPathFileAccess, QStringLiteral("Path/File access error (cannot set the mode of '%1': %2)")
                                          .arg(scratch, systemReason(why)));
    }
    std::error_code ec;
    std::filesystem::rename(fsPath(scratch), fsPath(file), ec);
    if (ec)
        RaiseFault(errPathFileAccess, QStringLiteral("Path/File access error (cannot replace '%1'%2: %3)")
                                          .arg(QFileInfo(file).absoluteFilePath(), linkNote(target, file),
                                               QString::fromStdString(ec.message())));
    letGo(scratch);
}

void DiscardScratch(const QString& scratch) {
    QFile::remove(scratch);
    letGo(scratch);
}

void RemoveScratchLeftovers(const QString& target) {
    if (target.isEmpty()) return;
    try {
        letGo(QString());
        const QFileInfo given(target);
        removeLeftoversIn(given.absolutePath(), given.fileName());
        const QFileInfo file(SaveTargetOf(target));
        if (file.absoluteFilePath() != given.absoluteFilePath()) removeLeftoversIn(file.absolutePath(), file.fileName());
    } catch (...) {
        // Leftovers that cannot be looked at stay; the open or save goes on and says what it finds.
    }
}
