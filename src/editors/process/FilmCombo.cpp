#include "editors/process/FilmCombo.h"

#include <QLineEdit>

FilmCombo::FilmCombo(QWidget* parent) : QComboBox(parent) {
    setEditable(true);
    setInsertPolicy(QComboBox::NoInsert);
    setCompleter(nullptr);
    // An editable combo selects the entry whose text equals the typed text when the typing ends;
    // here the typed text is a new name for the film shown, never a pick.
    disconnect(lineEdit(), &QLineEdit::editingFinished, this, nullptr);
    disconnect(lineEdit(), &QLineEdit::returnPressed, this, nullptr);
}

void FilmCombo::showPopup() {
    emit dropDown();
    QComboBox::showPopup();
}
