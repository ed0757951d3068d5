#pragma once
// The permission bits of a file, and a umask that holds for the length of a scope: files the
// program makes must get the mode any program gives them (0666 less the umask).
#include <QFile>
#include <QString>

#include <sys/stat.h>

// A file's permission bits; 07777, which no test expects, when the file cannot be looked at.
inline mode_t PermissionBits(const QString& path) {
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0) return 07777;
    return st.st_mode & 0777;
}

inline void SetPermissionBits(const QString& path, mode_t mode) { ::chmod(QFile::encodeName(path).constData(), mode); }

class UmaskScope {
public:
    explicit UmaskScope(mode_t mask) : old_(::umask(mask)) {}
    ~UmaskScope() { ::umask(old_); }
    UmaskScope(const UmaskScope&) = delete;
    UmaskScope& operator=(const UmaskScope&) = delete;

private:
    mode_t old_;
};
