#pragma once
// Process and layer commands: "C" carries the four header items of a process, "D" the numbered
// parameters of one layer slot, both on ProcessList and LayerPool. The layer codec maps parameter
// numbers 1..39 to LayerRecord members with their fixed-point scalings.
//
// Every transfer returns the link status of its last exchange (0 = success). A record or item
// number outside its table, and a value that does not fit its wire form, send nothing and return
// CMD_REFUSED.
#include "params/Model.h"

#include <QString>

#include <cstdint>
#include <optional>

inline constexpr int NUM_LAYER_PARAMS = 39;        // parameters the codec knows
inline constexpr int NUM_LAYER_WIRE_PARAMS = 35;   // parameters the "D" command carries
inline constexpr int LAYER_FIRST_HALF_LAST = 29;   // the first write exchange carries 1..29

// item 0 = items 1..4 (name, Number_Layers, First_Layer, Number_Act_Layers), stopping at the
// first failure; 1..4 one item.
int16_t ReadProcess(int n, int item);
int16_t WriteProcess(int n, int item);
// param 0 = parameters 1..35; 1..35 one parameter.
int16_t ReadLayer(int n, int param);
int16_t WriteLayer(int n, int param);

// Stores one parameter given as wire text into LayerPool(n). A text that is not a number, an
// int(t) outside 16 bits, a slot outside 1..999 or a parameter outside 1..39 changes nothing.
void SetLayerParam(int n, int param, const QString& text);
// The wire value of one parameter of LayerPool(n); 0 for a parameter outside 1..39, a slot
// outside 1..999, or a value that does not fit its wire form.
int32_t GetLayerParam(int n, int param);

// The same codec on any record; nullopt when the parameter is unknown or its value does not fit.
std::optional<int32_t> LayerParamToWire(const LayerRecord& layer, int param);
bool LayerParamFromWire(LayerRecord& layer, int param, QStringView text);  // true when stored
