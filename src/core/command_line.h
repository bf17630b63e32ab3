// The program's command line: which of its modes a run asks for, and the texts it prints for them.
#pragma once

#include "core/connection_address.h"

#include <optional>
#include <string>

namespace zorviftp::core {

enum class EntryMode {
    Window,     // no arguments, or one server address: the desktop window
    Smoke,      // "--smoke": the banner only, no window
    Help,       // "--help" or "-h": the usage on standard output
    Version,    // "--version": the name and version on standard output
    UsageError, // anything else: the complaint and the usage on standard error, status 2
};

struct CommandLine {
    EntryMode mode{EntryMode::Window};
    std::string complaint; // for UsageError: one line naming the argument that was not understood
    // Window: the server to connect to, from an "ftp://", "ftps://" or "sftp://" argument.
    std::optional<ConnectionAddress> address;
};

// "--smoke" as the first argument wins over whatever follows it, as it always has; otherwise every
// argument must be understood. One server address may be given; a second one, or one that cannot be read,
// is a usage error.
[[nodiscard]] CommandLine parseCommandLine(int argc, const char* const* argv);

// The usage text, ending in a newline.
[[nodiscard]] std::string usageText();

// Exit statuses of the modes that do not open the window.
inline constexpr int kExitUsageError = 2;

} // namespace zorviftp::core
