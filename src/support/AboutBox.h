#pragma once
// The About box: program title, version and build date, the maker's lines and a System Info
// button. The main window shows it not modal (new frmAbout(this), WA_DeleteOnClose, show()).
#include <QDialog>

class QLabel;
class QPushButton;

class frmAbout : public QDialog {
    Q_OBJECT
public:
    // The icon is the parent's window icon (the main window's), else the application's.
    explicit frmAbout(QWidget* parent = nullptr);

    QLabel* picIcon = nullptr;
    QLabel* lblTitle = nullptr;
    QLabel* lblVersion = nullptr;
    QLabel* lblDescription = nullptr;
    QPushButton* cmdOK = nullptr;
    QPushButton* cmdSysInfo = nullptr;

    // The system information program does not exist here: the box says it is unavailable.
    void StartSysInfo();

private:
    void Form_Load();
    void cmdOK_Click();
    void cmdSysInfo_Click();
};

// Registry reads have no counterpart on this platform: always false with KeyVal emptied.
bool GetKeyValue(qintptr KeyRoot, const QString& KeyName, const QString& SubKeyRef, QString& KeyVal);
