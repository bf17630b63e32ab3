// Process start-up before the desktop shell: the version text, the bootstrap of the logger and the
// credential vault, and the entry logic that decides between smoke mode and the shell.
#pragma once

#include <functional>
#include <ostream>

namespace zorviftp::core {

// The program version; a constant text that lives for the whole run.
[[nodiscard]] const char* version() noexcept;

// Prepares the process-wide logger and credential vault. Called once, by main, before anything else.
void bootstrap();

// True when the first argument after the program name is exactly "--smoke".
[[nodiscard]] bool isSmokeRequest(int argc, const char* const* argv) noexcept;

// The body of main with its collaborators injected. "--help" and "--version" print to `out` and return
// 0; an argument that is not understood prints its complaint and the usage to `err` and returns 2.
// Otherwise it bootstraps, writes the two banner lines to `out`, then returns 0 in smoke mode or the
// result of `runShell`.
[[nodiscard]] int runEntry(int argc, const char* const* argv, std::ostream& out, std::ostream& err,
                           const std::function<int()>& runShell);

struct CommandLine;
// The same, with the command line handed to the shell (the server address it names). An address with a
// password writes one warning line to `err`: the password is not used.
[[nodiscard]] int runEntry(int argc, const char* const* argv, std::ostream& out, std::ostream& err,
                           const std::function<int(const CommandLine&)>& runShell);

} // namespace zorviftp::core
