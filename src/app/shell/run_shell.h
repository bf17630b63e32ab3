// The desktop shell's entry: builds the application and its main window and runs the event loop.
#pragma once

namespace zorviftp::app {

// Runs the application until its last window closes; the result is the process exit status.
int run_macos_shell();

} // namespace zorviftp::app
