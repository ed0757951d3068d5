/*
 * Tests the file helpers on real files: taking paths apart, comparing folders, attributes, sizes
 * and dates, copying, appending, and splitting null-separated lists. The fixture gives each test
 * its own temporary folder and records message boxes. Much of the checking is about how a failure
 * is told: some helpers only return a value such as -1, 0.0 or an empty text, others also show a
 * box titled with the function's name, and GetAttr throws a Fault. That is why the tests count the
 * boxes after the quiet calls as well.
 */
#include "SupportTestEnv.h"

#include "common/FileBytes.h"
#include "common/FileModes.h"
#include "platform/ScriptedDialogs.h"
#include "support/Faults.h"
#include "support/FileHelpers.h"
#include "support/Numbers.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <unistd.h>

namespace {
void writeAll(const QString& path, const QByteArray& data) {
    QFile f(path);
    // A failed ASSERT ends only this helper and marks the test as failed; the test itself goes on.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(data);
}
void makeReadOnly(const QString& path) {
    ASSERT_TRUE(QFile::setPermissions(path, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
}
// Gives bytes that depend on their position, so that lost or swapped blocks show. i * 7 alone
// repeats every 256 bytes, so i / 256 shifts each such run: byte 0 is 0, byte 256 is 1 and byte
// 4096 is 16.
QByteArray pattern(int n) {
    QByteArray b(n, '\0');
    for (int i = 0; i < n; ++i) b[i] = static_cast<char>((i * 7 + i / 256) & 0xFF);
    return b;
}

class FileHelpersTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }
    QString at(const QString& name) const { return dir.filePath(name); }
    QTemporaryDir dir;
    ScriptedDialogs dialogs;
};

TEST(PathParts, BothSeparatorsAndDrives) {
    struct Case {
        const char* path;
        const char* drive;
        const char* noDrive;
        const char* pathPart;
        const char* name;
    };
    // The path part keeps its last separator, and path part plus name always gives back the input.
    // Without a separator the path part is empty, so "C:Run1.txt" keeps its drive in the name. A
    // network name has no drive. Both kinds of slash count, even mixed, and the form without a
    // drive also loses the separator right after it.
    const Case cases[] = {
        {"C:\\Data\\Run1.txt", "C:", "Data\\Run1.txt", "C:\\Data\\", "Run1.txt"},
        {"C:Run1.txt", "C:", "Run1.txt", "", "C:Run1.txt"},
        {"Run1.txt", "", "Run1.txt", "", "Run1.txt"},
        {"C:\\Data\\", "C:", "Data\\", "C:\\Data\\", ""},
        {"\\\\Lab\\Share\\Run1.txt", "", "\\\\Lab\\Share\\Run1.txt", "\\\\Lab\\Share\\", "Run1.txt"},
        {"", "", "", "", ""},
        {"/home/op/data/Run1.txt", "", "/home/op/data/Run1.txt", "/home/op/data/", "Run1.txt"},
        {"/home/op/data/", "", "/home/op/data/", "/home/op/data/", ""},
        {"C:/Data/Run1.txt", "C:", "Data/Run1.txt", "C:/Data/", "Run1.txt"},
        {"/a\\b/c.txt", "", "/a\\b/c.txt", "/a\\b/", "c.txt"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DriveFromPath(c.path), QString(c.drive)) << c.path;
        EXPECT_EQ(PathFromFullPath(c.path), QString(c.noDrive)) << c.path;
        EXPECT_EQ(GetPathPart(c.path), QString(c.pathPart)) << c.path;
        EXPECT_EQ(GetNamePart(c.path), QString(c.name)) << c.path;
    }
}

TEST_F(FileHelpersTest, ConvertPathToUNCMakesTwoNamesOfOneFolderEqual) {
    ASSERT_TRUE(QDir(dir.path()).mkpath("prog/sub"));
    const QString prog = at("prog");
    // A symbolic link gives the folder its second name.
    ASSERT_TRUE(QFile::link(prog, at("link")));
    writeAll(at("prog/KDX740.mdb"), "db");

    // The other spellings are compared with this result and not with prog itself, since the
    // temporary folder's own path may contain links that get resolved.
    const QString expected = ConvertPathToUNC(prog + "/");
    EXPECT_TRUE(expected.endsWith("/"));
    EXPECT_EQ(ConvertPathToUNC(at("link") + "/"), expected);
    EXPECT_EQ(ConvertPathToUNC(at("prog/sub/../") ), expected);
    EXPECT_EQ(ConvertPathToUNC(at("prog") + "\\"), expected);
    EXPECT_EQ(GetPathPart(ConvertPathToUNC(at("link/KDX740.mdb"))), expected);
    EXPECT_EQ(GetPathPart(ConvertPathToUNC(at("link/notyet.txt"))), expected);   // the file need not exist
    // A real subfolder must stay different, or the equal results above would mean little.
    EXPECT_NE(ConvertPathToUNC(at("prog/sub/")), expected);

    // Relative names resolve against the current folder.
    const QString cwd = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(prog));
    EXPECT_EQ(GetPathPart(ConvertPathToUNC("KDX740.mdb")), expected);
    // The current folder belongs to the whole process, so it is put back for the tests that
    // follow.
    QDir::setCurrent(cwd);

    // Network names and drive names come back unchanged, even with a doubled backslash inside, and
    // so does an empty text.
    EXPECT_EQ(ConvertPathToUNC("\\\\Server\\Share\\Run1.txt"), "\\\\Server\\Share\\Run1.txt");
    EXPECT_EQ(ConvertPathToUNC("C:\\x\\\\y"), "C:\\x\\\\y");
    EXPECT_EQ(ConvertPathToUNC(""), "");

    // Long and short forms: the path itself when it exists, else empty.
    EXPECT_EQ(GetLongFileName(at("prog/KDX740.mdb")), at("prog/KDX740.mdb"));
    EXPECT_EQ(GetShortFileName(at("prog/KDX740.mdb")), at("prog/KDX740.mdb"));
    EXPECT_EQ(GetLongFileName(at("missing.mdb")), "");
    EXPECT_EQ(GetShortFileName(at("missing.mdb")), "");
    EXPECT_TRUE(dialogs.boxes.isEmpty());
}

TEST_F(FileHelpersTest, ExistsKillAndAttributesAsRoot) {
    writeAll(at("a.txt"), "a");
    writeAll(at("ro.txt"), "r");
    makeReadOnly(at("ro.txt"));
    writeAll(at(".hidden"), "h");
    EXPECT_TRUE(FileExists(at("a.txt")));
    EXPECT_TRUE(FileExists(at(".hidden")));   // no hidden attribute here
    EXPECT_TRUE(FileExists(at("ro.txt")));
    // From here on the answers are no: an empty name, a folder, a file in a missing folder and a
    // device do not count as files.
    EXPECT_FALSE(FileExists(""));
    EXPECT_FALSE(FileExists(dir.path()));
    EXPECT_FALSE(FileExists(at("missing/a.txt")));
    EXPECT_FALSE(FileExists("/dev/null"));

    EXPECT_TRUE(IsAttrSet(at("ro.txt"), vbReadOnly));
    EXPECT_FALSE(IsAttrSet(at("a.txt"), vbReadOnly));
    // Asking for no attribute at all is true for a file that exists.
    EXPECT_TRUE(IsAttrSet(at("a.txt"), 0));
    EXPECT_TRUE(IsAttrSet(dir.path(), vbDirectory));
    EXPECT_TRUE(dialogs.boxes.isEmpty());

    // True does not mean that a file was deleted: a missing file and a read-only one that stays
    // give it too. A caller that must know has to look again.
    EXPECT_TRUE(KillFile(at("missing.txt")));
    EXPECT_TRUE(KillFile(at("ro.txt")));
    EXPECT_TRUE(QFile::exists(at("ro.txt")));   // a read-only file stays, even for root
    EXPECT_TRUE(KillFile(at("a.txt")));
    EXPECT_FALSE(QFile::exists(at("a.txt")));
    EXPECT_TRUE(dialogs.boxes.isEmpty());

    // The file was deleted just above, so its attributes cannot be read: the answer is false, and
    // here a box tells why.
    EXPECT_FALSE(IsAttrSet(at("a.txt"), vbReadOnly));
    ASSERT_EQ(dialogs.boxes.size(), 1);
    EXPECT_EQ(dialogs.boxes.first().title, "IsAttrSet");
    EXPECT_EQ(dialogs.boxes.first().text, "Error: 53. File not found");
    EXPECT_EQ(dialogs.boxes.first().buttons, vbOKOnly);
    EXPECT_EQ(dialogs.boxes.first().icon, 0);

    // SetAttr clears and sets the read-only attribute.
    SetAttr(at("ro.txt"), vbNormal);
    // The archive attribute is reported for a plain file without being set. The hidden one, asked
    // for in the next call, leaves no trace.
    EXPECT_EQ(GetAttr(at("ro.txt")), vbArchive);
    SetAttr(at("ro.txt"), vbReadOnly | vbHidden);
    EXPECT_EQ(GetAttr(at("ro.txt")), vbArchive | vbReadOnly);
    // GetAttr lets the fault out to its caller, where IsAttrSet showed a box.
    EXPECT_THROW(GetAttr(at("none")), Fault);
}

TEST_F(FileHelpersTest, SizesAndDates) {
    writeAll(at("empty.txt"), "");
    writeAll(at("ten.txt"), "0123456789");
    writeAll(at("ro.txt"), "abc");
    makeReadOnly(at("ro.txt"));
    EXPECT_EQ(GetFileSize(at("empty.txt")), 0);
    EXPECT_EQ(GetFileSize(at("ten.txt")), 10);
    // -1 tells a missing or read-only file from an empty one, whose size is 0, and no box appears.
    EXPECT_EQ(GetFileSize(at("missing.txt")), -1);
    EXPECT_EQ(GetFileSize(at("ro.txt")), -1);
    EXPECT_EQ(GetFileHandle(dir.path()), -1);
    EXPECT_TRUE(dialogs.boxes.isEmpty());

    // Last write in UTC (no local conversion), whole seconds.
    const QDateTime written(QDate(2021, 3, 4), QTime(5, 6, 7, 890), Qt::UTC);
    {
        // The time can be set only on an open file. The scope closes it before its dates are read.
        QFile f(at("ten.txt"));
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.setFileTime(written, QFileDevice::FileModificationTime));
    }
    // The expected value leaves out the 890 milliseconds, and its date and time are the UTC ones
    // taken as they stand.
    const double expected = ToOleDate(QDateTime(QDate(2021, 3, 4), QTime(5, 6, 7)));
    EXPECT_NEAR(GetFileDate(at("ten.txt"), fdLastWrite, 0), expected, 1e-9);
    // The last argument 1 asks for local time, so the expected value is built from the converted
    // parts, again in whole seconds.
    const QDateTime local = written.toLocalTime();
    EXPECT_NEAR(GetFileDate(at("ten.txt"), fdLastWrite, 1),
                ToOleDate(QDateTime(local.date(), QTime(local.time().hour(), local.time().minute(), local.time().second()))), 1e-9);
    // Creation and access times are those of this run, so only a lower bound is checked; day 40000
    // falls in July 2009.
    EXPECT_GT(GetFileDate(at("ten.txt"), fdCreation, 0), 40000.0);
    EXPECT_GT(GetFileDate(at("ten.txt"), fdLastAccess, 0), 40000.0);
    // An unknown kind of date gives 0.0, as a missing file and a folder do below.
    EXPECT_EQ(GetFileDate(at("ten.txt"), 3, 0), 0.0);
    EXPECT_EQ(GetFileDate(at("missing.txt"), fdLastWrite, 0), 0.0);
    EXPECT_EQ(GetFileDate(dir.path(), fdLastWrite, 0), 0.0);
    EXPECT_EQ(GetFileDate("/dev/null", fdLastWrite, 0), 0.0);   // only regular files have a date here
    EXPECT_FALSE(GetExePath().isEmpty());
    EXPECT_TRUE(QFileInfo(GetExePath()).isFile());

    // File times and system-time records.
    EXPECT_DOUBLE_EQ(FileTimeToDate(116444736000000000ULL, 0), 25569.0);   // 1 January 1970
    // File times count steps of 100 nanoseconds: 432,000,000,000 of them are 43,200 seconds, or
    // half a day, which adds 0.5.
    EXPECT_DOUBLE_EQ(FileTimeToDate(116444736000000000ULL + 432000000000ULL, 0), 25569.5);
    // A value with the top bit set is refused and gives 0.0 without a box.
    EXPECT_EQ(FileTimeToDate(0x8000000000000000ULL, 0), 0.0);
    SystemTime st;
    // 1 July 2024 was a Monday, so weekday 5 does not fit and must be ignored, like the
    // milliseconds. 18:00 is three quarters of a day: 45474.75.
    st.wYear = 2024; st.wMonth = 7; st.wDay = 1; st.wHour = 18; st.wDayOfWeek = 5; st.wMilliseconds = 999;
    EXPECT_DOUBLE_EQ(SystemTimeToDate(st), 45474.75);
    st.wMonth = 13;   // rolls into the next year
    EXPECT_DOUBLE_EQ(SystemTimeToDate(st), ToOleDate(QDateTime(QDate(2025, 1, 1), QTime(18, 0))));
    EXPECT_TRUE(dialogs.boxes.isEmpty());
    // Unlike month 13, year 0 is not carried over: the result is 0.0 and a box.
    st.wYear = 0;
    EXPECT_EQ(SystemTimeToDate(st), 0.0);
    ASSERT_EQ(dialogs.boxes.size(), 1);
    EXPECT_EQ(dialogs.boxes.first().title, "SystemTimeToDate");
}

TEST_F(FileHelpersTest, CopiesAreByteExact) {
    // Both copy functions must pass the same checks. The files of the first round are still there
    // in the second, which is why some are removed on the way.
    for (bool byteRemainder : {true, false}) {
        auto copy = [&](const QString& s, const QString& d) { return byteRemainder ? CopyFileByte(s, d) : CopyFile(s, d); };
        const QByteArray big = pattern(10000);   // two blocks of 4,096 and 1,808 bytes
        writeAll(at("src.bin"), big);
        ASSERT_TRUE(copy(at("src.bin"), at("dst.bin")));
        EXPECT_EQ(ReadFileBytes(at("dst.bin")), big);

        writeAll(at("short.bin"), "abc");
        // The old 20,000 bytes must not show behind the 3 new ones, so the destination has to be
        // cut.
        writeAll(at("dst.bin"), pattern(20000));   // an existing, longer destination
        ASSERT_TRUE(copy(at("short.bin"), at("dst.bin")));
        EXPECT_EQ(ReadFileBytes(at("dst.bin")), "abc");

        // Exactly two blocks of 4,096, so nothing is left for the remainder.
        writeAll(at("exact.bin"), pattern(8192));
        ASSERT_TRUE(copy(at("exact.bin"), at("dst.bin")));
        EXPECT_EQ(ReadFileBytes(at("dst.bin")), pattern(8192));

        writeAll(at("empty.bin"), "");
        ASSERT_TRUE(copy(at("empty.bin"), at("dst-empty.bin")));
        EXPECT_TRUE(QFile::exists(at("dst-empty.bin")));
        EXPECT_EQ(QFileInfo(at("dst-empty.bin")).size(), 0);
        QFile::remove(at("dst-empty.bin"));

        // Opening the destination for writing would empty the source here, so the copy must notice
        // first that both are one file.
        ASSERT_TRUE(copy(at("src.bin"), at("src.bin")));   // onto itself: left whole
        EXPECT_EQ(ReadFileBytes(at("src.bin")), big);
        // Another name of the same file (a hard link, a symbolic link): left whole as well.
        QFile::remove(at("hard.bin"));
        QFile::remove(at("soft.bin"));
        // A hard link has a path of its own and no target to resolve, so comparing names cannot
        // show that it is the same file. The call fails if the name exists, hence the removal
        // above.
        ASSERT_EQ(::link(QFile::encodeName(at("src.bin")).constData(), QFile::encodeName(at("hard.bin")).constData()), 0);
        ASSERT_TRUE(QFile::link(at("src.bin"), at("soft.bin")));
        ASSERT_TRUE(copy(at("src.bin"), at("hard.bin")));
        ASSERT_TRUE(copy(at("soft.bin"), at("src.bin")));
        EXPECT_EQ(ReadFileBytes(at("src.bin")), big);
    }
    EXPECT_TRUE(dialogs.boxes.isEmpty());

    EXPECT_FALSE(CopyFile(at("missing.bin"), at("x.bin")));
    EXPECT_FALSE(CopyFileByte(at("src.bin"), at("no/such/x.bin")));
    writeAll(at("ro.bin"), "keep");
    makeReadOnly(at("ro.bin"));
    EXPECT_FALSE(CopyFile(at("src.bin"), at("ro.bin")));
    EXPECT_EQ(ReadFileBytes(at("ro.bin")), "keep");
    ASSERT_EQ(dialogs.boxes.size(), 3);
    EXPECT_EQ(dialogs.boxes.at(0).title, "CopyFile");
    EXPECT_EQ(dialogs.boxes.at(0).text, "Error: 53. File not found");
    EXPECT_EQ(dialogs.boxes.at(1).title, "CopyFileByte");
    EXPECT_EQ(dialogs.boxes.at(1).text, "Error: 76. Path not found");
    EXPECT_EQ(dialogs.boxes.at(2).text, "Error: 75. Path/File access error");
    // The failed copy from a missing source must not leave an empty destination behind.
    EXPECT_FALSE(QFile::exists(at("x.bin")));
}

// A copy made anew (the backups beside a parameter file) gets the mode any program gives a new
// file, not the source's; a copy onto a file keeps that file's mode.
TEST_F(FileHelpersTest, ACopyMadeAnewGetsTheModeOfTheUmask) {
    writeAll(at("src.bin"), pattern(5000));
    // The source is readable by its owner only, so a mode taken over from it would show under
    // umask 022.
    SetPermissionBits(at("src.bin"), 0600);
    for (const mode_t mask : {mode_t(022), mode_t(077)}) {
        UmaskScope umask(mask);
        for (bool byteRemainder : {true, false}) {
            auto copy = [&](const QString& s, const QString& d) { return byteRemainder ? CopyFileByte(s, d) : CopyFile(s, d); };
            QFile::remove(at("new.bin"));
            ASSERT_TRUE(copy(at("src.bin"), at("new.bin")));
            // Umask 022 gives 0644 and 077 gives 0600. The second equals the source's mode, so
            // only the first tells the two rules apart.
            EXPECT_EQ(PermissionBits(at("new.bin")), 0666 & ~mask) << "umask " << mask;
            // 0640 is neither the source's mode nor what either umask gives, so finding it after
            // the second copy proves that the file kept its own.
            SetPermissionBits(at("new.bin"), 0640);
            ASSERT_TRUE(copy(at("src.bin"), at("new.bin")));
            EXPECT_EQ(PermissionBits(at("new.bin")), 0640) << "umask " << mask;
        }
    }
    EXPECT_TRUE(dialogs.boxes.isEmpty());
}

TEST_F(FileHelpersTest, AppendToTextFile) {
    const QString log = at("KDX740.txt");
    // The first call creates the file. Each call adds a line end, so the empty text that follows
    // gives a blank line.
    EXPECT_TRUE(AppendToTextFile(log, "Start: 1"));
    EXPECT_TRUE(AppendToTextFile(log, ""));
    EXPECT_TRUE(AppendToTextFile(log, "µ 1.5"));
    EXPECT_EQ(ReadFileBytes(log), QByteArray("Start: 1\r\n\r\n") + QString("µ 1.5").toUtf8() + "\r\n");
    EXPECT_TRUE(dialogs.boxes.isEmpty());

    EXPECT_FALSE(AppendToTextFile(at("no/such/KDX740.txt"), "x"));
    makeReadOnly(log);
    EXPECT_FALSE(AppendToTextFile(log, "lost"));
    // A folder's path is refused too, which makes the third box; the two before it come from the
    // missing folder and the read-only file.
    EXPECT_FALSE(AppendToTextFile(dir.path(), "x"));
    ASSERT_EQ(dialogs.boxes.size(), 3);
    for (const MsgBoxCall& b : dialogs.boxes) EXPECT_EQ(b.title, "AppendToTextFile");
    EXPECT_EQ(dialogs.boxes.at(0).text, "Error: 76. Path not found");
    EXPECT_EQ(dialogs.boxes.at(1).text, "Error: 75. Path/File access error");
    EXPECT_FALSE(ReadFileBytes(log).contains("lost"));
}

TEST(NullTerminatedStrings, PiecesUpToTheFirstEmptyOne) {
    QStringList list = {"old"};
    // Three pieces, each closed by a null, then an empty piece that ends the list. The old entry
    // in list is replaced, not added to.
    const QString three = QString("ab") + QChar(0) + "c" + QChar(0) + "def" + QChar(0) + QChar(0) + QChar(0);
    EXPECT_EQ(NullTerminatedStringToArray(three, list), 3);
    EXPECT_EQ(list, QStringList({"ab", "c", "def"}));

    list = {"keep"};
    // An empty first piece ends the search at once: the result is 0 and the caller's list stays as
    // it was, as the check on "keep" shows.
    EXPECT_EQ(NullTerminatedStringToArray(QString(QChar(0)) + "x" + QChar(0), list), 0);
    EXPECT_EQ(NullTerminatedStringToArray("no nul at all", list), 0);
    EXPECT_EQ(NullTerminatedStringToArray("", list), 0);
    EXPECT_EQ(list, QStringList({"keep"}));
    // A piece counts only when a null closes it, so "unterminated" is dropped and the result is 1.
    EXPECT_EQ(NullTerminatedStringToArray(QString("tail") + QChar(0) + "unterminated", list), 1);
    EXPECT_EQ(list, QStringList({"tail"}));
}
}  // namespace
