/*
 * The names are literals here, while phone, fax and web site go through one settings lookup on
 * each call and are not kept in this code.
 */
#include "support/AppGlobals.h"

#include "platform/AppInfo.h"
#include "platform/UserSettings.h"

QString AppName = QStringLiteral("KDX-740 Comm");

namespace {
QString makerSetting(const char* key) { return GetSetting(kAppTitle, QStringLiteral("Maker"), QString::fromLatin1(key)); }
}

QString AppCompanyName() { return QStringLiteral("Quenvar"); }
QString MakerPhone() { return makerSetting("Phone"); }
QString MakerFax() { return makerSetting("Fax"); }
QString MakerWebSite() { return makerSetting("WebSite"); }
QString AppProductName() { return QStringLiteral("KDX-740 Comm"); }
