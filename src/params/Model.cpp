#include "params/Model.h"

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

void InitDefaults() {
    for (int n = 1; n <= NUM_PROCESSES; ++n) {
        ProcessRecord& p = ProcessList[n];
        p.Name = QStringLiteral("Process ") + QString::number(n);
        p.First_Layer = -1;
        p.Number_Layers = 0;
        p.Number_Act_Layers = 0;
    }
    // Set points, ramps and the alarm limits of a slot keep their values.
    for (int n = 1; n <= NUM_LAYERS; ++n) {
        LayerRecord& l = LayerPool[n];
        l.Free = 1;
        l.Film_Number = -1;
        l.Start_Mode = 1;
        l.Next_Layer = -1;
        l.CoDep_Layer = -1;
        l.Max_Power1 = 25.0;
        l.Slew_Rate1 = 25.0;
        l.Output_Number = 1;
        l.Sensor1 = 1;
        l.Sensor2 = 0;
        l.Sensor3 = 0;
        l.Sensor4 = 0;
        l.FS_Rate = 10.0;
        l.FS_Thick = 10.0;
    }
    // The sensor failure members and the control delay keep their values.
    for (int n = 1; n <= NUM_FILMS; ++n) {
        FilmRecord& f = FilmList[n];
        f.Name = QStringLiteral("Film ") + QString::number(n);
        f.Material_Index = 1;
        f.Tooling = 100;
        f.Pterm = f.Iterm = f.Dterm = 0;
        f.Pocket = 0;
        f.Quality_Dev = f.Quality_Cts = 0;
        f.Stability_Single = f.Stability_Total = 0;
        f.Crystal_Fail = 0;
        f.Ramp1_Power = f.Ramp1_Time = f.Soak1_Time = 0;
        f.Ramp2_Power = f.Ramp2_Time = f.Soak2_Time = 0;
        f.Ramp3_Power = f.Ramp3_Time = f.Soak3_Time = 0;
        f.Ramp4_Power = f.Ramp4_Time = f.Soak4_Time = 0;
        f.Idle_Power = f.Idle_Ramp_Time = 0;
        f.Feed_Power = f.Feed_Ramp = f.Feed_Time = 0;
        f.Feed2_Power = f.Feed2_Ramp = f.Feed2_Time = 0;
        f.Feed3_Power = f.Feed3_Ramp = f.Feed3_Time = 0;
        f.Shutter_Delay = 0;
        f.Capture = 0;
        f.Control_Error = 0;
        f.Control_Error_Percent = 0;
        f.Sampling = 0;
        f.Sample_Accuracy = 0;
        f.Sample_Hold = 0;
        f.Sample_Time = 0;
    }
    for (int n = 1; n <= NUM_MATERIALS; ++n) {
        MaterialRecord& m = MaterialList[n];
        m.Name = QStringLiteral("Material ") + QString::number(n);
        m.Density = 1.0;
        m.ZFactor = 1.0;
    }
    // DevGraph, Baud, the password pair and the sound flags keep their values.
    SystemBlock& s = SystemParams;
    s.Period = 0.25;
    s.Simulate = 0;
    s.SystemTooling = 100;
    s.MinFreq = 5.0;
    s.MaxFreq = 6.1;
    s.Xtool1 = s.Xtool2 = s.Xtool3 = s.Xtool4 = 100;
    s.PowerScale1 = s.PowerScale2 = s.PowerScale3 = s.PowerScale4 = 5.0;
    s.Alpha = 1.0;
    for (int n = 1; n <= NUM_LOGIC; ++n) LogicList[n].Name = QStringLiteral("<Empty>");
    // Sensors, sources, inputs and relays are left as they are.
}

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
