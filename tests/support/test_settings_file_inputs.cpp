// Settings files as they may arrive from anyone, fed to the same check the fuzz target runs, and
// what the program then reads from them.
#include "SupportTestEnv.h"

#include "fuzz/ProfileFileCheck.h"
#include "platform/ScriptedDialogs.h"
#include "support/IniFile.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

QByteArray bytes(const char* s, qsizetype n) { return QByteArray(s, n); }

struct Input {
    const char* what;
    QByteArray file;   // the settings file
};

QList<Input> keptInputs() {
    const QByteArray longLine = "[a]\r\na=" + QByteArray(100000, 'x') + "\r\nType=3\r\n";
    const QByteArray longKey = "[a]\r\n" + QByteArray(100000, 'a') + "=1\r\na=2\r\n";
    const QByteArray longNoEq = "[CommSettings]\n" + QByteArray(100000, 'y') + "\nType=2\n";
    return {
        {"a 100,000-character value", longLine},
        {"a 100,000-character key", longKey},
        {"a 100,000-character line without =", longNoEq},
        {"NUL bytes in keys, values and headers", bytes("[a\0]\n[a]\na\0=1\na=v\0w\nType=\0\n", 28)},
        {"NUL bytes only", QByteArray(64, '\0')},
        {"lines without =", "[CommSettings]\nType\nEPort 2101\n=\n==\n[a]\na\n"},
        {"headers cut short", "[CommSettings\nType=1\n[\n]\n[a]]\na=1\n"},
        {"lone CRs and no line end", "[a]\ra=1\r\r\nType=2\r"},
        {"a section twice", "[a]\na=1\n[A]\na=2\nType=5\n"},
        {"invalid UTF-8 and a byte-order mark", "\xef\xbb\xbf[a]\na=\xff\xfe\xc3\n[CommSettings]\nType=\xe2\x82\n"},
        {"overflowing numbers", "[a]\na=99999999999999999999\nType=-70000\nEPort=1e39\n"},
        {"quotes", "[a]\na=\"\nType='x'\nEPort=\"\"\n"},
        {"a section of the user's own in Latin-1 and both line ends",
         "; Me\xdfplatz 3\r\n[Operator]\r\nName=J\xfcrgen\n[a]\na=\xe9t\xe9\r\n[CommSettings]\nType=0\r\nEPort=\xa0\n"},
        {"empty file", ""},
    };
}

TEST(SettingsFileInputs, EveryKeptInputHoldsTheReaderRulesForEveryWrite) {
    QTemporaryDir dir;
    ScriptedDialogs dialogs;
    for (const Input& in : keptInputs()) {
        // The first byte of a fuzz input picks the key that is written: try each.
        for (int choose = 0; choose < 12; ++choose)
            EXPECT_TRUE(fuzzcheck::ProfileFileHolds(static_cast<char>(choose) + in.file, dir.path()))
                << in.what << ", write " << choose;
    }
    EXPECT_TRUE(dialogs.boxes.isEmpty());
}

TEST(SettingsFileInputs, WhatTheProgramReadsFromOddFiles) {
    QTemporaryDir dir;
    const QString path = dir.filePath("KDX740 Comm.ini");
    cFile ini;
    const auto use = [&](const QByteArray& content) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(content);
        f.close();
        ini.setFileName(path);
    };
    const QList<Input> in = keptInputs();
    use(in[0].file);   // the long value comes back cut, the next line is still read
    EXPECT_EQ(ini.ReadIniStr("a", "a", "d"), QString(253, 'x'));
    EXPECT_EQ(ini.ReadIniInt("a", "Type", 0), 3);
    use(in[2].file);   // a line without "=" is no key, and costs the next line nothing
    EXPECT_EQ(ini.ReadIniInt("CommSettings", "Type", 0), 2);
    EXPECT_EQ(ini.ReadIniStr("CommSettings", QString(100000, 'y'), "d"), "d");
    use(in[3].file);   // a NUL is a character like any other
    EXPECT_EQ(ini.ReadIniStr("a", "a", "d"), "v" + QString(QChar(0)) + "w");
    EXPECT_EQ(ini.ReadIniStr("a", "Type", "d"), QString(QChar(0)));
    use(in[5].file);
    EXPECT_EQ(ini.ReadIniInt("CommSettings", "Type", 9), 9);
    EXPECT_EQ(ini.ReadIniStr("CommSettings", "EPort", "d"), "d");
    EXPECT_EQ(ini.WriteIniStr("CommSettings", "Type", "2"), 1);
    EXPECT_EQ(ini.ReadIniInt("CommSettings", "Type", 9), 2);
    EXPECT_EQ(ini.ReadIniStr("CommSettings", "EPort 2101", "d"), "d");
}

}  // namespace
