#include "params/Model.h"

#include "params/ParamColumns.h"

#include "support/Numbers.h"

// An unset name is 16 blanks, not 16 zero characters: zero characters cannot travel in a frame
// to the instrument and are no readable text in a database file.
Name16Text::Name16Text() : m_text(16, QLatin1Char(' ')) {}
Name16Text::Name16Text(const QString& text) : m_text(Name16(text)) {}
Name16Text& Name16Text::operator=(const QString& text) {
    m_text = Name16(text);
    return *this;
}
Name16Text& Name16Text::operator=(const char* text) { return *this = QString::fromLatin1(text); }

ProcessTable ProcessList;
LayerTable LayerPool;
FilmTable FilmList;
MaterialTable MaterialList;
SensorTable SensorList;
SourceTable SourceList;
InputTable InputList;
RelayTable RelayList;
LogicTable LogicList;
SystemBlock SystemParams;

// The defaults are the catalogue's (ParamColumns): each member's row says whether InitDefaults
// sets it and to what.
void InitDefaults() { SetCatalogueDefaults(); }

bool IsLayerSlotUnused(const LayerRecord& slot) {
    return slot.Film_Number == -1 && slot.Next_Layer == -1 && slot.CoDep_Layer == -1;
}

int FindFreeLayer(const LayerTable& pool) {
    for (int n = 1; n <= NUM_LAYERS; ++n)
        if (IsLayerSlotUnused(pool[n])) return n;
    return -1;
}

void ReleaseLayerSlot(LayerRecord& slot) {
    slot.Free = 1;
    slot.Film_Number = -1;
    slot.Next_Layer = -1;
    slot.CoDep_Layer = -1;
}

LayerChainCursor::LayerChainCursor(int firstLayer, int count, const LayerTable& pool, Order order)
    : pool_(pool), first_(firstLayer), steps_(count <= 0 ? 0 : (count > NUM_LAYERS ? NUM_LAYERS : count)),
      order_(order) {
    // A chain never holds more slots than the pool, whatever a damaged count says.
    if (count > NUM_LAYERS) {
        complete_ = false;
        stop_ = Stop::CountBeyondPool;
    }
}

bool LayerChainCursor::next(ChainStep& step) {
    if (ended_ || taken_ >= steps_) return false;
    int slot = first_;
    if (taken_ > 0) {
        const LayerRecord& prev = pool_[prev_];
        viaCoDep_ = order_ == Order::NextFirst ? !(prev.Next_Layer > 0) : prev.CoDep_Layer >= 1;
        if (!viaCoDep_) {
            slot = prev.Next_Layer;
            ++group_;
            member_ = 0;
        } else {
            slot = prev.CoDep_Layer;
            ++member_;
        }
    }
    if (!IsLayerNum(slot) || seen_[slot]) {
        ended_ = true;
        complete_ = false;
        stop_ = IsLayerNum(slot) ? Stop::Repeated : Stop::OutsidePool;
        stopLink_ = slot;
        if (taken_ == 0) prev_ = 0;
        return false;
    }
    seen_[slot] = true;
    prev_ = slot;
    ++taken_;
    step = {slot, group_, member_};
    return true;
}

ChainWalk WalkLayerChain(int firstLayer, int count, const LayerTable& pool) {
    ChainWalk walk;
    LayerChainCursor cursor(firstLayer, count, pool);
    ChainStep step;
    while (cursor.next(step)) walk.steps.push_back(step);
    walk.complete = cursor.complete();
    return walk;
}

ChainWalk WalkProcessChain(int p, const ProcessTable& processes, const LayerTable& pool) {
    if (!IsProcessNum(p)) {
        ChainWalk w;
        w.complete = false;
        return w;
    }
    return WalkLayerChain(processes[p].First_Layer, processes[p].Number_Act_Layers, pool);
}
