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
#include <QAbstractButton>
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

namespace test_common {

class AccessibleWalk {
public:
    explicit AccessibleWalk(QWidget* window) {
        for (QWidget* w : window->findChildren<QWidget*>()) {
            if (w->window() != window || insideComposite(w, window) || !reachable(w)) continue;
            visit(w);
        }
    }

    // "unnamed ..." and "shared ..." lines; empty when the window passes.
    QStringList Problems() const {
        QStringList p = unnamed_;
        for (auto it = owners_.cbegin(); it != owners_.cend(); ++it)
            if (it.value().size() > 1)
                p << QStringLiteral("shared \"%1\": %2").arg(it.key(), it.value().join(QStringLiteral(", ")));
        return p;
    }

    // The name of each control walked, by its object name (cells as "grid[row,column]").
    QHash<QString, QString> names;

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

    void visit(QWidget* w) {
        QAccessibleInterface* a = QAccessible::queryAccessibleInterface(w);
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
