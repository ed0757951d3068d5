// The downloads of single records (the layer editor's layer, the film editor's shown film and all
// films, the sensor, source, digital I/O, logic and system editors) check what they would write:
// a record holding a value its wire field cannot carry, as a file can bring it into memory, stops
// the download before anything reaches the simulated instrument (on TCP 127.0.0.1), and the one
// message of the batch download names it and why. The same window with the value put right (to
// one the editors never offer, but the field carries) sends.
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
#include <limits>
#include <memory>

using namespace editor_test;

namespace {

const QString kRefusal = QStringLiteral(
    "Download stopped: nothing was written to the instrument.\r\n"
    "These values cannot be sent:\r\n");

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
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Put right, each record holds values the editors never offer but its fields carry: they go
    // to the instrument as they are.
    return {
        {"the layer editor's layer", [](bool bad) {
             LayerPool[45].Film_Number = 3;  // a layer of a chain has its film
             LayerPool[45].Power_Alarm_Time = bad ? 1e10 : 500;
         },
         [](std::shared_ptr<QWidget>& keep) {
             CurrentLayerNum = 45;
             auto f = std::make_shared<frmLayer>();
             keep = shown(f);
             return f->cmdDnLoad;
         },
         "Layers, Layer 45: Power_Alarm_Time = 10000000000 (does not fit its field: whole numbers in 32 bits, "
         "-2147483648 to 2147483647)"},
        {"the film editor's shown film", [](bool bad) { FilmList[7].Iterm = bad ? 4000 : 999; },
         [](std::shared_ptr<QWidget>& keep) {
             CurrentFilmNum = 7;
             auto f = std::make_shared<frmFilm>();
             keep = shown(f);
             f->optSelect[1]->setChecked(true);
             return f->cmdDnLoad;
         },
         "Films, Film 7: Iterm = 4000 (does not fit its field: tenths in 16 bits, -3276.8 to 3276.7)"},
        {"the film editor's all films, a film not shown",
         [](bool bad) {
             FilmList[30].Capture = bad ? 1e6 : 150;
             FilmList[31].Name = bad ? QStringLiteral("Bad!") : QStringLiteral("Good");
         },
         [](std::shared_ptr<QWidget>& keep) {
             CurrentFilmNum = 7;
             auto f = std::make_shared<frmFilm>();
             keep = shown(f);
             f->optSelect[0]->setChecked(true);
             return f->cmdDnLoad;
         },
         "Films, Film 30: Capture = 1000000 (does not fit its field: tenths in 16 bits, -3276.8 to 3276.7)\r\n"
         "Films, Film 31: Name = \"Bad!\" (cannot be sent: it holds \"!\")"},
        {"the sensor editor's channels", [inf](bool bad) { SensorList[2].Shutter_Delay = bad ? inf : 12; },
         [](std::shared_ptr<QWidget>& keep) {
             auto f = std::make_shared<frmChannels>(SensorTwin());
             keep = shown(f);
             return f->cmdDnLoad;
         },
         "Sensors, Sensor 2: Shutter_Delay = Infinity (does not fit its field: decimal text of a finite number)"},
        {"the source editor's channels", [](bool bad) { SourceList[4].UseRelays = bad ? QStringLiteral("1:2") : kZeroIOList; },
         [](std::shared_ptr<QWidget>& keep) {
             auto f = std::make_shared<frmChannels>(SourceTwin());
             keep = shown(f);
             return f->cmdDnLoad;
         },
         "Sources, Source 4: UseRelays = \"1:2\" (cannot be sent: not 16 whole numbers joined by \":\")"},
        {"the digital I/O editor's inputs and relays",
         [nan](bool bad) {
             InputList[3].Name = bad ? QStringLiteral("In") + QChar(1) : QStringLiteral("In_3");
             RelayList[16].Width = bad ? nan : 5;
         },
         [](std::shared_ptr<QWidget>& keep) {
             auto f = std::make_shared<frmIO>();
             keep = shown(f);
             return f->cmdDnLoad;
         },
         "InputsV9, Input 3: Name = \"In\\x01\" (cannot be sent: it holds a control character)\r\n"
         "RelaysV9, Relay 16: Width = NaN (does not fit its field: decimal text of a finite number)"},
        {"the logic editor's shown statement",
         [](bool bad) { LogicList[1].Name = bad ? QStringLiteral("Heat!") : QStringLiteral("Heat"); },
         [](std::shared_ptr<QWidget>& keep) {
             auto f = std::make_shared<frmLogic>();
             keep = shown(f);
             return f->cmdDnLoad[0];
         },
         "Logic, Statement 1: Name = \"Heat!\" (cannot be sent: it holds \"!\")"},
        {"the system editor's block", [](bool bad) { SystemParams.MinFreq = bad ? 4000 : 9; },
         [](std::shared_ptr<QWidget>& keep) {
             auto f = std::make_shared<frmSystem>();
             keep = shown(f);
             return f->cmdDnLoad;
         },
         "System: MinFreq = 4000 (does not fit its field: tenths in 16 bits, -3276.8 to 3276.7)"},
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

TEST_F(RecordDownloads, ARecordThatCannotBeSentStopsTheDownloadBeforeAnythingIsSent) {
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

