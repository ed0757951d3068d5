#pragma once
// The main window: the program's start-up window, alive for the whole run. It carries the run
// controls and run-status fields, the output readings table, the four live charts, the polling
// timer tmrUpdate and the serial-port and socket controls it lends to the instrument link.
// Closing it saves placement and settings and ends the program at once.
#include "link/LinkAnswering.h"
#include "monitor/PollingController.h"
#include "support/MainWindowHooks.h"

#include <QMainWindow>
#include <QRect>

#include <array>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <vector>

class QAction;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QSlider;
class QTimer;
class SerialPortControl;
class SocketControl;
class SplashWindow;

// How the program ends after shutdown has saved everything. The default flushes the standard
// streams and ends the process at once (no other window runs closing code); tests install their
// own to look at what shutdown wrote. Returns the previous one.
using ProgramExitFunction = void (*)(int code);
ProgramExitFunction SetProgramExit(ProgramExitFunction fn);

// The process editor registers how it is shown (not modal, not a child of the main window, so
// that disabling the main window leaves it usable). Until it does, Edit|Instrument and
// Edit|Database do nothing.
void SetProcessEditorLauncher(std::function<void()> launcher);
// And how the main window's close asks it to close first: through the editor's own close rules
// (its questions about unsaved data), true when no editor is open any more. Until it registers,
// the close does not wait for an editor.
void SetProcessEditorCloser(std::function<bool()> closer);
// And how the main window's close ends a transfer of the editor's: the stopper ends it (its batch
// closed with "XSTOP") and, once the editor's handler has returned, runs `then` (the close once
// more, which asks the editor's questions). It returns false when the editor runs no transfer.
void SetProcessEditorTransferStopper(std::function<bool(std::function<void()> then)> stopper);

// Settings-file name in the program folder.
inline constexpr const char* kSettingsFileName = "KDX740 Comm.ini";
// The message of a settings file that cannot be written: the file, the cause and what to do.
QString SettingsWriteFailureText(const QString& path);

class frmMain : public QMainWindow, public MainWindowHooks, public PollingView {
    Q_OBJECT
public:
    // Builds the window and runs its start-up (placement, settings, run buttons, link controls,
    // polling or off-line caption) and registers it with the link and the progress-window users.
    explicit frmMain(QWidget* parent = nullptr);
    ~frmMain() override;

    // ---- The window's operations used by other parts.
    void UpdateButtons();
    // The run status and output readings of a poll into the readings display.
    void UpdateReadings(const RunReadings& readings);
    void LoadProcesses();
    void ReadINI();
    void WriteINI();

    // The polling loop's run phase and waiting run command (kept by the polling controller).
    int16_t Phase() const;
    void setPhase(int16_t p);                  // the run boundaries: graphs and log start/end
    int16_t PendingCommand() const;
    void setPendingCommand(int16_t code);      // 0 and 2 also restart the graphs
    PollingController& polling() { return *polling_; }
    // Whether the readings the link holds came with the last poll (see PollingController).
    bool readingsCurrent() const { return polling_->readingsCurrent(); }
    bool Loading() const { return loading_; }

    // Ends the program from outside (a signal, the desktop session ending), from whatever window
    // or wait the event loop is in: a transfer stops at the exchange that runs now, a batch that
    // sent "XSTART" gets its "XSTOP", the placement and the settings file are saved once, and the
    // program ends. Nothing on this road waits for the user: no message box is shown.
    void EndProgram();

    // Runs `action` at once when the link is idle (no exchange waits, no connect and no poll
    // runs); otherwise once it is. A window opened from inside an exchange's wait would run inside
    // that wait, where every transfer it starts is refused as busy.
    void whenLinkIdle(std::function<void()> action);
    bool linkIdle() const;

    // ---- MainWindowHooks (what the link and the parameter store may do to this window).
    void setCaption(const QString& caption) override;
    void setEditInstrumentEnabled(bool enabled) override;
    void loadProcesses() override { LoadProcesses(); }
    void setUpdateTimerEnabled(bool enabled) override;
    void setRunControlsEnabled(bool enabled) override;

    // ---- PollingView (what the polling loop reads and shows on this window).
    bool pollingClosing() const override;
    void disableEditInstrument() override;
    void showPhase(const QString& name) override;
    void updateButtons() override;
    int selectedProcessPosition() const override;
    QString shownPower(int output) const override;
    int sliderValue(int output) const override;
    void updateReadings(const RunReadings& readings) override;
    void showAnswering(bool answering) override;

    SplashWindow& splash() { return *splash_; }

    // ---- Controls (names as the window's designer gave them; each also its object name).
    QFrame* fraOnLine = nullptr;
    QLabel* lblProcess = nullptr;
    QComboBox* cboProcess = nullptr;
    QLabel* lblLayer = nullptr;
    QLabel* txtLayerNum = nullptr;
    QLabel* Label1 = nullptr;
    QLabel* txtLayerTotal = nullptr;
    QLabel* lblPhase = nullptr;
    QLabel* txtPhase = nullptr;
    QLabel* lblTime = nullptr;
    QLabel* txtTime = nullptr;

    QPushButton* cmdStart = nullptr;
    QPushButton* cmdAbort = nullptr;
    QPushButton* cmdStartLayer = nullptr;
    QPushButton* cmdStopLayer = nullptr;
    QPushButton* cmdNextLayer = nullptr;
    QPushButton* cmdStartManLayer = nullptr;
    QPushButton* cmdZero = nullptr;
    QPushButton* cmdAutoMan = nullptr;
    QPushButton* cmdManAuto = nullptr;
    std::array<QSlider*, 4> sldManPwr{};       // object names "sldManPwr0".."sldManPwr3"

    std::array<QLabel*, 5> LblData{};          // "LblData0".. : table header
    std::array<QLabel*, 4> LblOutput{};        // "LblOutput0".. : row labels
    std::array<QLineEdit*, 4> txtOutRate{};    // "txtOutRate0"..
    std::array<QLineEdit*, 4> txtOutDev{};
    std::array<QLineEdit*, 4> txtOutThick{};
    std::array<QLineEdit*, 4> txtOutPower{};

    QTimer* tmrUpdate = nullptr;
    SerialPortControl* MSComm1 = nullptr;
    SocketControl* msWinsock = nullptr;

    QMenu* mnuFile = nullptr;
    QMenu* mnuEdit = nullptr;
    QMenu* mnuView = nullptr;
    QMenu* mnuHelp = nullptr;
    QAction* mnuFileLog = nullptr;
    QAction* mnuFileExit = nullptr;
    QAction* mnuEditInstrument = nullptr;
    QAction* mnuEditDatabase = nullptr;
    QAction* mnuEditGraph = nullptr;
    QAction* mnuEditComm = nullptr;
    std::array<QAction*, 4> mnuViewGraph{};
    QAction* mnuViewSensorRdg = nullptr;
    QAction* mnuHelpHelp = nullptr;
    QAction* mnuHelpAbout = nullptr;

    static constexpr int kHelpContextID = 30;
    static constexpr int kTimerPeriodMs = PollingController::kDefaultPeriodMs;

public slots:
    void tmrUpdate_Timer();
    void cmdStart_Click();
    void cmdAbort_Click();
    void cmdStartLayer_Click();
    void cmdStopLayer_Click();
    void cmdNextLayer_Click();
    void cmdStartManLayer_Click();
    void cmdZero_Click();
    void cmdAutoMan_Click();
    void cmdManAuto_Click();
    void cboProcess_Click();
    void sldManPwr_Change(int index);

    void mnuFileExit_Click();
    void mnuEditInstrument_Click();
    void mnuEditDatabase_Click();
    void mnuEditComm_Click();
    void mnuHelpHelp_Click();
    void mnuHelpAbout_Click();

protected:
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildControls();
    void buildMenus();
    void Form_Load();
    void Form_Resize();
    void placeControls();
    void openProcessEditor(int16_t source);
    void colourRows(const RunReadings& readings);
    // After run controls were hidden: a focus that was on one of them goes to the button shown in
    // its place, never to one that stops, resets or aborts (a second key press must not end the
    // run); with no such button it rests on the window's surface, where no key sends anything.
    void settleFocus(QWidget* before);
    void runWhenIdle();
    // The caption says what the link's answering state is: the instrument's name, "[Instrument
    // Not Answering]" or "[Off Line]", whichever window's exchange changed it.
    void showLinkAnswering(LinkAnswering now);
    void saveAndEnd();   // the link ended, placement and settings file saved, then the program ends

    struct Placed {
        QWidget* widget;
        QRect twips;   // design rectangle
    };
    std::vector<Placed> placed_;
    QWidget* area_ = nullptr;       // the scaled design surface
    QWidget* graphArea_ = nullptr;  // where the four charts lie (the rate chart's rectangle)
    std::unique_ptr<SplashWindow> splash_;
    std::unique_ptr<TimerPollClock> timerClock_;      // tmrUpdate as the polling loop's clock
    std::unique_ptr<PollingController> polling_;

    std::vector<std::function<void()>> whenIdle_;   // menu entries waiting for the link to be idle
    QTimer* idleCheck_ = nullptr;

    bool loading_ = false;
    bool closing_ = false;
    int16_t lastRunProcess_ = 0;    // last running-process number within 1..99, 0 before one
    // The readings each output row shows (rate, deviation, thickness, power); NaN before the
    // first display, so that it formats every row.
    std::array<std::array<double, 4>, 4> shownRows_ = [] {
        std::array<std::array<double, 4>, 4> rows{};
        for (auto& r : rows) r.fill(std::numeric_limits<double>::quiet_NaN());
        return rows;
    }();
    bool fillingList_ = false;
    QMetaObject::Connection answeringWatch_;
};

// The main window while it exists (nullptr before and after), for the parts that reach into it.
frmMain* MainForm();

// Transfer selection of the process editor's check boxes, kept in section [CommSettings]. All 0
// before the settings file is read; `TransferChoice = TransferSelection{}` brings that back.
struct TransferSelection {
    int16_t UpDnAll = 0;
    int16_t UpDnProcesses = 0;
    int16_t UpDnSystem = 0;     // the "Films" check box
    int16_t UpDnMaterials = 0;
};
extern TransferSelection TransferChoice;
