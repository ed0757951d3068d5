/*
 * Runs real shell scripts through cShellExecute and checks what they received, what code came back
 * and whether the program still runs. Documents, folders, mail and web addresses go instead to a
 * responder that the fixture installs, which records each URL and gives the answer a test has
 * chosen. A launch returns -1 on success and a small positive code on failure. Scripts and tests
 * signal each other through files beside the script, and process ids are kept so that TearDown can
 * stop what was started.
 */
#include "SupportTestEnv.h"

#include "common/FileBytes.h"
#include "platform/Launcher.h"
#include "platform/ScriptedDialogs.h"
#include "support/Shell.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>
#include <gtest/gtest.h>

#include <csignal>
#include <sys/types.h>

namespace {
// A program of the test's own: writes its working folder and then each argument on a line to
// "<script>.args" (written whole, then renamed, so the file appears complete).
const QByteArray kArgsScript =
    "#!/bin/sh\n"
    "{ pwd; for a in \"$@\"; do printf '%s\\n' \"$a\"; done; } > \"$0.tmp\" && mv \"$0.tmp\" \"$0.args\"\n";
// Runs until "<script>.stop" appears or the script itself is gone (at most about 30 s).
const QByteArray kWaitScript =
    "#!/bin/sh\n"
    "i=0; while [ ! -f \"$0.stop\" ] && [ -f \"$0\" ] && [ $i -lt 600 ]; do sleep 0.05; i=$((i+1)); done\n";

// True while the process runs (an ended one nobody has reaped yet counts as gone).
bool Running(qint64 pid) {
    // Signal 0 sends nothing and just asks whether the process exists. The guard comes first
    // because kill treats 0 and negative ids as process groups.
    if (pid <= 0 || ::kill(static_cast<pid_t>(pid), 0) != 0) return false;
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly)) return false;
    const QByteArray s = stat.readAll();
    // The program name stands in parentheses and may itself hold blanks or a parenthesis, so the
    // last one is sought. In "12 (wait.sh) S 1" the state letter is two places after it. Z is a
    // zombie and X a dead process; a line that cannot be parsed counts as running.
    const auto close = s.lastIndexOf(')');
    return close < 0 || close + 2 >= s.size() || (s.at(close + 2) != 'Z' && s.at(close + 2) != 'X');
}

class ShellTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        // The call returns the former responder, kept for TearDown. Capturing this lets a test
        // change desktopAnswer later and have it take effect.
        oldResponder = SetOpenDocumentResponder([this](const QUrl& url) {
            opened << url;
            return desktopAnswer;
        });
    }
    // Every program a test started is stopped and waited for: none outlives its test.
    void TearDown() override {
        // The installed responder points into this fixture, so it must be gone before the fixture
        // is destroyed.
        SetOpenDocumentResponder(std::move(oldResponder));
        // All are signalled before the first wait, so they wind down side by side.
        for (const qint64 pid : started) {
            if (Running(pid)) ::kill(static_cast<pid_t>(pid), SIGTERM);
        }
        for (const qint64 pid : started) {
            EXPECT_TRUE(QTest::qWaitFor([&] { return !Running(pid); }, 5000)) << "program " << pid << " still runs";
        }
    }
    // Launches through the shell object and keeps the process id for TearDown.
    int32_t launch(cShellExecute& shell, const QString& prog, const QString& params, const QString& startIn = QString()) {
        const int32_t code = shell.LaunchProgram(nullptr, prog, params, startIn, 10);
        if (shell.ProcessId() > 0) started << shell.ProcessId();
        return code;
    }
    // The list form passes each argument as it is, while the text form is split into words.
    // startIn has no default here, so a call with three arguments takes the text form.
    int32_t launch(cShellExecute& shell, const QString& prog, const QStringList& args, const QString& startIn) {
        const int32_t code = shell.LaunchProgram(nullptr, prog, args, startIn, 10);
        if (shell.ProcessId() > 0) started << shell.ProcessId();
        return code;
    }
    QString script(const QString& name, const QByteArray& body) {
        const QString path = dir.filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(body);
        f.close();
        // Without the execute bit a launch fails with 5, as plain.txt shows below.
        EXPECT_TRUE(QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        return path;
    }
    QByteArray waitForArgs(const QString& scriptPath) {
        // The script renames its finished output to this name, so existence is enough. A second
        // run of the same script needs the old file removed first, or the wait ends at once on
        // stale text.
        const QString args = scriptPath + ".args";
        EXPECT_TRUE(QTest::qWaitFor([&] { return QFile::exists(args); }, 15000)) << "the program did not run";
        return ReadFileBytes(args);
    }
    QTemporaryDir dir;
    ScriptedDialogs dialogs;
    OpenDocumentResponder oldResponder;
    QList<QUrl> opened;
    bool desktopAnswer = true;
    QList<qint64> started;
};

TEST_F(ShellTest, ShellCharactersInParametersRunNothingButTheProgram) {
    const QString prog = script("args.sh", kArgsScript);
    const QString pwned = dir.filePath("pwned");
    cShellExecute shell;
    // Double quotes group words, as on a command line (the temporary folder's name has a blank).
    EXPECT_EQ(launch(shell, prog, "x; touch \"" + pwned + "\""), -1);
    // A shell would have ended the command at the semicolon; here it stays part of the first
    // argument. With no start folder given, the program runs in the current one.
    EXPECT_EQ(QString::fromUtf8(waitForArgs(prog)), QDir::currentPath() + "\nx;\ntouch\n" + pwned + "\n");
    QFile::remove(prog + ".args");

    const QStringList args = {"x; touch " + pwned, "$(touch " + pwned + "2)", "`touch " + pwned + "3`", "a|b&c>d"};
    EXPECT_EQ(launch(shell, prog, args, dir.path()), -1);
    EXPECT_EQ(QString::fromUtf8(waitForArgs(prog)), dir.path() + "\n" + args.join("\n") + "\n");

    // Only the argument file appeared.
    QStringList created = QDir(dir.path()).entryList(QDir::Files | QDir::NoDotAndDotDot);
    created.sort();
    // Any argument run as a command would leave a trace here: pwned, pwned2, pwned3, or d from the
    // redirection, since the second run starts in this folder.
    EXPECT_EQ(created, QStringList({"args.sh", "args.sh.args"}));
    EXPECT_TRUE(dialogs.boxes.isEmpty());
}

TEST_F(ShellTest, ProgramsAreFoundOnPathOrFailWithTheShellCode) {
    const QDir d(dir.path());
    ASSERT_TRUE(d.mkpath("bin"));
    const QString prog = script("bin/kdxargs", kArgsScript);
    const QByteArray oldPath = qgetenv("PATH");
    // The old PATH stays behind the new folder because the script itself needs mv.
    qputenv("PATH", dir.filePath("bin").toLocal8Bit() + ":" + oldPath);
    cShellExecute shell;
    EXPECT_EQ(launch(shell, "kdxargs", QStringList{"a b"}, QString()), -1);
    // The started program has its own copy of the environment, so PATH can go back before its
    // output arrives.
    qputenv("PATH", oldPath);
    EXPECT_EQ(waitForArgs(prog), (QDir::currentPath() + "\na b\n").toUtf8());

    qputenv("KDX_TEST_BIN", dir.filePath("bin").toLocal8Bit());
    QFile::remove(prog + ".args");
    EXPECT_EQ(launch(shell, "%KDX_TEST_BIN%/kdxargs", "one"), -1);
    EXPECT_TRUE(waitForArgs(prog).endsWith("\none\n"));
    qunsetenv("KDX_TEST_BIN");

    // The Ethernet discovery tool does not exist here: the shell's "file not found".
    EXPECT_EQ(shell.LaunchProgram(nullptr, "dgdiscvr.exe", "", "", 10), 2);
    EXPECT_FALSE(shell.StillExecuting());
    // A missing folder on the way gives 3, where a missing file alone gives 2. A missing start
    // folder also gives 3, even though the program exists.
    EXPECT_EQ(shell.LaunchProgram(nullptr, dir.filePath("no/such/tool"), "", "", 10), 3);
    EXPECT_EQ(shell.LaunchProgram(nullptr, prog, "", dir.filePath("no/such/folder"), 10), 3);
    QFile plain(dir.filePath("plain.txt"));
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.close();
    EXPECT_EQ(shell.LaunchProgram(nullptr, dir.filePath("plain.txt"), "", "", 10), 5);
    // A failed launch leaves no process id, so these calls need no launch helper to record one.
    EXPECT_EQ(shell.ProcessId(), 0);
    EXPECT_TRUE(dialogs.boxes.isEmpty());
}

TEST_F(ShellTest, StillExecutingFollowsTheStartedProgram) {
    const QString prog = script("wait.sh", kWaitScript);
    cShellExecute shell;
    EXPECT_FALSE(shell.StillExecuting());
    ASSERT_EQ(launch(shell, prog, ""), -1);
    EXPECT_GT(shell.ProcessId(), 0);
    EXPECT_TRUE(shell.StillExecuting());

    // Another kind of launch forgets the program, though it still runs.
    EXPECT_EQ(shell.Explore(nullptr, dir.path()), -1);
    EXPECT_FALSE(shell.StillExecuting());

    // Two copies of the script now run. The first is still in started, and the one stop file ends
    // both.
    ASSERT_EQ(launch(shell, prog, ""), -1);
    EXPECT_TRUE(shell.StillExecuting());
    QFile stop(prog + ".stop");
    ASSERT_TRUE(stop.open(QIODevice::WriteOnly));
    stop.close();
    // The script gives up by itself after 600 rounds of 0.05 s, at least 30 s, so ending within
    // these 20 s shows that the stop file worked.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !shell.StillExecuting(); }, 20000));
}

TEST_F(ShellTest, DocumentsFoldersMailAndWebGoToTheDesktop) {
    cShellExecute shell;
    EXPECT_EQ(shell.LaunchDocument(nullptr, dir.filePath("KDX740.txt"), "", 10), 2);
    EXPECT_FALSE(shell.StillExecuting());
    EXPECT_EQ(shell.LaunchDocument(nullptr, dir.filePath("no/KDX740.txt"), "", 10), 3);
    // The codes 2 and 3 came from checking the path; the desktop was not asked.
    EXPECT_TRUE(opened.isEmpty());

    QFile log(dir.filePath("KDX740.txt"));
    ASSERT_TRUE(log.open(QIODevice::WriteOnly));
    log.close();
    EXPECT_EQ(shell.LaunchDocument(nullptr, dir.filePath("KDX740.txt"), "", 10), -1);
    // value(0) gives an empty URL if nothing was recorded, so the check fails instead of reading
    // past the list.
    EXPECT_EQ(opened.value(0), QUrl::fromLocalFile(dir.filePath("KDX740.txt")));
    EXPECT_EQ(shell.LaunchDocument(nullptr, "KDX740.txt", dir.path(), 10), -1);   // relative to the start folder
    EXPECT_FALSE(shell.StillExecuting());

    EXPECT_EQ(shell.LaunchEmail(nullptr, "a.b"), -1);
    EXPECT_EQ(opened.last().toString(), "mailto:a.b");
    EXPECT_EQ(shell.LaunchURL(nullptr, "https://example.invalid/help"), -1);
    EXPECT_EQ(opened.last().toString(), "https://example.invalid/help");
    EXPECT_EQ(shell.LaunchFolder(nullptr, dir.path()), -1);
    EXPECT_EQ(shell.LaunchFolder(nullptr, dir.filePath("none")), 2);
    EXPECT_EQ(shell.PrintDocument(nullptr, dir.filePath("none.txt")), 2);

    // The file exists now, so 31 can come from the desktop's refusal alone.
    desktopAnswer = false;   // nothing can open it
    EXPECT_EQ(shell.LaunchDocument(nullptr, dir.filePath("KDX740.txt"), "", 10), 31);
    EXPECT_EQ(shell.LaunchEmail(nullptr, "a.b"), 31);
    EXPECT_TRUE(dialogs.boxes.isEmpty());
}

TEST(ShellText, ExpandEnvironmentStrings) {
    qputenv("KDX_X", "/opt/x");
    // An unset name keeps its percent signs, and so does a single one without a partner.
    EXPECT_EQ(ExpandEnvironmentStrings("%KDX_X%/bin/%KDX_UNSET_NAME%"), "/opt/x/bin/%KDX_UNSET_NAME%");
    EXPECT_EQ(ExpandEnvironmentStrings("100%"), "100%");
    qunsetenv("KDX_X");
}
}  // namespace
