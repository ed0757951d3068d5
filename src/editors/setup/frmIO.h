#pragma once
// The digital I/O editor "Digital I/O Setup": the 16 logical inputs and 16 logical relays in two
// grids (names, active level, relay action, pulses and pulse width, physical pins; the owner the
// instrument assigns is shown and never written), their download and upload, and the live
// monitor that colours each name green or red as the instrument switches the point on or off
// (grey while its state is not known), and tells a screen reader the same in words. The caption
// says when the instrument stops answering and when the link goes off line.
//
// The grids edit working copies taken at load; OK writes them back to the program's tables.
// While a transfer runs, OK, Cancel, Escape and the close box are refused and the grids take no
// edits. A monitor tick never runs inside another (the reply wait lets the timer fire); OK,
// Cancel, Escape and the close box clicked during a tick stop the monitor and take effect when
// the tick has ended; clearing "View Status" ends the tick at the next pair.
#include "editors/grid/EditorDialog.h"
#include "editors/setup/IoTransfer.h"
#include "params/Model.h"

#include <QColor>
#include <QString>

#include <array>

class ParamGrid;
class QCheckBox;
class QPushButton;
class QRadioButton;
class QStackedWidget;
class QTimer;

class frmIO : public EditorDialog {
    Q_OBJECT
public:
    explicit frmIO(QWidget* owner = nullptr);
    ~frmIO() override;

    // Loading: working copies from the tables, transfer buttons and the monitor box on line
    // only, grids built and filled.
    void Form_Load();

    // ---- Working copies and their backups.
    void GetGlobalData();
    void PutGlobalData();
    void SaveFormData() { Backup = Working; }
    void RestoreFormData() { Working = Backup; }
    IoTables Working;
    IoTables Backup;
    // Set by every cell commit; cleared by a download or an upload that succeeded completely.
    bool DataChanged = false;

    // ---- Grids.
    void InitGridInputs();
    void LoadGridInputs();
    void InitGridRelays();
    void LoadGridRelays();

    // ---- Controls (names as the window's designer gave them).
    std::array<QRadioButton*, 2> optIO{};  // 0 "Show Relays", 1 "Show Inputs"
    QCheckBox* chkMonitor = nullptr;
    QTimer* tmrMonitor = nullptr;
    QPushButton* cmdOK = nullptr;
    QPushButton* cmdCancel = nullptr;
    QPushButton* cmdDnLoad = nullptr;
    QPushButton* cmdUpLoad = nullptr;
    ParamGrid* grdRelays = nullptr;
    ParamGrid* grdInputs = nullptr;

    static constexpr int kHelpContextID = 330;
    // Grid columns.
    enum InputColumn { InName = 0, InLevel = 1, InPin = 2, InUsedBy = 3 };
    enum RelayColumn { ReName = 0, ReType = 1, RePulse = 2, ReTime = 3, RePin = 4, ReUsedBy = 5 };

    // True while a monitor tick runs (its queries wait for replies).
    bool MonitorTickRunning() const { return tickRunning_; }

public slots:
    void optIO_Click(int index);
    void chkMonitor_Click();
    // One monitor tick; false when it was skipped because another tick is still running.
    bool tmrMonitor_Timer();
    void cmdOK_Click();
    void cmdCancel_Click();
    void cmdDnLoad_Click();
    void cmdUpLoad_Click();

protected:
    void escapePressed() override;
    bool closeBoxPressed() override;

private:
    void buildControls();
    void fitGridWidths();
    // Transfer buttons: on line, no transfer, no monitoring and no tick running.
    void updateTransferButtons();
    bool transferAllowed() const;
    // The download as the DnLoad button runs it (OK's download too).
    void runDownload();
    void setGridsEditable(bool on);
    void setNameColours(const QColor& colour);
    enum class PointState { On, Off, Unknown };
    // A monitored pair's names: green "on", red "off", grey "unknown" (colour and words).
    void showPairState(int row, PointState input, PointState relay);
    void setTimeCell(int row);
    // What OK does once no tick runs; Cancel likewise.
    void okNow();
    void cancelNow();
    void runPending();

    QStackedWidget* gridStack_ = nullptr;
    bool online_ = false;
    bool tickRunning_ = false;
    enum class Pending { None, OK, Cancel };
    Pending pending_ = Pending::None;
};

// Shows the digital I/O editor modally with the given owner (the process editor's Edit menu).
void ShowIOEditor(QWidget* owner);
