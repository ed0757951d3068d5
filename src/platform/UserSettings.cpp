/*
 * Keeps text values per application name. Each call opens its own QSettings object, so nothing is
 * shared between calls, and changes are synced before the call returns.
 */
#include "platform/UserSettings.h"

#include "platform/AppInfo.h"

#include <QSettings>

namespace {
// Section "Ports" with key "COM3" gives "Ports/COM3".
QString fullKey(const QString& section, const QString& key) { return section + QLatin1Char('/') + key; }
}

void SaveSetting(const QString& appName, const QString& section, const QString& key, const QString& value) {
    QSettings s(QSettings::NativeFormat, QSettings::UserScope, kAppTitle, appName);
    s.setValue(fullKey(section, key), value);
    s.sync();
}

QString GetSetting(const QString& appName, const QString& section, const QString& key, const QString& defaultValue) {
    QSettings s(QSettings::NativeFormat, QSettings::UserScope, kAppTitle, appName);
    const QVariant v = s.value(fullKey(section, key));
    // Only a missing key yields the default; a stored empty text comes back empty.
    return v.isValid() ? v.toString() : defaultValue;
}

void DeleteSetting(const QString& appName, const QString& section, const QString& key) {
    QSettings s(QSettings::NativeFormat, QSettings::UserScope, kAppTitle, appName);
    s.remove(fullKey(section, key));
    s.sync();
}
