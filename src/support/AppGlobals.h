#pragma once
// Program-wide values that are not tied to one window: the main window's caption base and the
// maker's details shown by the About box, the error log and the upgrade messages.
#include <QString>

// The main window's caption base; the main window sets it at start-up, the link's connect
// builds the caption from it.
extern QString AppName;   // "KDX-740 Comm"

// The maker as the About box and the error log name it.
QString AppCompanyName();   // "Quenvar"
// The program's name as its error reports give it.
QString AppProductName();   // "KDX-740 Comm"
// Details not fixed by the program: settings in the per-user store (section "Maker", keys
// "Phone", "Fax", "WebSite"), empty when not set.
QString MakerPhone();
QString MakerFax();
QString MakerWebSite();
