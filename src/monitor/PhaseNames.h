#pragma once
// The instrument's run phases: the text the main window shows for each phase number (and the data
// log writes in its rows), and which phases count as running a deposition.
#include <QString>

// Text of a run phase; any number without a text (-1 included) gives the empty text.
QString PhaseName(int phase);

// Running phases (PreCondition to Idle Ramp, and Manual Power): graphs sample, the log writes rows.
inline constexpr bool IsRunningPhase(int phase) { return (phase >= 6 && phase <= 22) || phase == 26; }
