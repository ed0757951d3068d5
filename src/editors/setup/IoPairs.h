#pragma once
// Reading every input and relay pair of the installed channels from the instrument: the digital
// I/O editor's upload and the read-back after the sensor, source and logic transfers (writing a
// channel or a statement lets the instrument reassign its inputs and relays).
#include "params/Model.h"

#include <cstdint>

// Pairs the instrument has: as many as the inputs (and the relays) that travel in a transfer of
// their group, 4 per installed channel, never more than the tables hold (GroupRecords).
int IoPairCount();

// For n = 1 to IoPairCount(): all items of input n into `inputs`, then all items of relay n into
// `relays`. Stops at the first read that fails and returns that n (its element is untouched;
// the pairs before it hold what was read); 0 when every read succeeded.
int UpLoadIO(InputTable& inputs, RelayTable& relays);
