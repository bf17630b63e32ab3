// The desktop shell's entry: builds the application and its main window and runs the event loop.
#pragma once

#include "core/connection_address.h"

#include <optional>

namespace zorviftp::app {

// Runs the application until its last window closes; the result is the process exit status. A server
// address goes into the window once it is shown (see ZorviFtpShellController::openConnectionAddress).
int run_macos_shell(const std::optional<core::ConnectionAddress>& address = std::nullopt);

} // namespace zorviftp::app
