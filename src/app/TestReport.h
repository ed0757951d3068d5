#pragma once
// A window for the start-up test onto the running program, which has no command line: off unless
// the environment variable KDX_TEST_REPORT names a file. Then, every 100 ms, the titles of the
// visible top-level windows are written to that file, one a line (written whole, then renamed),
// each message box followed by a line "box: " and its text; and a file "<report>.do" holding the
// text of a menu entry ("Instrument...") or, when no entry has it, of a shown button
// ("Download ->") triggers that entry or clicks that button once and is removed; while no such
// entry is enabled, no such button shown, or the editor window holding it is busy (a transfer,
// a load, a save or its close runs, when the editor takes none), the request waits for a later
// turn. A request "close box: " and the start of a window's title closes that window as its
// close box does, busy or not: the window system's close request, not a call of the window's own
// close().
void StartTestReport();
