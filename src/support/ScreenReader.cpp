#include "support/ScreenReader.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QItemSelectionModel>
#include <QLabel>
#include <QPersistentModelIndex>
#include <QPointer>
#include <QSignalBlocker>
#include <QTimer>

namespace {

// Names a combo box's list each time its popup shows. It belongs to the popup, which goes with
// the combo box (a child of the combo box itself would be news to the window's own event filter
// on it).
class ListNamer final : public QObject {
public:
    ListNamer(QComboBox* combo, QWidget* popup) : QObject(popup), combo_(combo), popup_(popup) {
        popup->installEventFilter(this);
        name();
    }
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == popup_ && event->type() == QEvent::Show) name();
        return QObject::eventFilter(watched, event);
    }

private:
    void name() {
        if (!combo_) return;
        const QString field = ComboFieldName(combo_);
        if (field.isEmpty()) return;
        QAbstractItemView* list = combo_->view();
        if (list && list->accessibleName() != field) list->setAccessibleName(field);
        if (popup_ != combo_ && popup_->accessibleName() != field) popup_->setAccessibleName(field);
    }
    QPointer<QComboBox> combo_;
    QWidget* popup_;
};

// Puts a view's current item aside while its window's focus is elsewhere.
class CurrentKeeper final : public QObject {
public:
    explicit CurrentKeeper(QAbstractItemView* view) : QObject(view), view_(view) {
        view->installEventFilter(this);
        if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance()))
            connect(app, &QApplication::focusChanged, this, [this](QWidget* old, QWidget* now) {
                if (within(now)) restore();
                else if (within(old)) settle();
            });
        watchSelection();
        later();
    }

    QModelIndex current() const {
        const QModelIndex now = view_->currentIndex();
        return now.isValid() ? now : QModelIndex(kept_);
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        // Back before the view takes the focus in: it would otherwise start again on its first item.
        if (watched == view_ && event->type() == QEvent::FocusIn) restore();
        return QObject::eventFilter(watched, event);
    }

private:
    bool within(const QWidget* w) const { return w && (w == view_ || view_->isAncestorOf(w)); }
    // The view, or a part of it such as an open cell editor, is its window's focus.
    bool holdsWindowFocus() const { return within(view_->window()->focusWidget()); }

    void watchSelection() {
        QItemSelectionModel* s = view_->selectionModel();
        if (!s || s == watched_) return;
        watched_ = s;
        connect(s, &QItemSelectionModel::currentChanged, this, [this](const QModelIndex& now) {
            if (!now.isValid()) return;
            kept_ = QPersistentModelIndex();
            later();
        });
    }

    void later() {
        if (pending_) return;
        pending_ = true;
        QTimer::singleShot(0, this, [this] {
            pending_ = false;
            settle();
        });
    }

    void settle() {
        watchSelection();
        if (holdsWindowFocus()) restore();
        else park();
    }

    // The view hears nothing of either move: its current item is the same to everything but the
    // focused state a screen reader reads.
    void park() {
        QItemSelectionModel* s = view_->selectionModel();
        if (!s || !s->currentIndex().isValid()) return;
        // A cell editor open on it: the cell is the one being edited.
        if (view_->indexWidget(s->currentIndex())) return;
        kept_ = s->currentIndex();
        {
            const QSignalBlocker quiet(s);
            s->setCurrentIndex(QModelIndex(), QItemSelectionModel::NoUpdate);
        }
        view_->viewport()->update();
    }

    void restore() {
        if (!kept_.isValid()) return;
        QItemSelectionModel* s = view_->selectionModel();
        const QModelIndex back = kept_;
        kept_ = QPersistentModelIndex();
        if (!s || s->currentIndex().isValid()) return;
        {
            const QSignalBlocker quiet(s);
            s->setCurrentIndex(back, QItemSelectionModel::NoUpdate);
        }
        view_->viewport()->update();
    }

    QAbstractItemView* view_;
    QPointer<QItemSelectionModel> watched_;
    QPersistentModelIndex kept_;
    bool pending_ = false;
};

const CurrentKeeper* KeeperOf(const QAbstractItemView* view) {
    if (!view) return nullptr;
    for (QObject* o : view->children())
        if (const auto* k = dynamic_cast<const CurrentKeeper*>(o)) return k;
    return nullptr;
}

}  // namespace

QString ComboFieldName(const QComboBox* combo) {
    if (!combo) return QString();
    const QString own = combo->accessibleName().trimmed();
    if (!own.isEmpty()) return own;
    if (const QWidget* window = combo->window())
        for (const QLabel* label : window->findChildren<QLabel*>()) {
            if (label->buddy() != combo) continue;
            QString caption = label->text().remove(QLatin1Char('&')).trimmed();
            if (caption.endsWith(QLatin1Char(':'))) caption.chop(1);
            return caption.trimmed();
        }
    return QString();
}

void NameListAfterField(QComboBox* combo) {
    if (!combo) return;
    QAbstractItemView* list = combo->view();
    if (!list) return;
    QWidget* popup = list->window();
    for (QObject* o : popup->children())
        if (dynamic_cast<ListNamer*>(o)) return;
    new ListNamer(combo, popup);
}

void KeepCurrentItemWhileUnfocused(QAbstractItemView* view) {
    if (!view || KeeperOf(view)) return;
    new CurrentKeeper(view);
}

QModelIndex CurrentItemOf(const QAbstractItemView* view) {
    if (const CurrentKeeper* k = KeeperOf(view)) return k->current();
    return view ? view->currentIndex() : QModelIndex();
}

void TellNameChanged(QObject* object) {
    if (!object) return;
    QAccessibleEvent changed(object, QAccessible::NameChanged);
    QAccessible::updateAccessibility(&changed);
}
