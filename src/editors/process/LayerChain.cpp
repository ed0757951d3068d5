#include "editors/process/LayerChain.h"

namespace {

LayerRecord& Slot(int n) { return LayerPool[static_cast<size_t>(n)]; }
ProcessRecord& Process(int p) { return ProcessList[static_cast<size_t>(p)]; }

// The walk as the links give it: the walker stops at the end of the chain, at a slot it has seen
// before and after 999 records, so the count it is given is only the bound.
ChainWalk WalkFrom(int slot) { return WalkLayerChain(slot, NUM_LAYERS); }

// Index of slot in the walk, or -1.
int IndexIn(const ChainWalk& walk, int slot) {
    for (size_t i = 0; i < walk.steps.size(); ++i)
        if (walk.steps[i].slot == slot) return static_cast<int>(i);
    return -1;
}

void StoreCounts(int p) {
    const LayerCounts c = CountLayers(p);
    Process(p).Number_Layers = static_cast<int16_t>(c.groups);
    Process(p).Number_Act_Layers = static_cast<int16_t>(c.records);
}

// A link as the chain stores it: a slot number, or -1 for none.
int16_t Link(int slot) { return static_cast<int16_t>(IsLayerNum(slot) ? slot : -1); }

}  // namespace

ChainWalk WalkLinkedChain(int p) {
    if (!IsProcessNum(p)) {
        ChainWalk w;
        w.complete = false;
        return w;
    }
    return WalkFrom(Process(p).First_Layer);
}

LayerCounts CountLayers(int p) {
    const ChainWalk walk = WalkLinkedChain(p);
    return LayerCounts{walk.groups(), static_cast<int>(walk.steps.size())};
}

int LastOfGroup(int slot) {
    const ChainWalk walk = WalkFrom(slot);
    int last = slot;
    for (const ChainStep& s : walk.steps) {
        if (s.group != 1) break;
        last = s.slot;
    }
    return last;
}

ChainResult ChainInsertLayer(int p, int afterSlot, int& newSlot) {
    newSlot = 0;
    if (!IsProcessNum(p) || (afterSlot != 0 && !IsLayerNum(afterSlot))) return ChainResult::BadArgument;
    if (afterSlot != 0 && IndexIn(WalkLinkedChain(p), afterSlot) < 0) return ChainResult::NotInChain;
    const int fresh = FindFreeLayer();
    if (!IsLayerNum(fresh)) return ChainResult::PoolFull;

    LayerRecord& n = Slot(fresh);
    n.Free = 0;
    n.Film_Number = 1;
    n.CoDep_Layer = -1;
    if (afterSlot == 0) {
        n.Next_Layer = Link(Process(p).First_Layer);
        Process(p).First_Layer = static_cast<int16_t>(fresh);
    } else {
        // After the whole group: the group's last record carries the link to the next group.
        LayerRecord& last = Slot(LastOfGroup(afterSlot));
        n.Next_Layer = Link(last.Next_Layer);
        last.Next_Layer = static_cast<int16_t>(fresh);
    }
    StoreCounts(p);
    newSlot = fresh;
    return ChainResult::Done;
}

ChainResult ChainInsertCoDep(int p, int slot, int& newSlot) {
    newSlot = 0;
    if (!IsProcessNum(p) || !IsLayerNum(slot)) return ChainResult::BadArgument;
    if (IndexIn(WalkLinkedChain(p), slot) < 0) return ChainResult::NotInChain;
    const int fresh = FindFreeLayer();
    if (!IsLayerNum(fresh)) return ChainResult::PoolFull;

    const ChainWalk group = WalkFrom(slot);
    int members = 0;
    int last = slot;
    for (const ChainStep& s : group.steps) {
        if (s.group != 1) break;
        if (s.slot != slot) ++members;
        last = s.slot;
    }
    if (members >= MAX_CODEP_GROUP - 1) return ChainResult::GroupFull;

    LayerRecord& n = Slot(fresh);
    LayerRecord& cur = Slot(last);
    n.Next_Layer = Link(cur.Next_Layer);
    n.CoDep_Layer = -1;
    n.Film_Number = 1;
    n.Free = 0;
    cur.CoDep_Layer = static_cast<int16_t>(fresh);
    cur.Next_Layer = -1;
    StoreCounts(p);
    newSlot = fresh;
    return ChainResult::Done;
}

ChainResult ChainDeleteLayer(int p, int slot) {
    if (!IsProcessNum(p) || !IsLayerNum(slot)) return ChainResult::BadArgument;
    const ChainWalk walk = WalkLinkedChain(p);
    const int at = IndexIn(walk, slot);
    // A slot outside this chain is left alone: freeing it could cut another process's chain.
    if (at < 0) return ChainResult::NotInChain;

    LayerRecord& l = Slot(slot);
    if (at == 0) {
        // A removed head hands its group to its first member; the only record leaves none.
        Process(p).First_Layer = l.Next_Layer >= 1 ? l.Next_Layer : Link(l.CoDep_Layer);
    } else {
        LayerRecord& prev = Slot(walk.steps[static_cast<size_t>(at - 1)].slot);
        const bool viaNext = prev.Next_Layer == slot;
        if (l.Next_Layer >= 1) {
            // A single layer or the last member of its group: the record before it takes over
            // the link to the next group.
            prev.Next_Layer = l.Next_Layer;
            prev.CoDep_Layer = -1;
        } else if (l.CoDep_Layer >= 1) {
            // A head or a member with members after it: the link that led here skips it.
            if (viaNext)
                prev.Next_Layer = l.CoDep_Layer;
            else
                prev.CoDep_Layer = l.CoDep_Layer;
        } else {
            prev.Next_Layer = -1;
            prev.CoDep_Layer = -1;
        }
    }
    ReleaseLayerSlot(l);
    StoreCounts(p);
    return ChainResult::Done;
}
