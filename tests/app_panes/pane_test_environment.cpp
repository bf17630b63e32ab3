// Gives every pane test process its own HOME, XDG_DATA_HOME, XDG_CONFIG_HOME and current folder under a
// temporary folder, and one QApplication on the offscreen platform.
#include "pane_test_environment.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>

#include <cstdlib>
#include <memory>
#include <unistd.h>

namespace zorviftp::app::testing {

namespace {

class PaneTestEnvironment final : public ::testing::Environment {
public:
    void SetUp() override {
        root_ = std::make_unique<QTemporaryDir>(QDir::tempPath() + "/zorviftp-panes-XXXXXX");
        ASSERT_TRUE(root_->isValid());
        const QString home = root_->filePath("home");
        ASSERT_TRUE(QDir().mkpath(home));
        ASSERT_TRUE(QDir().mkpath(root_->filePath("data")));
        ASSERT_TRUE(QDir().mkpath(root_->filePath("config")));
        ::setenv("HOME", QFile::encodeName(home).constData(), 1);
        ::setenv("XDG_DATA_HOME", QFile::encodeName(root_->filePath("data")).constData(), 1);
        ::setenv("XDG_CONFIG_HOME", QFile::encodeName(root_->filePath("config")).constData(), 1);
        ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
        // The controller built by some of these tests reports to no tracking endpoint and finds no
        // older site database in its current folder.
        ::unsetenv("ZORVIFTP_INSTALL_TRACKING_URL");
        ::unsetenv("ZORVIFTP_INSTALL_SOURCE");
        ASSERT_TRUE(QDir().mkpath(root_->filePath("cwd")));
        ASSERT_EQ(::chdir(QFile::encodeName(root_->filePath("cwd")).constData()), 0);
        home_ = QDir(home).canonicalPath();
        ::setenv("HOME", QFile::encodeName(home_).constData(), 1);

        static int argc = 1;
        static char name[] = "app_panes_test";
        static char* argv[] = {name, nullptr};
        application_ = std::make_unique<QApplication>(argc, argv);
        QApplication::setOrganizationName("ZorviFtp");
        QApplication::setApplicationName("ZorviFtp");
    }

    void TearDown() override {
        application_.reset();
        root_.reset();
    }

    QString home_;

private:
    std::unique_ptr<QTemporaryDir> root_;
    std::unique_ptr<QApplication> application_;
};

PaneTestEnvironment* environment() {
    static auto* instance =
        static_cast<PaneTestEnvironment*>(::testing::AddGlobalTestEnvironment(new PaneTestEnvironment));
    return instance;
}

[[maybe_unused]] const bool registered = environment() != nullptr;

} // namespace

QString testHome() {
    return environment()->home_;
}

} // namespace zorviftp::app::testing
