#pragma once
// Every parameter table back to its state at program start (zeros), then the defaults: the
// clean slate the parameter, link, editor and benchmark aids start from.
#include "params/Model.h"

inline void ResetParameterTables() {
    ProcessList = ProcessTable{};
    LayerPool = LayerTable{};
    FilmList = FilmTable{};
    MaterialList = MaterialTable{};
    SensorList = SensorTable{};
    SourceList = SourceTable{};
    InputList = InputTable{};
    RelayList = RelayTable{};
    LogicList = LogicTable{};
    SystemParams = SystemBlock{};
    InitDefaults();
}
