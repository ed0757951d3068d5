#pragma once
// The sensor editor "Sensor Setup" and the source editor "Source Setup": one window class for the
// twins, told apart by their ChannelTwin. The grid shows the editor's working copy of the four
// channels, one column per channel; OK writes the copies back into the program-wide tables (on
// line only, after the changes have been written to the instrument), Cancel drops them, and the
// transfer buttons read or write the checked channels.
#include "editors/grid/EditorDialog.h"
#include "editors/setup/ChannelTransfer.h"

#include <QColor>

#include <array>
#include <memory>

class ParamGrid;
class QCheckBox;
class QGroupBox;
class QPushButton;

class frmChannels : public EditorDialog {
    Q_OBJECT
public:
    // Builds the controls; nothing is copied yet (Form_Load does that).
    frmChannels(const ChannelTwin& twin, QWidget* owner = nullptr);
    ~frmChannels() override;

    const ChannelTwin& twin() const { return twin_; }
    ChannelBook& book() { return *book_; }

    // Loading: the working copies, the transfer controls by the link's state, the grid.
    void Form_Load();
    // Lays the grid out (rows, rules, captions, headers, widths, height).
    void InitForm();
    // Fills the four columns from the working copy and sets the dependent cells.
    void LoadForm();

    // Set by every cell commit and every text the user changes; cleared by a transfer that
    // succeeds. Loading and the program's own writes into cells do not set it.
    bool DataChanged = false;

    // Controls, named as the window's designer named them.
    ParamGrid* grid = nullptr;  // "grdSensor" / "grdSource"
    QPushButton* cmdSave = nullptr;
    QPushButton* cmdCancel = nullptr;
    QGroupBox* fraSelect = nullptr;
    QPushButton* cmdDnLoad = nullptr;
    QPushButton* cmdUpLoad = nullptr;
    std::array<QCheckBox*, 5> chkSelect{};  // 1 to 4

    static constexpr int kRows = 11;
    static constexpr int kColumns = 4;
    // The colours of a shown and of a hidden dependent cell.
    static inline const QColor kShown = QColor(0, 0, 0);
    static inline const QColor kHidden = QColor(255, 255, 255);

public slots:
    void cmdSave_Click();
    void cmdCancel_Click();
    void cmdUpLoad_Click();
    void cmdDnLoad_Click();
    // The user changed a cell's text (typed, or picked a list item): the dependent cells follow.
    void grid_TextChange(int row, int column, const QString& text);

protected:
    void escapePressed() override { cmdCancel_Click(); }
    // The close box drops the copies, as Cancel does.
    bool closeBoxPressed() override { return true; }

private:
    void buildControls();
    void setCellShown(int row, int column, bool shown);
    ChannelSelection checkedChannels() const;
    void setTransferButtonsEnabled(bool enabled);

    // Marks the window changed; an edit made while a transfer runs (the grid stays usable during
    // the reply waits) is remembered, so the transfer's success does not clear it.
    void markChanged();

    const ChannelTwin& twin_;
    std::unique_ptr<ChannelBook> book_;
    bool editedInTransfer_ = false;
};

// The Edit menu's entries: build the editor, load it and run it modally over `owner`.
void ShowSensorEditor(QWidget* owner);
void ShowSourceEditor(QWidget* owner);
