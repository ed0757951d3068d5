#pragma once
// Film and material commands: a film travels in the five command groups "A1" (name) to "A5",
// a material item by item with "F"; the film codec maps the codes 100 x group + item to
// FilmRecord members. The material reads and writes ask the user whether to retry a value out of
// range or a failed exchange. The model checks tell whether a process or a film can run on the
// connected instrument (95 "4 Channels Required", 96 "CoDep Required").
#include "params/Model.h"

#include <QString>

#include <cstdint>
#include <optional>

// code 0 = the whole film in five exchanges, stopping at the first failure; 201..499 (and the
// sensor codes 501..516) one parameter.
int16_t ReadFilm(int n, int code);
// code 0 = the whole film; a single code that has a member writes that parameter alone.
int16_t WriteFilm(int n, int code);

// Stores one parameter given as wire text into FilmList(n); a text that is not a number, an
// int(t) outside 16 bits, a film outside 1..50 or a code without a member changes nothing.
void SetFilmParam(int n, int code, const QString& text);
// The wire text of one parameter of FilmList(n): 101 the 16-character name, "" for a code
// without a member, a film outside 1..50 or a value that does not fit its wire form.
QString GetFilmParam(int n, int code);

// The same codec on any record. ToWire: "" for a code without a member, nullopt when the value
// does not fit. FromWire: true when stored.
std::optional<QString> FilmParamToWire(const FilmRecord& film, int code);
bool FilmParamFromWire(FilmRecord& film, int code, QStringView text);

// item 0 = name, density and Z-factor in turn, stopping at the first failure; 1..3 one item.
int16_t ReadMaterial(int n, int item);
int16_t WriteMaterial(int n, int item);

// 0, 95 (the instrument has fewer than 4 channels and a slot uses output or sensor 3 or 4) or
// 96 (a slot has a co-deposition member and the instrument is not the co-deposition model).
int16_t CheckProcessChannels(int n);
// 0 or 95 (fewer than 4 channels and the backup sensor of sensor 1 or 2 is above 2).
int16_t CheckFilmChannels(int n);
