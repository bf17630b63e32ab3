// The process-wide set-up shared by the test programs that build panes or the shell controller: a
// private temporary root holding "home", "data", "config" and "cwd" (HOME, XDG_DATA_HOME and
// XDG_CONFIG_HOME point there and the process works in "cwd"), no install tracking, and one
// QApplication on the offscreen platform unless another one is asked for. Tests that run in parallel
// never share settings, data folders or a current folder.
#pragma once

#include <QString>

#include <functional>

class QApplication;

namespace zorviftp::app::testing {

struct AppTestEnvironmentOptions {
    const char* folderPrefix; // the temporary root's name before its random part
    const char* programName;  // the application's argv[0]
    // Runs on the application once it exists (e.g. the shell's look); may be empty.
    std::function<void(QApplication&)> prepareApplication;
};

// Registers the environment with GoogleTest on the first call; every later call returns the same root
// and ignores its options.
void registerAppTestEnvironment(AppTestEnvironmentOptions options);
// The canonical temporary root of this process (empty before the environment is set up).
[[nodiscard]] QString appTestRoot();

} // namespace zorviftp::app::testing
