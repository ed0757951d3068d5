#include "monitor/PhaseNames.h"

#include <array>

namespace {
// Indexed by phase number. "Rate Sampel Hold" is the instrument's own spelling, kept so the display
// and the data log match what operators already know.
const std::array<const char*, 38> kPhaseNames = {
    "Stopped",           "Crystal Verify",    "Initialize Layer",  "Man. Start Layer",  "Rotate Crystal",
    "Rotate Pocket",     "PreCondition",      "Rise 1",            "Soak 1",            "Rise 2",
    "Soak 2",            "Soak Hold",         "Shutter Delay",     "Deposit",           "Rate Ramp",
    "Ramp Deposit",      "Timed Power",       "Sample Delay",      "Sample",            "Crystal Switch",
    "Feed Ramp",         "Feed Soak",         "Idle Ramp",         "Start Layer",       "Crystal Fail",
    "Stop Layer",        "Manual Power",      "Sens Indx Timeout", "Src Indx Timeout",  "Sensor Indx Error",
    "Source Indx Error", "Xtal Pos. Invalid", "Index Pos. Invalid", "Rate Sampel Hold", "Rate Sample Cont.",
    "Crystal Fail Halt", "Next Crystal",      "Sample Delay",
};
}  // namespace

QString PhaseName(int phase) {
    if (phase < 0 || phase >= static_cast<int>(kPhaseNames.size())) return QString();
    return QString::fromLatin1(kPhaseNames[static_cast<size_t>(phase)]);
}
