#pragma once
// The system settings editor "System Setup": eleven members of SystemParams in one grid, edited
// in place. OK and the close box keep the edits; Cancel and Escape put back the whole block as it
// was when the window opened. Two buttons read the settings from the instrument and write them
// to it. The instrument's password is never shown: its cell holds a mask, and its editor opens
// empty with the typing hidden.
#include "editors/grid/EditorDialog.h"
#include "params/Model.h"

class ParamGrid;
class QPushButton;

// The transfers of the system editor: true when the exchange passed; a failure shows its message.
// The upload goes between "XSTART" and "XSTOP", the download without them.
bool SystemUpload();
bool SystemDownload();

// What the password cell shows instead of the password.
inline const QString kPasswordMask = QStringLiteral("****");

class frmSystem : public EditorDialog {
    Q_OBJECT
public:
    explicit frmSystem(QWidget* owner = nullptr);
    ~frmSystem() override;

    // Help context, transfer buttons by the link's state, InitForm, LoadForm.
    void Form_Load();
    // Takes the Cancel copy and lays the grid out.
    void InitForm();
    // Writes the eleven value cells from SystemParams.
    void LoadForm();

    ParamGrid* grdSystem = nullptr;
    QPushButton* cmdOK = nullptr;
    QPushButton* cmdCancel = nullptr;
    QPushButton* cmdDnLoad = nullptr;
    QPushButton* cmdUpLoad = nullptr;

    static constexpr int kHelpContextID = 370;
    static constexpr int kRows = 11;
    static constexpr int kPasswordRow = 7;

public slots:
    void cmdOK_Click();
    void cmdCancel_Click();
    void cmdUpLoad_Click();
    void cmdDnLoad_Click();

protected:
    void escapePressed() override { cmdCancel_Click(); }
    // The close box keeps the edits, the open cell's included.
    bool closeBoxPressed() override;

private:
    void buildControls();
    void setTransferButtonsEnabled(bool enabled);

    SystemBlock cancelCopy_{};
};

// The Edit menu's entry: build the editor, load it and run it modally over `owner`.
void ShowSystemEditor(QWidget* owner);
