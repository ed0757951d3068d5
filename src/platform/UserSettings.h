#pragma once
// Per-user settings store (window placement, graph axes): sections and keys under an
// application name, kept by QSettings under $XDG_CONFIG_HOME.
#include <QString>

void SaveSetting(const QString& appName, const QString& section, const QString& key, const QString& value);
QString GetSetting(const QString& appName, const QString& section, const QString& key,
                   const QString& defaultValue = QString());
void DeleteSetting(const QString& appName, const QString& section, const QString& key);
