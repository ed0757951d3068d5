#pragma once
// The data-log settings window (File|Data Log...): log mode, log file, the logged part of a run
// and the row interval. It works directly on the settings: every change takes effect at once. It
// opens with the focus on the log mode.
// Also the up-down spinner control it shares with the graph settings dialog.
#include <QDialog>
#include <QWidget>

#include <array>

class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QToolButton;

// Up-down spinner: a value with a range and a step, two arrow buttons and a change signal. A
// value set from outside its range is held as it is (so a stored value is shown and kept
// unchanged); an arrow click then moves it into the range. The arrows answer the mouse only:
// they take no keyboard focus, so Return or Space never steps a value the user is not looking
// at. They are named after the field the spinner belongs to (setFieldName).
class UpDown : public QWidget {
    Q_OBJECT
public:
    explicit UpDown(QWidget* parent = nullptr);
    int value() const { return value_; }
    int minimum() const { return min_; }
    int maximum() const { return max_; }
    int singleStep() const { return step_; }
    void setRange(int minimum, int maximum);
    void setSingleStep(int step) { step_ = step; }
    // Sets the value (kept even outside the range); emits valueChanged when it changes.
    void setValue(int v);
    void stepUp();
    void stepDown();
    // "Start Minutes" names the arrows "Start Minutes Up" and "Start Minutes Down".
    void setFieldName(const QString& field);
    QToolButton* upButton() const { return up_; }
    QToolButton* downButton() const { return down_; }

signals:
    void valueChanged(int value);

private:
    void stepBy(int delta);
    int value_ = 0, min_ = 0, max_ = 100, step_ = 1;
    QToolButton* up_ = nullptr;
    QToolButton* down_ = nullptr;
};

class frmDataLog : public QDialog {
    Q_OBJECT
public:
    explicit frmDataLog(QWidget* owner = nullptr);

    static constexpr int kHelpContextID = 50;

    QGroupBox* fraLog = nullptr;
    std::array<QRadioButton*, 3> optLog{};   // object names "optLog0".."optLog2"
    QPushButton* cmdNew = nullptr;
    QPushButton* cmdView = nullptr;
    QLabel* lblDatStart = nullptr;
    QLineEdit* txtStartMin = nullptr;
    UpDown* spnStartMin = nullptr;
    std::array<QLabel*, 2> lblColon{};       // "lblColon0", "lblColon1"
    QLineEdit* txtStartSec = nullptr;
    UpDown* spnStartSec = nullptr;
    QLabel* lblEnd = nullptr;
    QLineEdit* txtEndMin = nullptr;
    UpDown* spnEndMin = nullptr;
    QLineEdit* txtEndSec = nullptr;
    UpDown* spnEndSec = nullptr;
    QLabel* Label1 = nullptr;
    QLineEdit* txtInterval = nullptr;
    UpDown* spnInterval = nullptr;
    QPushButton* cmdForm = nullptr;

public slots:
    void optLog_Click(int index);
    void cmdNew_Click();
    void cmdView_Click();
    void cmdForm_Click();
    // Leaving a text box: its number checked and, when valid, given to its spinner.
    void txtStartMin_LostFocus();
    void txtStartSec_LostFocus();
    void txtEndMin_LostFocus();
    void txtEndSec_LostFocus();
    void txtInterval_LostFocus();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void reject() override;   // Esc presses cmdForm

private:
    void Form_Load();
    void startChanged();
    void endChanged();
    void lostFocus(QLineEdit* box, UpDown* spinner, int low, int high, const QString& message);
    bool loading_ = false;
    bool coupling_ = false;
};

// Shows the window without blocking (one window; a second call brings it to the front).
frmDataLog* ShowDataLogWindow(QWidget* owner);
// What View says instead of opening the log file: that no file is named, that it does not exist
// yet (and what writes it, by the log mode), or that it is a folder or no regular file; empty when
// the file can be opened.
QString LogViewProblemText(const QString& logFile, int logType);
