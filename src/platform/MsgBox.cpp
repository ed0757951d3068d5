/*
 * Splits a packed style number into a call record, then lets either an installed responder or a
 * modal Qt box answer it. Buttons are held as result codes and translated to Qt's values for
 * display and back again for the return value. The input box follows the same path with its own
 * responder. Both responders are process-wide, and installing one hands back the previous one so
 * that it can be restored.
 */
#include "platform/MsgBox.h"

#include "platform/AppInfo.h"

#include <QApplication>
#include <QInputDialog>
#include <QMessageBox>

namespace {
MsgBoxResponder& msgResponder() {
    static MsgBoxResponder r;
    return r;
}
InputBoxResponder& inputResponder() {
    static InputBoxResponder r;
    return r;
}

// The order matters, as the default button is an index into this list. Values without a case,
// vbOKOnly among them, give a single OK.
QList<int> buttonResults(int buttons) {
    switch (buttons) {
    case vbOKCancel: return {vbOK, vbCancel};
    case vbAbortRetryIgnore: return {vbAbort, vbRetry, vbIgnore};
    case vbYesNoCancel: return {vbYes, vbNo, vbCancel};
    case vbYesNo: return {vbYes, vbNo};
    case vbRetryCancel: return {vbRetry, vbCancel};
    default: return {vbOK};
    }
}

QMessageBox::StandardButton toStandard(int result) {
    switch (result) {
    case vbOK: return QMessageBox::Ok;
    case vbCancel: return QMessageBox::Cancel;
    case vbAbort: return QMessageBox::Abort;
    case vbRetry: return QMessageBox::Retry;
    case vbIgnore: return QMessageBox::Ignore;
    case vbYes: return QMessageBox::Yes;
    case vbNo: return QMessageBox::No;
    default: return QMessageBox::NoButton;
    }
}

// Anything not listed, including a box closed without a known button, counts as Cancel.
int fromStandard(int button) {
    switch (button) {
    case QMessageBox::Ok: return vbOK;
    case QMessageBox::Abort: return vbAbort;
    case QMessageBox::Retry: return vbRetry;
    case QMessageBox::Ignore: return vbIgnore;
    case QMessageBox::Yes: return vbYes;
    case QMessageBox::No: return vbNo;
    default: return vbCancel;
    }
}
}  // namespace

int MsgBoxCall::defaultResult() const {
    const QList<int> results = buttonResults(buttons);
    // A style can ask for a button the set lacks, such as the third of Yes and No; the first one
    // is then the default.
    const int i = defaultButton < results.size() ? defaultButton : 0;
    return results.at(i);
}

int MsgBox(const QString& prompt, int style, const QString& title) {
    MsgBoxCall call;
    call.text = prompt;
    call.title = title.isEmpty() ? kAppTitle : title;
    // vbYesNo + vbQuestion + vbDefaultButton2 is 4 + 32 + 256 = 292: the low three bits give 4,
    // the mask 0x70 gives 32, and 292 >> 8 gives index 1, which is No.
    call.buttons = style & 7;
    call.icon = style & 0x70;
    call.defaultButton = (style >> 8) & 3;
    if (msgResponder()) return msgResponder()(call);

    QMessageBox box;
    box.setWindowTitle(call.title);
    box.setText(call.text);
    switch (call.icon) {
    case vbCritical: box.setIcon(QMessageBox::Critical); break;
    case vbQuestion: box.setIcon(QMessageBox::Question); break;
    case vbExclamation: box.setIcon(QMessageBox::Warning); break;
    case vbInformation: box.setIcon(QMessageBox::Information); break;
    default: box.setIcon(QMessageBox::NoIcon); break;
    }
    QMessageBox::StandardButtons set;
    for (int r : buttonResults(call.buttons)) set |= toStandard(r);
    box.setStandardButtons(set);
    box.setDefaultButton(toStandard(call.defaultResult()));
    const QList<int> results = buttonResults(call.buttons);
    // Escape means Cancel where there is one, or the only button; for the other sets Qt decides.
    if (results.contains(vbCancel)) box.setEscapeButton(QMessageBox::Cancel);
    else if (results.size() == 1) box.setEscapeButton(toStandard(results.first()));
    return fromStandard(box.exec());
}

QString InputBox(const QString& prompt, const QString& title, const QString& defaultText) {
    InputBoxCall call{prompt, title.isEmpty() ? kAppTitle : title, defaultText};
    // Cancel and an empty entry both come back as an empty text, so callers cannot tell them
    // apart.
    if (inputResponder()) return inputResponder()(call).value_or(QString());
    QInputDialog dlg;
    dlg.setWindowTitle(call.title);
    dlg.setLabelText(call.prompt);
    dlg.setTextValue(call.defaultText);
    if (dlg.exec() != QDialog::Accepted) return QString();
    return dlg.textValue();
}

MsgBoxResponder SetMsgBoxResponder(MsgBoxResponder responder) {
    MsgBoxResponder old = std::move(msgResponder());
    msgResponder() = std::move(responder);
    return old;
}

InputBoxResponder SetInputBoxResponder(InputBoxResponder responder) {
    InputBoxResponder old = std::move(inputResponder());
    inputResponder() = std::move(responder);
    return old;
}
