// The film editor window: its controls, opening, the film and material lists, OK, Cancel, the
// close box and the transfers. The three pages are in FilmPages.cpp.
#include "editors/process/frmFilm.h"

#include "editors/grid/ParamGrid.h"
#include "editors/process/CurrentRecords.h"
#include "editors/process/FilmTransfer.h"
#include "link/Comm.h"
#include "support/ErrHandler.h"
#include "support/ScreenReader.h"
#include "support/TextHelpers.h"

#include <QCloseEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace {
QString N(int n) { return QString::number(n); }

// A caption that carries a number is read out by assistive tools as it is shown ("Film 7:").
void ShowCaption(QLabel* label, const QString& text) {
    label->setText(text);
    label->setAccessibleName(text);
}
void ShowCaption(QRadioButton* option, const QString& text) {
    option->setText(text);
    option->setAccessibleName(text);
}
}  // namespace

frmFilm::frmFilm(QWidget* owner) : EditorDialog(owner, QStringLiteral("frmFilm"), QStringLiteral("Film Edit")) {
    setProperty("HelpContextID", kHelpContextID);
    buildControls();
}

frmFilm::~frmFilm() = default;

FilmRecord& frmFilm::shown() { return FilmList[static_cast<size_t>(filmNum_)]; }

void frmFilm::buildControls() {
    QFont bold = font();
    bold.setBold(true);

    auto named = [](QWidget* w, const char* name, const QString& accessible) {
        w->setObjectName(QLatin1String(name));
        w->setAccessibleName(accessible);
    };

    lblNumber = new QLabel(this);
    lblNumber->setObjectName(QStringLiteral("lblNumber"));
    lblNumber->setFont(bold);
    cboFilms = new FilmCombo(this);
    named(cboFilms, "cboFilms", QStringLiteral("Films"));
    cboFilms->setMaxVisibleItems(20);
    NameListAfterField(cboFilms);
    cboFilms->setToolTip(QStringLiteral("Select and name film."));
    cboFilms->setValidator(new QRegularExpressionValidator(SendableNamePattern(), cboFilms));
    // The combo itself holds the focus for its text (the text field's focus goes to it), so its
    // focus loss is watched there.
    cboFilms->installEventFilter(this);

    lblMaterial = new QLabel(this);
    lblMaterial->setObjectName(QStringLiteral("lblMaterial"));
    lblMaterial->setFont(bold);
    cboMaterials = new QComboBox(this);
    named(cboMaterials, "cboMaterials", QStringLiteral("Materials"));
    cboMaterials->setMaxVisibleItems(20);
    NameListAfterField(cboMaterials);
    cboMaterials->setToolTip(QStringLiteral("Select a material for this film."));
    // On this desktop a screen reader reads a combo box by the entry it shows and its label by
    // the label that names it ("Film 7:", "Material 2:").
    lblNumber->setBuddy(cboFilms);
    lblMaterial->setBuddy(cboMaterials);

    grdFilm = new ParamGrid(this, QStringLiteral("Deposit"));
    grdA3 = new ParamGrid(this, QStringLiteral("Pre/Post"));
    grdA5 = new ParamGrid(this, QStringLiteral("Sensors"));
    grdFilm->setObjectName(QStringLiteral("grdFilm"));
    grdA3->setObjectName(QStringLiteral("grdA3"));
    grdA5->setObjectName(QStringLiteral("grdA5"));

    cmdOK = makeButton(QStringLiteral("cmdOK"), QStringLiteral("&OK"), QString(), true);
    cmdCancel = makeButton(QStringLiteral("cmdCancel"), QStringLiteral("&Cancel"),
                           QStringLiteral("Close form and abandon changes."), true);
    cmdCancel->hide();

    fraUpDn = new QGroupBox(this);
    fraUpDn->setObjectName(QStringLiteral("fraUpDn"));
    cmdDnLoad = makeButton(QStringLiteral("cmdDnLoad"), QStringLiteral("DnLoad ->"));
    cmdUpLoad = makeButton(QStringLiteral("cmdUpLoad"), QStringLiteral("<- UpLoad"));
    cmdDnLoad->setEnabled(false);
    cmdUpLoad->setEnabled(false);
    optSelect[0] = new QRadioButton(QStringLiteral("All Films"), fraUpDn);
    named(optSelect[0], "optSelect0", QStringLiteral("All Films"));
    optSelect[1] = new QRadioButton(fraUpDn);
    optSelect[1]->setObjectName(QStringLiteral("optSelect1"));
    ShowCaption(optSelect[1], QStringLiteral("Film 1"));
    optSelect[1]->setChecked(true);
    auto* upDn = new QVBoxLayout(fraUpDn);
    cmdDnLoad->setParent(fraUpDn);
    cmdUpLoad->setParent(fraUpDn);
    upDn->addWidget(cmdDnLoad);
    upDn->addWidget(cmdUpLoad);
    upDn->addWidget(optSelect[0]);
    upDn->addWidget(optSelect[1]);

    // Sized from the font: the lists show a whole 16-character name, the labels a 3-digit number.
    const QFontMetrics boldMetrics(bold);
    const QFontMetrics metrics(font());
    const int nameWidth = metrics.horizontalAdvance(QStringLiteral("W").repeated(16));
    cboFilms->setMinimumWidth(nameWidth);
    cboMaterials->setMinimumWidth(nameWidth);
    lblNumber->setMinimumWidth(boldMetrics.horizontalAdvance(QStringLiteral("Film 50:")) + 4);
    lblMaterial->setMinimumWidth(boldMetrics.horizontalAdvance(QStringLiteral("Material 100:")) + 4);

    auto* top = new QHBoxLayout;
    top->addWidget(lblNumber);
    top->addWidget(cboFilms);
    top->addSpacing(metrics.averageCharWidth() * 3);
    top->addWidget(lblMaterial);
    top->addWidget(cboMaterials);
    top->addStretch(1);

    auto* grids = new QHBoxLayout;
    grids->addWidget(grdFilm, 0, Qt::AlignTop);
    grids->addWidget(grdA3, 0, Qt::AlignTop);
    grids->addWidget(grdA5, 0, Qt::AlignTop);

    auto* left = new QVBoxLayout;
    left->addLayout(top);
    left->addLayout(grids);

    auto* right = new QVBoxLayout;
    right->addWidget(cmdOK);
    right->addWidget(cmdCancel);
    right->addStretch(1);
    right->addWidget(fraUpDn);

    auto* all = new QHBoxLayout(this);
    all->addLayout(left);
    all->addLayout(right);
    all->setSizeConstraint(QLayout::SetFixedSize);

    connect(cboFilms, qOverload<int>(&QComboBox::currentIndexChanged), this, [this] { cboFilms_Click(); });
    connect(cboFilms, &FilmCombo::dropDown, this, &frmFilm::cboFilms_DropDown);
    connect(cboFilms->lineEdit(), &QLineEdit::textEdited, this, [this] { typed_ = true; });
    connect(cboMaterials, qOverload<int>(&QComboBox::currentIndexChanged), this, [this] { cboMaterials_Click(); });
    connect(cmdOK, &QPushButton::clicked, this, &frmFilm::cmdOK_Click);
    connect(cmdCancel, &QPushButton::clicked, this, &frmFilm::cmdCancel_Click);
    connect(cmdUpLoad, &QPushButton::clicked, this, &frmFilm::cmdUpLoad_Click);
    connect(cmdDnLoad, &QPushButton::clicked, this, &frmFilm::cmdDnLoad_Click);
}

// ---------------------------------------------------------------------------------------------
// Opening

void frmFilm::Form_Load() {
    const bool online = Comm_IsOnline();
    cmdUpLoad->setEnabled(online);
    cmdDnLoad->setEnabled(online);
    // The window opens on film 1 when the current film is none of the 50.
    filmNum_ = IsFilmNum(CurrentFilmNum) ? CurrentFilmNum : 1;
    InitGridFilm();
    InitGridA3();
    InitGridA5();
    LoadGridFilm();
    LoadGridA3();
    LoadGridA5();
    // The labels follow the film list's click, which a film already selected does not raise.
    showFilmNumber();
    adjustSize();
}

void frmFilm::showFilmNumber() {
    ShowCaption(lblNumber, QStringLiteral("Film ") + N(filmNum_) + QStringLiteral(":"));
    ShowCaption(optSelect[1], QStringLiteral("Film ") + N(filmNum_));
    // The list's text holds the focus for the list (the window opens on it): it is the shown
    // film's name, which typing renames.
    cboFilms->lineEdit()->setAccessibleName(QStringLiteral("Film ") + N(filmNum_) + QStringLiteral(" Name"));
}

void frmFilm::SetFilmNum(int n) {
    if (!IsFilmNum(n)) return;
    filmNum_ = n;
    LoadGridFilm();
    LoadGridA3();
    LoadGridA5();
}

// ---------------------------------------------------------------------------------------------
// Film and material lists

void frmFilm::cboFilms_Click() {
    typed_ = false;
    SetFilmNum(cboFilms->currentIndex() + 1);
    showFilmNumber();
}

void frmFilm::renameFromTyping() {
    if (!typed_) return;
    typed_ = false;
    const int i = filmNum_ - 1;
    const QString text = cboFilms->currentText().trimmed();
    // The validator keeps out what the instrument's commands cannot carry; a paste is checked too.
    if (!IsSendableName(text)) {
        cboFilms->setEditText(shown().Name.str());
        return;
    }
    shown().Name = text;
    {
        const QSignalBlocker block(cboFilms);
        cboFilms->setItemText(i, shown().Name.str());
        cboFilms->setCurrentIndex(i);
    }
    // Selecting the entry again reloads the pages, as a fresh pick does.
    cboFilms_Click();
}

void frmFilm::cboFilms_DropDown() { renameFromTyping(); }
void frmFilm::cboFilms_LostFocus() { renameFromTyping(); }

void frmFilm::cboMaterials_Click() {
    const int i = cboMaterials->currentIndex();
    if (i >= 0 && i < NUM_MATERIALS) {
        shown().Material_Index = static_cast<int16_t>(i + 1);
    } else if (IsMaterialNum(shown().Material_Index)) {
        const QSignalBlocker block(cboMaterials);
        cboMaterials->setCurrentIndex(shown().Material_Index - 1);
    }
    ShowCaption(lblMaterial, QStringLiteral("Material ") + N(cboMaterials->currentIndex() + 1) + QStringLiteral(":"));
}

bool frmFilm::eventFilter(QObject* watched, QEvent* event) {
    if (watched == cboFilms && event->type() == QEvent::FocusOut) {
        const auto reason = static_cast<QFocusEvent*>(event)->reason();
        // A popup (the list itself), a menu or a message box is not the user leaving the list.
        if (reason != Qt::PopupFocusReason && reason != Qt::ActiveWindowFocusReason && reason != Qt::MenuBarFocusReason)
            cboFilms_LostFocus();
    }
    return EditorDialog::eventFilter(watched, event);
}

// ---------------------------------------------------------------------------------------------
// Closing

void frmFilm::cmdOK_Click() {
    if (Busy()) {
        pending_ = Pending::OK;
        return;
    }
    // A cell still open is committed first; a refused entry keeps the window open on it.
    if (!ParamGrid::CommitAll(this)) return;
    renameFromTyping();
    closeWindow(QDialog::Accepted);
}

void frmFilm::cmdCancel_Click() {
    if (Busy()) {
        pending_ = Pending::Cancel;
        return;
    }
    if (backup_) FilmList = *backup_;
    closeWindow(QDialog::Rejected);
}

bool frmFilm::closeBoxPressed() {
    // The close box keeps the edits, as OK does.
    if (!ParamGrid::CommitAll(this)) return false;
    renameFromTyping();
    return true;
}

void frmFilm::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape && Busy()) {
        event->accept();
        pending_ = Pending::Cancel;
        return;
    }
    EditorDialog::keyPressEvent(event);
}

void frmFilm::closeEvent(QCloseEvent* event) {
    if (Busy()) {
        // The close box waits for the transfer; it then acts as OK.
        event->ignore();
        if (pending_ == Pending::None) pending_ = Pending::OK;
        return;
    }
    EditorDialog::closeEvent(event);
}

void frmFilm::runPending() {
    const Pending p = pending_;
    pending_ = Pending::None;
    if (p == Pending::OK) cmdOK_Click();
    else if (p == Pending::Cancel) cmdCancel_Click();
}

// ---------------------------------------------------------------------------------------------
// Transfers

void frmFilm::cmdUpLoad_Click() {
    if (Busy()) return;
    ParamGrid::CommitAll(this);
    {
        Transfer transfer(*this, true);
        if (optSelect[0]->isChecked()) UploadAllFilms();
        else UploadFilm(filmNum_);
        LoadGridFilm();
        LoadGridA3();
        LoadGridA5();
    }
    runPending();
}

void frmFilm::cmdDnLoad_Click() {
    if (Busy()) return;
    ParamGrid::CommitAll(this);
    {
        Transfer transfer(*this, true);
        if (optSelect[0]->isChecked()) DownloadAllFilms();
        else DownloadFilm(filmNum_);
    }
    runPending();
}

void ShowFilmEditor(QWidget* owner) {
    frmFilm form(owner);
    form.Form_Load();
    form.runModal();
}
