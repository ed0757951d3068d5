// Test main for every test executable: an offscreen Qt application (unless the caller chose a
// platform), the program's organisation and application names, then GoogleTest.
#include "platform/AppInfo.h"

#include <QApplication>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName(kAppTitle);
    QCoreApplication::setApplicationName(kAppTitle);
    ::testing::InitGoogleMock(&argc, argv);
    return RUN_ALL_TESTS();
}
