/*
 * Creates one temporary folder before the tests run and points XDG_DATA_HOME, XDG_CONFIG_HOME and
 * the native user-scope QSettings path into it; TestUserFolder() returns its path, or an empty
 * string before set-up and after tear-down.
 */
#include "SupportTestEnv.h"

#include <QSettings>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {
QTemporaryDir* g_dir = nullptr;

class SupportEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        g_dir = new QTemporaryDir;
        ASSERT_TRUE(g_dir->isValid());
        qputenv("XDG_DATA_HOME", (g_dir->path() + QStringLiteral("/data")).toLocal8Bit());
        qputenv("XDG_CONFIG_HOME", (g_dir->path() + QStringLiteral("/config")).toLocal8Bit());
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, g_dir->path() + QStringLiteral("/config"));
    }
    void TearDown() override {
        delete g_dir;
        g_dir = nullptr;
    }
};

// GoogleTest takes ownership of the environment and deletes it itself.
const auto* const g_env = ::testing::AddGlobalTestEnvironment(new SupportEnvironment);
}  // namespace

QString TestUserFolder() { return g_dir ? g_dir->path() : QString(); }
