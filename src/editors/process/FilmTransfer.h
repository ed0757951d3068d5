#pragma once
// The film editor's transfers, as plain functions over FilmList: the shown film alone (no batch
// brackets, no progress window) or all 50 films between "XSTART" and "XSTOP" under the shared
// progress window, each failing film reported in a box that names it and the link status text.
// In the all-films loops OK in an error box goes on with the next film and Cancel ends the loop. A
// late or lost reply costs its film: the link probes until the instrument answers, then the box
// comes. A film whose failure is a dropped link (silent past the link's drop bound) gets a box
// with OK alone that also names the films not moved, and ends the loop. "XSTOP" is sent in every
// case (by the link once it is back, when it dropped), so the instrument is never left locked.
#include <cstdint>

// Each returns 0 when every film moved, else the link status of the last failure. A download
// first checks the films it would write: while one holds a value the instrument refuses, one
// message names the first ones, nothing is sent and it returns kFilmValuesRefused.
constexpr int16_t kFilmValuesRefused = -1;
int16_t UploadFilm(int n);
int16_t DownloadFilm(int n);
int16_t UploadAllFilms();
int16_t DownloadAllFilms();
