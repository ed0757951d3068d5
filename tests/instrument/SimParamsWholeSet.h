#pragma once
// Test aids over the command set: a complete, varied parameter set in the program's tables
// (all 99 processes with single and co-deposition groups, films, materials, system, channels,
// I/O and logic statements), and the transfer of the whole set to and from an instrument in
// the order the batch transfers use. Shared by the round-trip test and the benchmark.
#include <QStringList>

#include <cstdint>

// Fills every table with values that survive their wire form (fixed-point values are the
// products the codecs compute), and the members that never travel with distinctive values.
void FillWholeParameterSet();

// Clears every table to its state at program start, then runs InitDefaults.
void ClearWholeParameterSet();

struct WholeSetTransfer {
    int16_t status = 0;     // 0, or the status of the first failed operation
    QString failedAt;       // what failed
    int operations = 0;     // transfer operations called
};
// Writes the whole set (between "XSTART" and "XSTOP"); channels 1..Comm_GetChannels().
WholeSetTransfer DownloadWholeSet();
// Reads the whole set back, the layer slots that the processes' chains reach.
WholeSetTransfer UploadWholeSet();
