#pragma once
// Reader and writer of private-profile (INI) files with the classic semantics: sections and keys
// match without regard to case, values are trimmed, LF or CR LF files are both read. The file is
// handled as bytes: a write changes the value of its key only, or adds the lines it needs (in the
// file's own line end: the one most of its lines have; CR LF for a new file), and every other
// byte, line ends included, stays as it was. The program writes UTF-8; a name or value whose
// bytes are not UTF-8 reads one character per byte (Latin-1).
#include <QString>

// The value of key in section, or defaultText when the section or key is missing, cut to
// size - 1 characters (the buffer the caller offers, one place kept for the terminator).
QString ProfileGetString(const QString& section, const QString& key, const QString& defaultText,
                         int size, const QString& file);

// The leading decimal number of the value; defaultValue when the key is missing.
int ProfileGetInt(const QString& section, const QString& key, int defaultValue, const QString& file);

// Whether key in section already reads as value, so that writing it would leave the file as it is.
bool ProfileHoldsString(const QString& section, const QString& key, const QString& value, const QString& file);

// Writes key=value in section, creating the file, section and key as needed (a new key goes after
// the section's last key); a key that already reads as value leaves the file untouched. A null
// key removes the whole section; a null value removes the key. False when the file cannot be
// written.
bool ProfileWriteString(const QString& section, const QString& key, const QString& value, const QString& file);
