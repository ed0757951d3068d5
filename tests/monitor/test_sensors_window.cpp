// The sensor readings window: cell texts, the grid layout, top-most placement, and the 250 ms
// refresh of the readings the simulated instrument reported.
#include "test_graph_fixture.h"

#include "link/CmdRuntime.h"
#include "monitor/ReadingsFormat.h"
#include "monitor/frmReadings.h"

#include <QFontMetrics>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QTableWidget>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

using graph_test::SetSensor;
using graph_test::WaitFor;

// Checks the sensor readings window from its text formatting up to its live refresh. The window is
// a view of the shared Readings: GetSensorReadings() or a test fills them, and a tick of Timer1
// redraws the grid from them, so a test that changes Readings has to wait for a tick or call
// Timer1_Timer() itself. Rows 1 to 4 hold the sensors that Readings keeps at index 0 to 3, and row
// 0 holds the headers. The fixture keeps the open window in a guarded pointer, which open() sets
// and cell() reads, so open() comes first.
class SensorsWindowTest : public graph_test::ClockedTest {
protected:
    void TearDown() override {
        // The pointer is null when no window was opened or when it has already been destroyed. A
        // window still open goes before the base fixture is torn down.
        if (window) delete window.data();
        ClockedTest::TearDown();
    }
    frmReadings& open() {
        window = ShowReadingsWindow(nullptr);
        return *window;
    }
    QString cell(int r, int c) const {
        QTableWidgetItem* item = window->grdReading->item(r, c);
        return item ? item->text() : QStringLiteral("<none>");
    }
    QPointer<frmReadings> window;
};

TEST_F(SensorsWindowTest, CellTextsFollowTheirPatterns) {
    struct Case {
        double v;
        const char* rate;
        const char* thick;
        const char* freq;
    };
    // Rates keep one decimal and drop the zero before the point: 0.04 gives ".0" and -0.5 gives
    // "-.5". Only a frequency of exactly 0 reads "Fail"; 0.001 still rounds to "0.00".
    const Case cases[] = {
        {0.04, ".0", "0.040", "0.04"},       {0.06, ".1", "0.060", "0.06"},
        {12.34, "12.3", "12.340", "12.34"},  {0, ".0", "0.000", "Fail"},
        {0.001, ".0", "0.001", "0.00"},      {-1.5, "-1.5", "-1.500", "-1.50"},
        {-0.5, "-.5", "-0.500", "-0.50"},    {5987654.321, "5987654.3", "5987654.321", "5987654.32"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.v);
        EXPECT_EQ(frmReadings::RateText(c.v), QString::fromLatin1(c.rate));
        EXPECT_EQ(frmReadings::ThickText(c.v), QString::fromLatin1(c.thick));
        EXPECT_EQ(frmReadings::FreqText(c.v), QString::fromLatin1(c.freq));
    }
}

TEST_F(SensorsWindowTest, LayoutHeadersAndTopMostPlacement) {
    frmReadings& w = open();
    QTableWidget* g = w.grdReading;
    EXPECT_EQ(w.windowTitle(), QStringLiteral("Sensor Readings"));
    EXPECT_TRUE(w.windowFlags() & Qt::WindowStaysOnTopHint);
    // Qt::Tool shares bits with the other window types, so the whole type field is compared
    // instead of testing one flag.
    EXPECT_EQ(w.windowFlags() & Qt::WindowType_Mask, Qt::Tool);
    ASSERT_EQ(g->rowCount(), 5);
    ASSERT_EQ(g->columnCount(), 4);
    EXPECT_EQ(cell(0, 0), QString());
    EXPECT_EQ(cell(0, 1), QStringLiteral("Rate (A/s) "));
    EXPECT_EQ(cell(0, 2), QStringLiteral("Thick (kA) "));
    EXPECT_EQ(cell(0, 3), QStringLiteral("Freq. (Hz) "));
    for (int r = 1; r <= 4; ++r) EXPECT_EQ(cell(r, 0), QStringLiteral("Sensor %1").arg(r));
    EXPECT_EQ(g->item(0, 1)->textAlignment(), int(Qt::AlignCenter));
    EXPECT_EQ(g->item(2, 3)->textAlignment(), int(Qt::AlignRight | Qt::AlignVCenter));
    EXPECT_NEAR(g->columnWidth(3), 2 * g->columnWidth(1), 1);
    EXPECT_EQ(g->toolTip(), QStringLiteral("Readings from the KDV-162 card."));
    // The grid is centred in the window and the window on the screen.
    EXPECT_EQ(g->x(), (w.width() - g->width()) / 2);
    EXPECT_EQ(g->y(), (w.height() - g->height()) / 2);
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    EXPECT_NEAR(w.frameGeometry().center().x(), screen.center().x(), 2);
    // Copied now, because w refers to a window that is destroyed before the second one opens.
    const QPoint firstPos = w.pos();
    const QSize firstSize = w.size();
    // Closing and opening again gives the same layout and place.
    w.close();
    // Closing only schedules the deletion. Delivering that event here destroys the window, so the
    // next open() has to build and place a new one.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_TRUE(window.isNull());
    frmReadings& again = open();
    EXPECT_EQ(again.pos(), firstPos);
    EXPECT_EQ(again.size(), firstSize);
    EXPECT_EQ(again.Timer1->interval(), 250);
    EXPECT_TRUE(again.Timer1->isActive());
}

// Every caption and a long reading fit their cells in this desktop's font (the design's twips
// alone cut "Rate (A/s)", "Thick (kA)" and "Sensor 1" to "Sensor 4" off).
TEST_F(SensorsWindowTest, EveryCaptionFitsItsCell) {
    // Long and negative values make the widest texts, and sensor 2's zero frequency puts "Fail" in
    // the grid too.
    Readings.SensFreq = {5987654.32, 0, 6000000, 5500000.5};
    Readings.SensThick = {-123.456, 0, 1, 2};
    Readings.SensRate = {-999.9, 0.5, 1, 2};
    frmReadings& w = open();
    // Redraws directly, so the cells hold these values without waiting for a tick.
    w.Timer1_Timer();
    QTableWidget* g = w.grdReading;
    const QFontMetrics fm(g->font());
    for (int r = 0; r < g->rowCount(); ++r) {
        EXPECT_GE(g->rowHeight(r), fm.height() + 2) << r;
        for (int c = 0; c < g->columnCount(); ++c) {
            SCOPED_TRACE(cell(r, c).toStdString());
            EXPECT_LE(fm.horizontalAdvance(cell(r, c)) + 6, g->columnWidth(c)) << r << "," << c;
        }
    }
    int width = 0, height = 0;
    for (int c = 0; c < g->columnCount(); ++c) width += g->columnWidth(c);
    for (int r = 0; r < g->rowCount(); ++r) height += g->rowHeight(r);
    EXPECT_GE(g->width(), width);
    EXPECT_GE(g->height(), height);
    EXPECT_TRUE(QRect(QPoint(0, 0), w.size()).contains(g->geometry()));
    w.show();
    ASSERT_TRUE(w.grab().save(graph_test::ArtefactDir() + QStringLiteral("/sensor_readings.png")));
}

TEST_F(SensorsWindowTest, BeforeAnyPollTheWindowShowsZerosAndFail) {
    open();
    // Waits on one cell only; the loop below then expects the same redraw to have filled every
    // sensor row.
    ASSERT_TRUE(WaitFor([&] { return cell(1, 3) == QStringLiteral("Fail"); }, 3000));
    for (int r = 1; r <= 4; ++r) {
        EXPECT_EQ(cell(r, 1), QStringLiteral(".0"));
        EXPECT_EQ(cell(r, 2), QStringLiteral("0.000"));
        EXPECT_EQ(cell(r, 3), QStringLiteral("Fail"));
    }
}

class SensorsWindowSimTest : public SensorsWindowTest {
protected:
    // Built before the test body and destroyed after TearDown(), so it outlives the window.
    graph_test::SimulatedInstrument instrument;
};

TEST_F(SensorsWindowSimTest, ShowsTheSimulatorsSensorReadingsAndFollowsThem) {
    frmReadings& w = open();
    ASSERT_EQ(SendKey(KEY_START_PROCESS), 0);
    SimAdvance(instrument.sim, 5.0);   // depositing
    ASSERT_EQ(GetSensorReadings(), 0);
    // A real rate is needed here: one that still read ".0" would match a window that had not
    // refreshed.
    ASSERT_GT(Readings.SensRate[1], 3.0);
    const QString rate2 = frmReadings::RateText(Readings.SensRate[1]);
    ASSERT_TRUE(WaitFor([&] { return cell(2, 1) == rate2; }, 3000)) << cell(2, 1).toStdString();
    EXPECT_EQ(cell(1, 2), FixedText(Readings.SensThick[0], 3));
    EXPECT_EQ(cell(3, 3), FixedText(Readings.SensFreq[2], 2));
    EXPECT_NE(cell(3, 3), QStringLiteral("Fail"));
    // The window never asks the instrument itself: only the next poll changes what it shows.
    const int commands = static_cast<int>(instrument.sim.commandLog().size());
    int redraws = 0;
    QObject::connect(w.Timer1, &QTimer::timeout, &w, [&] { ++redraws; });
    ASSERT_TRUE(WaitFor([&] { return redraws >= 2; }, 5000));
    EXPECT_EQ(instrument.sim.commandLog().size(), commands);
    SimAdvance(instrument.sim, 20.0);
    ASSERT_EQ(GetSensorReadings(), 0);
    const QString thick1 = FixedText(Readings.SensThick[0], 3);
    // If the thickness text had not changed, the wait below would succeed at once and prove
    // nothing.
    ASSERT_NE(thick1, cell(1, 2));
    EXPECT_TRUE(WaitFor([&] { return cell(1, 2) == thick1; }, 3000)) << cell(1, 2).toStdString();
    EXPECT_TRUE(w.isVisible());
}

}  // namespace
