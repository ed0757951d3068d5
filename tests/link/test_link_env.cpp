// The per-user store of the link tests (it maps port numbers to devices) lives in a temporary
// folder, never in the account's own settings.
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {
class PerUserStoreInTempDir final : public ::testing::Environment {
public:
    void SetUp() override {
        dir_ = std::make_unique<QTemporaryDir>();
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, dir_->path());
    }
    void TearDown() override { dir_.reset(); }

private:
    std::unique_ptr<QTemporaryDir> dir_;
};
[[maybe_unused]] ::testing::Environment* const g_env = ::testing::AddGlobalTestEnvironment(new PerUserStoreInTempDir);
}  // namespace
