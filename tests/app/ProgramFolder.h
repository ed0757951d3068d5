#pragma once
// The built program as a user starts it: a program folder of its own (the executable and the
// blank template copied there, the settings file the test writes beside them), its own per-user
// folders, and the window report it writes (src/app/TestReport.h), through which a test reads the
// titles of its windows and chooses a menu entry or presses a button.
#include "common/FileBytes.h"
#include "common/NoModeOverride.h"
#include "params/DbSchema.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

class ProgramFolder {
public:
    ProgramFolder() {
        EXPECT_TRUE(root.isValid());
        const QDir r(root.path());
        for (const char* d : {"prog", "config", "data", "runtime", "home"}) EXPECT_TRUE(r.mkpath(QString::fromLatin1(d)));
        QFile::setPermissions(r.filePath("runtime"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        prog = r.filePath("prog");
        EXPECT_TRUE(QFile::copy(QStringLiteral(KDX_APP_EXE), prog + "/kdx740comm"));
        EXPECT_TRUE(QFile::copy(QStringLiteral(KDX_PROGRAM_DIR "/") + BlankTemplateName(), prog + "/" + BlankTemplateName()));
        report = r.filePath("report.txt");
    }

    QString ini() const { return prog + "/KDX740 Comm.ini"; }
    QString configPath() const { return root.path() + "/config"; }

    // Offscreen, with the per-user folders of this folder and the window report switched on.
    QProcessEnvironment environment() const {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        const QDir r(root.path());
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("XDG_CONFIG_HOME", r.filePath("config"));
        env.insert("XDG_DATA_HOME", r.filePath("data"));
        env.insert("XDG_RUNTIME_DIR", r.filePath("runtime"));
        env.insert("HOME", r.filePath("home"));
        env.insert("KDX_TEST_REPORT", report);
        return env;
    }
    // Starts the program from its folder.
    void start(QProcess& process) const { startAs(process, prog + "/kdx740comm", {}); }
    // The same for a user whom file modes bind (setpriv starts the program in its own place,
    // without the capabilities to override them).
    void startModesBinding(QProcess& process) const {
        startAs(process, QString::fromLatin1(test_common::kSetpriv), test_common::ModesBindArguments(prog + "/kdx740comm"));
    }

    QStringList titles() const { return QString::fromUtf8(ReadFileBytes(report)).split('\n', Qt::SkipEmptyParts); }
    bool titleWith(const QString& part) const {
        for (const QString& t : titles())
            if (t.contains(part)) return true;
        return false;
    }
    // Chooses a menu entry, or presses a shown button, of the running program as the user would.
    void choose(const QString& entry) const {
        QFile f(report + ".do");
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(entry.toUtf8());
    }

    QTemporaryDir root;
    QString prog, report;

private:
    void startAs(QProcess& process, const QString& program, const QStringList& arguments) const {
        process.setProcessEnvironment(environment());
        process.setWorkingDirectory(prog);
        process.setProgram(program);
        process.setArguments(arguments);
        process.setProcessChannelMode(QProcess::ForwardedChannels);
        process.start();
        ASSERT_TRUE(process.waitForStarted(10000));
    }
};
