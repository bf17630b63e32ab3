// The shared test environment of the pane and controller test programs (see app_test_environment.h).
#include "support/app_test_environment.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdlib>
#include <memory>
#include <string>
#include <unistd.h>

namespace zorviftp::app::testing {

namespace {

// The last argument of setenv is 1, so a value inherited from the caller's shell is replaced and
// cannot leak into the tests.
void setVariable(const char* name, const QString& value) {
    ::setenv(name, QFile::encodeName(value).constData(), 1);
}

class AppTestEnvironment final : public ::testing::Environment {
public:
    // options_ is declared before programName_, so the name is read from the member that already
    // took over the options.
    explicit AppTestEnvironment(AppTestEnvironmentOptions options)
        : options_(std::move(options)), programName_(options_.programName) {}

    void SetUp() override {
        root_ = std::make_unique<QTemporaryDir>(QDir::tempPath() + "/" + options_.folderPrefix + "-XXXXXX");
        ASSERT_TRUE(root_->isValid());
        // With links resolved, paths built from the root match what the system reports for the
        // current folder, even when the temporary folder itself is reached through a link.
        rootPath_ = QDir(root_->path()).canonicalPath();
        const QDir root(rootPath_);
        for (const char* folder : {"home", "data", "config", "cwd"}) {
            ASSERT_TRUE(QDir().mkpath(root.filePath(folder)));
        }
        setVariable("HOME", root.filePath("home"));
        setVariable("XDG_DATA_HOME", root.filePath("data"));
        setVariable("XDG_CONFIG_HOME", root.filePath("config"));
        ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
        // The controller built by these tests reports to no tracking endpoint and finds no older site
        // database in its current folder.
        ::unsetenv("ZORVIFTP_INSTALL_TRACKING_URL");
        ::unsetenv("ZORVIFTP_INSTALL_SOURCE");
        ASSERT_EQ(::chdir(QFile::encodeName(root.filePath("cwd")).constData()), 0);

        // QApplication wants a writable char array, so argv_[0] points into the string's own
        // buffer; programName_ must not change or go away while the application lives.
        argv_[0] = programName_.data();
        application_ = std::make_unique<QApplication>(argc_, argv_);
        QApplication::setOrganizationName("ZorviFtp");
        QApplication::setApplicationName("ZorviFtp");
        if (options_.prepareApplication) {
            options_.prepareApplication(*application_);
        }
    }

    // The application goes first, while the folders its settings and data paths point to still
    // exist.
    void TearDown() override {
        application_.reset();
        root_.reset();
    }

    QString rootPath_;

private:
    AppTestEnvironmentOptions options_;
    std::string programName_;
    // QApplication keeps references to both for its whole life.
    int argc_{1};
    char* argv_[2]{nullptr, nullptr};
    std::unique_ptr<QTemporaryDir> root_;
    std::unique_ptr<QApplication> application_;
};

// A plain pointer without ownership: GoogleTest deletes the registered environment itself.
AppTestEnvironment*& instance() {
    static AppTestEnvironment* environment = nullptr;
    return environment;
}

} // namespace

// Only registers; SetUp runs inside RUN_ALL_TESTS, so the call has to come before that.
void registerAppTestEnvironment(AppTestEnvironmentOptions options) {
    if (instance() == nullptr) {
        instance() = static_cast<AppTestEnvironment*>(
            ::testing::AddGlobalTestEnvironment(new AppTestEnvironment(std::move(options))));
    }
}

QString appTestRoot() {
    return instance() == nullptr ? QString() : instance()->rootPath_;
}

} // namespace zorviftp::app::testing
