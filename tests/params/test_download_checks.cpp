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

// A file holding what the editors never offer but the wire fields carry (a maximum power of
// 100 %, a time set point of 7200 s, full scales of 0, an output 5, a film tooling of 400 and a
// P term of 1000, a relay of type 2 and 5 s, an input level of -1, a shutter delay of 10 s and 24
// positions, a period of 2 s, a password switch of 2, a deviation graph of 100, the logic codes
// of the worked example) opens without a report, and the whole download sends those values as
// they are.
TEST_F(DownloadChecks, AFileOfValuesTheEditorsNeverOfferOpensQuietlyAndGoesOutWhole) {
    serve();
    frmProcess& f = newForm();
    dbtest::MakeHostileBaseSet();
    CurrentDbPath = workDir.filePath(QStringLiteral("wide.mdb"));
    ASSERT_TRUE(DBSave(CurrentDbPath));
    dbtest::ApplyHostileChange(
        CurrentDbPath,
        "UPDATE Layers SET Max_Power1 = 100, Time_Setpoint = 7200, FS_Rate = 0, FS_Thick = 0, Output_Number = 5, "
        "Slew_Rate1 = 100 WHERE Layer_Number = 1; "
        "UPDATE Films SET Tooling = 400, Pterm = 1000, Stability_Single = 10 WHERE Film_Number = 1; "
        "UPDATE RelaysV9 SET Type = 2, Width = 5 WHERE Number = 3; "
        "UPDATE InputsV9 SET Level = -1 WHERE Number = 4; "
        "UPDATE Sensors SET Shutter_Delay = 10, Num_Positions = 24 WHERE Number = 2; "
        "UPDATE System SET Period = 2, \"Pass Enable\" = 2, \"Dev Graph\" = 100; "
        "UPDATE Logic SET IF1 = 3, IF2 = 9, IF3 = 21, \"THEN\" = 40, Defined = 1 WHERE Number = 4");
    ResetTables();
    dialogs.boxes.clear();
    ASSERT_TRUE(DBOpen(CurrentDbPath));
    EXPECT_TRUE(dialogs.boxes.isEmpty()) << dialogs.boxTexts().join(" / ").toStdString();
    EXPECT_TRUE(LastOpenFindings().empty());
    sim->clearLog();
    EXPECT_TRUE(f.DownloadAll());
    EXPECT_TRUE(dialogs.boxes.isEmpty()) << dialogs.boxTexts().join(" / ").toStdString();
    const SimParamSet& inst = SimParamsOf(*sim);
    EXPECT_EQ(inst.layers[1][7], 1000);
    EXPECT_EQ(inst.layers[1][8], 1000);
    EXPECT_EQ(inst.layers[1][3], 7200);
    EXPECT_EQ(inst.layers[1][34], 0);
    EXPECT_EQ(inst.layers[1][35], 0);
    EXPECT_EQ(inst.layers[1][6], 5);
    EXPECT_EQ(inst.films[1].v[2][6], 400);
    EXPECT_EQ(inst.films[1].v[2][1], 1000);
    EXPECT_EQ(inst.films[1].v[2][8], 10);
    EXPECT_EQ(inst.relays[3].v[2], 2);
    EXPECT_EQ(inst.relays[3].v[4], 5000);
    EXPECT_EQ(inst.inputs[4].v[2], -1);
    EXPECT_EQ(inst.sensors[2].v[4], 10000);
    EXPECT_EQ(inst.sensors[2].v[2], 24);
    EXPECT_EQ(inst.system[1], 200);
    EXPECT_EQ(inst.system[18], 2);
    EXPECT_EQ(inst.system[17], 100);
    EXPECT_TRUE(sim->commandLog().contains(QStringLiteral("I4 1,<Empty>          2,3:9:21 3,40 6,1")));
}
