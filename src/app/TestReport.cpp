#include "app/TestReport.h"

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
        request.remove();
        const QString closeBox = QStringLiteral("close box: ");
        if (entry.startsWith(closeBox)) {
            const QString title = entry.mid(closeBox.size());
            for (QWidget* w : QApplication::topLevelWidgets()) {
                if (!w->isVisible() || !w->windowTitle().startsWith(title) || !w->windowHandle()) continue;
                // The platform's close request, delivered as the window manager's is.
                QWindow* window = w->windowHandle();
                QTimer::singleShot(0, window, [window] { window->close(); });
                return;
            }
            return;
        }
        for (QWidget* w : QApplication::topLevelWidgets()) {
            for (QAction* a : w->findChildren<QAction*>()) {
                if (QString(a->text()).remove(QLatin1Char('&')) != entry || !a->isEnabled()) continue;
                // From the event loop: the entry may open a window of its own that waits.
                QTimer::singleShot(0, a, &QAction::trigger);
                return;
            }
        }
        // No menu entry of that text: a button of a window that is shown.
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (!w->isVisible()) continue;
            for (QAbstractButton* b : w->findChildren<QAbstractButton*>()) {
                if (QString(b->text()).remove(QLatin1Char('&')).trimmed() != entry || !b->isVisible() || !b->isEnabled())
                    continue;
                QTimer::singleShot(0, b, &QAbstractButton::click);
                return;
            }
        }
    });
    timer->start(100);
}
