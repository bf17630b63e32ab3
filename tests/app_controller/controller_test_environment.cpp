// Gives every controller test process its own HOME, XDG_DATA_HOME, XDG_CONFIG_HOME and current folder
// under a temporary folder, no tracking endpoint, and one QApplication on the offscreen platform.
#include "controller_test_environment.h"

#include "app/toolkit/appearance.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdlib>
#include <memory>
#include <unistd.h>

namespace zorviftp::app::testing {

namespace {

void setVariable(const char* name, const QString& value) {
    ::setenv(name, QFile::encodeName(value).constData(), 1);
}

class ControllerTestEnvironment final : public ::testing::Environment {
public:
    void SetUp() override {
        root_ = std::make_unique<QTemporaryDir>(QDir::tempPath() + "/zorviftp-controller-XXXXXX");
        ASSERT_TRUE(root_->isValid());
        rootPath_ = QDir(root_->path()).canonicalPath();
        for (const char* folder : {"home", "data", "config", "cwd"}) {
            ASSERT_TRUE(QDir().mkpath(QDir(rootPath_).filePath(folder)));
        }
        setVariable("HOME", QDir(rootPath_).filePath("home"));
        setVariable("XDG_DATA_HOME", QDir(rootPath_).filePath("data"));
        setVariable("XDG_CONFIG_HOME", QDir(rootPath_).filePath("config"));
        ::unsetenv("ZORVIFTP_INSTALL_TRACKING_URL");
        ::unsetenv("ZORVIFTP_INSTALL_SOURCE");
        ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
        ASSERT_EQ(::chdir(QFile::encodeName(QDir(rootPath_).filePath("cwd")).constData()), 0);

        static int argc = 1;
        static char name[] = "app_controller_test";
        static char* argv[] = {name, nullptr};
        application_ = std::make_unique<QApplication>(argc, argv);
        QApplication::setOrganizationName("ZorviFtp");
        QApplication::setApplicationName("ZorviFtp");
        applyDarkAppearance(*application_);
    }

    void TearDown() override {
        application_.reset();
        root_.reset();
    }

    QString rootPath_;

private:
    std::unique_ptr<QTemporaryDir> root_;
    std::unique_ptr<QApplication> application_;
};

ControllerTestEnvironment* environment() {
    static auto* instance = static_cast<ControllerTestEnvironment*>(
        ::testing::AddGlobalTestEnvironment(new ControllerTestEnvironment));
    return instance;
}

[[maybe_unused]] const bool registered = environment() != nullptr;

} // namespace

QString testRoot() {
    return environment()->rootPath_;
}

QString expectedDataFolder() {
    return QDir(testRoot()).filePath("data/ZorviFtp");
}

QString testCurrentFolder() {
    return QDir(testRoot()).filePath("cwd");
}

} // namespace zorviftp::app::testing
