#pragma once
// The debug text dumps "DBOpen.txt" and "DBSave.txt": the processes, layer slots 1 to 100, the
// films and the materials as they are in memory, one line each. The layer and film values are
// written as the instrument's command set carries them; that codec belongs to the link, which
// registers it here (the parameter store does not include the link).
#include <QString>

#include <cstdint>
#include <functional>

// The wire value of layer parameter p (1..24 are dumped) of LayerPool(n).
using LayerParamCodec = std::function<int32_t(int n, int param)>;
// The wire text of film parameter code c of FilmList(n).
using FilmParamCodec = std::function<QString(int n, int code)>;
// Registers the codecs (an empty function restores the default: 0 and the empty text).
void SetDumpCodecs(LayerParamCodec layer, FilmParamCodec film);

// Replaces the file (a bare name: it lies in the current folder) with the image of memory.
void DumpDBToText(const QString& fileName);
