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
    EXPECT_EQ(ReadFileBytes(path), QByteArray("[A]\nx=1\n; keep me\ny=20\r\n\n[B]\nz=3\n"));
    ASSERT_TRUE(ProfileWriteString("A", "new", "n", path));
    EXPECT_EQ(ReadFileBytes(path), QByteArray("[A]\nx=1\n; keep me\ny=20\r\nnew=n\r\n\n[B]\nz=3\n"));
    ASSERT_TRUE(ProfileWriteString("C", "k", "v", path));
    EXPECT_TRUE(ReadFileBytes(path).endsWith("[B]\nz=3\n[C]\r\nk=v\r\n"));
    ASSERT_TRUE(ProfileWriteString("B", QString(), QString(), path));
    EXPECT_EQ(ProfileGetString("B", "z", "gone", 255, path), "gone");
    EXPECT_EQ(ProfileGetString("A", "x", "", 255, path), "1");
}

TEST(ProfileFile, WriteCreatesAMissingFileButAnUnwritableOneFails) {
    QTemporaryDir dir;
    const QString path = dir.filePath("new.ini");
    ASSERT_TRUE(ProfileWriteString("S", "k", "v", path));
    EXPECT_EQ(ReadFileBytes(path), QByteArray("[S]\r\nk=v\r\n"));
    EXPECT_FALSE(ProfileWriteString("S", "k", "v", dir.filePath("no/such/folder/x.ini")));
}
