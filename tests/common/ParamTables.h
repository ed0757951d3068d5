#pragma once
// Every parameter table back to its state at program start (zeros), then the defaults: the
// clean slate the parameter, link, editor and benchmark aids start from; and a copy of every
// table, taken when it is made, for comparing the tables with an earlier state.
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

struct ParamTablesImage {
    ProcessTable processes = ProcessList;
    LayerTable layers = LayerPool;
    FilmTable films = FilmList;
    MaterialTable materials = MaterialList;
    SensorTable sensors = SensorList;
    SourceTable sources = SourceList;
    InputTable inputs = InputList;
    RelayTable relays = RelayList;
    LogicTable logic = LogicList;
    SystemBlock system = SystemParams;
    bool operator==(const ParamTablesImage&) const = default;
};
