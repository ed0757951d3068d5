#pragma once
// The link's times shortened tenfold, in the program's proportions (as the recovery tests run
// them): the reply time-out 200 ms for 2.0 s, and a reply n s late comes n * 100 ms late.
#include "link/Comm.h"

inline constexpr int kScale = 10;
inline constexpr int kTimeoutMs = kReplyTimeoutMs / kScale;
constexpr int LateMs(int seconds) { return seconds * 1000 / kScale; }
