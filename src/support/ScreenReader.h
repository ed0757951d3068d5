#pragma once
// What the windows share so that a screen reader hears what the screen shows: the drop-down list
// of a combo box named after its field, the current item of a list, tree or grid that says it
// holds the focus only while the focus is there, and the news that a name changed on its own.
#include <QModelIndex>
#include <QString>

class QAbstractItemView;
class QComboBox;
class QObject;

// The name of the field a combo box is: its own accessible name, else the caption of the label
// whose buddy it is (without its access-key mark and its closing colon); empty without either.
QString ComboFieldName(const QComboBox* combo);

// The combo box's drop-down list (and the popup that holds it) takes the field's name each time
// it opens, so the list the focus lands on says which field it belongs to ("Run Process").
void NameListAfterField(QComboBox* combo);

// A view's current item is where its keys go, and to a screen reader the object that holds the
// focus. While the focus is on another control of the view's window, the view keeps its place
// but no item of it says it is focused: the current item is put aside once the focus has left
// (after the view's own work on losing it) and comes back before the focus returns; its
// selection stays as it is shown. The focus leaving with the window (a message box, a menu,
// another window) puts nothing aside, and neither does an open cell editor of the view. A current
// item the program sets while the focus is elsewhere is put aside at the next pass of the event
// loop.
void KeepCurrentItemWhileUnfocused(QAbstractItemView* view);
// The view's current item, also while it is put aside (invalid when there is none).
QModelIndex CurrentItemOf(const QAbstractItemView* view);

// Tells a screen reader that the object's name changed (a window's caption, a status text).
void TellNameChanged(QObject* object);
