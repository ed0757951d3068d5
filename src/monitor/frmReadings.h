#pragma once
// The sensor readings window (View|Sensor Readings): a small top-most tool window with the
// latest rate, thickness and crystal frequency of each sensor, redrawn every 250 ms from the
// readings the polling loop last stored. It never talks to the instrument.
#include <QWidget>

class QTableWidget;
class QTimer;

class frmReadings : public QWidget {
    Q_OBJECT
public:
    explicit frmReadings(QWidget* owner = nullptr);

    QTableWidget* grdReading = nullptr;
    QTimer* Timer1 = nullptr;

    static constexpr int kTimerMs = 250;

    // Cell texts of the readings: rate "#.0", thickness "#0.000", frequency "#0.00" or "Fail".
    static QString RateText(double rate);
    static QString ThickText(double thick);
    static QString FreqText(double freq);

public slots:
    void Timer1_Timer();

private:
    void Form_Load();
    void InitGrid();
    int gridWidth_ = 0;
    int gridHeight_ = 0;
    double scale_ = 1;   // the design's twips grown to fit this desktop's font
};

// Shows the window without blocking (one window; a second call brings it to the front).
frmReadings* ShowReadingsWindow(QWidget* owner);
