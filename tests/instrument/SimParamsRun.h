#pragma once
// The simulated run: "T" selects the process, "U" presses an operator key, "S" sets manual power,
// "V" reports the run status and "K1"/"K2" the readings, which move while a layer deposits.
class Simulator;

void InstallSimRunHandlers(Simulator& sim);
