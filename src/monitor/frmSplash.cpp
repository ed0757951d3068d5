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

namespace {
// Design size 4005 x 1395 twips at 15 twips a pixel.
constexpr int kWidth = 267;
constexpr int kHeight = 93;

// The program's style with the bar's groove drawn as a plain frame. The style's own groove is a
// rounded, smoothed shape whose filling the raster engine hands to its worker threads: each
// change of the bar cost about a fifth of a millisecond that way, a tenth of a whole database
// open or save, which shows the bar three times.
class PlainGrooveStyle final : public QProxyStyle {
public:
    using QProxyStyle::QProxyStyle;
    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget) const override {
        if (element != CE_ProgressBarGroove) {
            QProxyStyle::drawControl(element, option, painter, widget);
            return;
        }
        painter->save();
        painter->setPen(option->palette.window().color().darker(140));
        painter->setBrush(option->palette.base());
        painter->drawRect(option->rect.adjusted(0, 0, -1, -1));
        painter->restore();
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
    // Loading resets the bar and the first line; the design text of Label1 never shows.
    prgLoadStat->setValue(0);
    Label1->clear();
}

void frmSplash::closeEvent(QCloseEvent* event) {
    if (unloading_) event->accept();
    else event->ignore();
}

SplashWindow::~SplashWindow() { delete form_.data(); }

frmSplash& SplashWindow::load() {
    if (!form_) form_ = new frmSplash(owner_.data());
    return *form_;
}

void SplashWindow::setCaption(const QString& caption) { load().setWindowTitle(caption); }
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
        if (area.isValid()) f.move(area.center() - QPoint(f.width() / 2, f.height() / 2));
    }
    f.show();
    f.raise();
    f.repaint();
}

void SplashWindow::hide() {
    if (form_) form_->hide();
}

void SplashWindow::unload() {
    if (!form_) return;
    form_->unloading_ = true;
    form_->close();
    delete form_.data();
}
