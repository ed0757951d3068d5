/*
 * Centres windows, keeps them above others, and carries their placement between runs as one line
 * of tagged numbers. Saving builds that text from the live window and stores it under the window's
 * object name; restoring looks it up by the same name, picks out each number by its tag, and
 * applies either the window state or the place and size. Nothing is kept in memory between calls,
 * so the stored text is the only link between a save and a later restore.
 */
#include "support/WindowPlacement.h"

#include "platform/AppInfo.h"
#include "platform/UserSettings.h"
#include "support/Faults.h"
#include "support/Numbers.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <cmath>

namespace {
const QString kSection = QStringLiteral("Form Positions");

QRect screenOf(QWidget* form) {
    QScreen* s = form->screen();
    if (!s) s = QGuiApplication::primaryScreen();
    if (!s) RaiseFault(errObjectNotSet);
    return s->geometry();
}

void checkForm(QWidget* form) {
    if (!form) RaiseFault(errObjectNotSet);
    // The object name is the storage key, so windows without one would all share a single entry.
    if (form->objectName().isEmpty()) RaiseFault(errInvalidCall);
}

// Minimized is tested first because Qt can report a window as minimized and maximized together.
// Full screen is stored as 2 and so comes back as maximized.
int windowState(QWidget* form) {
    if (form->isMinimized()) return 1;
    if (form->isMaximized() || form->isFullScreen()) return 2;
    return 0;
}

bool fixedBorder(QWidget* form) {
    return form->minimumSize() == form->maximumSize() || form->windowFlags().testFlag(Qt::MSWindowsFixedSizeDialogHint);
}

// The number right after the first "tag" in the text (0 when the tag is missing).
int32_t placementNumber(const QString& text, const QString& tag) {
    const int i = static_cast<int>(text.indexOf(tag));
    // A text without "S=" therefore restores as a normal window.
    if (i < 0) return 0;
    const auto v = RoundToInt32(LeadingNumber(text.mid(i + tag.size())));
    if (!v) RaiseFault(errOverflow);
    return *v;
}
}  // namespace

void CenterFormScreen(QWidget* form) {
    UtilityGuardVoid(QStringLiteral("CenterFormScreen"), [&] {
        if (!form) RaiseFault(errObjectNotSet);
        const QRect sg = screenOf(form);
        const QRect fg = form->frameGeometry();
        const float left = static_cast<float>(sg.width() - fg.width()) / 2.0f;
        const float top = static_cast<float>(sg.height() - fg.height()) / 2.0f;
        // Halves round to even under the default rounding mode: a screen 1920 wide and a frame 803
        // wide give 558.5, so 558. Adding the screen's origin keeps the window on its own screen.
        form->move(sg.x() + static_cast<int>(std::nearbyint(left)), sg.y() + static_cast<int>(std::nearbyint(top)));
    });
}

void FormOnTop(QWidget* form, bool onTop) {
    UtilityGuardVoid(QStringLiteral("FormOnTop"), [&] {
        if (!form) RaiseFault(errObjectNotSet);
        const bool visible = form->isVisible();
        // Changing the flags hides the window (its place is kept): show it again at once.
        form->setWindowFlag(Qt::WindowStaysOnTopHint, onTop);
        // A window that was hidden stays hidden and only takes the new flag.
        if (visible) {
            form->show();
            form->raise();
            form->activateWindow();
        }
    });
}

QString FormPositionText(QWidget* form) {
    return QStringLiteral("L=") + QString::number(form->x()) + QStringLiteral(";T=") + QString::number(form->y()) +
           QStringLiteral(";W=") + QString::number(form->width()) + QStringLiteral(";H=") +
           QString::number(form->height()) + QStringLiteral(";S=") + QString::number(windowState(form)) +
           QLatin1Char(';');
}

void SaveFormPosition(QWidget* form) {
    UtilityGuardVoid(QStringLiteral("SaveFormPosition"), [&] {
        checkForm(form);
        SaveSetting(kAppTitle, kSection, form->objectName(), FormPositionText(form));
    });
}

bool RestoreFormPosition(QWidget* form, bool keepOnScreen) {
    return UtilityGuard<bool>(QStringLiteral("RestoreFormPosition"), false, [&] {
        checkForm(form);
        const QString text = GetSetting(kAppTitle, kSection, form->objectName());
        if (text.isEmpty()) return false;
        int32_t left = placementNumber(text, QStringLiteral("L="));
        int32_t top = placementNumber(text, QStringLiteral("T="));
        int32_t width = form->width(), height = form->height();
        if (!fixedBorder(form)) {
            width = placementNumber(text, QStringLiteral("W="));
            height = placementNumber(text, QStringLiteral("H="));
        }
        // Every number is read before the window is touched, so one that overflows leaves it as it
        // was.
        const int32_t state = placementNumber(text, QStringLiteral("S="));
        if (state == 1 || state == 2) {
            form->setWindowState(state == 1 ? Qt::WindowMinimized : Qt::WindowMaximized);
            return true;
        }
        if (keepOnScreen) {
            const QRect sg = screenOf(form);
            // On a screen 1920 wide, a left of 2000 with width 800 becomes 1120.
            if (sg.width() <= left) left = sg.width() - width;
            if (sg.height() <= top) top = sg.height() - height;
            // The zero limits come last, so a window larger than the screen keeps its top left
            // corner in view.
            if (top < 0) top = 0;
            if (left < 0) left = 0;
        }
        form->move(left, top);
        form->resize(width, height);
        return true;
    });
}
