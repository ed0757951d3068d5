#include "monitor/cGraph.h"

#include "support/Numbers.h"

#include <QCoreApplication>
#include <QEvent>
#include <QLayout>
#include <qcustomplot.h>

#include <algorithm>
#include <cmath>

namespace {

// Grid lines and numbers at a fixed step from 0, small ticks at tenths of it.
class FixedStepTicker : public QCPAxisTicker {
public:
    double step = 1;

protected:
    double getTickStep(const QCPRange&) override { return step; }
    int getSubTickCount(double) override { return 9; }
};

FixedStepTicker* tickerOf(QCPAxis* axis) { return dynamic_cast<FixedStepTicker*>(axis->ticker().data()); }

}  // namespace

// Draws a chart that was changed while hidden once it is shown.
class cGraph::ShowWatcher : public QObject {
public:
    explicit ShowWatcher(QObject* parent) : QObject(parent) {}
    bool stale = false;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show && stale) {
            stale = false;
            if (auto* plot = qobject_cast<QCustomPlot*>(watched)) plot->replot(QCustomPlot::rpQueuedReplot);
        }
        return false;
    }
};

cGraph::~cGraph() = default;

void cGraph::GraphControl(QCustomPlot* chart) {
    chart_ = chart;
    lines_ = nullptr;
    if (!chart) return;
    watcher_ = new ShowWatcher(chart);
    chart->installEventFilter(watcher_);
    chart->setLocale(QLocale::c());   // axis numbers with "." whatever the locale
    chart->setNoAntialiasingOnDrag(true);
    for (int s = chart->graphCount(); s < kSeries; ++s) chart->addGraph();
    // The lines are drawn on a layer with a picture of its own: a poll that only adds and drops
    // points redraws that layer alone, and the axes, grid and legend stay as they were drawn.
    lines_ = chart->layer(QStringLiteral("main"));
    if (lines_) lines_->setMode(QCPLayer::lmBuffered);
    for (QCPAxis* axis : {chart->xAxis, chart->yAxis}) {
        auto ticker = QSharedPointer<FixedStepTicker>::create();
        axis->setTicker(ticker);
        axis->setSubTicks(true);
        axis->grid()->setSubGridVisible(false);
    }
    applyAxes();
    pendingData_ = fullSync_ = true;
    needs(Redraw::All);
    changed();
}

QCustomPlot* cGraph::GraphControl() const { return chart_.data(); }

void cGraph::DesignAppearance(const ChartAppearance& a) {
    x_.min = a.xMin;
    x_.max = a.xMax;
    y_.min = a.yMin;
    y_.max = a.yMax;
    setSpacing(x_, a.xGrid);
    setSpacing(y_, a.yGrid);
    x_.style = a.xGridShown ? kGridStyleShown : kGridStyleHidden;
    y_.style = a.yGridShown ? kGridStyleShown : kGridStyleHidden;
    if (chart_) {
        const QColor fore(220, 220, 220);
        const QColor gridColour(110, 110, 110);
        chart_->setBackground(Qt::black);
        chart_->axisRect()->setBackground(Qt::black);
        for (QCPAxis* axis : {chart_->xAxis, chart_->yAxis}) {
            axis->setBasePen(QPen(fore, 1));
            axis->setTickPen(QPen(fore, 1));
            axis->setSubTickPen(QPen(fore, 1));
            axis->setTickLabelColor(fore);
            axis->setLabelColor(fore);
            axis->grid()->setPen(QPen(gridColour, 1, Qt::DotLine));
            axis->grid()->setZeroLinePen(QPen(gridColour, 1, Qt::SolidLine));
        }
        chart_->xAxis->setLabel(a.xTitle);
        chart_->yAxis->setLabel(a.yTitle);
        for (int s = 0; s < kSeries && s < chart_->graphCount(); ++s) {
            QCPGraph* g = chart_->graph(s);
            g->setName(a.seriesNames[static_cast<size_t>(s)]);
            g->setPen(QPen(a.seriesColours[static_cast<size_t>(s)], 2));
            g->setLineStyle(QCPGraph::lsLine);
            g->setAdaptiveSampling(false);
        }
        chart_->legend->setVisible(true);
        chart_->legend->setBrush(QColor(0, 0, 0, 200));
        chart_->legend->setBorderPen(QPen(gridColour));
        chart_->legend->setTextColor(fore);
        chart_->legend->setFont(QFont(chart_->font().family(), 7));
        chart_->legend->setIconSize(14, 6);
        chart_->legend->setRowSpacing(-2);
        chart_->legend->setMargins(QMargins(4, 2, 4, 2));
        chart_->axisRect()->insetLayout()->setInsetAlignment(0, Qt::AlignTop | Qt::AlignLeft);
    }
    applyAxes();
    needs(Redraw::All);
    changed();
}

// ---- Layout and restart.

void cGraph::InitChart() {
    applyGeometry();
    for (int s = 0; s < kSeries; ++s) {
        capacity_[static_cast<size_t>(s)] = kCapacity;
        count_[static_cast<size_t>(s)] = 0;
    }
    xs_.assign(kCapacity, 0.0);
    for (auto& ys : ys_) ys.assign(kCapacity, 0.0);
    pendingData_ = fullSync_ = true;
    XDiv(static_cast<float>(x_.grid));
    YDiv(YDiv());
    needs(Redraw::All);   // a restart: the whole chart once
    changed();
}

void cGraph::Init() {
    BatchedUpdate(true);
    InitChart();
    BatchedUpdate(false);
    // The chart's pending layout and paint run now. Nothing else does: a restart happens inside
    // the polling loop's phase change, and a timer tick or click let in here would run that
    // phase change a second time before the first has finished (a second log start block).
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateRequest);
}

void cGraph::ReInit() {
    BatchedUpdate(true);
    XMin(0);
    XWide(XWide());
    PointCount(1, 0);
    BatchedUpdate(false);
}

void cGraph::applyGeometry() {
    if (!chart_ || graphWidth_ <= 0 || graphHeight_ <= 0) return;
    // A chart placed by a layout keeps the layout's rectangle; the wrapper's rectangle moves a
    // free-standing chart only.
    QWidget* parent = chart_->parentWidget();
    if (parent && parent->layout() && parent->layout()->indexOf(chart_) >= 0) return;
    chart_->setGeometry(qRound(graphLeft_), qRound(graphTop_), qRound(graphWidth_), qRound(graphHeight_));
}

// ---- Axis properties.

void cGraph::YMin(float v) {
    yMin_ = v;
    y_.min = v;
    applyAxes();
    changed();
}

void cGraph::YMax(float v) {
    yMax_ = v;
    y_.max = v;
    applyAxes();
    changed();
}

void cGraph::XMin(float v) {
    xMin_ = v;
    x_.min = v;
    applyAxes();
    changed();
}

void cGraph::XWide(float v) {
    xWide_ = v;
    x_.max = static_cast<double>(v) + x_.min;
    applyAxes();
    changed();
}

void cGraph::setSpacing(Axis& a, double v) {
    double grid = std::fabs(v);
    if (grid == 0 || !std::isfinite(grid)) grid = 1;
    a.grid = grid;
    a.label = grid;
    a.tick = grid / 10;
}

int16_t cGraph::YDiv() const { return RoundToInt16(y_.grid).value_or(INT16_MAX); }

void cGraph::YDiv(int16_t v) {
    setSpacing(y_, static_cast<double>(v));
    applyAxes();
    changed();
}

float cGraph::XDiv() const { return static_cast<float>(x_.grid); }

void cGraph::XDiv(float v) {
    setSpacing(x_, static_cast<double>(v));
    applyAxes();
    changed();
}

void cGraph::SetYGridSpacingRaw(double v) {
    y_.grid = v;
    y_.label = v;
    y_.tick = v / 10;
    applyAxes();
    changed();
}

int16_t cGraph::XGrid_Enable() const { return x_.style == kGridStyleShown ? 1 : 0; }

void cGraph::XGrid_Enable(int16_t v) {
    x_.style = v == 1 ? kGridStyleShown : kGridStyleHidden;
    applyAxes();
    changed();
}

int16_t cGraph::YGrid_Enable() const { return y_.style == kGridStyleShown ? 1 : 0; }

void cGraph::YGrid_Enable(int16_t v) {
    y_.style = v == 1 ? kGridStyleShown : kGridStyleHidden;
    applyAxes();
    changed();
}

double cGraph::drawnSpacing(const Axis& a) {
    const double range = std::fabs(a.max - a.min);
    if (!(a.grid > 0) || !std::isfinite(range)) return a.grid;
    const double lines = range / a.grid;
    if (lines <= kMaxGridLines) return a.grid;
    return a.grid * std::ceil(lines / kMaxGridLines);
}

// Only what differs from the chart's own state is set; anything set makes the next draw a whole
// one (axes, grid and numbers move with it).
void cGraph::applyAxes() {
    if (!chart_) return;
    bool moved = false;
    auto apply = [&moved](QCPAxis* axis, const Axis& a) {
        double lo = std::min(a.min, a.max), hi = std::max(a.min, a.max);
        if (!std::isfinite(lo) || !std::isfinite(hi)) return;
        if (hi - lo < 1e-9) hi = lo + 1e-9;   // the chart needs a range that is not empty
        if (axis->range() != QCPRange(lo, hi)) {
            axis->setRange(lo, hi);
            moved = true;
        }
        if (axis->rangeReversed() != (a.min > a.max)) {
            axis->setRangeReversed(a.min > a.max);
            moved = true;
        }
        if (FixedStepTicker* t = tickerOf(axis); t && t->step != drawnSpacing(a)) {
            t->step = drawnSpacing(a);
            moved = true;
        }
        if (axis->grid()->visible() != (a.style == kGridStyleShown)) {
            axis->grid()->setVisible(a.style == kGridStyleShown);
            moved = true;
        }
    };
    apply(chart_->xAxis, x_);
    apply(chart_->yAxis, y_);
    if (moved) needs(Redraw::All);
}

// ---- Appearance file.

QString cGraph::Cfg_LoadName() const {
    return cfgFilename_.left(std::max<qsizetype>(0, cfgFilename_.size() - 3)) + QStringLiteral("oc2");
}

bool cGraph::Cfg_Load() {
    // The file named by Cfg_LoadName is in the original chart control's own format, which this
    // chart cannot read: the chart keeps its built-in appearance, as after a missing file.
    return false;
}

// ---- Chart data.

namespace {
bool validSeries(int series) { return series >= 1 && series <= cGraph::kSeries; }
}

int cGraph::ArrayCapacity(int series) const {
    return validSeries(series) ? capacity_[static_cast<size_t>(series - 1)] : 0;
}

void cGraph::ArrayCapacity(int series, int count) {
    if (!validSeries(series)) return;
    count = std::max(0, count);
    capacity_[static_cast<size_t>(series - 1)] = count;
    const size_t need = static_cast<size_t>(*std::max_element(capacity_.begin(), capacity_.end()));
    if (xs_.size() < need) xs_.resize(need, 0.0);
    for (auto& ys : ys_)
        if (ys.size() < need) ys.resize(need, 0.0);
}

// All series share one point count, series 1's.
int cGraph::PointCount(int series) const { return validSeries(series) ? count_[0] : 0; }

void cGraph::PointCount(int series, int count) {
    if (!validSeries(series)) return;
    count = std::clamp(count, 0, capacity_[0]);
    for (auto& c : count_) c = count;
    // Fewer points than the chart holds: rebuilt. More: the points beyond are added at the sync.
    if (count < mirrored_ - frontDrop_) fullSync_ = true;
    pendingData_ = true;
    changed();
}

double cGraph::X(int point) const {
    return point >= 0 && static_cast<size_t>(point) < xs_.size() ? xs_[static_cast<size_t>(point)] : 0.0;
}

void cGraph::X(int point, double value) {
    if (point < 0 || point >= capacity_[0] || static_cast<size_t>(point) >= xs_.size()) return;
    xs_[static_cast<size_t>(point)] = value;
    if (point < count_[0]) {
        if (point < mirrored_ - frontDrop_) fullSync_ = true;
        pendingData_ = true;
        changed();
    }
}

double cGraph::Y(int series, int point) const {
    if (!validSeries(series)) return 0.0;
    const auto& ys = ys_[static_cast<size_t>(series - 1)];
    return point >= 0 && static_cast<size_t>(point) < ys.size() ? ys[static_cast<size_t>(point)] : 0.0;
}

void cGraph::Y(int series, int point, double value) {
    if (!validSeries(series)) return;
    auto& ys = ys_[static_cast<size_t>(series - 1)];
    if (point < 0 || point >= capacity_[static_cast<size_t>(series - 1)] || static_cast<size_t>(point) >= ys.size())
        return;
    ys[static_cast<size_t>(point)] = value;
    if (point < count_[0]) {
        if (point < mirrored_ - frontDrop_) fullSync_ = true;
        pendingData_ = true;
        changed();
    }
}

void cGraph::DrawNewPoints(int series, int count) {
    if (!validSeries(series) || count <= 0) return;
    const int n = std::min(count_[0] + count, capacity_[0]);
    for (auto& c : count_) c = n;
    pendingData_ = true;
    changed();
}

void cGraph::MoveBlock(int /*toSeries*/, int count, int toPoint, int start) {
    // Every series moves together (the points share their times).
    const int size = static_cast<int>(xs_.size());
    if (count <= 0 || start < 0 || toPoint < 0) return;
    count = std::min({count, size - start, size - toPoint});
    if (count <= 0 || start == toPoint) return;
    auto move = [&](std::vector<double>& v) {
        std::copy(v.begin() + start, v.begin() + start + count, v.begin() + toPoint);
    };
    move(xs_);
    for (auto& ys : ys_) move(ys);
    // The rollover's move, the kept newest points to the front, is for the chart the loss of
    // its oldest points: they are dropped from it at the sync, nothing is rebuilt. Any other
    // move rebuilds the chart's data.
    if (toPoint == 0 && start <= mirrored_ - frontDrop_ && count >= mirrored_ - frontDrop_ - start) {
        frontDrop_ += start;
    } else {
        fullSync_ = true;
    }
    pendingData_ = true;
    changed();
}

void cGraph::BatchedUpdate(bool on) {
    if (on) {
        ++batched_;
        return;
    }
    if (batched_ == 0) return;
    if (--batched_ == 0) changed();
}

void cGraph::applyData() {
    if (!chart_) return;
    const int n = count_[0];
    const int kept = mirrored_ - frontDrop_;   // points the chart holds that stay
    for (int s = 0; s < kSeries && s < chart_->graphCount(); ++s) {
        QCPGraph* g = chart_->graph(s);
        const auto& ys = ys_[static_cast<size_t>(s)];
        QSharedPointer<QCPGraphDataContainer> data = g->data();
        // The common case, one point more per poll and (with the chart full) the oldest one
        // less: the chart's data follows by dropping and appending, not by a rebuild. The chart
        // keeps its points in the order of their times; what it holds is checked against the
        // points here, and anything else is rebuilt.
        bool follow = !fullSync_ && data->size() == mirrored_ && kept >= 0 && kept <= n;
        if (follow && frontDrop_ > 0) {
            if (kept == 0) {
                data->clear();
            } else {
                // Removes the points before the first one kept, which are exactly the dropped
                // ones when the times rise; the count tells.
                data->removeBefore((data->constBegin() + frontDrop_)->key);
                follow = data->size() == kept;
            }
        }
        if (follow && kept > 0) {
            follow = data->constBegin()->key == xs_[0] &&
                     (data->constEnd() - 1)->key == xs_[static_cast<size_t>(kept - 1)];
        }
        // Appended points go to the end only when no earlier time follows them.
        for (int p = kept; follow && p < n; ++p) {
            const double key = xs_[static_cast<size_t>(p)];
            if (!data->isEmpty() && key < (data->constEnd() - 1)->key) follow = false;
            else data->add(QCPGraphData(key, ys[static_cast<size_t>(p)]));
        }
        if (!follow) {
            QVector<QCPGraphData> points(n);
            for (int p = 0; p < n; ++p)
                points[p] = QCPGraphData(xs_[static_cast<size_t>(p)], ys[static_cast<size_t>(p)]);
            data->set(points, true);
        }
    }
    fullSync_ = false;
    frontDrop_ = 0;
    mirrored_ = n;
}

// A change of the points alone redraws the lines' layer; anything else the whole chart. A hidden
// chart is drawn whole when it is shown.
void cGraph::changed() {
    if (batched_ > 0 || !chart_) return;
    if (pendingData_) {
        applyData();
        pendingData_ = false;
        needs(Redraw::Lines);
    }
    if (redraw_ == Redraw::None) return;
    if (chart_->isVisible()) {
        if (redraw_ == Redraw::Lines && lines_ && lines_->mode() == QCPLayer::lmBuffered)
            lines_->replot();
        else
            chart_->replot(QCustomPlot::rpRefreshHint);
    } else if (watcher_) {
        watcher_->stale = true;
    }
    redraw_ = Redraw::None;
}

void cGraph::Visible(bool on) {
    if (chart_) chart_->setVisible(on);
}

bool cGraph::Visible() const { return chart_ && !chart_->isHidden(); }
