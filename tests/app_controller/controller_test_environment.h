// Process-wide set-up of the controller tests: a private home, XDG folders and current folder under a
// temporary folder, and one QApplication on the offscreen platform with the shell's dark look.
#pragma once

#include <QString>

namespace zorviftp::app::testing {

// The temporary root of this test process; "home", "data", "config" and "cwd" lie below it.
[[nodiscard]] QString testRoot();
// Where the controller keeps its files in this process: $XDG_DATA_HOME/ZorviFtp.
[[nodiscard]] QString expectedDataFolder();
// The process's current folder during the tests.
[[nodiscard]] QString testCurrentFolder();

} // namespace zorviftp::app::testing
