#pragma once
// System, sensor and source commands: "B" the system block (SystemParams), "HA" one sensor,
// "HB" one source, "HE"/"HF" the input and relay lists of a sensor or a source. The sensor and
// source operations work on the table the caller passes (the program-wide one for the batch
// transfers, an editor's working or backup copy otherwise).
#include "params/Model.h"

#include <QString>

#include <cstdint>
#include <optional>

inline constexpr int NUM_SYSTEM_ITEMS = 20;
inline constexpr int NUM_CHANNEL_ITEMS = 9;
// A list shorter than a full one of 16 one-digit values goes out as this.
inline const QString kEmptyIOList = QStringLiteral("0:0:0:0:0:0:0:0:0:0:0:0:0:0:0:0");

// item 0 = the set (items 1, 2, 5, 6, 7, 14..19); 1..19 one item.
int16_t ReadSystem(int item);
int16_t WriteSystem(int item);
// One system item as wire text into SystemParams; an item outside 1..20 or a text that does not
// convert changes nothing.
void SetSystemParam(int item, const QString& text);
// The wire value of one item; 0 for an item outside 1..20 or a value that does not fit.
int32_t GetSystemParam(int item);
std::optional<int32_t> SystemParamToWire(const SystemBlock& sys, int item);

// item 0 = items 1..9 in one exchange; 1..9 one item; n selects element n (1..4) of the table.
int16_t ReadSensor(int n, int item, SensorTable& sensors);
int16_t WriteSensor(int n, int item, const SensorTable& sensors);
int16_t ReadSource(int n, int item, SourceTable& sources);
int16_t WriteSource(int n, int item, const SourceTable& sources);

int16_t ReadSensorInputs(int n, SensorTable& sensors);
int16_t ReadSensorRelays(int n, SensorTable& sensors);
int16_t WriteSensorInputs(int n, const SensorTable& sensors);
int16_t WriteSensorRelays(int n, const SensorTable& sensors);
int16_t ReadSourceInputs(int n, SourceTable& sources);
int16_t ReadSourceRelays(int n, SourceTable& sources);
int16_t WriteSourceInputs(int n, const SourceTable& sources);
int16_t WriteSourceRelays(int n, const SourceTable& sources);
