#include "monitor/frmSplash.h"

#include <QApplication>
#include <QCloseEvent>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QProgressBar>
#include <QProxyStyle>
#include <QScreen>
#include <QStyleFactory>
#include <QStyleOption>
#include <QVBoxLayout>

#include <algorithm>
#include <initializer_list>
#include <utility>

namespace {
// Design size 4005 x 1395 twips at 15 twips a pixel.
constexpr int kWidth = 267;
constexpr int kHeight = 93;

// The shortest time between two paints: about one frame of a display. A driver sets the texts
// and the bar item by item, far more often than a screen shows a new picture; on a display
// each paint also waits for the display server to have taken the previous one, which under a
// busy machine costs more than the whole database step it shows.
constexpr int kFrameMs = 16;

// The program's style with the bar drawn as plain rectangles: a frame for the groove and a filled
// part for what is done. The style's own are rounded, smoothed shapes with a gradient, whose
// filling the raster engine hands to its worker threads: each change of the bar cost about a
// fifth of a millisecond that way, a tenth of a whole database open or save.
class PlainGrooveStyle final : public QProxyStyle {
public:
    using QProxyStyle::QProxyStyle;
    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget) const override {
        if (element == CE_ProgressBarGroove) {
            // The frame as four filled lines: the raster engine fills a rectangle directly, where a
            // pen's outline goes through its path stroker.
            const QRect r = option->rect;
            const QColor frame = option->palette.window().color().darker(140);
            painter->fillRect(r.adjusted(1, 1, -1, -1), option->palette.base());
            painter->fillRect(QRect(r.left(), r.top(), r.width(), 1), frame);
            painter->fillRect(QRect(r.left(), r.bottom(), r.width(), 1), frame);
            painter->fillRect(QRect(r.left(), r.top() + 1, 1, r.height() - 2), frame);
            painter->fillRect(QRect(r.right(), r.top() + 1, 1, r.height() - 2), frame);
            return;
        }
        const auto* bar = qstyleoption_cast<const QStyleOptionProgressBar*>(option);
        if (element == CE_ProgressBarContents && bar) {
            const qint64 span = static_cast<qint64>(bar->maximum) - bar->minimum;
            const qint64 done = std::clamp<qint64>(static_cast<qint64>(bar->progress) - bar->minimum, 0, span);
            const QRect inside = bar->rect.adjusted(1, 1, -1, -1);
            const int width = span > 0 ? static_cast<int>(inside.width() * done / span) : 0;
            if (width > 0)
                painter->fillRect(QRect(inside.topLeft(), QSize(width, inside.height())), bar->palette.highlight());
            return;
        }
        QProxyStyle::drawControl(element, option, painter, widget);
    }
};

// One for every progress window, made on the style the program runs with and owned by the
// application.
QStyle* barStyle() {
    static QPointer<QStyle> style;
    if (!style) {
        style = new PlainGrooveStyle(QStyleFactory::create(QApplication::style()->name()));
        style->setParent(QCoreApplication::instance());
    }
    return style;
}
}  // namespace

frmSplash::frmSplash(QWidget* owner) : QWidget(owner, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint) {
    setObjectName(QStringLiteral("frmSplash"));
    // Nothing in it takes input: shown, it leaves the owner active (a window that loses and regains
    // the activation is drawn anew each time).
    setAttribute(Qt::WA_ShowWithoutActivating);
    setWindowTitle(QStringLiteral("Loading"));
    setFixedSize(kWidth, kHeight);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 6, 8, 6);
    layout->setSpacing(4);
    Label1 = new QLabel(this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label2 = new QLabel(this);
    Label2->setObjectName(QStringLiteral("Label2"));
    prgLoadStat = new QProgressBar(this);
    prgLoadStat->setObjectName(QStringLiteral("prgLoadStat"));
    prgLoadStat->setAccessibleName(QStringLiteral("Progress"));
    prgLoadStat->setRange(0, 100);
    prgLoadStat->setTextVisible(false);
    prgLoadStat->setStyle(barStyle());
    layout->addWidget(Label1);
    layout->addWidget(Label2);
    layout->addWidget(prgLoadStat);
    // Laid out once, for good: the window has a fixed size, and so does each line in it, and the
    // layout goes once it has placed them. A layout measures (shapes) both texts again at each new
    // text and at each show, before the window paints them: most of what a step or a show of the
    // window cost.
    layout->activate();
    for (QWidget* part : std::initializer_list<QWidget*>{Label1, Label2, prgLoadStat}) part->setFixedSize(part->size());
    delete layout;
    // Loading resets the bar and the first line; the design text of Label1 never shows.
    prgLoadStat->setValue(0);
    Label1->clear();
    heldPaint_.setSingleShot(true);
    connect(&heldPaint_, &QTimer::timeout, this, &frmSplash::paintPending);
}

void frmSplash::reset() {
    Label1->clear();
    Label2->clear();
    prgLoadStat->setValue(0);
}

void frmSplash::closeEvent(QCloseEvent* event) { event->ignore(); }

bool frmSplash::event(QEvent* event) {
    switch (event->type()) {
    case QEvent::UpdateRequest:
        // A change within a frame of the last paint waits for that frame to pass: one paint then
        // shows all the changes made meanwhile.
        if (paintedAt_.isValid() && paintedAt_.elapsed() < kFrameMs) {
            if (!heldPaint_.isActive()) heldPaint_.start(static_cast<int>(kFrameMs - paintedAt_.elapsed()));
            return true;
        }
        heldPaint_.stop();
        break;
    case QEvent::Paint: paintedAt_.start(); break;
    default: break;
    }
    return QWidget::event(event);
}

void frmSplash::paintPending() {
    heldPaint_.stop();
    // The update request held back is handed on as it came: the widget paints what is pending.
    QEvent request(QEvent::UpdateRequest);
    QWidget::event(&request);
}

SplashWindow::~SplashWindow() {
    delete form_.data();
    delete spare_.data();
}

frmSplash& SplashWindow::load(const QString* caption) {
    if (!form_) {
        // The window put away at the last unload is taken again: it keeps its place on the display,
        // so that showing it costs no new window there. It gets the design caption back unless a
        // caption of its own is what loads it: each caption change is sent to the display, which
        // answers it, while most uses set their own at once.
        if (spare_ && spare_->parentWidget() == owner_.data()) {
            form_ = std::exchange(spare_, nullptr);
            if (!caption) form_->setWindowTitle(QStringLiteral("Loading"));
        } else {
            form_ = new frmSplash(owner_.data());
        }
    }
    return *form_;
}

void SplashWindow::setCaption(const QString& caption) { load(&caption).setWindowTitle(caption); }
void SplashWindow::setLabel1(const QString& text) { load().Label1->setText(text); }
void SplashWindow::setLabel2(const QString& text) { load().Label2->setText(text); }

void SplashWindow::setValue(int percent) {
    QProgressBar* bar = load().prgLoadStat;
    const int value = std::clamp(percent, 0, 100);
    if (bar->value() == value) return;
    // The bar would paint itself at once on every change; painted at the window's next turn
    // instead (a transfer's waits give it one every few milliseconds), a run of changes costs
    // one paint.
    bar->setUpdatesEnabled(false);
    bar->setValue(value);
    bar->setUpdatesEnabled(true);
}

void SplashWindow::show() {
    frmSplash& f = load();
    if (!f.isVisible()) {
        // Centred on the owner, else on the screen.
        QRect area;
        if (owner_ && owner_->isVisible()) area = owner_->frameGeometry();
        else if (QScreen* s = QGuiApplication::primaryScreen()) area = s->availableGeometry();
        // Moved only when its place changes: a move is a request to the display even to where it
        // stands.
        const QPoint at = area.center() - QPoint(f.width() / 2, f.height() / 2);
        if (area.isValid() && (f.pos() != at || !f.testAttribute(Qt::WA_Moved))) f.move(at);
    }
    f.show();
    f.raise();
}

void SplashWindow::hide() {
    if (form_) form_->hide();
}

void SplashWindow::unload() {
    if (!form_) return;
    frmSplash* f = std::exchange(form_, nullptr);
    // Hidden, not closed (a closed window lets its place on the display go), the window is put
    // away for the next load, reset as a new one would be.
    f->hide();
    f->paintPending();
    f->reset();
    delete spare_.data();
    spare_ = f;
}
