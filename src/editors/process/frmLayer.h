#pragma once
// The layer editor "Layer Edit": one slot of the layer pool (CurrentLayerNum) with its film, its
// set points ("Setup"), its rate ramps ("Rate Ramps") and its power and alarm limits ("Control"),
// and the one layer read from or written to the instrument. Every grid edit goes straight into the
// slot; OK keeps them and renames the tree nodes the editor was opened from, Escape (Cancel) puts
// all 999 slots back as they were when the window opened, the close box only closes.
#include "editors/grid/EditorDialog.h"
#include "params/Model.h"

#include <memory>

class ParamGrid;
class QComboBox;
class QLabel;
class QPushButton;
class QTreeWidgetItem;

// The single-layer transfers: "XSTART", the read or write of every parameter of slot n, "XSTOP"
// (also after a failure). Return the status of the read or write.
int16_t UploadLayer(int n);
int16_t DownloadLayer(int n);
// The message of a failed layer transfer: which transfer failed, the layer, the link's reason and
// what the user can do about it.
QString LayerTransferErrorText(bool upload, int n, int status);

class frmLayer : public EditorDialog {
    Q_OBJECT
public:
    // node: the tree's layer node the editor was opened from (its texts are rewritten by OK);
    // may be null.
    explicit frmLayer(QWidget* owner = nullptr, QTreeWidgetItem* node = nullptr);
    ~frmLayer() override;

    void Form_Load();

    void LoadGridLayer1();
    void LoadGridLayer2();
    void LoadGridLayer3();

    // ---- Controls (names as the window's designer gave them).
    QLabel* lblNumber = nullptr;
    QComboBox* cboFilms = nullptr;
    ParamGrid* grdLayer1 = nullptr;  // "Setup"
    ParamGrid* grdLayer3 = nullptr;  // "Rate Ramps"
    ParamGrid* grdLayer2 = nullptr;  // "Control"
    QPushButton* cmdOK = nullptr;
    QPushButton* cmdCancel = nullptr;
    QPushButton* cmdDnLoad = nullptr;
    QPushButton* cmdUpLoad = nullptr;

    static constexpr int kHelpContextID = 230;

public slots:
    void cboFilms_Click(int position);
    void cmdOK_Click();
    void cmdCancel_Click();
    void cmdUpLoad_Click();
    void cmdDnLoad_Click();

protected:
    void escapePressed() override { cmdCancel_Click(); }
    // The close box keeps the edits and leaves the tree alone.
    bool closeBoxPressed() override;

private:
    void InitGridLayer1();
    void InitGridLayer2();
    void InitGridLayer3();
    void fillFilms();

    QTreeWidgetItem* node_ = nullptr;
    std::unique_ptr<LayerTable> LayerBackup;
};

// Opens the layer editor on CurrentLayerNum for the process editor's selected layer node.
void ShowLayerEditor(QWidget* owner);
