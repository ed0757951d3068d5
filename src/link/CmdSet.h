#pragma once
// The instrument's command set in one include: run-time commands and readings, processes and
// layers, films and materials with the model checks, system, sensors and sources, digital I/O
// and logic statements.
#include "link/CmdCommon.h"
#include "link/CmdFilm.h"
#include "link/CmdIO.h"
#include "link/CmdProcess.h"
#include "link/CmdRuntime.h"
#include "link/CmdSystem.h"
