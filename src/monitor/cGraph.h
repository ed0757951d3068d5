#pragma once
// Wrapper of one live chart: it keeps the chart's axis limits, grid spacing and grid style and
// the chart's point data (one shared time per point, four series) as plain numbers, and has the
// QCustomPlot control draw them. The hole value (NaN) leaves a gap in a line.
#include <QColor>
#include <QPointer>
#include <QString>

#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>
#include <vector>

class QCPLayer;
class QCustomPlot;

// The chart's built-in appearance (what the chart shows before and without an appearance file):
// titles, series names and colours, axis limits, grid spacings and grid visibility.
struct ChartAppearance {
    QString yTitle;
    QString xTitle = QStringLiteral("Time (s)");
    std::array<QString, 4> seriesNames;
    std::array<QColor, 4> seriesColours;
    double xMin = 0, xMax = 100, yMin = 0, yMax = 10;
    double xGrid = 10, yGrid = 1;
    bool xGridShown = true, yGridShown = true;
};

class cGraph {
public:
    static constexpr int kSeries = 4;
    static constexpr int kCapacity = 500;          // points per series set by InitChart
    static constexpr int kGridStyleShown = 4;      // grid line style with lines drawn
    static constexpr int kGridStyleHidden = 1;     // grid line style without lines
    static constexpr int kMaxGridLines = 100;      // more lines than this are drawn at a multiple of the spacing

    cGraph() = default;
    ~cGraph();
    cGraph(const cGraph&) = delete;
    cGraph& operator=(const cGraph&) = delete;

    // The chart wrapped. Setting it gives the chart the wrapper's axes, grid and series.
    void GraphControl(QCustomPlot* chart);
    QCustomPlot* GraphControl() const;

    void InitChart();   // geometry, empty series with room for 500 points, spacings re-applied
    void Init();        // InitChart as one batched update, then lets pending layout and paint run
    void ReInit();      // time window back to 0..XWide, series 1 emptied

    float YMin() const { return yMin_; }
    void YMin(float v);
    float YMax() const { return yMax_; }
    void YMax(float v);
    float XMin() const { return xMin_; }
    void XMin(float v);
    float XWide() const { return xWide_; }
    void XWide(float v);                 // axis maximum = v + the axis's current minimum

    int16_t YDiv() const;                // Y grid spacing, rounded to a whole number
    void YDiv(int16_t v);                // |v|, 0 -> 1; label spacing = it, tick spacing = it / 10
    float XDiv() const;
    void XDiv(float v);

    int16_t XGrid_Enable() const;        // 1 when the time grid lines are shown, else 0
    void XGrid_Enable(int16_t v);        // 1 shows them, any other value hides them
    int16_t YGrid_Enable() const;
    void YGrid_Enable(int16_t v);

    QString Cfg_Filename() const { return cfgFilename_; }
    void Cfg_Filename(const QString& name) { cfgFilename_ = name; }
    // The chart appearance files are the original chart control's own format, which this chart
    // cannot read: the chart keeps its built-in appearance and the result is false.
    bool Cfg_Load();
    QString Cfg_LoadName() const;        // the file name Cfg_Load asks for ("oc2" extension)
    // Gives the chart its built-in appearance; sets the chart's axes, not the wrapper's members.
    void DesignAppearance(const ChartAppearance& a);

    float GraphHeight() const { return graphHeight_; }
    void GraphHeight(float v) { graphHeight_ = v; }
    float GraphWidth() const { return graphWidth_; }
    void GraphWidth(float v) { graphWidth_ = v; }
    float GraphTop() const { return graphTop_; }
    void GraphTop(float v) { graphTop_ = v; }
    float GraphLeft() const { return graphLeft_; }
    void GraphLeft(float v) { graphLeft_ = v; }

    // ---- Axis state as the chart holds it (read by the settings reader and the live graphs).
    double XAxisMin() const { return x_.min; }
    double XAxisMax() const { return x_.max; }
    double YAxisMin() const { return y_.min; }
    double YAxisMax() const { return y_.max; }
    double XGridSpacing() const { return x_.grid; }
    double YGridSpacing() const { return y_.grid; }
    double XLabelSpacing() const { return x_.label; }
    double YLabelSpacing() const { return y_.label; }
    double XTickSpacing() const { return x_.tick; }
    double YTickSpacing() const { return y_.tick; }
    int XGridStyle() const { return x_.style; }
    int YGridStyle() const { return y_.style; }
    // The spacing the grid lines are drawn at: the grid spacing, or a whole multiple of it when
    // the axis range would otherwise need more than kMaxGridLines lines.
    double XDrawnGridSpacing() const { return drawnSpacing(x_); }
    double YDrawnGridSpacing() const { return drawnSpacing(y_); }
    // An appearance would set a fractional grid spacing this way; the next InitChart rounds Y.
    void SetYGridSpacingRaw(double v);

    // ---- Chart data of the one chart group. Points are numbered from 0.
    static double HoleValue() { return std::numeric_limits<double>::quiet_NaN(); }
    int ArrayCapacity(int series) const;        // series 1..4
    void ArrayCapacity(int series, int count);
    int PointCount(int series) const;
    void PointCount(int series, int count);     // keeps the first count points (0..capacity)
    double X(int point) const;                  // the time of a point, shared by all series
    void X(int point, double value);
    double Y(int series, int point) const;
    void Y(int series, int point, double value);
    // Draws the count points just written after the current point count; the count then
    // includes them.
    void DrawNewPoints(int series, int count);
    // Moves the block of count points beginning at point start to the front of every series.
    void MoveBlock(int toSeries, int count, int toPoint, int start);
    void BatchedUpdate(bool on);                // changes made while on are drawn once when off
    bool BatchedUpdate() const { return batched_ > 0; }

    void Visible(bool on);
    bool Visible() const;

private:
    struct Axis {
        double min = 0, max = 0, grid = 1, label = 1, tick = 0.1;
        int style = kGridStyleHidden;
    };
    static double drawnSpacing(const Axis& a);
    void applyAxes();
    void applyData();
    void applyGeometry();
    void setSpacing(Axis& a, double v);
    void changed();

    // What the next draw must redraw: nothing, the lines alone (a change of the points), or the
    // whole chart (axes, grid, labels and legend with the lines).
    enum class Redraw { None, Lines, All };
    void needs(Redraw r) { redraw_ = std::max(redraw_, r); }

    QPointer<QCustomPlot> chart_;
    QPointer<QCPLayer> lines_;   // the chart's layer of the lines, drawn apart from the rest
    float xWide_ = 0, xMin_ = 0, yMax_ = 0, yMin_ = 0;
    QString cfgFilename_;
    float graphHeight_ = 0, graphWidth_ = 0, graphTop_ = 0, graphLeft_ = 0;

    Axis x_, y_;
    std::array<int, kSeries> capacity_{};
    std::array<int, kSeries> count_{};
    std::vector<double> xs_;
    std::array<std::vector<double>, kSeries> ys_;
    int batched_ = 0;
    bool pendingData_ = false;
    bool fullSync_ = true;      // the chart's data is rebuilt from the points at the next sync
    int mirrored_ = 0;          // points the chart held after the last sync (the first ones here)
    int frontDrop_ = 0;         // of those, how many the chart drops from its front at the next sync
    Redraw redraw_ = Redraw::All;
    class ShowWatcher;
    QPointer<ShowWatcher> watcher_;
};
