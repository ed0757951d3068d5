// The process editor window: its controls and menus, loading, the close rules, OK and Cancel,
// the transfer boxes and buttons, the batch transfers with the window busy, the database file
// commands and the Edit menu.
#include "editors/process/frmProcess.h"

#include "editors/process/BatchTransfer.h"
#include "editors/setup/AnsweringNote.h"
#include "link/Comm.h"
#include "monitor/frmMain.h"
#include "params/Database.h"
#include "params/ParamChecks.h"
#include "platform/AppPaths.h"
#include "platform/MsgBox.h"
#include "support/Dialogs.h"
#include "support/ErrHandler.h"
#include "support/FileHelpers.h"
#include "support/MainWindowHooks.h"
#include "support/ScreenReader.h"
#include "support/TextHelpers.h"

#include <QAction>
#include <QCheckBox>
#include <QGroupBox>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <array>
#include <utility>

int16_t CurrentProcessNum = 0;
int16_t CurrentLayerNum = 0;
int16_t CurrentFilmNum = 0;

namespace {

const QString kCrLf = QStringLiteral("\r\n");
constexpr int kTwipsPerPixel = 15;
constexpr int kWidthTwips = 5940;
constexpr int kHeightTwips = 5025;

frmProcess* g_form = nullptr;
std::array<SubEditorShow, 8> g_subEditors;

QRect Twips(int left, int top, int width, int height) {
    return QRect(left / kTwipsPerPixel, top / kTwipsPerPixel, width / kTwipsPerPixel, height / kTwipsPerPixel);
}

QString DbFilter() { return QStringLiteral("DB Files (*.mdb)|*.mdb"); }

// The process tree at the keyboard: Return, Enter or Space on the selected node does what a
// click on it does, F2 on a process node renames it as its click does; both go through the
// click's own handler. A held key opens nothing twice.
class ProcessTree final : public QTreeWidget {
public:
    using QTreeWidget::QTreeWidget;
    std::function<void(QTreeWidgetItem*)> press;    // the click
    std::function<void(QTreeWidgetItem*)> rename;   // F2

protected:
    void keyPressEvent(QKeyEvent* event) override {
        QTreeWidgetItem* node = currentItem();
        const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
        const int key = event->key();
        const bool pressKey = key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space;
        if (!node || mods != Qt::NoModifier || (!pressKey && key != Qt::Key_F2)) {
            QTreeWidget::keyPressEvent(event);
            return;
        }
        event->accept();
        if (event->isAutoRepeat()) return;
        if (pressKey) {
            if (press) press(node);
        } else if (rename) {
            rename(node);
        }
    }
};

// The Save dialog for a parameter file, proposing the current file's name in the program
// folder; the chosen path, or an empty text when cancelled.
QString ChooseDatabaseToSave(QWidget* parent) {
    cFileDialog dlg;
    dlg.sethWndParent(parent);
    dlg.setFilter(DbFilter());
    dlg.setFilterIndex(1);
    dlg.setDefaultExt(QStringLiteral("mdb"));
    dlg.setInitialDir(ProgramFolder());
    dlg.setFileName(GetNamePart(CurrentDbPath));
    dlg.setFlags(cFileDialog::ofnOverwritePrompt);
    if (!dlg.Show(false)) return QString();
    return dlg.FileName();
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Registration

void SetProcessSubEditor(ProcessSubEditor which, SubEditorShow show) {
    g_subEditors[static_cast<size_t>(which)] = std::move(show);
    if (g_form) g_form->refreshEditMenu();
}

frmProcess* ProcessForm() { return g_form; }

void ShowProcessEditor() {
    if (g_form) {
        g_form->raise();
        g_form->activateWindow();
        return;
    }
    auto* form = new frmProcess(MainForm());
    // The close rules end in done() from inside the close event, where Qt hides the window
    // without deleting it: the window goes once its run has finished.
    QObject::connect(form, &QDialog::finished, form, &QObject::deleteLater);
    form->Form_Load();
    form->show();
}

bool CloseProcessEditorForExit() { return g_form == nullptr || g_form->closeForProgramEnd(); }

bool StopProcessEditorTransfer(std::function<void()> then) {
    return g_form != nullptr && g_form->stopTransferForClose(std::move(then));
}

void RegisterProcessEditor() {
    SetProcessEditorLauncher(&ShowProcessEditor);
    SetProcessEditorCloser(&CloseProcessEditorForExit);
    SetProcessEditorTransferStopper(&StopProcessEditorTransfer);
}

std::unique_ptr<ParameterSnapshot> ParameterSnapshot::Take() {
    auto s = std::make_unique<ParameterSnapshot>();
    s->tables() = ParamSetTables();
    s->unread = Unread();
    return s;
}

bool ParameterSnapshot::Current() const { return tables() == ParamSetTables() && unread == Unread(); }

void ParameterSnapshot::Restore() const {
    ParamSetTables() = tables();
    Unread() = unread;
}

// ---------------------------------------------------------------------------------------------
// Window

// Not a child of the main window: the main window is disabled while this window is open.
frmProcess::frmProcess(QWidget* owner)
    : EditorDialog(nullptr, QStringLiteral("frmProcess"), QStringLiteral("Edit")), owner_(owner) {
    g_form = this;
    // Shown without blocking: the modal editors it opens sit on top of it.
    setModal(false);
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                   Qt::MSWindowsFixedSizeDialogHint);
    setProperty("HelpContextID", kHelpContextID);
    QFont bold = font();
    bold.setBold(true);
    setFont(bold);
    buildControls();
    buildMenus();
    FollowLinkAnswering(*this);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->setMenuBar(menuBar);
    layout->addWidget(area_);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    adjustSize();

    // Centred on the owner (the screen when there is none).
    const QRect base = owner_ ? owner_->frameGeometry()
                              : (QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->availableGeometry()
                                                                  : QRect());
    if (base.isValid()) move(base.center() - QPoint(width() / 2, height() / 2));
}

frmProcess::~frmProcess() {
    if (g_form == this) g_form = nullptr;
    // A stop that was waiting for this window's handler ends with the window.
    if (afterStopTimer_ && afterStopTimer_->isActive()) ClearBatchStop();
}

void frmProcess::buildControls() {
    area_ = new QWidget(this);
    area_->setObjectName(QStringLiteral("area"));
    area_->setFixedSize(kWidthTwips / kTwipsPerPixel, kHeightTwips / kTwipsPerPixel);
    QFont plain = font();
    plain.setBold(false);

    Line1 = new QFrame(area_);
    Line1->setObjectName(QStringLiteral("Line1"));
    Line1->setFrameShape(QFrame::HLine);
    Line1->setGeometry(0, 0, area_->width(), 2);

    auto* tree = new ProcessTree(area_);
    tree->press = [this](QTreeWidgetItem* node) { TV1_NodeClick(node); };
    // F2 edits a name: a process node's, when its click would rename it (no insert armed).
    tree->rename = [this](QTreeWidgetItem* node) {
        if (NodeKey(node).startsWith(QLatin1Char('P')) && !InsertLayerArmed && !InsertCoDepArmed) TV1_NodeClick(node);
    };
    TV1 = tree;
    TV1->setObjectName(QStringLiteral("TV1"));
    TV1->setAccessibleName(QStringLiteral("Processes and Layers"));
    // The selected node says it holds the focus only while the tree does.
    KeepCurrentItemWhileUnfocused(TV1);
    TV1->setHeaderHidden(true);
    TV1->setColumnCount(1);
    TV1->setToolTip(QStringLiteral("Click to edit parameters."));
    TV1->setGeometry(Twips(120, 120, 4080, 4848));
    connect(TV1, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* item, int) { TV1_NodeClick(item); });

    auto button = [&](QPushButton*& b, const char* name, const QString& caption, const QString& tip, QRect r,
                      QWidget* parent, bool plainFont) {
        b = new QPushButton(caption, parent);
        b->setObjectName(QLatin1String(name));
        if (!tip.isEmpty()) b->setToolTip(tip);
        b->setGeometry(r);
        if (plainFont) b->setFont(plain);
        b->setAutoDefault(false);
    };
    button(cmdOK, "cmdOK", QStringLiteral("&OK"), QString(), Twips(4500, 120, 1152, 372), area_, false);
    button(cmdCancel, "cmdCancel", QStringLiteral("&Cancel"), QStringLiteral("Close form and abandon changes."),
           Twips(4500, 600, 1152, 372), area_, false);
    cmdCancel->hide();
    button(cmdInsertLayer, "cmdInsertLayer", QStringLiteral("Insert &Layer"),
           QStringLiteral("Click, then select layer to insert new layer below."), Twips(4380, 1140, 1416, 408), area_, true);
    button(cmdInsertCoDep, "cmdInsertCoDep", QStringLiteral("&Insert CoDep"),
           QStringLiteral("Click, then select layer to insert codep layer below."), Twips(4380, 1620, 1416, 408), area_,
           true);
    button(cmdDeleteLayer, "cmdDeleteLayer", QStringLiteral("&Delete Layer"),
           QStringLiteral("Click, then select layer to delete."), Twips(4380, 2100, 1416, 408), area_, true);

    fraUpDn = new QGroupBox(area_);
    fraUpDn->setObjectName(QStringLiteral("fraUpDn"));
    fraUpDn->setFont(plain);
    fraUpDn->setGeometry(Twips(4260, 2580, 1632, 2352));
    button(cmdDownload, "cmdDownload", QStringLiteral("Do&wnload ->"), QStringLiteral("Send data to KDX-700."),
           Twips(120, 180, 1416, 408), fraUpDn, true);
    button(cmdUpload, "cmdUpload", QStringLiteral("<-- &Upload"), QStringLiteral("Read data from KDX-700."),
           Twips(120, 660, 1416, 408), fraUpDn, true);
    cmdDownload->setEnabled(false);
    cmdUpload->setEnabled(false);

    auto check = [&](QCheckBox*& c, const char* name, const QString& caption, const QString& tip, QRect r) {
        c = new QCheckBox(caption, fraUpDn);
        c->setObjectName(QLatin1String(name));
        c->setToolTip(tip);
        c->setGeometry(r);
        c->setFont(plain);
    };
    check(chkAll, "chkAll", QStringLiteral("ALL"), QStringLiteral("Transfer all instrument setup parameters."),
          Twips(180, 1140, 1392, 252));
    check(chkProcesses, "chkProcesses", QStringLiteral("Processes"), QStringLiteral("Transfer Processes only."),
          Twips(180, 1440, 1392, 252));
    check(chkFilms, "chkFilms", QStringLiteral("Films"), QStringLiteral("Transfer films only."),
          Twips(180, 1740, 1392, 252));
    check(chkMaterials, "chkMaterials", QStringLiteral("Materials"), QStringLiteral("Transfer Materials only."),
          Twips(180, 2040, 1392, 252));

    // A box changed from code runs its handler as a click would.
    connect(chkAll, &QCheckBox::toggled, this, &frmProcess::chkAll_Click);
    connect(chkProcesses, &QCheckBox::toggled, this, &frmProcess::chkProcesses_Click);
    connect(chkFilms, &QCheckBox::toggled, this, &frmProcess::chkFilms_Click);
    connect(chkMaterials, &QCheckBox::toggled, this, &frmProcess::chkMaterials_Click);

    connect(cmdOK, &QPushButton::clicked, this, &frmProcess::cmdOK_Click);
    connect(cmdCancel, &QPushButton::clicked, this, &frmProcess::cmdCancel_Click);
    connect(cmdInsertLayer, &QPushButton::clicked, this, &frmProcess::cmdInsertLayer_Click);
    connect(cmdInsertCoDep, &QPushButton::clicked, this, &frmProcess::cmdInsertCoDep_Click);
    connect(cmdDeleteLayer, &QPushButton::clicked, this, &frmProcess::cmdDeleteLayer_Click);
    connect(cmdDownload, &QPushButton::clicked, this, &frmProcess::cmdDownLoad_Click);
    connect(cmdUpload, &QPushButton::clicked, this, &frmProcess::cmdUpLoad_Click);
    // The hidden Cancel is the window's cancel button: Escape presses it (escapePressed).
}

void frmProcess::buildMenus() {
    menuBar = new QMenuBar(this);
    menuBar->setObjectName(QStringLiteral("menuBar"));
    mnuFile = menuBar->addMenu(QStringLiteral("&File"));
    mnuFile->setObjectName(QStringLiteral("mnuFile"));
    mnuFileOpen = mnuFile->addAction(QStringLiteral("&Open Database..."));
    mnuFileOpen->setObjectName(QStringLiteral("mnuFileOpen"));
    mnuFile->addSeparator()->setObjectName(QStringLiteral("mnFileSep1"));
    mnuFileSave = mnuFile->addAction(QStringLiteral("&Save Database"));
    mnuFileSave->setObjectName(QStringLiteral("mnuFileSave"));
    mnuFileSaveAs = mnuFile->addAction(QStringLiteral("Save &As Database..."));
    mnuFileSaveAs->setObjectName(QStringLiteral("mnuFileSaveAs"));

    mnuEdit = menuBar->addMenu(QStringLiteral("&Edit"));
    mnuEdit->setObjectName(QStringLiteral("mnuEdit"));
    auto entry = [&](QAction*& a, const char* name, const QString& caption) {
        a = mnuEdit->addAction(caption);
        a->setObjectName(QLatin1String(name));
    };
    entry(mnuEditFilms, "mnuEditFilms", QStringLiteral("&Films..."));
    entry(mnuEditMaterials, "mnuEditMaterials", QStringLiteral("&Materials..."));
    mnuEdit->addSeparator()->setObjectName(QStringLiteral("mnuEditSep1"));
    entry(mnuEditSensors, "mnuEditSensors", QStringLiteral("&Sensors..."));
    entry(mnuEditSources, "mnuEditSources", QStringLiteral("S&ources..."));
    entry(mnuEditIO, "mnuEditIO", QStringLiteral("&Digital I/O..."));
    entry(mnuEditLogic, "mnuEditLogic", QStringLiteral("&Logic..."));
    entry(mnuEditSystem, "mnuEditSystem", QStringLiteral("S&ystem..."));

    connect(mnuFileOpen, &QAction::triggered, this, &frmProcess::mnuFileOpen_Click);
    connect(mnuFileSave, &QAction::triggered, this, &frmProcess::mnuFileSave_Click);
    connect(mnuFileSaveAs, &QAction::triggered, this, &frmProcess::mnuFileSaveAs_Click);
    connect(mnuEditFilms, &QAction::triggered, this, &frmProcess::mnuEditFilms_Click);
    connect(mnuEditMaterials, &QAction::triggered, this, &frmProcess::mnuEditMaterials_Click);
    connect(mnuEditSensors, &QAction::triggered, this, &frmProcess::mnuEditSensors_Click);
    connect(mnuEditSources, &QAction::triggered, this, &frmProcess::mnuEditSources_Click);
    connect(mnuEditIO, &QAction::triggered, this, &frmProcess::mnuEditIO_Click);
    connect(mnuEditLogic, &QAction::triggered, this, &frmProcess::mnuEditLogic_Click);
    connect(mnuEditSystem, &QAction::triggered, this, &frmProcess::mnuEditSystem_Click);
    refreshEditMenu();
}

void frmProcess::refreshEditMenu() {
    auto has = [](ProcessSubEditor e) { return static_cast<bool>(g_subEditors[static_cast<size_t>(e)]); };
    mnuEditFilms->setEnabled(has(ProcessSubEditor::Film));
    mnuEditMaterials->setEnabled(has(ProcessSubEditor::Material));
    mnuEditSensors->setEnabled(has(ProcessSubEditor::Sensors));
    mnuEditSources->setEnabled(has(ProcessSubEditor::Sources));
    mnuEditIO->setEnabled(has(ProcessSubEditor::IO));
    mnuEditLogic->setEnabled(has(ProcessSubEditor::Logic));
    mnuEditSystem->setEnabled(has(ProcessSubEditor::System));
}

void frmProcess::setDbCaption() {
    setCaption(QStringLiteral("Edit - [") + GetNamePart(CurrentDbPath) + QStringLiteral("]"));
}

void frmProcess::setTransferButtonsEnabled(bool enabled) {
    cmdDownload->setEnabled(enabled);
    cmdUpload->setEnabled(enabled);
}

// ---------------------------------------------------------------------------------------------
// Loading and closing

void frmProcess::Form_Load() {
    Transfer busy(*this);
    Traced(QStringLiteral("frmProcess_Form_Load"), [&](int32_t& line) {
        line = 1;
        // Taken before anything is opened or read: Cancel goes back to the state before the window.
        loadProcesses_ = std::make_unique<ProcessTable>(ProcessList);
        loadLayers_ = std::make_unique<LayerTable>(LayerPool);
        loadFilms_ = std::make_unique<FilmTable>(FilmList);
        loadMaterials_ = std::make_unique<MaterialTable>(MaterialList);
        InstrumentDataUnsaved = false;
        InsertLayerArmed = InsertCoDepArmed = DeleteLayerArmed = false;

        line = 2;
        if (TransferChoice.UpDnAll == 1) {
            chkAll->setChecked(true);
        } else {
            chkProcesses->setChecked(TransferChoice.UpDnProcesses == 1);
            chkFilms->setChecked(TransferChoice.UpDnSystem == 1);
            chkMaterials->setChecked(TransferChoice.UpDnMaterials == 1);
        }

        line = 3;
        setTransferButtonsEnabled(Comm_IsOnline());

        line = 4;
        if (EditSource() == 0) {
            const bool existed = FileExists(CurrentDbPath);
            bool opened = false;
            if (existed) opened = DBOpen(CurrentDbPath) && !CurrentDbPath.isEmpty();
            if (opened) {
                noteFileState();
                UpdateTreeView();
            } else {
                openDatabase();
            }
            setDbCaption();
        } else {
            line = 5;
            const BatchScope batch(*this);
            UploadAll();
            UpdateTreeView();
        }
    });
}

// The editors' rule has refused the close while a transfer, load or save waits for its reply
// inside this window's handlers; a window already closed closes without asking again.
bool frmProcess::closeBoxPressed() {
    if (closed_) return true;
    bool goAhead = false;
    {
        Transfer busy(*this);
        Traced(QStringLiteral("frmProcess_Form_QueryUnload"), [&](int32_t&) { goAhead = Form_QueryUnload(); });
    }
    closed_ = goAhead;
    return goAhead;
}

bool frmProcess::stopTransferForClose(std::function<void()> then) {
    if (batch_ == 0) return false;
    RequestBatchStop();
    afterStop_ = std::move(then);
    if (!afterStopTimer_) {
        // Once the handler that runs the transfer has returned (its messages answered), the stop
        // is over and the close comes back.
        afterStopTimer_ = new QTimer(this);
        afterStopTimer_->setInterval(10);
        connect(afterStopTimer_, &QTimer::timeout, this, [this] {
            if (batch_ > 0 || Busy()) return;
            afterStopTimer_->stop();
            ClearBatchStop();
            if (const std::function<void()> then = std::exchange(afterStop_, {})) then();
        });
    }
    afterStopTimer_->start();
    return true;
}

bool frmProcess::closeForProgramEnd() {
    if (closed_) return true;   // closed, and gone at the event loop's next turn
    // Refused as the close box is while a handler of this window waits.
    if (Busy()) return false;
    programEnding_ = true;
    close();
    programEnding_ = false;
    return closed_;
}

bool frmProcess::Form_QueryUnload() {
    if (EditSource() == 1 && InstrumentDataUnsaved) {
        const int answer = MsgBox(QStringLiteral("Save Instrument data to a Database file?"), vbQuestion | vbYesNoCancel);
        if (answer == vbCancel) return false;
        // A Save As the user cancels (or that fails) keeps the window open with its data.
        if (answer == vbYes && !saveAs()) return false;
    } else if (!offerToSaveFileEdits()) {
        return false;
    }
    // At the program's end the main window is about to go: its process list is not read again
    // and its polling not started.
    if (Comm_IsOnline() && !programEnding_) {
        MainWindowSide().loadProcesses();
        MainWindowSide().setUpdateTimerEnabled(true);
    }
    if (frmMain* main = MainForm()) main->setEnabled(true);
    return true;
}

void frmProcess::cmdOK_Click() {
    if (Busy()) return;
    close();
}

void frmProcess::cmdCancel_Click() {
    if (Busy() || !loadProcesses_) return;
    Traced(QStringLiteral("frmProcess_cmdCancel_Click"), [&](int32_t&) {
        // What the window holds now comes back when the close is cancelled: the window then stays
        // open with its state.
        const auto keptProcesses = std::make_unique<ProcessTable>(ProcessList);
        const auto keptLayers = std::make_unique<LayerTable>(LayerPool);
        const auto keptFilms = std::make_unique<FilmTable>(FilmList);
        const auto keptMaterials = std::make_unique<MaterialTable>(MaterialList);
        ProcessList = *loadProcesses_;
        LayerPool = *loadLayers_;
        FilmList = *loadFilms_;
        MaterialList = *loadMaterials_;
        abandoning_ = true;
        close();
        abandoning_ = false;
        if (!closed_) {
            ProcessList = *keptProcesses;
            LayerPool = *keptLayers;
            FilmList = *keptFilms;
            MaterialList = *keptMaterials;
        }
    });
}

// ---------------------------------------------------------------------------------------------
// Transfer boxes and buttons

void frmProcess::chkAll_Click() {
    const bool on = chkAll->isChecked();
    TransferChoice.UpDnAll = on ? 1 : 0;
    if (on) {
        chkProcesses->setChecked(true);
        chkFilms->setChecked(true);
        chkMaterials->setChecked(true);
    }
    chkProcesses->setEnabled(!on);
    chkFilms->setEnabled(!on);
    chkMaterials->setEnabled(!on);
}

void frmProcess::chkProcesses_Click() { TransferChoice.UpDnProcesses = chkProcesses->isChecked() ? 1 : 0; }
void frmProcess::chkFilms_Click() { TransferChoice.UpDnSystem = chkFilms->isChecked() ? 1 : 0; }
void frmProcess::chkMaterials_Click() { TransferChoice.UpDnMaterials = chkMaterials->isChecked() ? 1 : 0; }

// ---------------------------------------------------------------------------------------------
// Batch transfers

frmProcess::BatchScope::BatchScope(frmProcess& form) : form_(form), busy_(form) { ++form_.batch_; }
frmProcess::BatchScope::~BatchScope() { --form_.batch_; }

int16_t frmProcess::UploadGroup(int g) {
    const BatchScope batch(*this);
    return BatchRunner(InstrumentDataUnsaved).UploadGroup(g);
}

bool frmProcess::UploadAll() {
    const BatchScope batch(*this);
    return BatchRunner(InstrumentDataUnsaved).UploadAll([this] { setCaption(QStringLiteral("Edit - [Instrument Upload]")); });
}

int16_t frmProcess::DownloadGroup(int g) {
    const BatchScope batch(*this);
    return BatchRunner(InstrumentDataUnsaved).DownloadGroup(g);
}

bool frmProcess::setFromCurrentFile() const {
    // A set read from the instrument belongs to a file only once it has been saved to it (Save
    // and Save As clear the flag, as an open does).
    return !InstrumentDataUnsaved;
}

bool frmProcess::DownloadAll() {
    const BatchScope batch(*this);
    // The save into the current file fits only a set that came from that file (opened from it or
    // saved to it, no upload since): a set read from the instrument is saved where the user says.
    const bool fromFile = setFromCurrentFile();
    const bool complete = BatchRunner(InstrumentDataUnsaved).DownloadAll(fromFile ? CurrentDbPath : QString());
    if (!complete) return false;
    if (fromFile) {
        noteFileState();
        return true;
    }
    if (MsgBox(QStringLiteral("Save Instrument data to a Database file?"), vbQuestion | vbYesNo) == vbYes) saveAs();
    return true;
}

void frmProcess::transferSelectedGroups(bool upload) {
    const BatchScope batch(*this);
    BatchRunner(InstrumentDataUnsaved)
        .TransferChosen(upload, TransferChoice.UpDnProcesses != 0, TransferChoice.UpDnSystem != 0,
                        TransferChoice.UpDnMaterials != 0);
}

void frmProcess::cmdUpLoad_Click() {
    if (Busy()) return;
    // The upload replaces the set: edits of the present file are offered for saving first, as
    // File Open does.
    if (!offerToSaveFileEdits()) return;
    const BatchScope batch(*this);
    setTransferButtonsEnabled(false);
    Traced(QStringLiteral("frmProcess_cmdUpLoad_Click"), [&](int32_t& line) {
        line = 1;
        if (TransferChoice.UpDnAll != 0) {
            UploadAll();
        } else {
            transferSelectedGroups(true);
        }
        line = 2;
        UpdateTreeView();
    });
    setTransferButtonsEnabled(true);
}

void frmProcess::cmdDownLoad_Click() {
    if (Busy()) return;
    const BatchScope batch(*this);
    setTransferButtonsEnabled(false);
    Traced(QStringLiteral("frmProcess_cmdDownLoad_Click"), [&](int32_t& line) {
        line = 1;
        if (!DownloadValuesAccepted(ChosenDownloadGroups(TransferChoice.UpDnAll != 0, TransferChoice.UpDnProcesses != 0,
                                                         TransferChoice.UpDnSystem != 0, TransferChoice.UpDnMaterials != 0),
                                    Comm_GetChannels()))
            return;
        if (TransferChoice.UpDnAll != 0) {
            const int answer = MsgBox(QStringLiteral("This will completely overwrite KDX-740 data.") + kCrLf +
                                          QStringLiteral("Save the current KDX-740 setup before download?"),
                                      vbExclamation | vbYesNoCancel);
            line = 2;
            if (answer == vbYes)
                downloadWithSave();
            else if (answer == vbNo)
                DownloadAll();
        } else {
            line = 3;
            transferSelectedGroups(false);
        }
    });
    setTransferButtonsEnabled(true);
}

void frmProcess::downloadWithSave() {
    // The set to download waits in the scratch file while the instrument's present setup is read
    // and kept; nothing is written to the instrument unless each of these steps succeeded. A step
    // that fails has told its own failure; one more message says that the download was dropped.
    const auto abandoned = [](const QString& why) {
        MsgBox(QStringLiteral("Download stopped: nothing was written to the instrument.") + kCrLf + why, vbOKOnly);
    };
    const QString scratch = QStringLiteral("TempDB");
    // The file cannot hold which records no upload read: the note goes along with the set.
    const UnreadRecords unreadToSend = Unread();
    if (!DBSave(scratch)) {
        abandoned(QStringLiteral("The setup to download could not be saved to ") + scratch + QStringLiteral("."));
        return;
    }
    const QString target = ChooseDatabaseToSave(this);
    if (target.isEmpty()) return;

    // Memory as it was (the set to download) comes back when a step fails.
    const auto before = ParameterSnapshot::Take();
    const QString pathBefore = CurrentDbPath;
    const bool unsavedBefore = InstrumentDataUnsaved;
    const int16_t sourceBefore = EditSource();
    const QString captionBefore = caption();
    auto putBack = [&] {
        before->Restore();
        CurrentDbPath = pathBefore;
        InstrumentDataUnsaved = unsavedBefore;
        SetEditSource(sourceBefore);
        setCaption(captionBefore);  // the upload named the instrument
    };
    if (!UploadAll()) {
        putBack();
        abandoned(QStringLiteral("The present KDX-740 setup could not be read."));
        return;
    }
    if (!DBSave(target)) {
        putBack();
        abandoned(QStringLiteral("The present KDX-740 setup could not be saved to ") + GetNamePart(target) +
                  QStringLiteral("."));
        return;
    }
    if (!DBOpen(scratch) || CurrentDbPath.isEmpty()) {
        // The instrument's setup is safe in the chosen file; the set to download is not in memory.
        putBack();
        abandoned(QStringLiteral("The setup to download could not be reopened from ") + scratch +
                  QStringLiteral("; the present KDX-740 setup is saved in ") + GetNamePart(target) +
                  QStringLiteral("."));
        return;
    }
    Unread() = unreadToSend;
    setDbCaption();
    InstrumentDataUnsaved = false;
    SetEditSource(0);
    noteFileState();
    DownloadAll();
}

// ---------------------------------------------------------------------------------------------
// File menu

bool frmProcess::openDatabase() {
    cFileDialog dlg;
    dlg.sethWndParent(this);
    dlg.setFilter(DbFilter());
    dlg.setFilterIndex(1);
    dlg.setFileName(CurrentDbPath);
    dlg.setInitialDir(ProgramFolder());
    if (!dlg.Show(true) || dlg.FileName().isEmpty()) return false;
    // The open replaces the whole set: edits of the present file are offered for saving first.
    if (!offerToSaveFileEdits()) return false;

    Transfer busy(*this);
    // A file that cannot be opened leaves the window's data as it was (the load has already
    // reset the tables and reported the failure).
    const auto before = ParameterSnapshot::Take();
    const QString pathBefore = CurrentDbPath;
    if (DBOpen(dlg.FileName()) && !CurrentDbPath.isEmpty()) {
        setDbCaption();
        InstrumentDataUnsaved = false;
        SetEditSource(0);
        noteFileState();
        UpdateTreeView();
        return true;
    }
    before->Restore();
    // The window's file stays its file. A name that names no file (the settings' default before
    // any file was made) does not come back: the window has no file, and says so.
    if (FileExists(pathBefore))
        CurrentDbPath = pathBefore;
    else if (EditSource() == 0)
        setDbCaption();
    return false;
}

void frmProcess::mnuFileOpen_Click() {
    if (Busy()) return;
    Traced(QStringLiteral("frmProcess_mnuFileOpen_Click"), [&](int32_t&) { openDatabase(); });
}

void frmProcess::mnuFileSave_Click() {
    if (Busy()) return;
    // Without a file (after a failed or cancelled open, or a name that names no file) there is
    // nothing to save into: the user is asked for a name as Save As does, rather than a file of
    // that name being made unasked in the current folder.
    if (CurrentDbPath.trimmed().isEmpty() || !FileExists(CurrentDbPath)) {
        mnuFileSaveAs_Click();
        return;
    }
    Transfer busy(*this);
    Traced(QStringLiteral("frmProcess_mnuFileSave_Click"), [&](int32_t&) {
        if (DBSave(CurrentDbPath)) {
            InstrumentDataUnsaved = false;
            noteFileState();
            TellIfPartialSet(CurrentDbPath);
        }
    });
}

bool frmProcess::saveAs() {
    const QString target = ChooseDatabaseToSave(this);
    if (target.isEmpty()) return false;
    Transfer busy(*this);
    CurrentDbPath = target;
    const bool saved = DBSave(CurrentDbPath);
    if (saved) {
        InstrumentDataUnsaved = false;
        noteFileState();
    }
    setDbCaption();
    if (saved) TellIfPartialSet(CurrentDbPath);
    return saved;
}

void frmProcess::noteFileState() {
    fileState_ = ParameterSnapshot::Take();
    filePath_ = CurrentDbPath;
}

bool frmProcess::fileEditsUnsaved() const {
    return fileState_ && !abandoning_ && !InstrumentDataUnsaved && !filePath_.isEmpty() &&
           CurrentDbPath == filePath_ && !fileState_->Current();
}

bool frmProcess::offerToSaveFileEdits() {
    if (!fileEditsUnsaved()) return true;
    const int answer = MsgBox(QStringLiteral("Save changes to the Database file ") + GetNamePart(filePath_) +
                                  QStringLiteral("?"),
                              vbQuestion | vbYesNoCancel);
    if (answer == vbCancel) return false;
    if (answer != vbYes) return true;
    Transfer busy(*this);
    // A save that fails has told why; what was to be replaced stays, so nothing is lost.
    if (!DBSave(filePath_)) return false;
    noteFileState();
    TellIfPartialSet(filePath_);
    return true;
}

void frmProcess::mnuFileSaveAs_Click() {
    if (Busy()) return;
    Traced(QStringLiteral("frmProcess_mnuFileSaveAs_Click"), [&](int32_t&) { saveAs(); });
}

// ---------------------------------------------------------------------------------------------
// Edit menu

void frmProcess::showSubEditor(ProcessSubEditor which, bool onlineNote) {
    if (Busy()) return;
    const SubEditorShow& show = g_subEditors[static_cast<size_t>(which)];
    if (!show) return;
    Traced(QStringLiteral("frmProcess_ShowEditor"), [&](int32_t&) {
        if (onlineNote && !CommLink().OnlineWarningShown) {
            MsgBox(QStringLiteral("Sensor, Source, and Logic changes require instrument on line."), vbOKOnly);
            CommLink().OnlineWarningShown = true;
        }
        Transfer busy(*this);
        show(this);
    });
}

void frmProcess::mnuEditFilms_Click() { showSubEditor(ProcessSubEditor::Film, false); }
void frmProcess::mnuEditMaterials_Click() { showSubEditor(ProcessSubEditor::Material, false); }
void frmProcess::mnuEditSensors_Click() { showSubEditor(ProcessSubEditor::Sensors, true); }
void frmProcess::mnuEditSources_Click() { showSubEditor(ProcessSubEditor::Sources, true); }
void frmProcess::mnuEditIO_Click() { showSubEditor(ProcessSubEditor::IO, false); }
void frmProcess::mnuEditLogic_Click() { showSubEditor(ProcessSubEditor::Logic, true); }
void frmProcess::mnuEditSystem_Click() { showSubEditor(ProcessSubEditor::System, false); }
