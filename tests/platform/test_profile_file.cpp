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

TEST(ProfileFile, NewKeysFollowTheSectionsLastKeyAndEveryLineGetsTheFilesOwnLineEnd) {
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
        // A mixed file takes the line end most of its lines have, on every line.
        {"; a\r\n[Graph]\nMode=1\nDisplay=0\r\n[Other]\nk=v\n", "; a\n[Graph]\nMode=1\nDisplay=2\n[Other]\nk=v\n"},
        {"; a\r\n[Graph]\r\nMode=1\nDisplay=0\r\n", "; a\r\n[Graph]\r\nMode=1\r\nDisplay=2\r\n"},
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
