#pragma once
// The process editor "Edit": the hub of parameter editing. It shows the 99 processes as a tree
// with their layer chains and films, edits the chains, opens, saves and saves under a new name
// parameter database files, moves parameter groups (or the whole setup) from and to the
// instrument, and opens the other parameter editors modally. All edits work in place on the
// program-wide tables; Cancel puts back processes, layers, films and materials as they were when
// the window opened.
//
// While a transfer, a load or a save runs (the link keeps window events running while it waits),
// the window follows the editors' busy rule: it cannot be closed and refuses OK, Cancel and
// Escape; it also refuses every command that would start another transfer, load, save or edit,
// so nothing clicked meanwhile can interleave two transfers or pull data away from under a
// running one. Unlike the other editors it is shown without blocking.
#include "editors/grid/EditorDialog.h"
#include "params/Model.h"
#include "params/ParamGroups.h"

#include <QHash>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <tuple>
#include <vector>

class QAction;
class QCheckBox;
class QFrame;
class QGroupBox;
class QMenu;
class QMenuBar;
class QTimer;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

// The modal editors the process editor opens. Each registers how it is shown (modal, with the
// given owner, or none); until it does, its menu entry is disabled and a click on its tree node
// does nothing.
enum class ProcessSubEditor { Layer, Film, Material, Sensors, Sources, IO, Logic, System };
using SubEditorShow = std::function<void(QWidget* owner)>;
void SetProcessSubEditor(ProcessSubEditor which, SubEditorShow show);

// Every parameter table at once, with the set's note of the records no upload read, for putting
// memory back after a step that replaced it failed.
struct ParameterSnapshot {
    ProcessTable processes;
    LayerTable layers;
    FilmTable films;
    MaterialTable materials;
    SystemBlock system;
    LogicTable logic;
    SensorTable sensors;
    SourceTable sources;
    InputTable inputs;
    RelayTable relays;
    UnreadRecords unread;
    static std::unique_ptr<ParameterSnapshot> Take();
    void Restore() const;
    // The same as the tables hold now.
    bool Current() const;

private:
    // The tables in the parameter groups' order, as ParamSetTables() gives the program's.
    auto tables() {
        return std::tie(processes, layers, films, materials, system, logic, sensors, sources, inputs, relays);
    }
    auto tables() const {
        return std::tie(processes, layers, films, materials, system, logic, sensors, sources, inputs, relays);
    }
};

class frmProcess : public EditorDialog {
    Q_OBJECT
public:
    // Builds the window (nothing is loaded yet); owner is the window it is centred on.
    explicit frmProcess(QWidget* owner = nullptr);
    ~frmProcess() override;

    // Loading: load-time copies, transfer boxes, transfer buttons, then the database file
    // (EditSource 0) or the whole setup from the instrument (EditSource 1), and the tree.
    void Form_Load();

    // ---- Process tree.
    void UpdateTreeView();
    void RefreshProcessNodes(int newSlot);
    static int GetNum(const QString& key, int n);
    void EditLayer(QTreeWidgetItem* node);
    void RenameProcess();
    // Node positions count from 1 in the order the nodes were added.
    int NodeCount() const { return static_cast<int>(nodes_.size()); }
    QTreeWidgetItem* Node(int position) const;
    QTreeWidgetItem* NodeByKey(const QString& key) const { return keys_.value(key, nullptr); }
    static QString NodeKey(const QTreeWidgetItem* node);
    // Gives a node another key (the layer editor's OK re-keys the film node it renames).
    void SetNodeKey(QTreeWidgetItem* node, const QString& key);

    // ---- Layer chain editing (started by a tree click after an armed button).
    void InsertLayer(QTreeWidgetItem* node);
    void InsertCoDep(QTreeWidgetItem* node);
    void DeleteLayer(QTreeWidgetItem* node);

    // ---- Batch transfers (BatchRunner) with the window marked busy. The group operations return
    // 0 on success, 1 off line, 95 or 96 when the model check refuses (download), else the failing
    // status (the lock's included); the whole-setup operations return true when every step
    // succeeded. UploadAll names the instrument in the caption. DownloadAll saves into the current
    // file only a set that came from it; for any other set it asks "Save Instrument data to a
    // Database file?" (Yes: Save As). Every save of a set that holds records no upload read says
    // that the file holds a partial set.
    int16_t UploadGroup(int g);
    bool UploadAll();
    int16_t DownloadGroup(int g);
    bool DownloadAll();

    // ---- Window state.
    // Runs the window's close for the program's end (CloseProcessEditorForExit); true when it
    // closed.
    bool closeForProgramEnd();
    // The main window's close while a batch transfer of this window runs (StopProcessEditorTransfer):
    // the transfer stops (RequestBatchStop) and `then` runs once its handler has returned; false
    // when none runs.
    bool stopTransferForClose(std::function<void()> then);
    bool InstrumentDataUnsaved = false;
    bool InsertLayerArmed = false;
    bool InsertCoDepArmed = false;
    bool DeleteLayerArmed = false;
    // Busy() (the editors' busy rule) is true while a transfer, a load, a save or the close runs.
    // Enables the Edit menu entries of the editors that have registered.
    void refreshEditMenu();

    // ---- Controls (names as the window's designer gave them; each also its object name).
    QFrame* Line1 = nullptr;
    QTreeWidget* TV1 = nullptr;
    QPushButton* cmdOK = nullptr;
    QPushButton* cmdCancel = nullptr;
    QPushButton* cmdInsertLayer = nullptr;
    QPushButton* cmdInsertCoDep = nullptr;
    QPushButton* cmdDeleteLayer = nullptr;
    QGroupBox* fraUpDn = nullptr;
    QPushButton* cmdDownload = nullptr;
    QPushButton* cmdUpload = nullptr;
    QCheckBox* chkAll = nullptr;
    QCheckBox* chkProcesses = nullptr;
    QCheckBox* chkFilms = nullptr;
    QCheckBox* chkMaterials = nullptr;

    QMenuBar* menuBar = nullptr;
    QMenu* mnuFile = nullptr;
    QAction* mnuFileOpen = nullptr;
    QAction* mnuFileSave = nullptr;
    QAction* mnuFileSaveAs = nullptr;
    QMenu* mnuEdit = nullptr;
    QAction* mnuEditFilms = nullptr;
    QAction* mnuEditMaterials = nullptr;
    QAction* mnuEditSensors = nullptr;
    QAction* mnuEditSources = nullptr;
    QAction* mnuEditIO = nullptr;
    QAction* mnuEditLogic = nullptr;
    QAction* mnuEditSystem = nullptr;

    static constexpr int kHelpContextID = 210;

public slots:
    void cmdOK_Click();
    void cmdCancel_Click();
    void chkAll_Click();
    void chkProcesses_Click();
    void chkFilms_Click();
    void chkMaterials_Click();
    void cmdUpLoad_Click();
    void cmdDownLoad_Click();
    void mnuFileOpen_Click();
    void mnuFileSave_Click();
    void mnuFileSaveAs_Click();
    void mnuEditFilms_Click();
    void mnuEditMaterials_Click();
    void mnuEditSensors_Click();
    void mnuEditSources_Click();
    void mnuEditIO_Click();
    void mnuEditLogic_Click();
    void mnuEditSystem_Click();
    void TV1_NodeClick(QTreeWidgetItem* node);
    void cmdInsertLayer_Click();
    void cmdInsertCoDep_Click();
    void cmdDeleteLayer_Click();

protected:
    // Every close (OK, Cancel, the close box, close() from code) runs the close rules once.
    bool closeBoxPressed() override;
    void escapePressed() override { cmdCancel_Click(); }

private:
    void buildControls();
    void buildMenus();
    // The close rules; true when the close goes ahead.
    bool Form_QueryUnload();
    // File Open; true when a file was opened.
    bool openDatabase();
    // Save As; true when a file was chosen and saved.
    bool saveAs();
    // The download's "save the present setup first" branch.
    void downloadWithSave();
    void setDbCaption();
    void setTransferButtonsEnabled(bool enabled);
    // The set as the database file holds it, taken after each open and save of the current file.
    void noteFileState();
    // Edits made since the last open or save of the database file that the set came from (or
    // was saved to), and that file is still the current one; none while the set is data read
    // from the instrument (its own question covers it) or being abandoned.
    bool fileEditsUnsaved() const;
    // Asks whether to save those edits to that file (Yes saves it); false for Cancel, or when
    // the save failed, and the caller then keeps what it was about to replace.
    bool offerToSaveFileEdits();
    void showSubEditor(ProcessSubEditor which, bool onlineNote);

    // Tree building.
    QTreeWidgetItem* addNode(QTreeWidgetItem* parent, const QString& key, const QString& text);
    void removeNode(QTreeWidgetItem* node);
    void addChainNodes(int p, bool withOutput, int newSlot);

    // The groups the transfer boxes select, under the progress window.
    void transferSelectedGroups(bool upload);
    // The set is the one the current database file holds: opened from it, or saved to it, with
    // no upload since.
    bool setFromCurrentFile() const;

    // A batch transfer of this window (or a handler that runs them) for the guard's life time,
    // with the window marked busy.
    class BatchScope {
    public:
        explicit BatchScope(frmProcess& form);
        ~BatchScope();
        BatchScope(const BatchScope&) = delete;
        BatchScope& operator=(const BatchScope&) = delete;

    private:
        frmProcess& form_;
        Transfer busy_;
    };
    int batch_ = 0;
    std::function<void()> afterStop_;
    QTimer* afterStopTimer_ = nullptr;

    QWidget* owner_ = nullptr;
    QWidget* area_ = nullptr;
    bool closed_ = false;
    bool abandoning_ = false;   // Cancel puts the load-time set back and closes without asking
    bool programEnding_ = false;   // closed for the program's end: the main window is not given back
    std::unique_ptr<ParameterSnapshot> fileState_;
    QString filePath_;
    std::vector<QTreeWidgetItem*> nodes_;
    QHash<QString, QTreeWidgetItem*> keys_;

    // Load-time copies, read only by Cancel.
    std::unique_ptr<ProcessTable> loadProcesses_;
    std::unique_ptr<LayerTable> loadLayers_;
    std::unique_ptr<FilmTable> loadFilms_;
    std::unique_ptr<MaterialTable> loadMaterials_;
};

// The process editor while it is open, else nullptr.
frmProcess* ProcessForm();
// Opens the process editor as the main window's Edit menu does (EditSource already set): loads
// it and shows it without blocking; an editor already open is brought to the front.
void ShowProcessEditor();
// The main window's close: the editor open (if any) closes through its own close rules, with
// its questions, and leaves the main window alone (the program is ending). False when it stays
// open: the user cancelled, or it is busy (a transfer, a load, a save, an editor of its own open,
// its close already asking).
bool CloseProcessEditorForExit();
// The main window's close while the editor runs a batch transfer: the transfer stops, and `then`
// runs once the editor's handler has returned. False when no editor is open or none runs.
bool StopProcessEditorTransfer(std::function<void()> then);
// Registers ShowProcessEditor as the main window's Edit|Instrument... and Edit|Database... action,
// CloseProcessEditorForExit as what its close asks first, and StopProcessEditorTransfer as how it
// ends a transfer of the editor's.
void RegisterProcessEditor();
