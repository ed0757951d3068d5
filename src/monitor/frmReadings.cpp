#include "monitor/frmReadings.h"

#include "link/CmdRuntime.h"
#include "monitor/frmMain.h"
#include "monitor/ReadingsFormat.h"
#include "support/ErrHandler.h"
#include "support/WindowPlacement.h"

#include <QFontMetrics>
#include <QHeaderView>
#include <QPointer>
#include <QTableWidget>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace {
// The window's sizes are given in twips; 15 twips make a pixel at the usual 96 dots per inch.
int px(int twips) { return (twips + 7) / 15; }

constexpr int kRowTwips = 320;
constexpr int kColTwips[4] = {860, 860, 860, 1720};

// The widest text each column shows: its header, the row labels, and long readings.
const char* const kWidest[4][3] = {
    {"Sensor 4", "Sensor 1", ""},
    {"Rate (A/s) ", "-9999.9", ""},
    {"Thick (kA) ", "-999.999", ""},
    {"Freq. (Hz) ", "5999999.99", "Fail"},
};

// The design's sizes were laid out for a smaller system font than this desktop's: the grid
// grows by one factor, so that every caption fits and the columns keep their proportions.
double FontScale(const QFont& font) {
    const QFontMetrics fm(font);
    const int pad = 2 * fm.horizontalAdvance(QLatin1Char(' ')) + 8;   // cell margins and grid line
    double scale = 1;
    for (int c = 0; c < 4; ++c)
        for (const char* text : kWidest[c])
            scale = std::max(scale, double(fm.horizontalAdvance(QLatin1String(text)) + pad) / px(kColTwips[c]));
    return std::max(scale, double(fm.height() + 6) / px(kRowTwips));
}

int scaled(int twips, double scale) { return px(static_cast<int>(std::ceil(twips * scale))); }

// What each reading column holds, as a screen reader names a cell of it ("Sensor 2 Thickness
// (kA): 0.123"): the fixed header row and column are cells like any other, so a cell has no
// header of its own to be read with.
const QString kColumnSpoken[4] = {QString(), QStringLiteral("Rate (A/s)"), QStringLiteral("Thickness (kA)"),
                                  QStringLiteral("Frequency (Hz)")};

QString cellName(int row, int column, const QString& text) {
    return ReadingName(QStringLiteral("Sensor %1 ").arg(row) + kColumnSpoken[column], text);
}
}  // namespace

QString frmReadings::RateText(double rate) {
    QString t = FixedText(rate, 1);
    // "#.0": no digit before the decimal point when the whole part is 0.
    if (t.startsWith(QLatin1String("0."))) t.remove(0, 1);
    else if (t.startsWith(QLatin1String("-0."))) t.remove(1, 1);
    return t;
}

QString frmReadings::ThickText(double thick) { return FixedText(thick, 3); }

QString frmReadings::FreqText(double freq) {
    if (freq == 0) return QStringLiteral("Fail");
    return FixedText(freq, 2);
}

frmReadings::frmReadings(QWidget* owner) : QWidget(owner, Qt::Tool | Qt::WindowStaysOnTopHint) {
    setObjectName(QStringLiteral("frmReadings"));
    setWindowTitle(QStringLiteral("Sensor Readings"));
    setAttribute(Qt::WA_DeleteOnClose);
    grdReading = new QTableWidget(this);
    grdReading->setObjectName(QStringLiteral("grdReading"));
    grdReading->setToolTip(QStringLiteral("Readings from the KDV-162 card."));
    grdReading->setAccessibleName(QStringLiteral("Sensor Readings"));
    grdReading->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grdReading->setSelectionMode(QAbstractItemView::NoSelection);
    grdReading->setFocusPolicy(Qt::NoFocus);
    grdReading->horizontalHeader()->hide();
    grdReading->verticalHeader()->hide();
    grdReading->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    grdReading->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    grdReading->setFrameShape(QFrame::NoFrame);
    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(kTimerMs);
    connect(Timer1, &QTimer::timeout, this, &frmReadings::Timer1_Timer);
    Form_Load();
    Timer1->start();
}

void frmReadings::Form_Load() {
    ProcTrace trace(QStringLiteral("frmReadings_Form_Load"));
    try {
        trace.line = 1;
        InitGrid();
        trace.line = 2;
        setFixedSize(gridWidth_ + scaled(200, scale_), gridHeight_ + scaled(500, scale_));
        trace.line = 3;
        grdReading->setGeometry((width() - gridWidth_) / 2, (height() - gridHeight_) / 2, gridWidth_, gridHeight_);
        trace.line = 4;
        CenterFormScreen(this);
        FormOnTop(this, true);
    } catch (...) {
        trace.HandleCurrentFault();
    }
}

void frmReadings::InitGrid() {
    ProcTrace trace(QStringLiteral("frmReadings_InitGrid"));
    try {
        trace.line = 1;
        grdReading->clear();
        grdReading->setRowCount(5);
        grdReading->setColumnCount(4);
        const QColor fixedBack = palette().color(QPalette::Button);
        auto cell = [&](int r, int c) {
            QTableWidgetItem* item = grdReading->item(r, c);
            if (!item) {
                item = new QTableWidgetItem;
                grdReading->setItem(r, c, item);
            }
            return item;
        };
        trace.line = 2;
        scale_ = FontScale(grdReading->font());
        gridHeight_ = 0;
        for (int r = 0; r < 5; ++r) {
            grdReading->setRowHeight(r, scaled(kRowTwips, scale_));
            gridHeight_ += scaled(kRowTwips, scale_);
        }
        gridWidth_ = 0;
        for (int c = 0; c < 4; ++c) {
            grdReading->setColumnWidth(c, scaled(kColTwips[c], scale_));
            gridWidth_ += scaled(kColTwips[c], scale_);
        }
        trace.line = 3;
        const QString headers[4] = {QString(), QStringLiteral("Rate (A/s) "), QStringLiteral("Thick (kA) "),
                                    QStringLiteral("Freq. (Hz) ")};
        for (int c = 0; c < 4; ++c) {
            QTableWidgetItem* h = cell(0, c);
            h->setText(headers[c]);
            h->setTextAlignment(c == 0 ? (Qt::AlignRight | Qt::AlignVCenter) : Qt::AlignCenter);
            h->setBackground(fixedBack);
        }
        // The empty corner heads the column of sensor names.
        cell(0, 0)->setData(Qt::AccessibleTextRole, QStringLiteral("Sensor"));
        trace.line = 4;
        for (int r = 1; r <= 4; ++r) {
            QTableWidgetItem* h = cell(r, 0);
            h->setText(QStringLiteral("Sensor ") + QString::number(r));
            h->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            h->setBackground(fixedBack);
            for (int c = 1; c <= 3; ++c) {
                cell(r, c)->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
                cell(r, c)->setData(Qt::AccessibleTextRole, cellName(r, c, cell(r, c)->text()));
            }
        }
        grdReading->setFixedSize(gridWidth_, gridHeight_);
    } catch (...) {
        trace.HandleCurrentFault();
    }
}

void frmReadings::Timer1_Timer() {
    ProcTrace trace(QStringLiteral("frmReadings_KDVReading"));
    try {
        trace.line = 1;
        // The sensor readings the polling loop last had the link store; this window never asks.
        // While the instrument owes its answer they are an earlier poll's: none is shown.
        const RunReadings& readings = LatestReadings();
        const frmMain* main = MainForm();
        const bool current = !main || main->readingsCurrent();
        for (int r = 1; r < grdReading->rowCount(); ++r) {
            const size_t s = static_cast<size_t>(r - 1);
            for (int c = 1; c < grdReading->columnCount(); ++c) {
                QString text;
                if (current) {
                    switch (c) {
                        case 1: text = RateText(readings.SensRate.at(s)); break;
                        case 2: text = ThickText(readings.SensThick.at(s)); break;
                        default: text = FreqText(readings.SensFreq.at(s)); break;
                    }
                }
                QTableWidgetItem* item = grdReading->item(r, c);
                if (!item) {
                    item = new QTableWidgetItem;
                    item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
                    grdReading->setItem(r, c, item);
                }
                if (item->text() != text) {
                    item->setText(text);
                    item->setData(Qt::AccessibleTextRole, cellName(r, c, text));
                }
            }
        }
    } catch (...) {
        trace.HandleCurrentFault();
    }
}

frmReadings* ShowReadingsWindow(QWidget* owner) {
    static QPointer<frmReadings> window;
    if (!window) window = new frmReadings(owner);
    window->show();
    window->raise();
    return window.data();
}
