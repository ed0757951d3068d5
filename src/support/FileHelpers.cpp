/*
 * Splits paths, copies, appends to and deletes files, reads and sets their attributes, and turns
 * file times into OLE dates. Many helpers run their body inside UtilityGuard, giving it their own
 * name and a neutral result; others catch faults themselves, while GetAttr and SetAttr let theirs
 * reach the caller. One read-only test, on the owner's write bit, decides for copying, appending,
 * deleting and opening. A file date travels from GetFileDate as ticks to FileTimeToDate, then as
 * separate fields to SystemTimeToDate. Nothing is remembered between calls, but a descriptor from
 * GetFileHandle must go back through CloseFileHandle.
 */
#include "support/FileHelpers.h"

#include "platform/AppPaths.h"
#include "support/Faults.h"
#include "support/Numbers.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
bool isSep(QChar c) { return c == QLatin1Char('/') || c == QLatin1Char('\\'); }

int lastSep(const QString& path) {
    // Both separators count, so mixed paths work: "C:\a/b" gives 4. An empty path skips the loop
    // and gives -1.
    for (int i = static_cast<int>(path.size()) - 1; i >= 0; --i)
        if (isSep(path.at(i))) return i;
    return -1;
}

// Position of the first ":" that is followed by a separator, or -1.
int colonSep(const QString& path) {
    // The bound keeps the look at i + 1 inside the text. A colon that ends the path is therefore
    // not found here, and callers fall back to a plain colon search.
    for (int i = 0; i + 1 < path.size(); ++i)
        if (path.at(i) == QLatin1Char(':') && isSep(path.at(i + 1))) return i;
    return -1;
}

bool folderOfExists(const QString& path) {
    const QFileInfo fi(path);
    // A bare name such as "x.txt" is taken relative to the process's current directory, so that
    // directory is the one tested.
    return QFileInfo(fi.absolutePath()).isDir();
}

// True when both paths lead to one file on disk (same device and inode).
bool sameFile(const QString& a, const QString& b) {
    struct stat sa {}, sb {};
    // stat follows symbolic links, so a link and its target compare equal. A path that cannot be
    // examined counts as a different file.
    if (::stat(QFile::encodeName(a).constData(), &sa) != 0 || ::stat(QFile::encodeName(b).constData(), &sb) != 0)
        return false;
    // Inode numbers are unique only within one file system, so the device has to match too.
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

constexpr qint64 kBlock = 4096;

// A copy that ran out of room: the standard text, then the folder whose disk is full and what to
// do about it.
[[noreturn]] void raiseCopyDiskFull(const QString& destination) {
    const QString folder = QDir::toNativeSeparators(QFileInfo(destination).absolutePath());
    RaiseFault(errDiskFull, ErrorText(errDiskFull) + QStringLiteral(": no room is left on the disk of the folder '") +
                                folder + QStringLiteral("'. Free some space on that disk, then try again."));
}
// Milliseconds from 1 January 1601 to 1 January 1970 (UTC).
constexpr qint64 kFileTimeEpochMs = 11644473600000LL;

// The copy both copy helpers share; byteRemainder reads the last partial block byte by byte.
void copyFile(const QString& source, const QString& destination, bool byteRemainder) {
    const QFileInfo src(source);
    // The source is checked and opened before the destination is touched, so a bad source leaves
    // an existing destination as it was.
    if (!src.exists()) RaiseFault(errFileNotFound);
    QFile in(source);
    if (src.isDir() || !in.open(QIODevice::ReadOnly)) RaiseFault(errPathFileAccess);
    const QFileInfo dst(destination);
    // Onto itself (the same name, a link or another hard link of the same file): creating the
    // destination would empty the source, and the file already equals itself.
    if (dst.exists() && sameFile(source, destination)) return;
    if (!folderOfExists(destination)) RaiseFault(errPathNotFound);
    // IsReadOnlyFile is false for a missing file, so a new destination passes. These tests must
    // stay ahead of the open, because Truncate discards the old content at once.
    if (dst.isDir() || IsReadOnlyFile(destination)) RaiseFault(errPathFileAccess);
    QFile out(destination);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate)) RaiseFault(errPathFileAccess);

    // The length is taken once: 10,000 bytes make 2 full blocks and a rest of 1,808. If the source
    // shrinks during the copy, the short read raises errDeviceIO; bytes added later are not
    // copied.
    const qint64 length = in.size();
    const qint64 blocks = length / kBlock;
    for (qint64 b = 0; b < blocks; ++b) {
        const QByteArray data = in.read(kBlock);
        if (data.size() != kBlock) RaiseFault(errDeviceIO);
        if (out.write(data) != kBlock) raiseCopyDiskFull(destination);
    }
    const qint64 rest = length % kBlock;
    if (rest > 0) {
        QByteArray data;
        if (byteRemainder) {
            // The buffer must have its full size before the loop, since getChar stores straight
            // into it.
            data.resize(rest);
            for (qint64 i = 0; i < rest; ++i)
                if (!in.getChar(data.data() + i)) RaiseFault(errDeviceIO);
        } else {
            data = in.read(rest);
            if (data.size() != rest) RaiseFault(errDeviceIO);
        }
        if (out.write(data) != rest) raiseCopyDiskFull(destination);
    }
    // QFile buffers its writes, so a full disk may show only at this flush. Without the check an
    // incomplete copy would be reported as done.
    if (!out.flush()) raiseCopyDiskFull(destination);
    out.close();
    in.close();
}
}  // namespace

QString DriveFromPath(const QString& path) {
    int i = colonSep(path);
    // A colon before a separator wins over an earlier plain one: "a:b:/c" gives "a:b:". "C:x" has
    // no such colon, so the first colon is used and gives "C:".
    if (i < 0) i = static_cast<int>(path.indexOf(QLatin1Char(':')));
    return i < 0 ? QString() : path.left(i + 1);
}

QString PathFromFullPath(const QString& path) {
    const int i = colonSep(path);
    // Skips the colon and the separator after it, so "C:\Data\x" gives "Data\x" with no leading
    // separator.
    if (i >= 0) return path.mid(i + 2);
    const int c = static_cast<int>(path.indexOf(QLatin1Char(':')));
    if (c >= 0) return path.mid(c + 1);
    return path;
}

QString GetNamePart(const QString& path) {
    const int i = lastSep(path);
    // A path ending in a separator has an empty name. GetPathPart cuts at the same place, so its
    // result followed by this one is the original path.
    return i < 0 ? path : path.mid(i + 1);
}

QString GetPathPart(const QString& path) {
    const int i = lastSep(path);
    return i < 0 ? QString() : path.left(i + 1);
}

QString ConvertPathToUNC(const QString& path) {
    // The neutral result is the path itself, so after a failure the caller still holds the text it
    // passed in.
    return UtilityGuard<QString>(QStringLiteral("ConvertPathToUNC"), path, [&] {
        if (path.isEmpty() || path.contains(QLatin1String("\\\\"))) return path;
        QString p = path;
        p.replace(QLatin1Char('\\'), QLatin1Char('/'));
        // Noted before cleanPath, which drops a trailing separator; it is put back at the end.
        const bool trailing = p.endsWith(QLatin1Char('/'));
        QString abs = QDir::cleanPath(QDir(CurrentFolder()).absoluteFilePath(p));
        // Resolve symbolic links in the part of the path that exists; keep the rest as written.
        QString existing = abs, tail;
        // Each missing last name moves to the front of tail. If only "/data" exists,
        // "/data/new/x.txt" ends with existing "/data" and tail "/new/x.txt". Reaching "/" stops
        // the walk.
        while (!existing.isEmpty() && existing != QLatin1String("/") && !QFileInfo::exists(existing)) {
            const int s = static_cast<int>(existing.lastIndexOf(QLatin1Char('/')));
            tail = existing.mid(s) + tail;
            existing = s <= 0 ? QStringLiteral("/") : existing.left(s);
        }
        QString canonical = QFileInfo(existing).canonicalFilePath();
        // canonicalFilePath is empty for a path that does not exist, for example one removed since
        // the loop looked; the unresolved text is then used.
        if (canonical.isEmpty()) canonical = existing;
        // tail already begins with "/", so joining it to the root would give a double slash.
        QString result = canonical == QLatin1String("/") && !tail.isEmpty() ? tail : canonical + tail;
        if (trailing && !result.endsWith(QLatin1Char('/'))) result += QLatin1Char('/');
        return result;
    });
}

QString GetLongFileName(const QString& path) {
    return UtilityGuard<QString>(QStringLiteral("GetLongFileName"), QString(), [&] {
        return !path.isEmpty() && QFileInfo::exists(path) ? path : QString();
    });
}

QString GetShortFileName(const QString& path) {
    return UtilityGuard<QString>(QStringLiteral("GetShortFileName"), QString(), [&] {
        return !path.isEmpty() && QFileInfo::exists(path) ? path : QString();
    });
}

qintptr GetFileHandle(const QString& path) {
    return UtilityGuard<qintptr>(QStringLiteral("GetFileHandle"), -1, [&]() -> qintptr {
        if (path.isEmpty() || IsReadOnlyFile(path)) return -1;
        // Without O_CREAT a missing file is not created. O_CLOEXEC keeps the descriptor from
        // passing to a program started by exec. The caller owns the descriptor.
        const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CLOEXEC);
        return fd < 0 ? -1 : fd;
    });
}

void CloseFileHandle(qintptr handle) {
    // Negative values are ignored, so the -1 of a failed GetFileHandle may be passed here.
    if (handle >= 0) ::close(static_cast<int>(handle));
}

int32_t GetFileSize(const QString& path) {
    return UtilityGuard<int32_t>(QStringLiteral("GetFileSize"), 0, [&]() -> int32_t {
        const qintptr h = GetFileHandle(path);
        if (h <= 0) {
            CloseFileHandle(h);   // descriptor 0 is a real one when standard input was closed
            return -1;
        }
        struct stat st {};
        const int rc = ::fstat(static_cast<int>(h), &st);
        // Closed before rc is tested, so the descriptor is released whether or not fstat
        // succeeded.
        CloseFileHandle(h);
        if (rc != 0) return -1;
        // The low 32 bits are read as a signed number, so a file of 3,000,000,000 bytes gives
        // -1,294,967,296.
        return static_cast<int32_t>(static_cast<uint32_t>(static_cast<quint64>(st.st_size) & 0xFFFFFFFFu));
    });
}

QString GetExePath() {
    // Qt knows the program's path only once an application object exists; before that the link
    // under /proc is resolved instead.
    if (QCoreApplication::instance()) return QCoreApplication::applicationFilePath();
    return QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
}

double SystemTimeToDate(const SystemTime& st) {
    return UtilityGuard<double>(QStringLiteral("SystemTimeToDate"), 0.0, [&] {
        if (st.wYear < 100 || st.wYear > 9999) RaiseFault(errInvalidCall);
        // Months and days out of range roll over, as a date built from its parts does.
        const QDate date = QDate(st.wYear, 1, 1).addMonths(st.wMonth - 1).addDays(st.wDay - 1);
        // Rolling over can leave the range tested above: year 9999 with month 13 becomes January
        // 10000.
        if (!date.isValid() || date.year() < 100 || date.year() > 9999) RaiseFault(errInvalidCall);
        // Milliseconds are left out, so the date is exact to whole seconds. Hours past 23 run into
        // the next day: hour 25 is 01:00 a day later.
        const qint64 secs = static_cast<qint64>(st.wHour) * 3600 + st.wMinute * 60 + st.wSecond;
        return ToOleDate(QDateTime(date, QTime(0, 0), Qt::UTC).addSecs(secs));   // wall clock, no zone
    });
}

double FileTimeToDate(quint64 fileTime, int16_t toLocal) {
    return UtilityGuard<double>(QStringLiteral("FileTimeToDate"), 0.0, [&] {
        if (fileTime > 0x7FFFFFFFFFFFFFFFULL) return 0.0;   // not a time the platform can break down
        // 10,000 ticks make one millisecond, and any remainder is dropped. 116444736000000000
        // ticks give 0, which is 1 January 1970.
        const qint64 ms = static_cast<qint64>(fileTime / 10000) - kFileTimeEpochMs;
        QDateTime dt = QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC);
        if (toLocal != 0) dt = dt.toLocalTime();
        const QDate d = dt.date();
        const QTime t = dt.time();
        // The upper limit also keeps the year inside 16 bits for the cast below. Years from 10000
        // up to it pass here and are refused by SystemTimeToDate.
        if (!d.isValid() || d.year() > 30827) return 0.0;
        SystemTime st;
        st.wYear = static_cast<int16_t>(d.year());
        st.wMonth = static_cast<int16_t>(d.month());
        // Qt numbers Monday 1 to Sunday 7; the remainder turns Sunday into 0 and leaves the
        // others.
        st.wDayOfWeek = static_cast<int16_t>(d.dayOfWeek() % 7);
        st.wDay = static_cast<int16_t>(d.day());
        st.wHour = static_cast<int16_t>(t.hour());
        st.wMinute = static_cast<int16_t>(t.minute());
        st.wSecond = static_cast<int16_t>(t.second());
        st.wMilliseconds = static_cast<int16_t>(t.msec());
        return SystemTimeToDate(st);
    });
}

double GetFileDate(const QString& path, int32_t kind, int16_t toLocal) {
    try {
        QFile f(path);
        const QFileInfo fi(path);
        // Only regular files: opening a named pipe for reading would wait for a writer.
        if (path.isEmpty() || !fi.isFile() || !f.open(QIODevice::ReadOnly)) return 0.0;
        // The open only proves that the file can be read; the times themselves come from fi.
        f.close();
        QDateTime when;
        switch (kind) {
        case fdCreation:
            when = fi.birthTime();
            // Not every file system records a creation time; the time of the last metadata change
            // then stands in for it.
            if (!when.isValid()) when = fi.metadataChangeTime();
            break;
        case fdLastAccess: when = fi.lastRead(); break;
        case fdLastWrite: when = fi.lastModified(); break;
        default: return 0.0;
        }
        if (!when.isValid()) return 0.0;
        // The reverse of the step in FileTimeToDate. A time before 1601 comes out negative and
        // must be stopped before the unsigned cast.
        const qint64 ticks = (when.toMSecsSinceEpoch() + kFileTimeEpochMs) * 10000;
        if (ticks < 0) return 0.0;
        return FileTimeToDate(static_cast<quint64>(ticks), toLocal);
    } catch (...) {
        // A date that cannot be read is the zero date, which the About box shows as none.
        return 0.0;
    }
}

int16_t NullTerminatedStringToArray(const QString& text, QStringList& list) {
    return UtilityGuard<int16_t>(QStringLiteral("NullTerminatedStringToArray"), 0, [&]() -> int16_t {
        QStringList pieces;
        int from = 0;
        for (;;) {
            const int nul = static_cast<int>(text.indexOf(QChar(0), from));
            // An empty piece ends the list, and text after the last NUL is dropped: "a", NUL, "b",
            // NUL, NUL gives two pieces, but "a", NUL, "b" gives one.
            if (nul < 0 || nul == from) break;
            pieces << text.mid(from, nul - from);
            // Keeps the count within int16_t. The pieces are still in a local list here, so the
            // fault leaves the caller's list unchanged.
            if (pieces.size() > 32767) RaiseFault(errOverflow);
            from = nul + 1;
        }
        if (!pieces.isEmpty()) list = pieces;
        return static_cast<int16_t>(pieces.size());
    });
}

bool IsPipeOrSocket(const QString& path) {
    struct stat st {};
    // stat looks at the path without opening it, so this test cannot itself wait on a pipe.
    return !path.isEmpty() && ::stat(QFile::encodeName(path).constData(), &st) == 0 &&
           (S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode));
}

std::optional<Fault> TryAppendToTextFile(const QString& path, const QString& text) {
    try {
        if (path.isEmpty()) RaiseFault(errBadFileName);
        if (!folderOfExists(path)) RaiseFault(errPathNotFound);
        // Must come before the open, which could block on a pipe. A missing file passes all three
        // tests and is created by the open.
        if (QFileInfo(path).isDir() || IsReadOnlyFile(path) || IsPipeOrSocket(path)) RaiseFault(errPathFileAccess);
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Append)) RaiseFault(errPathFileAccess);
        const QByteArray data = (text + QStringLiteral("\r\n")).toUtf8();
        // The flush pushes out buffered text, so a short write and a late failure both end as
        // errDiskFull.
        if (f.write(data) != data.size() || !f.flush()) RaiseFault(errDiskFull);
        f.close();
        return std::nullopt;
    } catch (...) {
        // The caller tells the user; here the failure is only named.
        return CurrentFault();
    }
}

bool AppendToTextFile(const QString& path, const QString& text) {
    const std::optional<Fault> fault = TryAppendToTextFile(path, text);
    // The fault arrives as a value, not an exception, so the box is shown directly and
    // UtilityGuard is not needed.
    if (fault) ShowUtilityError(QStringLiteral("AppendToTextFile"), *fault);
    return !fault;
}

bool CopyFileByte(const QString& source, const QString& destination) {
    return UtilityGuard<bool>(QStringLiteral("CopyFileByte"), false, [&] {
        // The flag is the only difference from CopyFile: the last partial block is read byte by
        // byte here and in one read there.
        copyFile(source, destination, true);
        return true;
    });
}

bool CopyFile(const QString& source, const QString& destination) {
    return UtilityGuard<bool>(QStringLiteral("CopyFile"), false, [&] {
        copyFile(source, destination, false);
        return true;
    });
}

bool FileExists(const QString& path) {
    try {
        if (path.isEmpty()) return false;
        const QFileInfo fi(path);
        return fi.exists() && fi.isFile();
    } catch (...) {
        // A search that fails is this function's answer: no such file, and no box.
        return false;
    }
}

bool IsAttrSet(const QString& path, int32_t attributes) {
    // All the bits must be present: a read-only file has 1 + 32 = 33, so mask 33 is true and mask
    // 17 is false.
    return UtilityGuard<bool>(QStringLiteral("IsAttrSet"), false,
                              [&] { return (GetAttr(path) & attributes) == attributes; });
}

bool KillFile(const QString& path) {
    try {
        // Removing a file needs write permission on its folder, not on the file, so without this
        // test a read-only file would be deleted.
        if (!path.isEmpty() && !IsReadOnlyFile(path) && !QFileInfo(path).isDir()) QFile::remove(path);
    } catch (...) {
        // A deletion that fails leaves the file in place, which is this function's answer; no box.
    }
    return true;
}

bool IsReadOnlyFile(const QString& path) {
    if (path.isEmpty()) return false;
    struct stat st {};
    // A path that cannot be examined counts as not read-only; callers that go on to open it meet
    // the failure there.
    if (::stat(QFile::encodeName(path).constData(), &st) != 0) return false;
    return (st.st_mode & S_IWUSR) == 0;
}

int32_t GetAttr(const QString& path) {
    const QFileInfo fi(path);
    if (path.isEmpty() || !fi.exists()) RaiseFault(errFileNotFound);
    // Exactly one of these two bits is set, so the result is never vbNormal. A read-only folder
    // gives 16 + 1 = 17.
    int32_t a = fi.isDir() ? vbDirectory : vbArchive;
    if (IsReadOnlyFile(path)) a |= vbReadOnly;
    return a;
}

void SetAttr(const QString& path, int32_t attributes) {
    if (path.isEmpty() || !QFileInfo::exists(path)) RaiseFault(errFileNotFound);
    QFile::Permissions p = QFile::permissions(path);
    const QFile::Permissions write = QFileDevice::WriteOwner | QFileDevice::WriteUser | QFileDevice::WriteGroup |
                                     QFileDevice::WriteOther;
    // Starting from the current permissions keeps the read and execute bits. Clearing gives write
    // access back to the owner only: mode 664 becomes 444 when set and 644 when cleared.
    if (attributes & vbReadOnly) p &= ~write;
    else p |= QFileDevice::WriteOwner | QFileDevice::WriteUser;
    if (!QFile::setPermissions(path, p)) RaiseFault(errPermissionDenied);
}
