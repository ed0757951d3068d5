// The built program started as a user starts it: its own program folder (the executable and the
// blank template copied there, the settings file beside them), its own per-user folders, the
// simulated instrument's executable on 127.0.0.1. The program is watched through its files, the
// instrument's command log and the window titles it reports (src/app/TestReport.h).
#include "ProgramFolder.h"
#include "common/FileModes.h"
#include "common/WaitUntil.h"
#include "params/DbEngine.h"
#include "params/DbAccess.h"
#include "params/DbSchema.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sqlite3.h>

namespace {

using test_common::RunEventsUntil;

QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

class StartUp : public ::testing::Test, protected ProgramFolder {
protected:
    void SetUp() override {
        ASSERT_TRUE(root.isValid());
        // The instrument on a free loopback port, firmware 6.41, printing what it receives.
        sim.setProgram(KDX_SIM_EXE);
        sim.setArguments({"--tcp", "0", "--firmware", "6.41", "--log"});
        sim.start();
        ASSERT_TRUE(sim.waitForStarted(10000));
        ASSERT_TRUE(RunEventsUntil([&] { return simOut().contains("tcp 127.0.0.1:"); }, 10000)) << simOut().data();
        const auto m = QRegularExpression("tcp 127\\.0\\.0\\.1:(\\d+)").match(QString::fromUtf8(simOut()));
        ASSERT_TRUE(m.hasMatch());
        port = m.captured(1).toInt();
    }
    void TearDown() override {
        // Neither program outlives the test.
        for (QProcess* p : {&app, &sim}) {
            if (p->state() == QProcess::NotRunning) continue;
            p->kill();
            EXPECT_TRUE(p->waitForFinished(10000));
        }
    }
    QByteArray simOut() {
        simLog += sim.readAllStandardOutput();
        return simLog;
    }
    void writeSettings(const QString& database) {
        QFile f(ini());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QStringLiteral("[CommSettings]\r\nType=2\r\nEAddress=127.0.0.1\r\nEPort=%1\r\nStart=1\r\n"
                               "[Database]\r\nFile=%2\r\nDebug=1\r\n")
                    .arg(port)
                    .arg(database)
                    .toUtf8());
    }
    void startProgram() { ASSERT_NO_FATAL_FAILURE(start(app)); }
    // On line: the caption carries the instrument's identity.
    void waitOnLine() {
        ASSERT_TRUE(RunEventsUntil([&] { return titleWith("6.41"); }, 20000))
            << "titles: " << titles().join(" | ").toStdString() << "\ninstrument log: " << simOut().data();
    }

    QProcess sim, app;
    QByteArray simLog;
    int port = 0;
};

TEST_F(StartUp, ComesOnLineAndOpensTheProcessEditorAndItsFilmEditorOnTheInstrument) {
    writeSettings("KDX740.mdb");
    startProgram();
    waitOnLine();
    EXPECT_TRUE(simOut().contains("@")) << "the identification was never asked for";

    // Edit|Instrument... reads the processes from the instrument into the editor.
    const qsizetype before = simOut().size();
    choose("Instrument...");
    ASSERT_TRUE(RunEventsUntil([&] { return titleWith("Edit"); }, 30000))
        << "titles: " << titles().join(" | ").toStdString();
    EXPECT_GT(simOut().size() - before, 1000) << "the editor read nothing from the instrument";

    // Its Edit|Films... opens the film editor registered at start-up.
    choose("Films...");
    ASSERT_TRUE(RunEventsUntil([&] { return titleWith("Film Edit"); }, 20000))
        << "titles: " << titles().join(" | ").toStdString();
}

TEST_F(StartUp, FileExitEndsTheProgramAndKeepsItsSettings) {
    writeSettings("KDX740.mdb");
    startProgram();
    waitOnLine();
    choose("Exit");
    ASSERT_TRUE(app.waitForFinished(20000)) << "titles: " << titles().join(" | ").toStdString();
    EXPECT_EQ(app.exitStatus(), QProcess::NormalExit);
    const QDir config(root.path() + "/config");
    QStringList found;
    QDirIterator it(config.path(), QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) found << config.relativeFilePath(it.next());
    EXPECT_TRUE(found.contains("KDX740 Comm/KDX740 Comm.conf")) << found.join(", ").toStdString();
}

TEST_F(StartUp, AnOlderDatabaseIsUpgradedWithTheInstrumentsIdentity) {
    // A file of version 1.05 with two inputs of the old type 5: from firmware 4.13 on the upgrade
    // gives them type 46, which it can only know from the instrument's identity.
    const QString old = prog + "/Coat.mdb";
    ASSERT_TRUE(QFile::copy(prog + "/" + BlankTemplateName(), old));
    QFile::setPermissions(old, QFile::ReadOwner | QFile::WriteOwner);
    {
        auto db = DbOpenDatabase(old);
        db->setProperty("Version", "1.05");
        auto rs = db->openTable("Inputs");
        for (int n = 1; n <= 2; ++n) {
            rs->addNew();
            rs->setField("InputNum", n);
            rs->setField("Input Type", 5);
            rs->update();
        }
        db->close();
    }
    DbWorkspaceClose();
    writeSettings(old);
    startProgram();
    waitOnLine();

    // Edit|Database... opens the file named in the settings, upgrading it first.
    choose("Database...");
    ASSERT_TRUE(RunEventsUntil([&] { return titleWith("Edit - [Coat.mdb]"); }, 30000))
        << "titles: " << titles().join(" | ").toStdString();
    app.kill();
    app.waitForFinished(10000);

    auto db = DbOpenDatabase(old);
    EXPECT_EQ(db->property("Version"), ProgramVersionText());
    auto rs = db->openTable("Inputs");
    ASSERT_EQ(rs->recordCount(), 2);
    for (rs->moveFirst(); !rs->eof(); rs->moveNext()) EXPECT_EQ(rs->field("Input Type").toInt(), 46);
    db->close();
    EXPECT_TRUE(QFile::exists(prog + "/Coat_105.mdb")) << "no backup of the old file";

    // The load's dump carries the layer and film values through the command set's codecs.
    const QString dump = QString::fromUtf8(readAll(prog + "/DBOpen.txt"));
    ASSERT_FALSE(dump.isEmpty()) << "no DBOpen.txt";
    const auto fieldsOf = [&](const QString& start) {
        for (const QString& line : dump.split("\r\n"))
            if (line.startsWith(start)) return line.mid(start.size()).split(", ");
        return QStringList();
    };
    const QStringList layer = fieldsOf("Layer 1, , ");
    const QStringList film = fieldsOf("Film 1, ");
    ASSERT_EQ(layer.size(), 24) << dump.left(2000).toStdString();
    ASSERT_GE(film.size(), 30) << dump.left(2000).toStdString();
    EXPECT_GT(layer.size() - layer.count("0"), 0) << "layer values all 0: no layer codec";
    EXPECT_GT(film.size() - film.count(""), 1) << "film values all empty: no film codec";
}

// A read-only parameter file that lacks rows (films 21-50 and layers 501-999), named in the
// settings and opened with Edit|Database... by the program run as a user whom its mode binds:
// the editor opens on it without a message, and the file keeps its bytes and its mode.
TEST_F(StartUp, AReadOnlyFileThatLacksRowsOpensUntouchedForAUserItsModeBinds) {
    const QString locked = prog + "/Lacking.mdb";
    ASSERT_TRUE(QFile::copy(prog + "/" + BlankTemplateName(), locked));
    QFile::setPermissions(locked, QFile::ReadOwner | QFile::WriteOwner);
    {
        auto db = DbOpenDatabase(locked);
        FillDBTables(*db);
        db->close();
        DbWorkspaceClose();
        sqlite3* raw = nullptr;
        ASSERT_EQ(sqlite3_open(locked.toUtf8().constData(), &raw), SQLITE_OK);
        EXPECT_EQ(sqlite3_exec(raw, "DELETE FROM Films WHERE Film_Number > 20; DELETE FROM Layers WHERE Layer_Number > 500",
                               nullptr, nullptr, nullptr),
                  SQLITE_OK);
        sqlite3_close(raw);
    }
    SetPermissionBits(locked, 0444);
    const QByteArray bytes = readAll(locked);
    writeSettings(locked);
    ASSERT_NO_FATAL_FAILURE(startModesBinding(app));
    waitOnLine();

    choose("Database...");
    const auto boxes = [&] { return titles().filter(QRegularExpression("^box: ")); };
    ASSERT_TRUE(RunEventsUntil([&] { return titleWith("Edit - [Lacking.mdb]") || !boxes().isEmpty(); }, 30000))
        << "titles: " << titles().join(" | ").toStdString();
    EXPECT_TRUE(boxes().isEmpty()) << boxes().join(" | ").toStdString();
    EXPECT_TRUE(titleWith("Edit - [Lacking.mdb]")) << "titles: " << titles().join(" | ").toStdString();
    app.kill();
    app.waitForFinished(10000);
    EXPECT_EQ(readAll(locked), bytes);
    EXPECT_EQ(PermissionBits(locked), mode_t(0444));
    EXPECT_EQ(QDir(prog).entryList({"Lacking.mdb?*"}, QDir::Files | QDir::Hidden), QStringList());
}

}  // namespace
