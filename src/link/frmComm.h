#pragma once
// The communication setup window: the user chooses the transport and its settings, searches for
// the instrument and sends single commands by hand. Every change takes effect at once (there is
// no Cancel). While it is open the main window's polling timer is stopped; closing it gives the
// run controls and the timer the link's on-line state.
#include <QDialog>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;

class frmComm : public QDialog {
    Q_OBJECT
public:
    explicit frmComm(QWidget* owner = nullptr);
    ~frmComm() override;

    QGroupBox* Frame1 = nullptr;
    QRadioButton* optComm[3] = {};
    QComboBox* cboRS232 = nullptr;
    QLabel* lblBaud = nullptr;
    QComboBox* cboBaud = nullptr;
    QComboBox* cboUSB = nullptr;
    QLineEdit* txtEAddr = nullptr;
    QLabel* lblPort = nullptr;
    QLineEdit* txtEport = nullptr;
    QPushButton* cmdESetup = nullptr;
    QCheckBox* chkStart = nullptr;
    QCheckBox* chkSum = nullptr;
    QPushButton* cmdFind = nullptr;
    QPushButton* cmdOK = nullptr;
    QGroupBox* Frame2 = nullptr;
    QLabel* Label2 = nullptr;
    QLineEdit* txtSend = nullptr;
    QPushButton* cmdSend = nullptr;
    QLabel* Label3 = nullptr;
    QPlainTextEdit* txtRcv = nullptr;
    // Why the chosen serial port could not be opened, or why the Ethernet address gave no
    // connection (empty while it opens or connects, or USB is chosen).
    QLabel* lblStatus = nullptr;

    bool Loading = false;
    bool FindBusy = false;

    // Event handlers (public so the window's behaviour can be driven step by step).
    void optComm_Click(int index);
    void cboRS232_Click();
    void cboBaud_Click();
    void cboUSB_Click();
    void chkSum_Click();
    void chkStart_Click();
    void txtEPort_LostFocus();
    void txtEAddr_LostFocus();
    void cmdFind_Click();
    void cmdSend_Click();
    void cmdESetup_Click();
    void cmdOK_Click();

protected:
    void closeEvent(QCloseEvent* event) override;
    void reject() override;   // Esc closes the window like Close does

private:
    void Form_Load();
    void Form_Unload();
    void LoadUSBList();
    void finishHandler();
    // tellAgain: a screen reader hears the reason even when it is the one shown already.
    void showPortStatus(bool tellAgain = false);
    void giveFocusBack(QWidget* control);

    friend void ShowCommSetupOnTop(frmComm* form);
    friend void ShowCommSetup();

    int busy_ = 0;              // handlers waiting on the instrument
    bool closePending_ = false; // a close asked for during such a wait, done when it ends
    bool unloaded_ = false;
};

// The setup window, loaded on first use; closing it unloads it, and the next use loads it afresh.
frmComm* CommSetupForm();
frmComm* CommSetupFormIfLoaded();
// Edit|Communications...: when the window is not visible, makes it top-most and shows it (not
// modal); when it is visible, does nothing.
void ShowCommSetup();
// Makes the window top-most and shows it (not modal): a connect that found no instrument.
void ShowCommSetupOnTop(frmComm* form);
