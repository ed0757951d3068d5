// The file a save writes and the scratch file it fills, with real files in a temporary folder:
// saves through symbolic links, the lock a save holds on its scratch file, and what a stopped
// save left behind, removed by the next save or open of the file and by nothing else.
#include "params/DbTestKit.h"

#include "common/FileModes.h"
#include "params/DbFiles.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace dbtest;

namespace {

// Another program holding a file's advisory lock, as one that fills a scratch file does: a child
// process that opens the file (making it, with 120 kB, when asked), takes the lock and waits until
// it is killed. Killed, it leaves the file as a save that was stopped leaves its scratch file.
class LockHolder {
public:
    LockHolder(const QString& path, bool make) {
        const QByteArray name = QFile::encodeName(path);
        int ready[2];
        if (::pipe(ready) != 0) return;
        pid_ = ::fork();
        if (pid_ == 0) {
            // Only calls that are safe in the child of a process with threads.
            ::close(ready[0]);
            const int fd = ::open(name.constData(), O_RDWR | (make ? O_CREAT | O_EXCL : 0), 0600);
            char ok = fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0 ? 1 : 0;
            static const char block[4096] = {};
            for (int i = 0; ok && make && i < 30; ++i)
                if (::write(fd, block, sizeof block) != static_cast<ssize_t>(sizeof block)) ok = 0;
            if (::write(ready[1], &ok, 1) != 1) ::_exit(1);
            for (;;) ::pause();
        }
        ::close(ready[1]);
        // The child tells when it holds the lock; bounded, should it never.
        pollfd p{ready[0], POLLIN, 0};
        char ok = 0;
        held_ = pid_ > 0 && ::poll(&p, 1, 10000) == 1 && ::read(ready[0], &ok, 1) == 1 && ok == 1;
        ::close(ready[0]);
    }
    ~LockHolder() { kill(); }
    LockHolder(const LockHolder&) = delete;
    LockHolder& operator=(const LockHolder&) = delete;

    bool held() const { return held_; }
    void kill() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }

private:
    pid_t pid_ = -1;
    bool held_ = false;
};

// Whether another process could take the file's lock at this moment.
bool LockableByAnother(const QString& path) {
    const QByteArray name = QFile::encodeName(path);
    const pid_t pid = ::fork();
    if (pid == 0) {
        const int fd = ::open(name.constData(), O_RDONLY);
        ::_exit(fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0 ? 0 : 1);
    }
    int status = 0;
    if (pid < 0 || ::waitpid(pid, &status, 0) != pid) return false;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void WriteFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
    f.write(bytes);
}

// The text a symbolic link holds.
QString LinkText(const QString& link) {
    char buf[4096];
    const ssize_t n = ::readlink(QFile::encodeName(link).constData(), buf, sizeof buf);
    return n > 0 ? QFile::decodeName(QByteArray(buf, static_cast<int>(n))) : QString();
}

bool MakeLink(const QString& to, const QString& link) {
    return ::symlink(QFile::encodeName(to).constData(), QFile::encodeName(link).constData()) == 0;
}

// Process 2's name, as the file at path holds it.
QString SavedName(const QString& path) {
    return RawDb(path).value("SELECT Process_Name FROM Processes WHERE Process_Number = 2").toString().trimmed();
}

}  // namespace

// A save through a symbolic link writes the file the link leads to, in its place (the scratch file
// beside it, the rename over it), keeps that file's mode, and leaves every link a link.
TEST(DbFiles, ASaveThroughASymbolicLinkWritesTheFileItLeadsTo) {
    struct Case {
        const char* what;
        const char* file;                   // where the link leads, in the folder
        std::vector<const char*> links;     // link, link it leads to, ...; the last leads to the file
        bool absolute;                      // the last link holds the file's absolute path
        bool fileExists;
    };
    const Case cases[] = {
        {"a link beside its file", "real.mdb", {"f.mdb"}, false, true},
        {"an absolute link", "real.mdb", {"f.mdb"}, true, true},
        {"a chain of two links", "real.mdb", {"f.mdb", "mid.mdb"}, false, true},
        {"a link into another folder", "sub/real.mdb", {"f.mdb"}, false, true},
        {"a link to a file not made yet", "new.mdb", {"f.mdb"}, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Env env;
        UmaskScope umask(022);
        ProgressWithStep progress;
        RegisterProgressWindow(&progress);
        const QString file = env.path(QString::fromLatin1(c.file));
        const QString fileFolder = QFileInfo(file).absolutePath();
        QDir().mkpath(fileFolder);
        FillDistinct();
        ProcessList[2].Name = Name16(QStringLiteral("Before"));
        if (c.fileExists) {
            ASSERT_TRUE(DBSave(file));
            SetPermissionBits(file, 0640);
        }
        std::vector<QString> links, texts;
        for (size_t i = 0; i < c.links.size(); ++i) links.push_back(env.path(QString::fromLatin1(c.links[i])));
        for (size_t i = 0; i < links.size(); ++i) {
            const QString to = i + 1 < links.size() ? QString::fromLatin1(c.links[i + 1])
                                                    : (c.absolute ? file : QString::fromLatin1(c.file));
            ASSERT_TRUE(MakeLink(to, links[i]));
            texts.push_back(to);
        }
        EXPECT_EQ(SaveTargetOf(links[0]), file);

        ProcessList[2].Name = Name16(QStringLiteral("After"));
        QStringList besideLink, besideFile;
        bool scratchLocked = false;
        progress.atSaveData = [&] {
            besideLink = scratchFiles(env.folder);
            besideFile = scratchFiles(fileFolder);
            if (besideFile.size() == 1) scratchLocked = !LockableByAnother(fileFolder + QLatin1Char('/') + besideFile[0]);
        };
        env.dialogs.boxes.clear();
        ASSERT_TRUE(DBSave(links[0])) << env.dialogs.boxTexts().join(" | ").toStdString();
        ASSERT_EQ(besideFile.size(), 1);
        EXPECT_TRUE(besideFile[0].startsWith(QFileInfo(file).fileName() + QStringLiteral(".saving.")));
        if (fileFolder != env.folder) {
            EXPECT_TRUE(besideLink.isEmpty());
        }
        EXPECT_TRUE(scratchLocked);

        for (size_t i = 0; i < links.size(); ++i) {
            EXPECT_TRUE(QFileInfo(links[i]).isSymLink()) << c.links[i];
            EXPECT_EQ(LinkText(links[i]), texts[i]) << c.links[i];
        }
        ASSERT_TRUE(QFileInfo(file).isFile());
        EXPECT_FALSE(QFileInfo(file).isSymLink());
        EXPECT_EQ(PermissionBits(file), c.fileExists ? mode_t(0640) : mode_t(0644));
        EXPECT_EQ(SavedName(file), QStringLiteral("After"));
        EXPECT_TRUE(scratchFiles(env.folder).isEmpty());
        EXPECT_TRUE(scratchFiles(fileFolder).isEmpty());
        // Opened through the link, the file gives what was saved.
        ResetModel();
        ASSERT_TRUE(DBOpen(links[0]));
        EXPECT_EQ(ProcessList[2].Name.trimmed(), QStringLiteral("After"));
        RegisterProgressWindow(&env.progress);
    }
}

// A link that leads to the blank template is refused as the template's own name is; a loop of
// links fails as a failed save does. Neither writes a file or changes a link.
TEST(DbFiles, ASaveThroughALinkToTheTemplateOrALoopOfLinksWritesNothing) {
    Env env;
    const QByteArray blank = fileBytes(env.templatePath);
    const QString toTemplate = env.path("plain.mdb");
    ASSERT_TRUE(MakeLink(BlankTemplateName(), toTemplate));
    EXPECT_FALSE(DBSave(toTemplate));
    ASSERT_EQ(env.dialogs.boxes.size(), 1) << env.dialogs.boxTexts().join(" | ").toStdString();
    EXPECT_TRUE(env.dialogs.boxes[0].text.contains(QStringLiteral(" is a blank database reserved for upgrades.")));
    EXPECT_EQ(fileBytes(env.templatePath), blank);
    EXPECT_TRUE(QFileInfo(toTemplate).isSymLink());

    env.dialogs.boxes.clear();
    ASSERT_TRUE(MakeLink(QStringLiteral("b.mdb"), env.path("a.mdb")));
    ASSERT_TRUE(MakeLink(QStringLiteral("a.mdb"), env.path("b.mdb")));
    const QStringList entries = QDir(env.folder).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot);
    EXPECT_FALSE(DBSave(env.path("a.mdb")));
    const QStringList texts = env.dialogs.boxTexts();
    ASSERT_EQ(texts.size(), 2) << texts.join(" | ").toStdString();
    // Before the first record the message names the file and why.
    EXPECT_TRUE(texts[0].startsWith(QStringLiteral("Error saving '") + QDir::toNativeSeparators(env.path("a.mdb")) + "'"))
        << texts[0].toStdString();
    EXPECT_TRUE(texts[0].contains(QStringLiteral("loop of symbolic links"))) << texts[0].toStdString();
    EXPECT_TRUE(texts[1].contains(QStringLiteral("loop of symbolic links")));
    QStringList now = QDir(env.folder).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot);
    now.removeAll(QStringLiteral("ERRORS.TXT"));
    EXPECT_EQ(now, entries);
    EXPECT_EQ(LinkText(env.path("a.mdb")), QStringLiteral("b.mdb"));
}

// What a stopped save left beside the file (its scratch file, and the journal of a stopped
// upgrade's) goes at the next save or open of that file; a scratch file another program holds
// locked stays until that program has gone; nothing that only looks like a leftover is touched.
TEST(DbFiles, TheNextSaveOrOpenRemovesWhatAStoppedSaveLeftAndNothingElse) {
    for (const bool byOpen : {false, true}) {
        SCOPED_TRACE(byOpen ? "open" : "save");
        Env env;
        FillDistinct();
        const QString file = env.path("f.mdb");
        ASSERT_TRUE(DBSave(file));
        const auto next = [&] {
            env.dialogs.boxes.clear();
            const bool ok = byOpen ? DBOpen(file) : DBSave(file);
            EXPECT_TRUE(ok) << env.dialogs.boxTexts().join(" | ").toStdString();
        };

        LockHolder stopped(env.path("f.mdb.saving.Kil1ed"), true);
        ASSERT_TRUE(stopped.held());
        stopped.kill();   // killed mid-save: the scratch file stays, 120 kB, no lock on it
        ASSERT_EQ(QFileInfo(env.path("f.mdb.saving.Kil1ed")).size(), 122880);
        WriteFile(env.path("f.mdb.saving.Jrn1Al-journal"), "journal of a stopped upgrade");
        LockHolder filling(env.path("f.mdb.saving.Ho1dIt"), true);
        ASSERT_TRUE(filling.held());
        WriteFile(env.path("f.mdb.saving.Ho1dIt-journal"), "its journal");

        // Names of other files, other patterns, and things that are no plain file.
        const QStringList others = {"f.mdb.saving.abc12",    "f.mdb.saving.abc1234", "g.mdb.saving.Abc123",
                                    "F.MDB.saving.Abc123",   "f.mdb.saving.Abc123.bak", "f.mdb.saving.Ab_123",
                                    "xf.mdb.saving.Abc123",  "f.mdb.saving.Abc123-journal.old"};
        for (const QString& n : others) WriteFile(env.path(n), n.toLatin1());
        ASSERT_TRUE(QDir(env.folder).mkdir(QStringLiteral("f.mdb.saving.Dir123")));
        WriteFile(env.path("victim.txt"), "not a scratch file");
        ASSERT_TRUE(MakeLink(QStringLiteral("victim.txt"), env.path("f.mdb.saving.Lnk123")));

        next();
        EXPECT_FALSE(QFileInfo::exists(env.path("f.mdb.saving.Kil1ed")));
        EXPECT_FALSE(QFileInfo::exists(env.path("f.mdb.saving.Jrn1Al-journal")));
        EXPECT_TRUE(QFileInfo::exists(env.path("f.mdb.saving.Ho1dIt")));   // still being filled
        EXPECT_TRUE(QFileInfo::exists(env.path("f.mdb.saving.Ho1dIt-journal")));
        for (const QString& n : others) EXPECT_EQ(fileBytes(env.path(n)), n.toLatin1()) << n.toStdString();
        EXPECT_TRUE(QFileInfo(env.path("f.mdb.saving.Dir123")).isDir());
        EXPECT_TRUE(QFileInfo(env.path("f.mdb.saving.Lnk123")).isSymLink());
        EXPECT_EQ(fileBytes(env.path("victim.txt")), QByteArray("not a scratch file"));

        filling.kill();   // that program has gone: its file is a leftover now
        next();
        EXPECT_FALSE(QFileInfo::exists(env.path("f.mdb.saving.Ho1dIt")));
        EXPECT_FALSE(QFileInfo::exists(env.path("f.mdb.saving.Ho1dIt-journal")));
        for (const QString& n : others) EXPECT_TRUE(QFileInfo::exists(env.path(n))) << n.toStdString();

        // Through a link, the leftovers beside the file it leads to go as well.
        ASSERT_TRUE(QDir(env.folder).mkdir(QStringLiteral("sub")));
        ASSERT_TRUE(QFile::copy(file, env.path("sub/real.mdb")));
        ASSERT_TRUE(MakeLink(QStringLiteral("sub/real.mdb"), env.path("l.mdb")));
        WriteFile(env.path("sub/real.mdb.saving.Left0v"), "left by a save through the link");
        env.dialogs.boxes.clear();
        EXPECT_TRUE(byOpen ? DBOpen(env.path("l.mdb")) : DBSave(env.path("l.mdb")))
            << env.dialogs.boxTexts().join(" | ").toStdString();
        EXPECT_FALSE(QFileInfo::exists(env.path("sub/real.mdb.saving.Left0v")));
    }
}

// While a save fills its scratch file, no other program can take the file's lock, and a cleanup of
// the same file (another program's save or open) leaves it; the finished save leaves none.
TEST(DbFiles, ASaveHoldsItsScratchFileLockedWhileItFillsIt) {
    Env env;
    ProgressWithStep progress;
    RegisterProgressWindow(&progress);
    FillDistinct();
    const QString file = env.path("held.mdb");
    QStringList during, afterCleanup;
    bool lockable = true;
    progress.atSaveData = [&] {
        during = scratchFiles(env.folder);
        if (during.size() == 1) lockable = LockableByAnother(env.path(during[0]));
        RemoveScratchLeftovers(file);
        afterCleanup = scratchFiles(env.folder);
    };
    ASSERT_TRUE(DBSave(file)) << env.dialogs.boxTexts().join(" | ").toStdString();
    ASSERT_EQ(during.size(), 1);
    EXPECT_FALSE(lockable);
    EXPECT_EQ(afterCleanup, during);
    EXPECT_TRUE(scratchFiles(env.folder).isEmpty());
    // Saved, the file's lock is gone with the scratch file's name.
    EXPECT_TRUE(LockableByAnother(file));
    RegisterProgressWindow(&env.progress);
}
