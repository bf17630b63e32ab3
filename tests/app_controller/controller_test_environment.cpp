// Gives every controller test process its own HOME, XDG_DATA_HOME, XDG_CONFIG_HOME and current folder
// under a temporary folder, no tracking endpoint, and one QApplication on the offscreen platform with the
// shell's dark look (tests/support/app_test_environment).
#include "controller_test_environment.h"

#include "app/toolkit/appearance.h"
#include "support/app_test_environment.h"

#include <QApplication>
#include <QDir>

namespace zorviftp::app::testing {

namespace {

[[maybe_unused]] const bool registered = [] {
    registerAppTestEnvironment({"zorviftp-controller", "app_controller_test",
                                [](QApplication& application) { applyDarkAppearance(application); }});
    return true;
}();

} // namespace

QString testRoot() {
    return appTestRoot();
}

QString expectedDataFolder() {
    return QDir(testRoot()).filePath("data/ZorviFtp");
}

QString testCurrentFolder() {
    return QDir(testRoot()).filePath("cwd");
}

} // namespace zorviftp::app::testing
