/*
 * Gives a modal editor window one way out and blocks it while a transfer is counted. Escape, the
 * close box and reject() each check the count that Transfer guards raise and lower, and the close
 * box and reject() then end the modal run through closeWindow(). Subclasses supply only the
 * meaning of Escape and of the close box.
 */
#include "editors/grid/EditorDialog.h"

#include "support/ScreenReader.h"

#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QPushButton>
#include <QScreen>

EditorDialog::EditorDialog(QWidget* owner, const QString& objectName, const QString& caption)
    : QDialog(owner, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint) {
    setObjectName(objectName);
    setCaption(caption);
    setModal(true);
}

EditorDialog::~EditorDialog() = default;

EditorDialog::Transfer::Transfer(EditorDialog& dialog, bool hourglass) : dialog_(dialog), hourglass_(hourglass) {
    ++dialog_.busy_;
    // Qt stacks override cursors, so a nested guard with the hourglass removes only its own and
    // the outer one's stays.
    if (hourglass_) QApplication::setOverrideCursor(Qt::WaitCursor);
}

EditorDialog::Transfer::~Transfer() {
    if (hourglass_) QApplication::restoreOverrideCursor();
    --dialog_.busy_;
}

QPushButton* EditorDialog::makeButton(const QString& objectName, const QString& caption, const QString& toolTip,
                                      bool bold, QWidget* parent) {
    auto* b = new QPushButton(caption, parent ? parent : this);
    b->setObjectName(objectName);
    // A caption "&OK" gives the accessible name "OK".
    b->setAccessibleName(QString(caption).remove(QLatin1Char('&')));
    if (!toolTip.isEmpty()) b->setToolTip(toolTip);
    b->setAutoDefault(false);
    if (bold) {
        QFont f = b->font();
        f.setBold(true);
        b->setFont(f);
    }
    return b;
}

bool EditorDialog::closeWindow(int result) {
    if (Busy()) return false;
    // Lets a close event that arrives during done() pass closeEvent() without asking
    // closeBoxPressed() a second time.
    closingByCode_ = true;
    done(result);
    closingByCode_ = false;
    return true;
}

int EditorDialog::runModal() {
    // The size must be settled before centring, which works from the frame's width and height.
    adjustSize();
    if (QWidget* owner = parentWidget()) {
        QRect r = frameGeometry();
        r.moveCenter(owner->frameGeometry().center());
        move(r.topLeft());
    }
    return exec();
}

void EditorDialog::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // No button of an editor is a default button: Enter outside a cell editor does nothing.
        event->accept();
        return;
    case Qt::Key_Escape:
        event->accept();
        if (!Busy()) escapePressed();
        return;
    default:
        QDialog::keyPressEvent(event);
    }
}

void EditorDialog::closeEvent(QCloseEvent* event) {
    if (closingByCode_) {
        event->accept();
        return;
    }
    // The order matters: while busy, closeBoxPressed() is not even asked, so its work cannot start
    // under a transfer.
    if (Busy() || !closeBoxPressed()) {
        event->ignore();
        return;
    }
    // The close box's own work is done; end the modal run.
    event->ignore();
    // Goes through done(), so exec() returns Rejected.
    closeWindow(QDialog::Rejected);
}

void EditorDialog::reject() {
    // Escape and the close box come here only through QDialog's own paths, which this window
    // handles itself; a reject from code closes the window unless a transfer runs.
    closeWindow(QDialog::Rejected);
}

void EditorDialog::showEvent(QShowEvent* event) {
    // Also catches buttons not made by makeButton(), since Qt makes push buttons in a dialog
    // auto-default.
    for (QPushButton* b : findChildren<QPushButton*>()) {
        b->setAutoDefault(false);
        b->setDefault(false);
    }
    QDialog::showEvent(event);
}

void EditorDialog::setCaption(const QString& caption) {
    caption_ = caption;
    setWindowTitle(caption_ + captionNote_);
}

void EditorDialog::setCaptionNote(const QString& note) {
    // An unchanged note ends here, so a screen reader is not told the same name again.
    if (note == captionNote_) return;
    captionNote_ = note;
    setWindowTitle(caption_ + captionNote_);
    TellNameChanged(this);
}
