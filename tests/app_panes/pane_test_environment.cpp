// Gives every pane test process its own HOME, XDG_DATA_HOME, XDG_CONFIG_HOME and current folder under a
// temporary folder, and one QApplication on the offscreen platform (tests/support/app_test_environment).
#include "pane_test_environment.h"

#include "support/app_test_environment.h"

#include <QDir>

namespace zorviftp::app::testing {

namespace {

[[maybe_unused]] const bool registered = [] {
    registerAppTestEnvironment({"zorviftp-panes", "app_panes_test", {}});
    return true;
}();

} // namespace

QString testHome() {
    return QDir(appTestRoot()).filePath("home");
}

} // namespace zorviftp::app::testing
