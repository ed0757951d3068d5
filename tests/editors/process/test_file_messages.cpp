// The process editor's File menu worked from the keyboard on files that cannot serve: a named
// pipe chosen in File Open is said to be one (not "not found"), File Save onto a disk that runs
// out of room says, in each of its messages, which folder's disk is full and what to do, and File
// Save As into a folder the user may not write (also through a link) names that folder and the
// system's reason; each leaves the files as they were.
#include "ProcessEditorFixture.h"

#include "common/FileBytes.h"
#include "common/NoModeOverride.h"
#include "editors/grid/CellInput.h"
#include "params/DbEngine.h"
#include "support/ErrHandler.h"

#include <QApplication>
#include <QDir>
#include <QMenu>
#include <QMenuBar>

#include <QDirIterator>

#include <cerrno>
#include <csignal>
#include <map>
#include <system_error>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace editor_test;

namespace {

class FileMessages : public EditorTest {
protected:
    void SetUp() override {
        EditorTest::SetUp();
        ErrHandler().setDestination(workDir.filePath(QStringLiteral("ERRORS.TXT")));
        ResetTables();
        ProcessList[1].Name = "Gold run";
        file = workDir.filePath(QStringLiteral("Coater.mdb"));
        saveFile(file);
        CurrentDbPath = file;
        frmProcess& f = newForm();
        f.Form_Load();
        f.show();
        QApplication::setActiveWindow(&f);
        ASSERT_TRUE(QTest::qWaitForWindowActive(&f));
        dialogs.boxes.clear();
    }
    void TearDown() override {
        ErrHandler().setDestination(oldLog);
        EditorTest::TearDown();
    }

    // Alt+F opens the File menu, the entry's underlined letter picks it.
    void fileMenu(Qt::Key entry) {
        // The progress window of a save or load takes the activation while it is up.
        QApplication::setActiveWindow(form.get());
        ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
        QTest::keyClick(form.get(), Qt::Key_F, Qt::AltModifier);
        ASSERT_TRUE(WaitUntil([&] { return form->mnuFile->isVisible(); }, 3000));
        QTest::keyClick(form->mnuFile, entry);
        cell_input::RunPendingEvents();
    }

    QString file;
    const QString oldLog = ErrHandler().Destination();
};

// Every entry under folder but the error log: its bytes, or for a link the text it holds, and its
// mode.
std::map<QString, std::pair<QByteArray, QFile::Permissions>> Entries(const QString& folder) {
    std::map<QString, std::pair<QByteArray, QFile::Permissions>> entries;
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo fi(it.next());
        if (fi.fileName() == QStringLiteral("ERRORS.TXT")) continue;
        entries[fi.filePath()] = {fi.isSymLink() ? QFile::encodeName(fi.symLinkTarget()) : ReadFileBytes(fi.filePath()),
                                  fi.permissions()};
    }
    return entries;
}

TEST_F(FileMessages, ANamedPipeChosenInFileOpenIsSaidToBeOne) {
    const QString pipe = workDir.filePath(QStringLiteral("pipe.mdb"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    dialogs.fileAnswers << pipe;
    fileMenu(Qt::Key_O);
    ASSERT_EQ(dialogs.fileDialogs.size(), 1);
    const QString said =
        QStringLiteral("'%1' is not a regular file but a named pipe, socket or device. Choose a database file.").arg(pipe);
    const QStringList texts = dialogs.boxTexts();
    ASSERT_FALSE(texts.isEmpty());
    for (const QString& t : texts) {
        EXPECT_TRUE(t.contains(said)) << t.toStdString();
        EXPECT_FALSE(t.contains(QStringLiteral("Could not find"))) << t.toStdString();
    }
    // The set and the window's file are as they were.
    EXPECT_EQ(CurrentDbPath, file);
    EXPECT_EQ(ProcessList[1].Name.str().trimmed(), QStringLiteral("Gold run"));
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Edit - [Coater.mdb]"));
}

TEST_F(FileMessages, AFullDiskOnFileSaveSaysWhichDiskAndWhatToDo) {
    const QByteArray before = ReadFileBytes(file);
    ProcessList[1].Name = "Silver run";
    // Files this process writes may not grow beyond 64 KB while the save runs: the copy of the
    // blank database (larger than that) meets a full disk, as on a disk with 64 KB free.
    ASSERT_GT(QFileInfo(programDir.filePath(BlankTemplateName())).size(), 65536);
    const auto oldSignal = std::signal(SIGXFSZ, SIG_IGN);
    rlimit old{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
    rlimit small = old;
    small.rlim_cur = 65536;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    fileMenu(Qt::Key_S);
    ::setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldSignal);

    const QString folder = QDir::toNativeSeparators(workDir.path());
    ASSERT_EQ(dialogs.boxes.size(), 3) << dialogs.boxTexts().join(QStringLiteral(" | ")).toStdString();
    // The copy helper's own message, its number and text first.
    EXPECT_EQ(dialogs.boxes[0].title, QStringLiteral("CopyFileByte"));
    EXPECT_EQ(dialogs.boxes[0].text,
              QStringLiteral("Error: 61. Disk full: no room is left on the disk of the folder '%1'. Free some space "
                             "on that disk, then try again.")
                  .arg(folder));
    // The save's message names the file, the cause and what to do.
    EXPECT_EQ(dialogs.boxes[1].title, QStringLiteral("KDX740 Comm"));
    EXPECT_EQ(dialogs.boxes[1].buttons, vbOKOnly);
    EXPECT_EQ(dialogs.boxes[1].text,
              QStringLiteral("Error saving '%1'\r\nThe disk of the folder '%2' is full. Free some space on that disk "
                             "and save again, or save to another disk with File, Save As.\r\nThe file keeps what it "
                             "held before.")
                  .arg(QDir::toNativeSeparators(file), folder));
    // The error handler's report has the disk-full number, not an access error.
    EXPECT_TRUE(dialogs.boxes[2].text.contains(QStringLiteral("modDatabase_DBSave"))) << dialogs.boxes[2].text.toStdString();
    EXPECT_TRUE(dialogs.boxes[2].text.contains(QStringLiteral("Error (61) Disk full"))) << dialogs.boxes[2].text.toStdString();
    // Nothing of the file was lost, no scratch file is left, and the edit is still there to save.
    EXPECT_EQ(ReadFileBytes(file), before);
    EXPECT_TRUE(QDir(workDir.path()).entryList({QStringLiteral("*.saving.*")}, QDir::Files | QDir::Hidden).isEmpty());
    EXPECT_EQ(ProcessList[1].Name.str().trimmed(), QStringLiteral("Silver run"));

    // With room again, the same keys save it.
    dialogs.boxes.clear();
    fileMenu(Qt::Key_S);
    EXPECT_TRUE(dialogs.boxes.isEmpty()) << dialogs.boxTexts().join(QStringLiteral(" | ")).toStdString();
    EXPECT_NE(ReadFileBytes(file), before);
}

TEST_F(FileMessages, ASaveAsIntoAFolderTheUserMayNotWriteNamesThatFolderAndWhy) {
    // Each folder the save would write into is 0555, and the save runs without the capabilities
    // to override file modes.
    const QString locked = workDir.filePath(QStringLiteral("locked"));
    const QString plain = workDir.filePath(QStringLiteral("plain"));
    ASSERT_TRUE(QDir().mkpath(locked));
    ASSERT_TRUE(QDir().mkpath(plain));
    ASSERT_TRUE(QFile::copy(file, locked + QStringLiteral("/target.mdb")));
    ASSERT_TRUE(QFile::copy(file, plain + QStringLiteral("/Kept.mdb")));
    const QString link = workDir.filePath(QStringLiteral("link.mdb"));
    ASSERT_EQ(::symlink("locked/target.mdb", QFile::encodeName(link).constData()), 0);
    const QString dangling = workDir.filePath(QStringLiteral("dangling.mdb"));
    ASSERT_EQ(::symlink("gone/target.mdb", QFile::encodeName(dangling).constData()), 0);
    const auto reason = [](int err) { return QString::fromStdString(std::generic_category().message(err)); };
    struct Case {
        const char* what;
        QString chosen;   // the name given in the Save As dialog
        QString folder;   // where the file would be made
        QString link;     // the link that leads there, or empty
        int why;
        bool existed;
    };
    const Case cases[] = {
        {"a link in a writable folder to a file in a locked one", link, locked, link, EACCES, true},
        {"a file in a locked folder", plain + QStringLiteral("/Kept.mdb"), plain, QString(), EACCES, true},
        {"a new file in a locked folder", plain + QStringLiteral("/New.mdb"), plain, QString(), EACCES, false},
        {"a link into a folder that is gone", dangling, workDir.filePath(QStringLiteral("gone")), dangling, ENOENT, false},
    };
    ProcessList[1].Name = "Silver run";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const QString& f : {locked, plain}) ASSERT_TRUE(QFile::setPermissions(f, QFile::ReadOwner | QFile::ExeOwner |
                                                                                     QFile::ReadGroup | QFile::ExeGroup |
                                                                                     QFile::ReadOther | QFile::ExeOther));
        const auto before = Entries(workDir.path());
        dialogs.boxes.clear();
        dialogs.fileAnswers << c.chosen;
        {
            const test_common::ModesBindScope bind;
            ASSERT_TRUE(bind.active()) << "the capabilities to override file modes could not be lowered";
            fileMenu(Qt::Key_A);
        }
        ASSERT_EQ(dialogs.fileDialogs.size(), 1);
        dialogs.fileDialogs.clear();

        const QString cause = QStringLiteral("Path/File access error (cannot create a file in the folder '%1'%2: %3)")
                                  .arg(c.folder,
                                       c.link.isEmpty() ? QString() : QStringLiteral(", where the link '%1' leads").arg(c.link),
                                       reason(c.why));
        ASSERT_EQ(dialogs.boxes.size(), 2) << dialogs.boxTexts().join(QStringLiteral(" | ")).toStdString();
        EXPECT_EQ(dialogs.boxes[0].text, QStringLiteral("Error saving '%1'\r\n%2. Save under another name or into another "
                                                        "folder with File, Save As.\r\n%3")
                                             .arg(c.chosen, cause,
                                                  c.existed ? QStringLiteral("The file keeps what it held before.")
                                                            : QStringLiteral("No file was made.")));
        // The error handler's report says the same.
        EXPECT_TRUE(dialogs.boxes[1].text.contains(QStringLiteral("modDatabase_DBSave"))) << dialogs.boxes[1].text.toStdString();
        EXPECT_TRUE(dialogs.boxes[1].text.contains(cause)) << dialogs.boxes[1].text.toStdString();
        // No file, link or mode changed, none was made, and the edit is still there to save.
        EXPECT_TRUE(Entries(workDir.path()) == before);
        EXPECT_EQ(ProcessList[1].Name.str().trimmed(), QStringLiteral("Silver run"));
    }
    for (const QString& f : {locked, plain})
        ASSERT_TRUE(QFile::setPermissions(f, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
}

}  // namespace

// A file of an older version in a folder the user may not write, chosen in File Open: it opens,
// upgraded in memory only; the box names the folder and the system's reason, the window names
// the file, and the folder keeps every byte (no backup, no upgraded copy beside the file).
TEST_F(FileMessages, AnOlderFileInAFolderTheUserMayNotWriteOpensUpgradedInMemory) {
    const QString shared = workDir.filePath(QStringLiteral("shared"));
    ASSERT_TRUE(QDir().mkpath(shared));
    const QString old = shared + QStringLiteral("/user.mdb");
    ProcessList[1].Name = "Old run";
    saveFile(old);
    DbOpenDatabase(old)->setProperty(QStringLiteral("Version"), QStringLiteral("6.20"));
    CloseParameterDatabase();
    ProcessList[1].Name = "Gold run";
    ASSERT_TRUE(QFile::setPermissions(shared, QFile::ReadOwner | QFile::ExeOwner));
    const auto before = Entries(shared);
    dialogs.boxes.clear();
    dialogs.fileAnswers << old;
    {
        const test_common::ModesBindScope bind;
        ASSERT_TRUE(bind.active()) << "the capabilities to override file modes could not be lowered";
        fileMenu(Qt::Key_O);
    }
    ASSERT_EQ(dialogs.fileDialogs.size(), 1);
    const QStringList texts = dialogs.boxTexts();
    ASSERT_EQ(texts.size(), 1) << texts.join(QStringLiteral(" | ")).toStdString();
    EXPECT_EQ(texts[0],
              QStringLiteral("Database %1 is version 6.20 and was upgraded to version 6.43 in memory only: its "
                             "folder %2 cannot be written to (Permission denied).\r\nThe file was left as it "
                             "is. Save the set under another name to keep the upgrade.")
                  .arg(old, shared));
    EXPECT_EQ(CurrentDbPath, old);
    EXPECT_EQ(ProcessList[1].Name.str().trimmed(), QStringLiteral("Old run"));
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Edit - [user.mdb]"));
    EXPECT_EQ(Entries(shared), before);
    ASSERT_TRUE(QFile::setPermissions(shared, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
}
