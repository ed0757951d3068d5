#pragma once
// The records the layer and film editors show: the process tree sets them from the clicked node's
// key before it opens an editor, and the chain operations and transfers use CurrentLayerNum as
// their cursor. CurrentFilmNum 0 makes the film editor show film 1.
#include <cstdint>

extern int16_t CurrentProcessNum;
extern int16_t CurrentLayerNum;
extern int16_t CurrentFilmNum;
