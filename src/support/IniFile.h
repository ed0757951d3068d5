#pragma once
// Access to the program's settings file ("KDX740 Comm.ini" in the program folder) in the
// private-profile format. The sections, keys and defaults belong to the main window.
#include <QString>

#include <cstdint>

class cFile {
public:
    // Single precision leading number of the value; Default when the key is missing or empty.
    // A number beyond single precision raises fault 6.
    float ReadIniSingle(const QString& Section, const QString& KeyName, float Default);
    // The decimal number at the start of the value; Default when missing. Outside 16 bits: fault 6.
    int16_t ReadIniInt(const QString& Section, const QString& KeyName, int16_t Default);
    // TRUE, YES, ON or 1 (any case) is true; everything else, an empty value too, is false.
    bool ReadIniBool(const QString& Section, const QString& KeyName, const QString& Default);
    // Removes the section with all its keys; non-zero when done.
    int16_t ClearIniSection(const QString& Section);
    // Writes one key; non-zero when written (or when the key already holds the value, which
    // leaves the file untouched, read-only or not), 0 when no file is named or it cannot be
    // written (read-only: the owner's write bit is clear), or when a text holds a line break (CR,
    // LF) or a NUL, which would add lines of its own. Changes only that key's value (a new key goes after
    // the section's last key, in the file's own line end); every other byte of the file stays.
    int16_t WriteIniStr(const QString& Section, const QString& KeyName, const QString& TextString);
    // The value (at most 253 characters), Default when it is empty or missing; StrElement n >= 1
    // picks the n-th comma-separated field (past the last field, or negative: the last one).
    QString ReadIniStr(const QString& Section, const QString& KeyName, const QString& Default,
                       int16_t StrElement = 0);
    // Keeps the path only when it names an existing normal file; otherwise the name is empty.
    void setFileName(const QString& path);
    QString FileName() const { return fileName_; }

private:
    QString fileName_;
};

// The program's single settings-file object, created on first use.
cFile& IniFile();
