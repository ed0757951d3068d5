// After a file that lies has been opened, a download sends nothing to the simulated instrument
// (on TCP 127.0.0.1), not even "XSTART", and one message names the first value it refuses; the
// whole download, the download of the value's own group and the Download button alike.
#include "editors/process/ProcessEditorFixture.h"
#include "params/HostileFiles.h"

#include "link/Comm.h"

#include <QFile>
#include <QPushButton>
#include <QTest>

using namespace editor_test;

namespace {

class DownloadChecks : public EditorTest {
protected:
    // The hostile file of the case, opened; the report of the opening is put aside.
    QString openHostile(const dbtest::HostileCase& c) {
        dbtest::MakeHostileBaseSet();
        const QString p = workDir.filePath(QStringLiteral("hostile.mdb"));
        QFile::remove(p);
        EXPECT_TRUE(DBSave(p));
        dbtest::ApplyHostileChange(p, c.sql);
        ResetTables();
        EXPECT_TRUE(DBOpen(p));
        EXPECT_FALSE(LastOpenFindings().empty());
        dialogs.boxes.clear();
        sim->clearLog();
        return p;
    }
    QString refusal(const dbtest::HostileCase& c) const {
        return QStringLiteral("Download stopped: nothing was written to the instrument.\r\n"
                              "These values cannot be sent:\r\n") +
               QString::fromUtf8(c.line);
    }
};

}  // namespace

TEST_F(DownloadChecks, AfterOpeningAFileThatLiesADownloadSendsNothingAndNamesTheFirstValue) {
    serve();
    frmProcess& f = newForm();
    for (const dbtest::HostileCase& c : dbtest::HostileCases()) {
        if (c.refused) continue;
        SCOPED_TRACE(c.what);
        openHostile(c);
        EXPECT_FALSE(f.DownloadAll());
        EXPECT_TRUE(sim->commandLog().isEmpty()) << sim->commandLog().join(" / ").toStdString();
        ASSERT_EQ(dialogs.boxes.size(), 1) << dialogs.boxTexts().join(" / ").toStdString();
        EXPECT_TRUE(dialogs.boxes[0].text.startsWith(refusal(c))) << dialogs.boxes[0].text.toStdString();

        dialogs.boxes.clear();
        EXPECT_EQ(f.DownloadGroup(c.group), COMM_BAD_DATA);
        EXPECT_TRUE(sim->commandLog().isEmpty()) << sim->commandLog().join(" / ").toStdString();
        ASSERT_EQ(dialogs.boxes.size(), 1);
        EXPECT_TRUE(dialogs.boxes[0].text.startsWith(refusal(c)));
    }
}

TEST_F(DownloadChecks, TheDownloadButtonAsksNothingAndSendsNothing) {
    serve();
    const dbtest::HostileCase& c = dbtest::HostileCases().front();  // a film beyond the films
    CurrentDbPath = openHostile(c);
    for (int whole : {1, 0}) {
        SCOPED_TRACE(whole);
        TransferChoice.UpDnAll = static_cast<int16_t>(whole);
        TransferChoice.UpDnProcesses = 1;
        frmProcess& f = newForm();
        f.show();
        f.Form_Load();
        ASSERT_TRUE(f.cmdDownload->isEnabled());
        dialogs.boxes.clear();
        sim->clearLog();
        // Neither the question about saving the instrument's setup nor anything else comes first.
        QTest::mouseClick(f.cmdDownload, Qt::LeftButton);
        EXPECT_TRUE(sim->commandLog().isEmpty()) << sim->commandLog().join(" / ").toStdString();
        ASSERT_EQ(dialogs.boxes.size(), 1) << dialogs.boxTexts().join(" / ").toStdString();
        EXPECT_TRUE(dialogs.boxes[0].text.startsWith(refusal(c)));
        EXPECT_TRUE(f.cmdDownload->isEnabled());
        form.reset();
    }

    // Materials only: the layers are not written, so their values do not stop it.
    TransferChoice.UpDnAll = 0;
    TransferChoice.UpDnProcesses = TransferChoice.UpDnSystem = 0;
    TransferChoice.UpDnMaterials = 1;
    frmProcess& f = newForm();
    f.show();
    f.Form_Load();
    dialogs.boxes.clear();
    sim->clearLog();
    QTest::mouseClick(f.cmdDownload, Qt::LeftButton);
    EXPECT_TRUE(dialogs.boxes.isEmpty()) << dialogs.boxTexts().join(" / ").toStdString();
    EXPECT_EQ(sim->countOf(QStringLiteral("XSTART")), 1);
    EXPECT_EQ(sim->commandLog().filter(QRegularExpression(QStringLiteral("^F\\d+ "))).size(), 300);
}

// A clean set goes out whole: the checks find nothing in what the program itself holds.
TEST_F(DownloadChecks, ACleanSetGoesOut) {
    serve();
    frmProcess& f = newForm();
    dbtest::MakeHostileBaseSet();
    CurrentDbPath = workDir.filePath(QStringLiteral("clean.mdb"));
    ASSERT_TRUE(DBSave(CurrentDbPath));
    EXPECT_TRUE(CheckDownloadGroups(WholeDownloadGroups(), 4).empty());
    EXPECT_TRUE(f.DownloadAll());
    EXPECT_TRUE(dialogs.boxes.isEmpty()) << dialogs.boxTexts().join(" / ").toStdString();
    EXPECT_EQ(sim->countOf(QStringLiteral("XSTART")), 14);
}
