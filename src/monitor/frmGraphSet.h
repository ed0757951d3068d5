#pragma once
// The graph settings dialog (Edit|Graphs...): for each live chart the value range, grid spacing
// and grid visibility of its Y axis, and for all four the time window and time grid. It reads
// the chart wrappers when it opens and writes them back on OK; the charts keep running meanwhile.
// Each value shows in a read-only box beside its spinner; the box takes the keyboard focus (Up
// and Down step its spinner), the spinner's arrows the mouse only. The dialog opens with the
// focus on the first box, the rate chart's maximum.
#include <QDialog>

#include <array>
#include <utility>
#include <vector>

class QCheckBox;
class QGroupBox;
class QLineEdit;
class QPushButton;
class UpDown;

class frmGraphSet : public QDialog {
    Q_OBJECT
public:
    explicit frmGraphSet(QWidget* owner = nullptr);

    static constexpr int kHelpContextID = 110;

    // Index i = chart i + 1; object names carry the index ("spnYmax0", "lblYMax0", ...).
    std::array<QGroupBox*, 4> fraYAxis{};
    std::array<QLineEdit*, 4> lblYMax{};
    std::array<UpDown*, 4> spnYmax{};
    std::array<QLineEdit*, 4> lblYMin{};
    std::array<UpDown*, 4> spnYMin{};
    std::array<QLineEdit*, 4> lblYGrid{};
    std::array<UpDown*, 4> spnYGrid{};
    std::array<QCheckBox*, 4> chkYDiv{};
    QGroupBox* fraXAxis = nullptr;
    QLineEdit* lblInterval = nullptr;
    UpDown* spnInterval = nullptr;
    QLineEdit* lblXGrid = nullptr;
    UpDown* spnXGrid = nullptr;
    QCheckBox* chkXDiv = nullptr;
    QPushButton* cmdOK = nullptr;
    QPushButton* cmdCancel = nullptr;

    // The value box text of a spinner value: a blank before a value that is not negative.
    static QString ValueText(int v);

public slots:
    void cmdOK_Click();
    void cmdCancel_Click();

protected:
    void reject() override;   // Esc presses cmdCancel
    bool eventFilter(QObject* watched, QEvent* event) override;   // Up and Down in a value box

private:
    void Form_Load();
    std::vector<std::pair<QLineEdit*, UpDown*>> spinnerOf_;   // each value box and its spinner
};

// Shows the dialog without blocking (one dialog; a second call brings it to the front).
frmGraphSet* ShowGraphSetWindow(QWidget* owner);
