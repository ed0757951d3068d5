#pragma once
// What a screen reader meets in one window: every control a user can reach, with the name the
// accessibility interface gives it. A control a user can reach is a button, a field, a list, a
// slider, a grid (and each of its cells), a chart, a label that shows a reading (the program's
// readings carry a tool tip, its captions none) or anything else that takes the focus by Tab;
// hidden controls count too, since the window shows them in other states. A field needs a name of
// its own: without one, Qt names it after its frame ("Comm Port" for two fields alike) or after
// the text it shows, and neither says what it is. A button may be named by its caption. (On this
// platform Qt speaks a combo box by the item it shows and takes its label from a label whose buddy
// it is, or its frame; its own name is what the other platforms speak.) Problems() lists each
// control without a name, each named after its object ("grdSensor") or with a control prefix
// ("lstIfCategory", "txtValue": a name from the code, not from what the user sees), and each
// name two controls of the window share.
//
// The focus: a control that takes the focus is not always what a screen reader is told holds
// it. The text inside an editable combo box and the text area inside a text box report the
// focus of their control as their own, so each part of a control that holds its focus is named
// too; and the object that holds the focus now (the window's focus as the accessibility tree
// gives it) is named. No object is both editable and read only. FocusedObjects lists every
// object that says it is focused and FocusedElsewhere those that are not where the focus is (the
// current item of a list or grid the focus has left): a window has one focused object.
//
// The labels: a caption (a label without a tool tip that shows a word or a number) placed just
// before a field in its layout (to its left in its row, or, with no field there, over it in its
// column) is that field's label: it names the field as its buddy, and the field's own relations
// give it as the label (which they do for a label beside it, under the same parent only). Where
// one caption stands over several fields it names one of them. A list has no such relations in
// Qt and is read by its own name.
#include <QAbstractButton>
#include <QApplication>
#include <QBoxLayout>
#include <QGridLayout>
#include <QAbstractItemView>
#include <QAbstractScrollArea>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QAccessible>
#include <QComboBox>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTableView>
#include <QStringList>
#include <QTextEdit>
#include <QWidget>

#include <algorithm>

namespace test_common {

class AccessibleWalk {
public:
    explicit AccessibleWalk(QWidget* window) {
        for (QWidget* w : window->findChildren<QWidget*>()) {
            if (w->window() != window) continue;
            if (!insideComposite(w, window) && reachable(w)) visit(w);
            else visitPart(w, window);
            checkStates(w);
        }
        for (QLayout* l : window->findChildren<QLayout*>()) checkCaptions(l);
        visitFocus(window);
    }

    // "unnamed ..." and "shared ..." lines; empty when the window passes.
    QStringList Problems() const {
        QStringList p = unnamed_;
        for (auto it = owners_.cbegin(); it != owners_.cend(); ++it)
            if (it.value().size() > 1)
                p << QStringLiteral("shared \"%1\": %2").arg(it.key(), it.value().join(QStringLiteral(", ")));
        return p;
    }

    // The name of each control walked, by its object name (cells as "grid[row,column]", a part
    // of a control that holds its focus as "control/part").
    QHash<QString, QString> names;
    // Each field's label, as its relations give it (the labels' texts), by its object name.
    QHash<QString, QString> labels;
    // The name of the object that holds the window's focus now (empty with no focus).
    QString focus;

    // The object the accessibility tree says holds the window's focus: from the window down
    // through each object's focus child.
    static QAccessibleInterface* FocusedObject(QWidget* window) {
        QAccessibleInterface* at = QAccessible::queryAccessibleInterface(window);
        for (int depth = 0; at && depth < 16; ++depth) {
            QAccessibleInterface* child = at->focusChild();
            if (!child || child == at) break;
            at = child;
        }
        return at && at->object() != window ? at : nullptr;
    }

    // Every object of the window's accessibility tree that says it holds the focus (a screen
    // reader may take any of them), each as its name, or its kind where it has none.
    static QStringList FocusedObjects(QWidget* window) {
        QStringList found;
        for (QAccessibleInterface* a : focusedIn(window)) found << nameOrKind(a);
        return found;
    }

    // Those of them that are not where the window's focus is: neither the control that holds it
    // (with its own parts, such as the text of an editable combo box) nor the current item of the
    // view whose cell editor holds it. Empty when the window has one focused object.
    static QStringList FocusedElsewhere(QWidget* window) {
        const QWidget* holder = window->focusWidget();
        QStringList found;
        for (QAccessibleInterface* a : focusedIn(window)) {
            const QWidget* w = nullptr;
            for (QAccessibleInterface* up = a; up && !w; up = up->parent()) w = qobject_cast<const QWidget*>(up->object());
            const bool here = holder && w &&
                              (w == holder || holder->isAncestorOf(w) ||
                               (qobject_cast<const QAbstractItemView*>(w) && w->isAncestorOf(holder)));
            if (!here) found << nameOrKind(a);
        }
        return found;
    }

    // The texts of the labels an object's relations give, in order, joined by a blank.
    static QString LabelsOf(QAccessibleInterface* a) {
        QStringList texts;
        if (a)
            for (const auto& [label, relation] : a->relations(QAccessible::Label))
                if (label && qobject_cast<const QLabel*>(label->object())) texts << label->text(QAccessible::Name);
        return texts.join(QLatin1Char(' '));
    }

private:
    static QString describe(const QWidget* w) {
        return QString::fromLatin1(w->metaObject()->className()) + QLatin1Char(' ') + w->objectName();
    }

    // The parts of a list, a combo box, a spin box, a scroll area or the menu bar are reached
    // through it.
    static bool insideComposite(const QWidget* w, const QWidget* window) {
        for (const QWidget* p = w->parentWidget(); p && p != window; p = p->parentWidget())
            if (qobject_cast<const QAbstractScrollArea*>(p) || qobject_cast<const QComboBox*>(p) ||
                qobject_cast<const QAbstractSpinBox*>(p) || qobject_cast<const QMenuBar*>(p))
                return true;
        return false;
    }

    // The fields a caption labels: those a user types into, picks from or steps. (Qt gives a
    // list no relations: a list is read by its own name.)
    static bool isLabelledField(const QWidget* w) {
        return qobject_cast<const QLineEdit*>(w) || qobject_cast<const QComboBox*>(w) ||
               qobject_cast<const QAbstractSpinBox*>(w) || qobject_cast<const QPlainTextEdit*>(w) ||
               qobject_cast<const QTextEdit*>(w);
    }

    static bool isField(const QWidget* w) {
        return qobject_cast<const QLineEdit*>(w) || qobject_cast<const QComboBox*>(w) ||
               qobject_cast<const QAbstractSpinBox*>(w) || qobject_cast<const QAbstractSlider*>(w) ||
               qobject_cast<const QAbstractItemView*>(w) || qobject_cast<const QPlainTextEdit*>(w) ||
               qobject_cast<const QTextEdit*>(w) || qobject_cast<const QProgressBar*>(w) ||
               w->inherits("QCustomPlot") ||
               (qobject_cast<const QLabel*>(w) && !w->toolTip().isEmpty());
    }

    static bool reachable(const QWidget* w) {
        if (qobject_cast<const QMenuBar*>(w) || qobject_cast<const QMenu*>(w) || qobject_cast<const QScrollBar*>(w))
            return false;
        return qobject_cast<const QAbstractButton*>(w) || isField(w) || (w->focusPolicy() & Qt::TabFocus);
    }

    // A name the code gave: a control's type prefix followed by its name proper.
    static bool codeName(const QString& name) {
        static const QRegularExpression prefix(
            QStringLiteral("^(grd|lst|txt|cmd|chk|cbo|lbl|opt|spn|sld|fra|mnu|dat|tmr|prg|TV)[A-Z0-9_(]"));
        return prefix.match(name).hasMatch();
    }

    // scope: the grid a cell belongs to (its name is its own among that grid's cells); empty for
    // a control (its name is its own in the window).
    void note(const QString& name, const QString& who, const QString& objectName = QString(),
              const QString& scope = QString()) {
        if (name.isEmpty()) {
            unnamed_ << QStringLiteral("unnamed %1").arg(who);
            return;
        }
        if ((!objectName.isEmpty() && name == objectName) || codeName(name))
            unnamed_ << QStringLiteral("code-named %1 (reads as \"%2\")").arg(who, name);
        owners_[scope.isEmpty() ? name.toLower() : scope + QStringLiteral(": ") + name.toLower()] << who;
    }

    static QString spokenName(QAccessibleInterface* a) { return a ? a->text(QAccessible::Name).trimmed() : QString(); }

    // A part inside a control that a screen reader is told holds the control's focus: its focus
    // goes to the control (its focus proxy), which takes the focus, and the tree shows it.
    void visitPart(QWidget* w, const QWidget* window) {
        QWidget* control = w->focusProxy();
        if (!control) return;
        while (control->focusProxy()) control = control->focusProxy();
        if (control == w || control->focusPolicy() == Qt::NoFocus || control->window() != window) return;
        QAccessibleInterface* a = QAccessible::queryAccessibleInterface(w);
        QAccessibleInterface* up = a ? a->parent() : nullptr;
        if (!up || up->indexOfChild(a) < 0) return;   // not in the tree (a spin box's text)
        const QString who = control->objectName() + QLatin1Char('/') +
                            (w->objectName().isEmpty() ? QString::fromLatin1(w->metaObject()->className()) : w->objectName());
        const QString name = spokenName(a);
        if (name.isEmpty()) {
            unnamed_ << QStringLiteral("unnamed focus holder %1").arg(who);
            return;
        }
        names.insert(who, name);
        if (codeName(name)) unnamed_ << QStringLiteral("code-named focus holder %1 (reads as \"%2\")").arg(who, name);
    }

    void checkStates(QWidget* w) {
        QAccessibleInterface* a = QAccessible::queryAccessibleInterface(w);
        if (a && a->state().editable && a->state().readOnly)
            unnamed_ << QStringLiteral("editable and read only %1").arg(describe(w));
    }

    static QString describe(QAccessibleInterface* a) {
        if (!a) return QString();
        const QObject* o = a->object();
        if (!o) return QStringLiteral("item of ") + describe(a->parent());
        const QString kind = QString::fromLatin1(o->metaObject()->className());
        return o->objectName().isEmpty() ? kind : kind + QLatin1Char(' ') + o->objectName();
    }

    // The focus now: the object the window's focus leads to, and every object of the window's
    // tree that says it is focused (a screen reader may take any of them), each named or labelled.
    void visitFocus(QWidget* window) {
        if (QAccessibleInterface* a = FocusedObject(window)) {
            focus = spokenName(a);
            if (focus.isEmpty() && LabelsOf(a).isEmpty()) unnamed_ << QStringLiteral("unnamed focus %1").arg(describe(a));
            if (a->state().editable && a->state().readOnly)
                unnamed_ << QStringLiteral("editable and read only focus %1").arg(describe(a));
        }
        visitFocused(QAccessible::queryAccessibleInterface(window), window, 0);
    }

    void visitFocused(QAccessibleInterface* a, const QWidget* window, int depth) {
        if (!a || depth > 12) return;
        for (int i = 0; i < a->childCount(); ++i) {
            QAccessibleInterface* c = a->child(i);
            if (!c) continue;
            const auto* w = qobject_cast<const QWidget*>(c->object());
            if (w && w->window() != window) continue;
            if (c->state().focused && spokenName(c).isEmpty() && LabelsOf(c).isEmpty())
                unnamed_ << QStringLiteral("unnamed focused %1").arg(describe(c));
            visitFocused(c, window, depth + 1);
        }
    }

    static QString nameOrKind(QAccessibleInterface* a) {
        const QString name = spokenName(a);
        return name.isEmpty() ? describe(a) : name;
    }

    static QList<QAccessibleInterface*> focusedIn(QWidget* window) {
        QList<QAccessibleInterface*> found;
        collectFocused(QAccessible::queryAccessibleInterface(window), window, 0, found);
        return found;
    }

    static void collectFocused(QAccessibleInterface* a, const QWidget* window, int depth,
                               QList<QAccessibleInterface*>& found) {
        if (!a || depth > 12) return;
        for (int i = 0; i < a->childCount(); ++i) {
            QAccessibleInterface* c = a->child(i);
            if (!c) continue;
            const auto* w = qobject_cast<const QWidget*>(c->object());
            if (w && w->window() != window) continue;
            if (c->state().focused) found << c;
            collectFocused(c, window, depth + 1, found);
        }
    }

    // A caption's text, or empty for a label that is no caption (a reading, a separator).
    static QString captionText(const QWidget* w) {
        const auto* l = qobject_cast<const QLabel*>(w);
        if (!l || !l->toolTip().isEmpty()) return QString();
        const QString text = QString(l->text()).remove(QLatin1Char('&')).trimmed();
        return std::any_of(text.begin(), text.end(), [](QChar c) { return c.isLetterOrNumber(); }) ? text : QString();
    }

    // The widget an item of a layout shows first: the widget, or the first one of a nested layout
    // or of a bare container's layout.
    static QWidget* firstWidget(QLayoutItem* item) {
        if (!item) return nullptr;
        QWidget* w = item->widget();
        if (w && (w->metaObject() != &QWidget::staticMetaObject || !w->layout())) return w;
        if (QLayout* l = w ? w->layout() : item->layout())
            for (int i = 0; i < l->count(); ++i)
                if (QWidget* first = firstWidget(l->itemAt(i))) return first;
        return nullptr;
    }

    static bool anyField(const QList<QWidget*>& widgets) { return std::any_of(widgets.begin(), widgets.end(), isLabelledField); }

    // The controls just after the caption at `index` of the layout, when a field is among them
    // (a grid cell may hold several, shown by turns).
    static QList<QWidget*> fieldsAfter(QLayout* layout, int index) {
        QList<QWidget*> after;
        if (auto* grid = qobject_cast<QGridLayout*>(layout)) {
            int row = 0, column = 0, rows = 0, columns = 0;
            grid->getItemPosition(index, &row, &column, &rows, &columns);
            const auto at = [&](int r, int c) {
                QList<QWidget*> found;
                for (int i = 0; i < grid->count(); ++i) {
                    int ir = 0, ic = 0, irs = 0, ics = 0;
                    grid->getItemPosition(i, &ir, &ic, &irs, &ics);
                    if (QWidget* w = ir == r && ic == c ? firstWidget(grid->itemAt(i)) : nullptr) found << w;
                }
                return found;
            };
            after = at(row, column + columns);
            if (!anyField(after)) after = at(row + rows, column);
        } else if (qobject_cast<QBoxLayout*>(layout)) {
            if (QWidget* w = firstWidget(layout->itemAt(index + 1))) after << w;
        }
        return anyField(after) ? after : QList<QWidget*>();
    }

    void checkCaptions(QLayout* layout) {
        for (int i = 0; i < layout->count(); ++i) {
            auto* caption = qobject_cast<QLabel*>(layout->itemAt(i)->widget());
            const QString text = captionText(caption);
            if (text.isEmpty()) continue;
            const QList<QWidget*> fields = fieldsAfter(layout, i);
            if (fields.isEmpty()) continue;
            QWidget* buddy = caption->buddy();
            if (!buddy || !fields.contains(buddy)) {
                unnamed_ << QStringLiteral("caption \"%1\" names no buddy of %2")
                                .arg(text, describe(*std::find_if(fields.begin(), fields.end(), isLabelledField)));
                continue;
            }
            if (!isLabelledField(buddy)) continue;
            QAccessibleInterface* field = QAccessible::queryAccessibleInterface(buddy);
            QAccessibleInterface* label = QAccessible::queryAccessibleInterface(caption);
            bool related = false;
            if (field)
                for (const auto& [by, relation] : field->relations(QAccessible::Label)) related = related || by == label;
            if (!related)
                unnamed_ << QStringLiteral("caption \"%1\" is not the label of %2 to a screen reader").arg(text, describe(buddy));
        }
    }

    void visit(QWidget* w) {
        QAccessibleInterface* a = QAccessible::queryAccessibleInterface(w);
        if (isLabelledField(w)) {
            const QString by = LabelsOf(a);
            if (!by.isEmpty()) labels.insert(w->objectName(), by);
        }
        const QString spoken = a ? a->text(QAccessible::Name).trimmed() : QString();
        const bool button = qobject_cast<QAbstractButton*>(w) != nullptr;
        const QString own = w->accessibleName().trimmed();
        if (!button && own.isEmpty()) {
            unnamed_ << QStringLiteral("unnamed %1 (reads as \"%2\")").arg(describe(w), spoken);
        } else {
            const QString name = button ? spoken : own;
            names.insert(w->objectName(), name);
            note(name, describe(w), w->objectName());
        }
        // A grid's (or list's) cells are read one by one, each by a name of its own among the
        // cells of its grid; a blank row (nothing shown, nothing named) and a row the grid hides
        // (no height) are read as nothing.
        if (a && a->tableInterface()) {
            QAccessibleTableInterface* t = a->tableInterface();
            const auto* view = qobject_cast<const QTableView*>(w);
            for (int r = 0; r < t->rowCount(); ++r) {
                if (view && (view->isRowHidden(r) || view->rowHeight(r) == 0)) continue;
                QStringList rowNames;
                bool blank = true;
                for (int c = 0; c < t->columnCount(); ++c) {
                    QAccessibleInterface* cell = t->cellAt(r, c);
                    rowNames << (cell ? cell->text(QAccessible::Name).trimmed() : QString());
                    if (!rowNames.last().isEmpty() || (cell && !cell->text(QAccessible::Value).trimmed().isEmpty()))
                        blank = false;
                }
                if (blank) continue;
                for (int c = 0; c < t->columnCount(); ++c) {
                    const QString who = QStringLiteral("%1[%2,%3]").arg(w->objectName()).arg(r).arg(c);
                    names.insert(who, rowNames.at(c));
                    note(rowNames.at(c), QStringLiteral("cell ") + who, QString(), w->objectName());
                }
            }
        }
    }

    QStringList unnamed_;
    QHash<QString, QStringList> owners_;
};

}  // namespace test_common
