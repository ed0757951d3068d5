#include "app/TestReport.h"

#include "editors/grid/EditorDialog.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QFile>
#include <QMessageBox>
#include <QSaveFile>
#include <QTimer>
#include <QWidget>
#include <QWindow>

void StartTestReport() {
    const QString report = qEnvironmentVariable("KDX_TEST_REPORT");
    if (report.isEmpty()) return;
    auto* timer = new QTimer(qApp);
    QObject::connect(timer, &QTimer::timeout, [report] {
        QByteArray titles;
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (!w->isVisible()) continue;
            titles += w->windowTitle().toUtf8() + '\n';
            if (auto* box = qobject_cast<QMessageBox*>(w))
                titles += "box: " + box->text().replace(QLatin1Char('\n'), QLatin1Char(' ')).toUtf8() + '\n';
        }
        QSaveFile out(report);
        if (out.open(QIODevice::WriteOnly)) {
            out.write(titles);
            out.commit();
        }
        QFile request(report + QStringLiteral(".do"));
        if (!request.open(QIODevice::ReadOnly)) return;
        const QString entry = QString::fromUtf8(request.readAll()).trimmed();
        request.close();
        // Carried out once, when it can be: a request made while its entry is still disabled, its
        // button not shown yet or its window busy stays for the next turn, so a test never
        // depends on how quickly the program got there.
        const auto carryOut = [&request](QObject* target, auto slot) {
            request.remove();
            QTimer::singleShot(0, target, slot);
        };
        const QString closeBox = QStringLiteral("close box: ");
        if (entry.startsWith(closeBox)) {
            const QString title = entry.mid(closeBox.size());
            for (QWidget* w : QApplication::topLevelWidgets()) {
                if (!w->isVisible() || !w->windowTitle().startsWith(title) || !w->windowHandle()) continue;
                // The platform's close request, delivered as the window manager's is.
                QWindow* window = w->windowHandle();
                carryOut(window, [window] { window->close(); });
                return;
            }
            return;
        }
        // An editor in a transfer, a load, a save or its close takes no entry or button (its busy
        // rule): the request waits until it is done.
        const auto ready = [](QWidget* window) {
            const auto* editor = qobject_cast<const EditorDialog*>(window);
            return editor == nullptr || !editor->Busy();
        };
        bool named = false;
        for (QWidget* w : QApplication::topLevelWidgets()) {
            for (QAction* a : w->findChildren<QAction*>()) {
                if (QString(a->text()).remove(QLatin1Char('&')) != entry) continue;
                named = true;
                if (!a->isEnabled() || !ready(w)) continue;
                // From the event loop: the entry may open a window of its own that waits.
                carryOut(a, [a] { a->trigger(); });
                return;
            }
        }
        if (named) return;
        // No menu entry of that text: a button of a window that is shown.
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (!w->isVisible() || !ready(w)) continue;
            for (QAbstractButton* b : w->findChildren<QAbstractButton*>()) {
                if (QString(b->text()).remove(QLatin1Char('&')).trimmed() != entry || !b->isVisible() || !b->isEnabled())
                    continue;
                carryOut(b, [b] { b->click(); });
                return;
            }
        }
    });
    timer->start(100);
}
