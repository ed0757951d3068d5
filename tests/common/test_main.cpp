// Test main for every test executable: an offscreen Qt application (unless the caller chose a
// platform), the program's organisation and application names, per-user folders of its own, then
// GoogleTest.
#include "platform/AppInfo.h"

#include <QApplication>
#include <QSettings>
#include <QTemporaryDir>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // Tests run in parallel, each in a process of its own: one that writes the per-user settings
    // store or the error log must never be seen by another. Fixtures may still point at folders
    // of their own.
    QTemporaryDir userFolder;
    if (userFolder.isValid()) {
        qputenv("XDG_CONFIG_HOME", (userFolder.path() + QStringLiteral("/config")).toLocal8Bit());
        qputenv("XDG_DATA_HOME", (userFolder.path() + QStringLiteral("/data")).toLocal8Bit());
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, userFolder.path() + QStringLiteral("/config"));
    }
    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName(kAppTitle);
    QCoreApplication::setApplicationName(kAppTitle);
    ::testing::InitGoogleMock(&argc, argv);
    return RUN_ALL_TESTS();
}
