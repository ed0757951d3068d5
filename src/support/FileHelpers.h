#pragma once
// File and path helpers. Path helpers accept both "/" and "\" as folder separators (the
// program builds paths with "/"); a drive part is the text up to and including a colon.
// Read-only means the owner's write bit is clear, tested explicitly (root can write anyway);
// there is no hidden or system attribute on this platform. Each helper answers for its own
// failures (utility error style: box titled with the helper's name, then its neutral result).
#include "support/Faults.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>

// File attribute bits as the program tests and sets them.
enum FileAttribute : int32_t {
    vbNormal = 0, vbReadOnly = 1, vbHidden = 2, vbSystem = 4, vbDirectory = 16, vbArchive = 32,
};

// File-date kinds of GetFileDate.
enum FileDateKind : int32_t { fdCreation = 0, fdLastAccess = 1, fdLastWrite = 2 };

// A broken-down time: year, month, day of week, day, hour, minute, second, milliseconds.
struct SystemTime {
    int16_t wYear = 0, wMonth = 0, wDayOfWeek = 0, wDay = 0, wHour = 0, wMinute = 0, wSecond = 0,
            wMilliseconds = 0;
};

// The form under which two texts naming the same folder compare equal: the absolute path with
// "/" separators and symbolic links resolved as far as the path exists (a trailing separator
// kept). A path holding "\\" is returned unchanged.
QString ConvertPathToUNC(const QString& path);
QString DriveFromPath(const QString& path);      // "C:" of "C:\Data\x"; empty without a colon
QString PathFromFullPath(const QString& path);   // the path without its drive part
QString GetNamePart(const QString& path);        // after the last separator
QString GetPathPart(const QString& path);        // up to and including the last separator
// Long and short forms do not exist here: an existing path comes back unchanged, a missing
// one gives the empty text.
QString GetLongFileName(const QString& path);
QString GetShortFileName(const QString& path);

// An existing, writable file opened for reading and writing (a file descriptor), or -1.
qintptr GetFileHandle(const QString& path);
void CloseFileHandle(qintptr handle);
// Size in bytes (low 32 bits); -1 when the file cannot be opened for writing (missing, read-only).
int32_t GetFileSize(const QString& path);
QString GetExePath();
// OLE date of the file's creation, last-access or last-write time (kind 0, 1, 2), in UTC unless
// toLocal is non-zero; the zero date for a file that cannot be read or another kind.
double GetFileDate(const QString& path, int32_t kind, int16_t toLocal);
double SystemTimeToDate(const SystemTime& st);
// fileTime: 100-nanosecond ticks since 1 January 1601 UTC.
double FileTimeToDate(quint64 fileTime, int16_t toLocal);

// Pieces of a text that each end in a NUL; list becomes the pieces (left alone when there are
// none). Returns the count.
int16_t NullTerminatedStringToArray(const QString& text, QStringList& list);

// Appends text and CR LF (file created when missing); false after the box when it cannot.
bool AppendToTextFile(const QString& path, const QString& text);
// The same append without the box: nothing when written, else the fault (52 without a name, 76
// for a missing folder, 75 for a folder, a read-only file or one that cannot be opened, 61 when
// the disk is full).
std::optional<Fault> TryAppendToTextFile(const QString& path, const QString& text);
// Byte-for-byte copies in blocks of 4,096 bytes plus the remainder; the destination is replaced.
bool CopyFileByte(const QString& source, const QString& destination);
bool CopyFile(const QString& source, const QString& destination);
// True when the path names an existing regular file; no message on any failure.
bool FileExists(const QString& path);
// True when every bit of the mask is set on the file (mask 0: always); a missing file: box, false.
bool IsAttrSet(const QString& path, int32_t attributes);
// Deletes the file, ignoring every failure; a read-only file stays. Always true.
bool KillFile(const QString& path);

// The attributes as the program sees them (read-only, directory, archive for files); a missing
// path raises fault 53.
int32_t GetAttr(const QString& path);
// Sets (vbReadOnly) or clears the read-only attribute (the owner's, group's and others' write
// bits); the other bits have no effect here. A missing path raises fault 53.
void SetAttr(const QString& path, int32_t attributes);
// True when the owner's write bit of an existing file is clear.
bool IsReadOnlyFile(const QString& path);
// True when the path names a named pipe or a socket: opening one waits for the program at its
// other end, so a line appended to it could hold the window without an end.
bool IsPipeOrSocket(const QString& path);
