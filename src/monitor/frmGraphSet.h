#pragma once
// The graph settings dialog (Edit|Graphs...): for each live chart the value range, grid spacing
// and grid visibility of its Y axis, and for all four the time window and time grid. It reads
// the chart wrappers when it opens and writes them back on OK; the charts keep running meanwhile.
#include <QDialog>

#include <array>

class QCheckBox;
class QGroupBox;
class QLabel;
class QPushButton;
class UpDown;

class frmGraphSet : public QDialog {
    Q_OBJECT
public:
    explicit frmGraphSet(QWidget* owner = nullptr);

    static constexpr int kHelpContextID = 110;

    // Index i = chart i + 1; object names carry the index ("spnYmax0", "lblYMax0", ...).
    std::array<QGroupBox*, 4> fraYAxis{};
    std::array<QLabel*, 4> lblYMax{};
    std::array<UpDown*, 4> spnYmax{};
    std::array<QLabel*, 4> lblYMin{};
    std::array<UpDown*, 4> spnYMin{};
    std::array<QLabel*, 4> lblYGrid{};
    std::array<UpDown*, 4> spnYGrid{};
    std::array<QCheckBox*, 4> chkYDiv{};
    QGroupBox* fraXAxis = nullptr;
    QLabel* lblInterval = nullptr;
    UpDown* spnInterval = nullptr;
    QLabel* lblXGrid = nullptr;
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

private:
    void Form_Load();
};

// Shows the dialog without blocking (one dialog; a second call brings it to the front).
frmGraphSet* ShowGraphSetWindow(QWidget* owner);
