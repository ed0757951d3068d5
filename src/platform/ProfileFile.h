#pragma once
// Reader and writer of private-profile (INI) files with the classic semantics: sections and keys
// match without regard to case, values are trimmed, a write keeps every other line and the order
// of the file, lines it writes end in CR LF, and LF or CR LF files are both read.
#include <QString>

// The value of key in section, or defaultText when the section or key is missing, cut to
// size - 1 characters (the buffer the caller offers, one place kept for the terminator).
QString ProfileGetString(const QString& section, const QString& key, const QString& defaultText,
                         int size, const QString& file);

// The leading decimal number of the value; defaultValue when the key is missing.
int ProfileGetInt(const QString& section, const QString& key, int defaultValue, const QString& file);

// Writes key=value in section, creating the file, section and key as needed. A null key removes
// the whole section; a null value removes the key. False when the file cannot be written.
bool ProfileWriteString(const QString& section, const QString& key, const QString& value, const QString& file);
