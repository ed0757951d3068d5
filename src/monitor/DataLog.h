#pragma once
// The data log: a comma-separated text file with a start block per run, one row per running poll
// when due, and an end block when the instrument stops. Every line is appended and flushed at
// once (the file is opened, written and closed for each line). A line that cannot be written is
// lost; logging goes on with the next line.
#include "support/Faults.h"

#include <QString>

#include <cstdint>

class QWidget;
struct RunReadings;

// Everything the data log keeps: its settings and the marks of the run being logged. The values
// are those the program has before it reads the settings file; `DataLog = DataLogState{}`
// brings them back (ResetDataLog).
struct DataLogState {
    // Settings of section [DataLog], loaded and saved by the settings reader and writer.
    QString LogFile = QStringLiteral("KDX740.txt");   // path of the log file
    int16_t LogType = 0;        // 0 None, 1 Overwrite, 2 Append; every value above 0 logs
    int16_t LogStart = 0;       // start of the logged part of a run, seconds of run time
    int16_t LogEnd = 300;       // end of the logged part; equal to LogStart = the whole run
    int16_t LogInterval = 1;    // least seconds between two rows, 0 = a row at every reading

    // Clock marks, seconds since midnight (see TimeOfDay in LiveGraphs.h).
    float LogStartTime = 0;     // start of the logged run
    float LogLastTime = 0;      // when the last row was due (the run start before the first)

    // The large-file question waits for the user while the polling loop goes on ticking. A tick
    // in that time sees the run's start again and would ask again (a new box every poll) and
    // write rows and an end block ahead of the start block. While the start block is on its way
    // (StartInProgress), a second start is passed over, rows are not written, and an end block
    // asked for meanwhile (EndAfterStart) follows the start block.
    bool StartInProgress = false;
    bool EndAfterStart = false;

    // A line that cannot be written is told to the user once (WriteFailureTold), and again only
    // after a line has been written in between; the error log gets every failure.
    bool WriteFailureTold = false;
};
extern DataLogState DataLog;

// Back to the state at program start (settings at their defaults, no run marks).
void ResetDataLog();

// Start block (start line, empty line, column header, empty line). Deletes the file first in
// Overwrite mode, asks before keeping a file above 1,000,000 bytes, and with LogInterval 0
// shortens the polling period *periodMs (milliseconds; nullptr: none) to the instrument's
// measurement period when that is shorter.
void InitDataLog(int* periodMs);
// One row of the readings when due; phase is the main window's Phase (its PhaseName text is
// written).
void WriteLogRow(int16_t phase, const RunReadings& readings);
// End block, when LogType is above 0.
void WriteLogEnd();
// A thickness in angstrom as kiloangstrom text: "#0.000" below 10, "#0.00" below 100, "#0.0"
// below 1000, empty from 1000.
QString FormatThick(double angstrom);

// Texts of the log as written (exposed for the window and the tests).
QString LogDateText();         // the short date
QString LogTimeText();         // "h:mm:ss"
QString LogRowText(double runTime, const QString& phaseName, const RunReadings& readings);
// The message of a line that could not be written: the file, the cause and what to do.
QString LogWriteFailureText(const QString& path, const Fault& fault);
