#include "link/frmComm.h"

#include "link/Comm.h"
#include "platform/SocketControl.h"

#include "support/MainWindowHooks.h"
#include "support/ScreenReader.h"
#include "support/Shell.h"
#include "support/TextHelpers.h"
#include "support/WindowPlacement.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace {
QPointer<frmComm> g_form;

// The main window is the setup window's owner (it is centred on it).
QWidget* MainWindowWidget() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == QLatin1String("frmMain")) return w;
    return nullptr;
}

template <typename T>
T* named(T* w, const char* name) {
    w->setObjectName(QString::fromLatin1(name));
    return w;
}

// The name a screen reader gives the control: without one of its own, a field in a frame is
// named after the frame ("Comm Port" for the address and the port alike).
template <typename T>
T* spoken(T* w, const QString& name) {
    w->setAccessibleName(name);
    return w;
}
}  // namespace

frmComm::frmComm(QWidget* owner) : QDialog(owner, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                                                      Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint) {
    setObjectName(QStringLiteral("frmComm"));
    setWindowTitle(QStringLiteral("KDX-740 Comm Setup"));
    setAttribute(Qt::WA_DeleteOnClose);
    setModal(false);

    Frame1 = named(new QGroupBox(QStringLiteral("Comm Port"), this), "Frame1");
    const char* optNames[3] = {"optComm(0)", "optComm(1)", "optComm(2)"};
    const QString optCaptions[3] = {QStringLiteral("&RS-232"), QStringLiteral("&USB"), QStringLiteral("&Ethernet")};
    const QString optTips[3] = {QStringLiteral("Select RS-242 communications."), QStringLiteral("Select USB communications."),
                                QStringLiteral("Select Ethernet communications.")};
    for (int i = 0; i < 3; ++i) {
        optComm[i] = spoken(named(new QRadioButton(optCaptions[i], Frame1), optNames[i]),
                            QString(optCaptions[i]).remove(QLatin1Char('&')));
        optComm[i]->setToolTip(optTips[i]);
        connect(optComm[i], &QRadioButton::clicked, this, [this, i] { optComm_Click(i); });
    }
    cboRS232 = spoken(named(new QComboBox(Frame1), "cboRS232"), QStringLiteral("RS-232 Port"));
    for (int i = 1; i <= 9; ++i) cboRS232->addItem(QStringLiteral("COM") + QString::number(i));
    lblBaud = named(new QLabel(QStringLiteral("Baud"), Frame1), "lblBaud");
    cboBaud = spoken(named(new QComboBox(Frame1), "cboBaud"), QStringLiteral("RS-232 Baud Rate"));
    cboBaud->setToolTip(QStringLiteral("Select RS-232 baud rate."));
    cboUSB = spoken(named(new QComboBox(Frame1), "cboUSB"), QStringLiteral("USB Device"));
    txtEAddr = spoken(named(new QLineEdit(Frame1), "txtEAddr"), QStringLiteral("Ethernet Address"));
    txtEAddr->setToolTip(QStringLiteral("KDX-700 Ethernet address, typically 192.168.1.200."));
    cmdESetup = spoken(named(new QPushButton(QStringLiteral("&Setup"), Frame1), "cmdESetup"), QStringLiteral("Setup"));
    cmdESetup->setProperty("Tag", QStringLiteral("Run KDX-700 Ethernet setup program."));
    cmdESetup->setAutoDefault(false);
    lblPort = named(new QLabel(QStringLiteral("Port"), Frame1), "lblPort");
    txtEport = spoken(named(new QLineEdit(Frame1), "txtEport"), QStringLiteral("Ethernet Port"));
    txtEport->setToolTip(QStringLiteral("KDX-700 Ethernet port, typically 2101."));

    // On this desktop a screen reader takes a combo box's label from the label that names it;
    // the fields beside a caption are read with it too.
    lblBaud->setBuddy(cboBaud);
    for (QComboBox* c : {cboRS232, cboBaud, cboUSB}) NameListAfterField(c);
    lblPort->setBuddy(txtEport);
    auto* g1 = new QGridLayout(Frame1);
    g1->addWidget(optComm[0], 0, 0);
    g1->addWidget(cboRS232, 0, 1);
    g1->addWidget(lblBaud, 0, 2);
    g1->addWidget(cboBaud, 0, 3);
    g1->addWidget(optComm[1], 1, 0);
    g1->addWidget(cboUSB, 1, 1, 1, 3);
    g1->addWidget(optComm[2], 2, 0);
    g1->addWidget(txtEAddr, 2, 1, 1, 2);
    g1->addWidget(cmdESetup, 2, 3);
    g1->addWidget(lblPort, 3, 0, Qt::AlignRight);
    g1->addWidget(txtEport, 3, 1);

    chkStart = spoken(named(new QCheckBox(QStringLiteral("Search at Start"), this), "chkStart"),
                      QStringLiteral("Search at Start"));
    chkStart->setToolTip(QStringLiteral("Search for instrument when program starts."));
    chkSum = spoken(named(new QCheckBox(QStringLiteral("Use Checksum"), this), "chkSum"), QStringLiteral("Use Checksum"));
    chkSum->setToolTip(QStringLiteral("Use message checksums."));
    cmdFind = spoken(named(new QPushButton(QStringLiteral("&Find"), this), "cmdFind"), QStringLiteral("Find"));
    cmdFind->setToolTip(QStringLiteral("Search for an instrument on the selected comm port."));
    cmdFind->setAutoDefault(false);
    cmdOK = spoken(named(new QPushButton(QStringLiteral("&Close"), this), "cmdOK"), QStringLiteral("Close"));
    cmdOK->setToolTip(QStringLiteral("Close this form."));
    cmdOK->setAutoDefault(false);

    Frame2 = named(new QGroupBox(this), "Frame2");
    Label2 = named(new QLabel(QStringLiteral("Command:"), Frame2), "Label2");
    txtSend = spoken(named(new QLineEdit(Frame2), "txtSend"), QStringLiteral("Command"));
    txtSend->setToolTip(QStringLiteral("Enter a command to send."));
    cmdSend = spoken(named(new QPushButton(QStringLiteral("&Send"), Frame2), "cmdSend"), QStringLiteral("Send"));
    cmdSend->setToolTip(QStringLiteral("Send command to the instrument."));
    cmdSend->setDefault(true);
    Label3 = named(new QLabel(QStringLiteral("Response:"), Frame2), "Label3");
    txtRcv = spoken(named(new QPlainTextEdit(Frame2), "txtRcv"), QStringLiteral("Response"));
    txtRcv->setReadOnly(true);
    txtRcv->setToolTip(QStringLiteral("Instrument response to the command."));
    txtRcv->setFixedHeight(60);
    // The text area inside the box reports the box's focus as its own, so it is named as the box.
    txtRcv->viewport()->setAccessibleName(txtRcv->accessibleName());
    Label2->setBuddy(txtSend);
    Label3->setBuddy(txtRcv);

    auto* g2 = new QGridLayout(Frame2);
    g2->addWidget(Label2, 0, 0, 1, 2);
    g2->addWidget(txtSend, 1, 0);
    g2->addWidget(cmdSend, 1, 1);
    g2->addWidget(Label3, 2, 0, 1, 2);
    g2->addWidget(txtRcv, 3, 0, 1, 2);

    auto* right = new QVBoxLayout;
    right->addWidget(cmdOK);
    right->addWidget(cmdFind);
    right->addWidget(chkStart);
    right->addWidget(chkSum);
    right->addStretch(1);
    auto* left = new QVBoxLayout;
    left->addWidget(Frame1);
    left->addWidget(Frame2);
    auto* columns = new QHBoxLayout;
    columns->addLayout(left, 1);
    columns->addLayout(right);
    lblStatus = named(new QLabel(this), "lblStatus");
    lblStatus->setWordWrap(true);
    lblStatus->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // A screen reader names the label by the reason it shows; while it shows none it takes no
    // focus (showPortStatus).
    lblStatus->setFocusPolicy(Qt::NoFocus);
    lblStatus->hide();
    auto* top = new QVBoxLayout(this);
    top->addLayout(columns);
    top->addWidget(lblStatus);

    connect(cboRS232, &QComboBox::activated, this, [this](int) { cboRS232_Click(); });
    connect(cboBaud, &QComboBox::activated, this, [this](int) { cboBaud_Click(); });
    connect(cboUSB, &QComboBox::activated, this, [this](int) { cboUSB_Click(); });
    connect(chkSum, &QCheckBox::clicked, this, [this] { chkSum_Click(); });
    connect(chkStart, &QCheckBox::clicked, this, [this] { chkStart_Click(); });
    connect(txtEport, &QLineEdit::editingFinished, this, [this] { txtEPort_LostFocus(); });
    connect(txtEAddr, &QLineEdit::editingFinished, this, [this] { txtEAddr_LostFocus(); });
    connect(cmdFind, &QPushButton::clicked, this, [this] { cmdFind_Click(); });
    connect(cmdSend, &QPushButton::clicked, this, [this] { cmdSend_Click(); });
    connect(cmdESetup, &QPushButton::clicked, this, [this] { cmdESetup_Click(); });
    connect(cmdOK, &QPushButton::clicked, this, [this] { cmdOK_Click(); });

    Form_Load();
    // Room for a reason of a few lines, so the fixed size need not change when one is shown.
    lblStatus->setMinimumHeight(lblStatus->fontMetrics().lineSpacing() * 3);
    lblStatus->show();
    adjustSize();
    setFixedSize(sizeHint());
    showPortStatus();
    // The first field: the transport in use.
    for (QRadioButton* o : optComm)
        if (o->isChecked()) o->setFocus(Qt::OtherFocusReason);
}

frmComm::~frmComm() {
    // Unloading by any road gives the main window its on-line state back.
    if (!unloaded_) Form_Unload();
}

void frmComm::Form_Load() {
    Loading = true;
    setProperty("HelpContextID", 130);
    MainWindowSide().setUpdateTimerEnabled(false);
    if (CommSettings.RS232Port > 0 && CommSettings.RS232Port <= cboRS232->count()) cboRS232->setCurrentIndex(CommSettings.RS232Port - 1);
    for (int i = 0; i < 4; ++i) cboBaud->addItem(CommSettings.BaudRates[i]);
    if (CommSettings.RS232Baud >= 0 && CommSettings.RS232Baud < cboBaud->count()) cboBaud->setCurrentIndex(CommSettings.RS232Baud);
    txtEport->setText(CommSettings.EPort);
    txtEAddr->setText(CommSettings.EAddress);
    // Checked exactly when the setting has that effect: frames carry check characters above 0,
    // the search at start runs for 1.
    chkSum->setChecked(CommSettings.CheckSum > 0);
    chkStart->setChecked(CommSettings.SearchAtStart == 1);
    if (CommSettings.CommType >= 0 && CommSettings.CommType <= 2) {
        optComm[CommSettings.CommType]->setChecked(true);
        optComm_Click(CommSettings.CommType);
    }
    Loading = false;
}

void frmComm::optComm_Click(int index) {
    CommSettings.CommType = static_cast<int16_t>(index);
    const bool serial = index == 0, usb = index == 1, ethernet = index == 2;
    if (serial && !Loading) {
        Comm_ClosePort();
        Comm_OpenPort(CommSettings.RS232Port);
    }
    if (!Loading) showPortStatus();
    cboRS232->setVisible(serial);
    cboBaud->setVisible(serial);
    lblBaud->setVisible(serial);
    cboUSB->setVisible(usb);
    txtEport->setVisible(ethernet);
    txtEAddr->setVisible(ethernet);
    cmdESetup->setVisible(ethernet);
    lblPort->setVisible(ethernet);
    if (usb) LoadUSBList();
}

void frmComm::cboRS232_Click() {
    if (Loading) return;
    Comm_ClosePort();
    CommSettings.RS232Port = static_cast<int16_t>(cboRS232->currentIndex() + 1);
    Comm_OpenPort(CommSettings.RS232Port);
    showPortStatus();
}

void frmComm::cboBaud_Click() {
    if (Loading) return;
    Comm_ClosePort();
    CommSettings.RS232Baud = static_cast<int16_t>(cboBaud->currentIndex());
    Comm_OpenPort(CommSettings.RS232Port);
    showPortStatus();
}

void frmComm::cboUSB_Click() {
    if (Loading) return;
    CommSettings.USBDevice = cboUSB->currentText();
}

void frmComm::chkSum_Click() {
    if (Loading) return;
    CommSettings.CheckSum = chkSum->isChecked() ? 1 : 0;
}

void frmComm::chkStart_Click() {
    if (Loading) return;
    CommSettings.SearchAtStart = chkStart->isChecked() ? 1 : 0;
}

void frmComm::txtEPort_LostFocus() { CommSettings.EPort = txtEport->text(); }
void frmComm::txtEAddr_LostFocus() { CommSettings.EAddress = txtEAddr->text(); }

void frmComm::LoadUSBList() {
    const QSignalBlocker block(cboUSB);
    cboUSB->clear();
    for (int i = 0; i < CommLink().USBDeviceCount && i < 8; ++i) cboUSB->addItem(CommLink().USBSerials[i]);
    if (cboUSB->count() == 0) return;
    int index = FindStringComboBox(cboUSB, CommSettings.USBDevice, false);
    if (index == -1) index = 0;
    cboUSB->setCurrentIndex(index);
    cboUSB_Click();
}

void frmComm::cmdFind_Click() {
    if (FindBusy) return;
    FindBusy = true;
    ++busy_;
    // A search that finds the instrument reads its processes with the main window disabled, which
    // takes the focus from this window's controls and the activation from this window; both come
    // back to where the user pressed Find, so the next key goes on from there.
    const bool wasActive = isActiveWindow();
    const QPointer<QWidget> hadFocus = focusWidget();
    txtSend->setText(QStringLiteral("@"));
    if (Comm_Connect()) {
        txtRcv->setPlainText(Comm_GetID());
        if (optComm[1]->isChecked()) LoadUSBList();
    }
    // A refused search is told even when its reason is the one shown already.
    showPortStatus(!CommLink().Online);
    FindBusy = false;
    if (wasActive && isVisible()) giveFocusBack(hadFocus ? hadFocus.data() : cmdFind);
    finishHandler();
}

void frmComm::giveFocusBack(QWidget* control) {
    if (!isActiveWindow()) activateWindow();
    QWidget* target =
        control->isVisibleTo(this) && control->isEnabled() && control->focusPolicy() != Qt::NoFocus ? control : cmdFind;
    if (!target->hasFocus()) target->setFocus(Qt::OtherFocusReason);
}

void frmComm::cmdSend_Click() {
    if (!cmdSend->isEnabled()) return;
    ++busy_;
    const QCursor old = cursor();
    setCursor(Qt::WaitCursor);
    cmdSend->setEnabled(false);
    txtRcv->clear();
    QCoreApplication::processEvents();
    QString shown = Comm_SendCommand(txtSend->text());
    if (Comm_GetStatus() != 0) shown = Comm_ErrorText(Comm_GetStatus());
    txtRcv->setPlainText(shown);
    cmdSend->setEnabled(true);
    setCursor(old);
    finishHandler();
}

void frmComm::cmdESetup_Click() {
    cShellExecute shell;
    shell.LaunchProgram(this, QStringLiteral("dgdiscvr.exe"), QString(), QString(), 10);
}

void frmComm::cmdOK_Click() {
    close();
}

void frmComm::showPortStatus(bool tellAgain) {
    // The serial port's reason, or why the instrument's Ethernet address gave no connection; a
    // USB search fails by the connect's own messages.
    QString reason;
    if (CommSettings.CommType == 0) {
        reason = CommLink().PortFailure;
    } else if (CommSettings.CommType == 2 && !Comm_IsOnline()) {
        const SocketControl* s = Comm_SocketControl();
        const QString why = s ? s->failureText() : QString();
        if (!why.isEmpty())
            reason = s->remoteHost() + QStringLiteral(" port ") + QString::number(s->remotePort()) +
                     QStringLiteral(" cannot be connected: ") + why +
                     QStringLiteral(". Verify the Ethernet address and port and that the instrument is on the "
                                    "network, then press Find.");
    }
    const bool same = lblStatus->text() == reason;
    // A changed text tells a screen reader itself (the label's name is its text).
    lblStatus->setText(reason);
    // A reason can be selected and copied with the mouse; an empty label takes no focus.
    lblStatus->setFocusPolicy(reason.isEmpty() ? Qt::NoFocus : Qt::ClickFocus);
    if (reason.isEmpty() && lblStatus->hasFocus()) cmdFind->setFocus(Qt::OtherFocusReason);
    if (tellAgain && same && !reason.isEmpty()) TellNameChanged(lblStatus);
}

void frmComm::finishHandler() {
    --busy_;
    if (busy_ == 0 && closePending_) {
        closePending_ = false;
        close();
    }
}

void frmComm::closeEvent(QCloseEvent* event) {
    if (busy_ > 0) {
        // A handler of this window waits on the instrument: the window goes when it is done.
        closePending_ = true;
        event->ignore();
        return;
    }
    Form_Unload();
    event->accept();
}

void frmComm::reject() {
    close();
}

void frmComm::Form_Unload() {
    unloaded_ = true;
    MainWindowSide().setRunControlsEnabled(CommLink().Online);
    MainWindowSide().setUpdateTimerEnabled(CommLink().Online);
    if (g_form == this) g_form = nullptr;
}

frmComm* CommSetupForm() {
    if (!g_form) g_form = new frmComm(MainWindowWidget());
    return g_form.data();
}

frmComm* CommSetupFormIfLoaded() {
    return g_form.data();
}

void ShowCommSetup() {
    frmComm* form = CommSetupForm();
    if (form->isVisible()) return;
    form->showPortStatus();
    FormOnTop(form, true);
    form->show();
}

void ShowCommSetupOnTop(frmComm* form) {
    if (!form) return;
    form->showPortStatus();
    FormOnTop(form, true);
    form->show();
}
