#include "common/FileBytes.h"
#include "platform/ProfileFile.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {
void writeAll(const QString& path, const QByteArray& data) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(data);
}
}  // namespace

TEST(ProfileFile, ReadsCaseInsensitiveTrimmedValuesFromLfAndCrLfFiles) {
    QTemporaryDir dir;
    const QString path = dir.filePath("a.ini");
    writeAll(path, "; comment\n[CommSettings]\r\n  Type = 2 \r\nEPort=\"2101\"\n[Other]\nType=9\n");
    EXPECT_EQ(ProfileGetString("commsettings", "TYPE", "x", 255, path), "2");
    EXPECT_EQ(ProfileGetString("CommSettings", "EPort", "x", 255, path), "2101");
    EXPECT_EQ(ProfileGetString("Other", "Type", "x", 255, path), "9");
    EXPECT_EQ(ProfileGetString("Missing", "Type", "dflt", 255, path), "dflt");
    EXPECT_EQ(ProfileGetString("CommSettings", "Missing", "dflt", 3, path), "df");
    EXPECT_EQ(ProfileGetInt("CommSettings", "Type", 7, path), 2);
    EXPECT_EQ(ProfileGetInt("CommSettings", "Nope", 7, path), 7);
}

TEST(ProfileFile, WriteChangesExactlyOneLineAndKeepsTheRest) {
    QTemporaryDir dir;
    const QString path = dir.filePath("a.ini");
    writeAll(path, "[A]\nx=1\n; keep me\ny=2\n\n[B]\nz=3\n");
    ASSERT_TRUE(ProfileWriteString("a", "Y", "20", path));
    EXPECT_EQ(ReadFileBytes(path), QByteArray("[A]\nx=1\n; keep me\ny=20\n\n[B]\nz=3\n"));
    ASSERT_TRUE(ProfileWriteString("A", "new", "n", path));
    EXPECT_EQ(ReadFileBytes(path), QByteArray("[A]\nx=1\n; keep me\ny=20\nnew=n\n\n[B]\nz=3\n"));
    ASSERT_TRUE(ProfileWriteString("C", "k", "v", path));
    EXPECT_TRUE(ReadFileBytes(path).endsWith("[B]\nz=3\n[C]\nk=v\n"));
    ASSERT_TRUE(ProfileWriteString("B", QString(), QString(), path));
    EXPECT_EQ(ProfileGetString("B", "z", "gone", 255, path), "gone");
    EXPECT_EQ(ProfileGetString("A", "x", "", 255, path), "1");
}

TEST(ProfileFile, NewKeysFollowTheSectionsLastKeyInTheFilesOwnLineEndAndEveryOtherLineEndStays) {
    struct Case {
        const char* before;
        const char* after;   // once Display=2 is written in [Graph]
    };
    const Case cases[] = {
        // A comment closing the section stays below its keys.
        {"[Graph]\nMode=1\n; end of the graph settings\n\n[Other]\nk=v\n",
         "[Graph]\nMode=1\nDisplay=2\n; end of the graph settings\n\n[Other]\nk=v\n"},
        // A section of comments only: after its last line that is not blank.
        {"[Graph]\n; the visible chart\n\n[Other]\nk=v\n", "[Graph]\n; the visible chart\nDisplay=2\n\n[Other]\nk=v\n"},
        // CR LF throughout stays CR LF.
        {"[Graph]\r\nMode=1\r\n", "[Graph]\r\nMode=1\r\nDisplay=2\r\n"},
        // In a mixed file a new line takes the line end most of its lines have; a key's own line
        // and every other line keep theirs.
        {"; a\r\n[Graph]\nMode=1\r\n[Other]\nk=v\n", "; a\r\n[Graph]\nMode=1\r\nDisplay=2\n[Other]\nk=v\n"},
        {"; a\r\n[Graph]\r\nMode=1\n[Other]\r\n", "; a\r\n[Graph]\r\nMode=1\nDisplay=2\r\n[Other]\r\n"},
        {"; a\r\n[Graph]\nMode=1\nDisplay=0\r\n[Other]\nk=v\n", "; a\r\n[Graph]\nMode=1\nDisplay=2\r\n[Other]\nk=v\n"},
        {"; a\r\n[Graph]\r\nMode=1\nDisplay=0\n", "; a\r\n[Graph]\r\nMode=1\nDisplay=2\n"},
        // The key as spelled, with its blanks around "=", stays; only the value changes.
        {"[graph]\n  DISPLAY = 0 \n", "[graph]\n  DISPLAY = 2\n"},
        // A last line without a line end keeps having none; a file without any line end gets CR LF.
        {"[Graph]\nMode=1\nDisplay=0", "[Graph]\nMode=1\nDisplay=2"},
        {"[Graph]", "[Graph]\r\nDisplay=2"},
    };
    QTemporaryDir dir;
    const QString path = dir.filePath("a.ini");
    for (const Case& c : cases) {
        writeAll(path, c.before);
        ASSERT_TRUE(ProfileWriteString("Graph", "Display", "2", path));
        EXPECT_EQ(ReadFileBytes(path), QByteArray(c.after)) << c.before;
    }
}

TEST(ProfileFile, WriteCreatesAMissingFileButAnUnwritableOneFails) {
    QTemporaryDir dir;
    const QString path = dir.filePath("new.ini");
    ASSERT_TRUE(ProfileWriteString("S", "k", "v", path));
    EXPECT_EQ(ReadFileBytes(path), QByteArray("[S]\r\nk=v\r\n"));
    EXPECT_FALSE(ProfileWriteString("S", "k", "v", dir.filePath("no/such/folder/x.ini")));
}

// A file with a section of the user's own in a single-byte code page, bytes of every value in
// lines of their own, lone CRs, NULs and both line ends: writes change the bytes of their key's
// value or add lines, every other byte stays, and what is written reads back.
TEST(ProfileFile, EveryByteAWriteDoesNotOwnStaysAndWhatItWritesReadsBack) {
    // Lines of 64 bytes holding every byte value but LF (a lone CR among them), in CR LF.
    QByteArray binary;
    for (int i = 0; i < 4096; ++i) {
        const char c = static_cast<char>((i * 37 + i / 256) & 0xff);
        binary += c == '\n' ? 'n' : c;
        if (i % 64 == 63) binary += "\r\n";
    }
    const QByteArray graph("[Graph]\nDisplay=1\r\0\xff\n", 21);
    const QByteArray before = "\xef\xbb\xbf; Me\xdfplatz 3\r\n"
                              "[Operator]\r\nName=J\xfcrgen\r\nRoom = Stra\xdf" "e 5 \r\n"
                              "[Blob]\n" + binary +
                              "[CommSettings]\r\nType=0\nEPort=2101\r\n; \xa7 end\r\n" + graph;
    QTemporaryDir dir;
    const QString path = dir.filePath("a.ini");
    writeAll(path, before);
    // Values that are not UTF-8 read one character per byte.
    EXPECT_EQ(ProfileGetString("operator", "name", "", 255, path), QStringLiteral("J\u00fcrgen"));
    EXPECT_EQ(ProfileGetString("Operator", "Room", "", 255, path), QStringLiteral("Stra\u00dfe 5"));
    EXPECT_EQ(ProfileGetString("Graph", "Display", "", 255, path), QString("1\r") + QChar(0) + QChar(0xff));

    // A value the key already has: the file is not touched (its bytes stay Latin-1).
    ASSERT_TRUE(ProfileWriteString("Operator", "Name", QStringLiteral("J\u00fcrgen"), path));
    ASSERT_TRUE(ProfileWriteString("CommSettings", "EPort", "2101", path));
    EXPECT_EQ(ReadFileBytes(path), before);

    struct Write {
        const char* section;
        const char* key;
        QString value;
        QByteArray from, to;   // the bytes that change
    };
    const Write writes[] = {
        {"CommSettings", "Type", "2", "Type=0\n", "Type=2\n"},
        {"CommSettings", "EAddress", "127.0.0.1", "EPort=2101\r\n", "EPort=2101\r\nEAddress=127.0.0.1\r\n"},
        {"Operator", "Room", QStringLiteral("Gro\u00dfer Saal \u2116 2"), "Room = Stra\xdf" "e 5 \r\n",
         "Room = Gro\xc3\x9f" "er Saal \xe2\x84\x96 2\r\n"},
        {"Graph", "Display", "2", graph.sliced(8), "Display=2\n"},
        {"New", "Key", QStringLiteral("\u00e9t\u00e9"), "", "[New]\r\nKey=\xc3\xa9t\xc3\xa9\r\n"},
    };
    QByteArray expected = before;
    for (const Write& w : writes) {
        ASSERT_TRUE(ProfileWriteString(w.section, w.key, w.value, path)) << w.key;
        if (w.from.isEmpty()) expected += w.to;
        else expected.replace(w.from, w.to);
        EXPECT_EQ(ReadFileBytes(path), expected) << w.key;
    }
    for (const Write& w : writes) EXPECT_EQ(ProfileGetString(w.section, w.key, "", 255, path), w.value) << w.key;
    EXPECT_EQ(ProfileGetString("Operator", "Name", "", 255, path), QStringLiteral("J\u00fcrgen"));
}
