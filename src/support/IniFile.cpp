#include "support/IniFile.h"

#include "platform/ProfileFile.h"
#include "support/Faults.h"
#include "support/FileHelpers.h"
#include "support/Numbers.h"

#include <cfloat>
#include <cmath>
#include <limits>

namespace {
// The lookup buffer of the settings reads: 255 characters of which 254 are offered, so at most
// 253 characters of a value come back.
constexpr int kOffered = 254;

bool hasLineBreak(const QString& text) {
    return text.contains(QLatin1Char('\r')) || text.contains(QLatin1Char('\n')) || text.contains(QChar(0));
}
}

void cFile::setFileName(const QString& path) { fileName_ = FileExists(path) ? path : QString(); }

QString cFile::ReadIniStr(const QString& Section, const QString& KeyName, const QString& Default,
                          int16_t StrElement) {
    QString value = ProfileGetString(Section, KeyName, Default, kOffered, fileName_);
    if (value.isEmpty()) value = Default;
    if (StrElement == 0) return value;
    int field = 1;
    int start = 0;
    for (int i = 0; i < value.size(); ++i) {
        if (value.at(i) != QLatin1Char(',')) continue;
        if (field == StrElement) return value.mid(start, i - start);
        ++field;
        start = i + 1;
    }
    return value.mid(start);
}

int16_t cFile::WriteIniStr(const QString& Section, const QString& KeyName, const QString& TextString) {
    if (fileName_.isEmpty()) return 0;
    // A line break cannot stand inside one line of the file: written as it is, a value (a file
    // name, say) would add lines of its own and could set other keys. Such a write fails.
    if (hasLineBreak(Section) || hasLineBreak(KeyName) || hasLineBreak(TextString)) return 0;
    // A null text would remove the key: an empty value is still a value.
    const QString text = TextString.isNull() ? QStringLiteral("") : TextString;
    // A read-only file is not written; a key it already holds as this value needs no write, so
    // nothing is lost there.
    if (IsReadOnlyFile(fileName_)) return ProfileHoldsString(Section, KeyName, text, fileName_) ? 1 : 0;
    return ProfileWriteString(Section, KeyName, text, fileName_) ? 1 : 0;
}

int16_t cFile::ClearIniSection(const QString& Section) {
    if (fileName_.isEmpty() || IsReadOnlyFile(fileName_)) return 0;
    return ProfileWriteString(Section, QString(), QString(), fileName_) ? 1 : 0;
}

int16_t cFile::ReadIniInt(const QString& Section, const QString& KeyName, int16_t Default) {
    const int v = ProfileGetInt(Section, KeyName, Default, fileName_);
    if (v < std::numeric_limits<int16_t>::min() || v > std::numeric_limits<int16_t>::max()) RaiseFault(errOverflow);
    return static_cast<int16_t>(v);
}

float cFile::ReadIniSingle(const QString& Section, const QString& KeyName, float Default) {
    QString defText = QString::number(static_cast<double>(Default), 'g', 7);
    if (Default >= 0) defText.prepend(QLatin1Char(' '));
    const QString text = ProfileGetString(Section, KeyName, defText, kOffered, fileName_);
    if (text.isEmpty()) return Default;
    const double v = LeadingNumber(text);
    if (!std::isfinite(v) || std::fabs(v) > static_cast<double>(FLT_MAX)) RaiseFault(errOverflow);
    return static_cast<float>(v);
}

bool cFile::ReadIniBool(const QString& Section, const QString& KeyName, const QString& Default) {
    const QString t = ProfileGetString(Section, KeyName, Default, kOffered, fileName_).toUpper();
    return t == QLatin1String("TRUE") || t == QLatin1String("YES") || t == QLatin1String("ON") ||
           t == QLatin1String("1");
}

cFile& IniFile() {
    static cFile file;
    return file;
}
