#pragma once
// Editing of the layer chains of the processes over the shared layer pool: count a chain, insert
// a single layer, add a co-deposition member to a group, remove a record and free its slot.
// Every walk goes through the model's chain walker, so a damaged (looped or over-long) chain
// from a file or the instrument can never hang or overrun; each operation leaves First_Layer,
// both counts, the links, Film_Number and Free of the records it touches consistent.
#include "params/Model.h"

struct LayerCounts {
    int groups = 0;   // Number_Layers
    int records = 0;  // Number_Act_Layers
};

// Both counts along the chain of process p as its links give it (the stored counts are not used).
LayerCounts CountLayers(int p);

// The walk of process p's chain as its links give it, whatever its stored count says.
ChainWalk WalkLinkedChain(int p);

// The last record of the group that slot belongs to (the slot itself for a single layer or the
// last member), following the co-deposition links from slot.
int LastOfGroup(int slot);

// Outcome of an insert.
enum class ChainResult {
    Done,          // the chain changed
    PoolFull,      // no free slot is left
    GroupFull,     // the group already holds four records
    NotInChain,    // the slot is not a record of that process's chain
    BadArgument,   // a process or slot number outside its table
};

// A single layer with film 1 from the lowest free slot: at the top of process p when afterSlot
// is 0, otherwise right after the whole group of afterSlot. newSlot receives the slot used.
ChainResult ChainInsertLayer(int p, int afterSlot, int& newSlot);
// A co-deposition member with film 1 from the lowest free slot, added after the last record of
// the group headed by (or consisting of) slot.
ChainResult ChainInsertCoDep(int p, int slot, int& newSlot);
// Unlinks slot from process p's chain (a removed head hands its group to its first member) and
// frees the slot; its other members keep their values for the next insert that takes it.
ChainResult ChainDeleteLayer(int p, int slot);
