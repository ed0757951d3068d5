/*
 * Shows a fixed-size dialog with the program's icon, title, version and maker details. The
 * constructor builds the widgets with placeholder texts and connects the buttons, then Form_Load
 * puts in the real texts and settles size and position. The system information button runs
 * StartSysInfo, which asks GetKeyValue for a tool to start and shows a message when none was
 * started.
 */
#include "support/AboutBox.h"

#include "platform/AppInfo.h"
#include "platform/Launcher.h"
#include "platform/MsgBox.h"
#include "support/AppGlobals.h"
#include "support/AppIcon.h"
#include "support/FileHelpers.h"
#include "support/Numbers.h"
#include "support/WindowPlacement.h"

#include <QApplication>
#include <QGridLayout>
#include <QLabel>
#include <QLocale>
#include <QProcess>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
const QString kSysInfoUnavailable = QStringLiteral("System Information Is Unavailable At This Time");
}

// Form_Load comes last because it writes to the labels made here. The widgets have the dialog as
// parent, which deletes them.
frmAbout::frmAbout(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("frmAbout"));
    // Fixed dialog border: no minimise or maximise button, no task-bar entry of its own.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                   Qt::MSWindowsFixedSizeDialogHint);

    picIcon = new QLabel(this);
    picIcon->setObjectName(QStringLiteral("picIcon"));
    picIcon->setFixedSize(32, 32);
    lblTitle = new QLabel(QStringLiteral("Application Title"), this);
    lblTitle->setObjectName(QStringLiteral("lblTitle"));
    lblVersion = new QLabel(QStringLiteral("Version"), this);
    lblVersion->setObjectName(QStringLiteral("lblVersion"));
    lblDescription = new QLabel(QStringLiteral("App Description"), this);
    lblDescription->setObjectName(QStringLiteral("lblDescription"));
    // Plain text keeps the line breaks and shows any markup characters in the details as they are.
    lblDescription->setTextFormat(Qt::PlainText);
    lblDescription->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    cmdOK = new QPushButton(QStringLiteral("&Close"), this);
    cmdOK->setObjectName(QStringLiteral("cmdOK"));
    QFont bold = cmdOK->font();
    bold.setBold(true);
    cmdOK->setFont(bold);
    cmdOK->setDefault(true);
    cmdOK->setAutoDefault(true);
    cmdSysInfo = new QPushButton(QStringLiteral("&System Info..."), this);
    cmdSysInfo->setObjectName(QStringLiteral("cmdSysInfo"));
    // Without this, the button would become the default on getting the focus; Enter now keeps
    // meaning Close.
    cmdSysInfo->setAutoDefault(false);

    auto* grid = new QGridLayout(this);
    // Icon and buttons span all three text rows, and the middle column takes any spare width.
    grid->addWidget(picIcon, 0, 0, 3, 1, Qt::AlignTop);
    grid->addWidget(lblTitle, 0, 1);
    grid->addWidget(lblVersion, 1, 1);
    grid->addWidget(lblDescription, 2, 1);
    auto* buttons = new QVBoxLayout;
    buttons->addWidget(cmdOK);
    buttons->addWidget(cmdSysInfo);
    buttons->addStretch(1);
    grid->addLayout(buttons, 0, 2, 3, 1);
    grid->setColumnStretch(1, 1);

    connect(cmdOK, &QPushButton::clicked, this, [this] { cmdOK_Click(); });
    connect(cmdSysInfo, &QPushButton::clicked, this, [this] { cmdSysInfo_Click(); });

    Form_Load();
}

void frmAbout::Form_Load() {
    setWindowTitle(QStringLiteral("About ") + kAppTitle);
    // The parent's icon wins, then the application's, then the built-in one. If all are null the
    // picture stays blank.
    QIcon icon = parentWidget() ? parentWidget()->windowIcon() : QIcon();
    if (icon.isNull()) icon = QApplication::windowIcon();
    if (icon.isNull()) icon = AppIcon();
    if (!icon.isNull()) picIcon->setPixmap(icon.pixmap(32, 32));
    lblTitle->setText(kAppTitle);
    // The build date is the executable's last write, in UTC, in the user's short date format.
    const double built = GetFileDate(GetExePath(), fdLastWrite, 0);
    // Version numbers 2, 1 and 7 would give "Version 2.1.7", two blanks and the date.
    lblVersion->setText(QStringLiteral("Version ") + QString::number(kVersionMajor) + QLatin1Char('.') +
                        QString::number(kVersionMinor) + QLatin1Char('.') + QString::number(kVersionRevision) +
                        QStringLiteral("  ") + QLocale::system().toString(FromOleDate(built).date(), QLocale::ShortFormat));
    // A maker detail that is not set leaves out its line rather than showing a bare caption.
    QStringList lines{AppCompanyName()};
    const std::pair<QString, QString> details[] = {{QStringLiteral("Phone: "), MakerPhone()},
                                                   {QStringLiteral("Fax: "), MakerFax()},
                                                   {QStringLiteral("Web Site: "), MakerWebSite()}};
    // The company line is added even when empty. A value of blanks alone counts as not set, so
    // with only a fax number the label has two lines.
    for (const auto& [caption, value] : details)
        if (!value.trimmed().isEmpty()) lines << caption + value;
    lblDescription->setText(lines
                                .join(QStringLiteral("\r\n")));   // the label shows each CR as an unseen blank
    // The size is taken once the texts are final, since a fixed size set earlier could cut off
    // long details. Centring follows because it depends on that size.
    adjustSize();
    setFixedSize(sizeHint());
    CenterFormScreen(this);
}

// Closing a shown dialog this way rejects it, so a caller using exec() gets Rejected.
void frmAbout::cmdOK_Click() { close(); }

void frmAbout::cmdSysInfo_Click() { StartSysInfo(); }

// The first lookup expects a whole command line, the second a folder holding the tool. The second
// is tried only when the first finds no value, not when its program fails to start. A non-zero
// result from StartProgram counts as started and ends the method; every other path falls through
// to the message.
void frmAbout::StartSysInfo() {
    try {
        constexpr qintptr HKEY_LOCAL_MACHINE = static_cast<qintptr>(0x80000002LL);
        QString value;
        if (GetKeyValue(HKEY_LOCAL_MACHINE, QStringLiteral("SOFTWARE\\Microsoft\\Shared Tools\\MSINFO"),
                        QStringLiteral("PATH"), value)) {
            // A command line, split into program and arguments; no shell sees it.
            QStringList args = QProcess::splitCommand(value);
            // A blank value splits into an empty list, from which nothing may be taken. A quoted
            // path stays whole: "/opt/my tools/info" /x gives the program /opt/my tools/info and
            // one argument, /x.
            if (!args.isEmpty()) {
                const QString program = args.takeFirst();
                if (StartProgram(program, args) != 0) return;
            }
        } else if (GetKeyValue(HKEY_LOCAL_MACHINE, QStringLiteral("SOFTWARE\\Microsoft\\Shared Tools Location"),
                               QStringLiteral("MSINFO"), value)) {
            const QString program = value + QStringLiteral("/MSINFO32.EXE");
            // The existence test comes first, so no start is attempted for a missing file.
            if (FileExists(program) && StartProgram(program) != 0) return;
        }
    } catch (...) {
        // A lookup or start that breaks off ends like no tool at all: the message below says so.
    }
    MsgBox(kSysInfoUnavailable, vbOKOnly, kAppTitle);
}

// Reports every key as not found, whatever the arguments, so StartSysInfo passes both lookups and
// shows its message. KeyVal is emptied so that no earlier text can be taken for a result.
bool GetKeyValue(qintptr, const QString&, const QString&, QString& KeyVal) {
    KeyVal.clear();
    return false;
}
