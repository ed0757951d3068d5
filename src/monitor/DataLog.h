#pragma once
// The data log: a comma-separated text file with a start block per run, one row per running poll
// when due, and an end block when the instrument stops. Every line is appended and flushed at
// once (the file is opened, written and closed for each line).
#include <QString>

#include <cstdint>

class QWidget;

// Settings of section [DataLog], loaded and saved by the settings reader and writer.
extern QString LogFile;        // path of the log file (default "KDX740.txt")
extern int16_t LogType;        // 0 None, 1 Overwrite, 2 Append; every value above 0 logs
extern int16_t LogStart;       // start of the logged part of a run, seconds of run time
extern int16_t LogEnd;         // end of the logged part; equal to LogStart = the whole run
extern int16_t LogInterval;    // least seconds between two rows, 0 = a row at every reading

// Clock marks, seconds since midnight (see TimeOfDay in LiveGraphs.h).
extern float LogStartTime;
extern float LogLastTime;

// Start block (start line, empty line, column header, empty line). Deletes the file first in
// Overwrite mode, asks before keeping a file above 1,000,000 bytes, and with LogInterval 0
// shortens the polling period *periodMs (milliseconds; nullptr: none) to the instrument's
// measurement period when that is shorter.
void InitDataLog(int* periodMs);
// One row when due; phase is the main window's Phase (its PhaseName text is written).
void WriteLogRow(int16_t phase);
// End block, when LogType is above 0.
void WriteLogEnd();
// A thickness in angstrom as kiloangstrom text: "#0.000" below 10, "#0.00" below 100, "#0.0"
// below 1000, empty from 1000.
QString FormatThick(double angstrom);

// Texts of the log as written (exposed for the window and the tests).
QString LogDateText();         // the short date
QString LogTimeText();         // "h:mm:ss"
QString LogRowText(double runTime, const QString& phaseName);
