// The downloads of single records (the layer editor's layer, the film editor's shown film and all
// films, the sensor, source, digital I/O, logic and system editors) check what they would write:
// a record holding a value the instrument refuses, as a file can bring it into memory, stops
// the download before anything reaches the simulated instrument (on TCP 127.0.0.1), and the one
// message of the batch download names it. The same window with the value put right sends.
#include "editors/process/FilmEditorFixture.h"

#include "editors/process/frmFilm.h"
#include "editors/process/frmLayer.h"
#include "editors/setup/ChannelEditor.h"
#include "editors/setup/ChannelTransfer.h"
#include "editors/setup/frmIO.h"
#include "editors/setup/frmLogic.h"
#include "editors/setup/frmSystem.h"
#include "params/ParamChecks.h"

#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include <functional>
#include <memory>

using namespace editor_test;

namespace {

const QString kRefusal = QStringLiteral(
    "Download stopped: nothing was written to the instrument.\r\n"
    "These values are not accepted by the instrument:\r\n");

// One window's download: how the record is made bad and put right again, how the window is
// opened (on line) and which button downloads, and the line the message names first.
struct RecordCase {
    const char* what;
    std::function<void(bool bad)> set;
    // Opens the window, keeps it in `keep`, and returns its download button.
    std::function<QPushButton*(std::shared_ptr<QWidget>& keep)> open;
    const char* line;
};

template <class W>
std::shared_ptr<QWidget> shown(std::shared_ptr<W> w) {
    w->Form_Load();
    w->show();
    QCoreApplication::processEvents();
    return w;
}

std::vector<RecordCase> Cases() {
    return {
        {"the layer editor's layer", [](bool bad) {
             LayerPool[45].Film_Number = 3;  // a layer of a chain has its film
             LayerPool[45].Power_Alarm_Time = bad ? 500 : 60;
         },
         [](std::shared_ptr<QWidget>& keep) {
             CurrentLayerNum = 45;
             auto f = std::make_shared<frmLayer>();
             keep = shown(f);
             return f->cmdDnLoad;
         },
         "Layers, Layer 45: Power_Alarm_Time = 500 (accepted: 0 to 99)"},
        {"the film editor's shown film", [](bool bad) { FilmList[7].Sens2_Fail = static_cast<int16_t>(bad ? 9 : 5); },
         [](std::shared_ptr<QWidget>& keep) {
             CurrentFilmNum = 7;
             auto f = std::make_shared<frmFilm>();
             keep = shown(f);
             f->optSelect[1]->setChecked(true);
             return f->cmdDnLoad;
         },
         "Films, Film 7: Sens2_Fail = 9 (accepted: 0 to 5)"},
        {"the film editor's all films, a film not shown",
         [](bool bad) {
             FilmList[30].Pocket = static_cast<int16_t>(bad ? 40 : 15);
             FilmList[31].Tooling = static_cast<int16_t>(bad ? 5 : 10);
         },
         [](std::shared_ptr<QWidget>& keep) {
             CurrentFilmNum = 7;
             auto f = std::make_shared<frmFilm>();
             keep = shown(f);
             f->optSelect[0]->setChecked(true);
             return f->cmdDnLoad;
         },
         "Films, Film 30: Pocket = 40 (accepted: 0 to 15)\r\nFilms, Film 31: Tooling = 5 (accepted: 10 to 399)"},
        {"the sensor editor's channels", [](bool bad) { SensorList[2].Drive_Type = bad ? 9 : 5; },
         [](std::shared_ptr<QWidget>& keep) {
             auto f = std::make_shared<frmChannels>(SensorTwin());
             keep = shown(f);
             return f->cmdDnLoad;
         },
         "Sensors, Sensor 2: Drive_Type = 9 (accepted: 0 to 5)"},
        {"the source editor's channels", [](bool bad) { SourceList[4].UseRelays = bad ? QStringLiteral("1:2") : kZeroIOList; },
         [](std::shared_ptr<QWidget>& keep) {
             auto f = std::make_shared<frmChannels>(SourceTwin());
             keep = shown(f);
             return f->cmdDnLoad;
         },
         "Sources, Source 4: UseRelays = \"1:2\" (accepted: 16 whole numbers joined by \":\")"},
        {"the digital I/O editor's inputs and relays",
         [](bool bad) {
             InputList[3].Level = bad ? 7 : 1;
             RelayList[16].Width = bad ? 3.5 : 0.1;
         },
         [](std::shared_ptr<QWidget>& keep) {
             auto f = std::make_shared<frmIO>();
             keep = shown(f);
             return f->cmdDnLoad;
         },
         "InputsV9, Input 3: Level = 7 (accepted: 0 to 1)\r\nRelaysV9, Relay 16: Width = 3.5 (accepted: 0 to 3)"},
        {"the logic editor's shown statement", [](bool bad) { LogicList[1].Then = bad ? 99 : 101; },
         [](std::shared_ptr<QWidget>& keep) {
             auto f = std::make_shared<frmLogic>();
             keep = shown(f);
             return f->cmdDnLoad[0];
         },
         "Logic, Statement 1: Then = 99 (accepted: 0 or an action code)"},
        {"the system editor's block", [](bool bad) { SystemParams.Password = static_cast<int16_t>(bad ? 9999 : 4321); },
         [](std::shared_ptr<QWidget>& keep) {
             auto f = std::make_shared<frmSystem>();
             keep = shown(f);
             return f->cmdDnLoad;
         },
         "System: Password = 9999 (accepted: 0, or 1111 to 6666)"},
    };
}

class RecordDownloads : public EditorTest {
protected:
    void TearDown() override {
        window.reset();
        EditorTest::TearDown();
    }
    // Opens the case's window on line and clicks its download button.
    void clickDownload(const RecordCase& c) {
        window.reset();
        QCoreApplication::processEvents();
        QPushButton* button = c.open(window);
        ASSERT_NE(button, nullptr);
        ASSERT_TRUE(button->isVisible() && button->isEnabled());
        dialogs.boxes.clear();
        sim->clearLog();
        QTest::mouseClick(button, Qt::LeftButton);
        QCoreApplication::processEvents();
    }
    std::shared_ptr<QWidget> window;
};

}  // namespace

TEST_F(RecordDownloads, ARecordTheInstrumentRefusesStopsTheDownloadBeforeAnythingIsSent) {
    serve(4);
    for (const RecordCase& c : Cases()) {
        SCOPED_TRACE(c.what);
        c.set(true);
        clickDownload(c);
        EXPECT_TRUE(sim->commandLog().isEmpty()) << sim->commandLog().join(" / ").toStdString();
        ASSERT_EQ(dialogs.boxes.size(), 1) << dialogs.boxTexts().join(" / ").toStdString();
        EXPECT_EQ(dialogs.boxes[0].text.toStdString(), (kRefusal + QString::fromUtf8(c.line)).toStdString());

        // The same record put right goes out: the instrument is written.
        c.set(false);
        clickDownload(c);
        for (const QString& text : dialogs.boxTexts()) EXPECT_FALSE(text.startsWith(kRefusal)) << text.toStdString();
        EXPECT_FALSE(sim->commandLog().isEmpty());
        const bool bracketed = std::string(c.what) != "the film editor's shown film" &&
                               std::string(c.what) != "the system editor's block";
        if (bracketed) {
            EXPECT_EQ(sim->commandLog().value(0), QStringLiteral("XSTART"));
        }
    }
}

// The per-record checks follow the accepted values: the ends of a range pass, a step past them
// does not, and a record left as the program's defaults set it passes.
TEST_F(RecordDownloads, TheRecordChecksTakeTheEditorsRanges) {
    struct Case {
        const char* what;
        std::function<void(FilmRecord&, LayerRecord&)> set;
        int findings;
    } cases[] = {
        {"defaults (a layer with its film)", [](FilmRecord&, LayerRecord&) {}, 0},
        {"ends of the lists", [](FilmRecord& f, LayerRecord&) {
             f.Pocket = 15;
             f.Control_Error = f.Sampling = 2;
             f.Sens4_Fail = 5;
             f.Sens4_Pos = f.Sens4_BkPos = 16;
             f.Stability_Single = 1;
             f.Stability_Total = 24;
         }, 0},
        {"past the lists", [](FilmRecord& f, LayerRecord&) {
             f.Pocket = 16;
             f.Control_Error = 3;
             f.Sampling = -1;
             f.Sens4_Fail = 6;
             f.Sens4_Pos = 17;
             f.Stability_Single = 2;
             f.Stability_Total = 23;
         }, 7},
        {"film tooling", [](FilmRecord& f, LayerRecord&) { f.Tooling = 9; }, 1},
        {"full scales and alarm time at their ends", [](FilmRecord&, LayerRecord& l) {
             l.FS_Rate = 1;
             l.FS_Thick = 0.1;
             l.Power_Alarm_Time = 99;
         }, 0},
        {"full scales and alarm time past them", [](FilmRecord&, LayerRecord& l) {
             l.FS_Rate = 0.9;
             l.FS_Thick = 0.09;
             l.Power_Alarm_Time = 99.5;
         }, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ResetTables();
        FilmRecord& f = FilmList[1];
        LayerRecord& l = LayerPool[1];
        l.Film_Number = 1;  // a free slot has none; a layer of a chain has its film
        c.set(f, l);
        ParamFindings out;
        CheckRecord(out, f, 1);
        CheckRecord(out, l, 1);
        EXPECT_EQ(static_cast<int>(out.size()), c.findings) << FindingsList(out).toStdString();
    }
}
