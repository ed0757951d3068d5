// The main window with the real process editor against the simulated instrument over TCP
// loopback and a pseudo-terminal: Edit > Database... opens a file whose inputs, relays, sensors
// and sources differ from the instrument's, ALL is ticked, Download -> is clicked and "No" given
// to saving first. The instrument answers one write of the relay, input, sensor or source group
// late (3, 5, 9 or 12 s on the program's clock) or refuses it. The user's set stays, in memory and
// in the file (nothing read back, no backup, no save), and the last box names what was not
// written and that the file was left as it was. A download without a failure still reads back
// and saves.
#include "EditorWindowFixture.h"
#include "TenfoldTimes.h"

#include "common/FileBytes.h"
#include "instrument/SimParams.h"
#include "support/FileHelpers.h"
#include "support/TextHelpers.h"

#include "editors/process/InstrumentSet.h"

#include <QAction>
#include <QCheckBox>
#include <QPushButton>
#include <QRegularExpression>

using namespace monitor_test;

namespace {

using Line = EditorWindowTest::InstrumentLine;

// The group whose one write goes wrong: the command it goes wrong at, the failure's label, and
// what the download then leaves unwritten of the group.
struct FailingWrite {
    const char* group;
    const char* command;
    const char* label;
    const char* notWritten;
};
const FailingWrite kRelay{"Relays", "GB3 1,", "Relay 3", "Relays 3 to 16"};
const FailingWrite kInput{"Inputs", "GA3 1,", "Input 3", "Inputs 3 to 16"};
const FailingWrite kSensor{"Sensors", "HE2 1,", "Sensor 2 Inputs", "Sensors 2 to 4"};
const FailingWrite kSource{"Sources", "HB2 ", "Source 2", "Sources 2 to 4"};

struct DownloadCase {
    Line line;
    const FailingWrite* write;   // nullptr: every write is answered in time
    int lateSeconds;             // 0: refused ("D")
};

std::string Name(const DownloadCase& c) {
    std::string name = c.line == Line::Tcp ? "Tcp_" : "Pty_";
    if (!c.write) return name + "NoFailure";
    name += c.write->group;
    return name + (c.lateSeconds == 0 ? std::string("_Refused") : "_Late" + std::to_string(c.lateSeconds) + "s");
}
void PrintTo(const DownloadCase& c, std::ostream* os) { *os << Name(c); }
std::string CaseName(const ::testing::TestParamInfo<DownloadCase>& info) { return Name(info.param); }

const QString kQuestion = QStringLiteral("This will completely overwrite KDX-740 data.\r\n"
                                         "Save the current KDX-740 setup before download?");
const QString kDropped = QStringLiteral("The link to the instrument dropped.");

std::string Joined(const QStringList& l) { return l.join(QLatin1String(" | ")).toStdString(); }

class DownloadWithAFailedWrite : public EditorWindowTest, public ::testing::WithParamInterface<DownloadCase> {
protected:
    void SetUp() override {
        EditorWindowTest::SetUp();
        coater = dataDir.filePath(QStringLiteral("Coater.mdb"));
    }

    // The user's file: inputs, relays, sensors and sources of the user's own, all unlike the
    // instrument's.
    void makeUsersFile() {
        for (int n = 1; n <= 16; ++n) {
            InputRecord& in = InputList[static_cast<size_t>(n)];
            in.Name = QStringLiteral("Gate%1").arg(n);
            in.NameMode = 1;
            in.Level = n % 2;
            in.Pin = n;
            RelayRecord& re = RelayList[static_cast<size_t>(n)];
            re.Name = QStringLiteral("Pump%1").arg(n);
            re.NameMode = 1;
            re.Type = 1;
            re.Width = 0.25;
            re.Pin = 17 - n;
        }
        for (int c = 1; c <= 4; ++c) {
            SensorRecord& sen = SensorList[static_cast<size_t>(c)];
            sen.Tooling = 80 + c;
            sen.Shutter_Delay = 1.5;
            sen.UseInputs = QStringLiteral("0:%1:0:0:0:0:0:0:0:0:0:0:0:0:0:0").arg(c);
            SourceRecord& src = SourceList[static_cast<size_t>(c)];
            src.Voltage_Scale = 5.0;
            src.Shutter_Delay = 2.5;
            src.UseRelays = QStringLiteral("0:0:0:0:%1:0:0:0:0:0:0:0:0:0:0:0").arg(c);
        }
        ASSERT_TRUE(DBSave(coater));
        ResetParameterTables();
    }

    // Edit > Database..., the user's file chosen in the open dialog.
    frmProcess* openUsersFile(frmMain& w) {
        dialogs.fileAnswers << coater;
        w.mnuEditDatabase->trigger();
        if (!WaitFor([] { return ProcessForm() != nullptr && ProcessForm()->isVisible(); }, 20000)) return nullptr;
        return ProcessForm();
    }

    QString coater;
};

TEST_P(DownloadWithAFailedWrite, KeepsTheUsersSetInMemoryAndInTheFile) {
    const DownloadCase& c = GetParam();
    ASSERT_NO_FATAL_FAILURE(makeUsersFile());
    // The instrument holds a set of its own.
    editor_test::FillInstrument(SimParamsOf(sim));
    frmMain& w = startOnLine(c.line);
    ASSERT_TRUE(pollingOnLine()) << Joined(sim.commandLog());
    frmProcess* f = openUsersFile(w);
    ASSERT_NE(f, nullptr) << Joined(dialogs.boxTexts());
    ASSERT_EQ(f->windowTitle(), QStringLiteral("Edit - [Coater.mdb]"));
    ASSERT_EQ(InputList[3].Name.trimmed(), QStringLiteral("Gate3"));
    ASSERT_TRUE(dialogs.boxes.isEmpty()) << Joined(dialogs.boxTexts());

    CommLink().ReplyTimeoutMs = kTimeoutMs;
    const auto memory = ParameterSnapshot::Take();
    const QByteArray fileBefore = ReadFileBytes(coater);
    const QString backup = dataDir.filePath(QStringLiteral("Coater_org.mdb"));
    sim.clearLog();
    if (c.write) {
        if (c.lateSeconds > 0) sim.addFault(SimFault::LateReply, 1, QLatin1String(c.write->command), LateMs(c.lateSeconds));
        else sim.setStatusFor(QLatin1String(c.write->command), 'D', 1);
    }

    // ALL ticked with a click on its box.
    ASSERT_FALSE(f->chkAll->isChecked());
    QTest::mouseClick(f->chkAll, Qt::LeftButton, Qt::NoModifier, QPoint(6, f->chkAll->height() / 2));
    ASSERT_TRUE(f->chkAll->isChecked());
    dialogs.boxAnswers << vbNo;   // nothing saved first
    QTest::mouseClick(f->cmdDownload, Qt::LeftButton);
    // Once the instrument has answered everything, every batch it got is closed.
    ASSERT_TRUE(WaitFor(
        [&] { return sim.repliesHeldBack() == 0 && sim.countOf(QStringLiteral("XSTART")) == sim.countOf(QStringLiteral("XSTOP")); },
        20000))
        << Joined(sim.commandLog().mid(sim.commandLog().size() - 8));
    EXPECT_TRUE(f->cmdDownload->isEnabled());
    const QStringList boxes = dialogs.boxTexts();
    ASSERT_FALSE(boxes.isEmpty());
    EXPECT_EQ(boxes[0], kQuestion);
    const std::vector<editor_test::Batch> batches = editor_test::Batches(sim.commandLog());

    if (!c.write) {
        // The read-back of inputs, relays, sensors and sources, the backup of the file as it was,
        // and the save of what came back.
        EXPECT_EQ(boxes.size(), 1) << Joined(boxes);
        EXPECT_EQ(batches.size(), 14u);
        EXPECT_EQ(EditSource(), 1);
        EXPECT_FALSE(f->InstrumentDataUnsaved);
        EXPECT_EQ(ReadFileBytes(backup), fileBefore);
        EXPECT_EQ(InputList[3].Name.trimmed(), QStringLiteral("Gate3"));   // as the instrument took it
        const auto after = ParameterSnapshot::Take();
        ASSERT_TRUE(DBOpen(coater));
        EXPECT_TRUE(after->Current()) << "the file holds the set the download ended with";
        return;
    }

    // The instrument got the failing write; nothing was read back afterwards (no batch of reads)
    // and nothing was rewritten outside a batch.
    EXPECT_EQ(sim.commandLog().filter(QRegularExpression(QStringLiteral("^") + QRegularExpression::escape(QLatin1String(c.write->command)))).size(), 1)
        << Joined(sim.commandLog());
    QStringList outside;
    const std::vector<editor_test::Batch> all = editor_test::Batches(sim.commandLog(), &outside);
    for (const editor_test::Batch& b : all)
        EXPECT_TRUE(b.commands.filter(QRegularExpression(QStringLiteral("^(GA|GB|HA|HB|HE|HF)\\d+\\?"))).isEmpty())
            << Joined(b.commands.mid(0, 6));
    EXPECT_TRUE(outside.filter(QRegularExpression(QStringLiteral("^H[AB]\\d+ "))).isEmpty()) << Joined(outside);

    // Memory and the file keep the user's set; no backup was made, nothing marked unsaved.
    EXPECT_TRUE(memory->Current());
    EXPECT_TRUE(InputList == memory->inputs);
    EXPECT_TRUE(RelayList == memory->relays);
    EXPECT_TRUE(SensorList == memory->sensors);
    EXPECT_TRUE(SourceList == memory->sources);
    EXPECT_EQ(InputList[16].Name.trimmed(), QStringLiteral("Gate16"));
    EXPECT_EQ(ReadFileBytes(coater), fileBefore);
    EXPECT_FALSE(FileExists(backup));
    EXPECT_EQ(EditSource(), 0);
    EXPECT_FALSE(f->InstrumentDataUnsaved);
    EXPECT_EQ(f->windowTitle(), QStringLiteral("Edit - [Coater.mdb]"));

    // The failing write's own box, then what was not written and that the file was left alone.
    // A reply 12 s late lies on the link's drop bound (its time-out and five more): the link may
    // take the instrument for gone, and then its one message names what was not written and that
    // the save was not done.
    const QString failure = QStringLiteral("Instrument Write Error: ") + QLatin1String(c.write->label) +
                            QStringLiteral("\r\n") + (c.lateSeconds > 0 ? QStringLiteral("Timeout") : QStringLiteral("Bad Data"));
    ASSERT_EQ(boxes.size(), boxes.last().contains(kDropped) ? 2 : 3) << Joined(boxes);
    EXPECT_TRUE(boxes[1].startsWith(failure)) << Joined(boxes);
    if (boxes[1].contains(kDropped)) {
        EXPECT_EQ(c.lateSeconds, 12) << Joined(boxes);
        EXPECT_TRUE(boxes[1].contains(QStringLiteral(" Not written: ") + QLatin1String(c.write->notWritten))) << Joined(boxes);
        EXPECT_TRUE(boxes[1].endsWith(QStringLiteral("and the save of the database file."))) << Joined(boxes);
        return;
    }
    EXPECT_EQ(boxes[1], failure);
    EXPECT_EQ(boxes[2], QStringLiteral("Not written: ") + QLatin1String(c.write->notWritten) +
                            QStringLiteral(".\r\nNothing was read back, and the database file Coater.mdb was left as it was."));
    for (const MsgBoxCall& b : dialogs.boxes.mid(1)) {
        EXPECT_EQ(b.buttons, vbOKOnly);
        EXPECT_EQ(b.icon, 0);
    }
    // Every group still went out in its own batch; no read-back batch followed.
    EXPECT_EQ(batches.size(), 10u);
}

// Each group late on both lines (each lateness on both, each group at two of them), each group
// refused on both, and a download without a failure on each.
std::vector<DownloadCase> Cases() {
    std::vector<DownloadCase> cases;
    const FailingWrite* groups[] = {&kRelay, &kInput, &kSensor, &kSource};
    const int lateness[] = {3, 5, 9, 12};
    for (const Line line : {Line::Tcp, Line::Pty}) {
        cases.push_back({line, nullptr, 0});
        for (size_t g = 0; g < 4; ++g) {
            cases.push_back({line, groups[g], lateness[(g + (line == Line::Pty ? 2 : 0)) % 4]});
            cases.push_back({line, groups[g], 0});
        }
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(App, DownloadWithAFailedWrite, ::testing::ValuesIn(Cases()), CaseName);

}  // namespace
