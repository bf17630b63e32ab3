// Start-up work shared by every run of the program: version, bootstrap and the entry decision.
#include "core/bootstrap.h"

#include "core/build_config.h"
#include "core/command_line.h"
#include "logging/logger.h"
#include "security/vault.h"

#include <cstring>
#include <string_view>

namespace zorviftp::core {

namespace {
// Carries a run from the raw arguments to an exit status. runEntry has parseCommandLine choose a
// mode, answers help, version and usage errors straight away, and calls bootstrap only for the
// smoke and window modes. The banner is written after bootstrap, and the shell callback comes
// last, its result becoming the exit status.
constexpr const char* kVersionText = ZORVIFTP_VERSION_TEXT;
constexpr const char* kReadyLine = "ZorviFtp bootstrap build target ready.";
} // namespace

const char* version() noexcept {
    return kVersionText;
}

void bootstrap() {
    auto& logger = logging::Logger::global();
    (void)security::initialize(std::string_view{});
    logger.info("ZorviFtp bootstrap initialized");
    logger.info("Vault initialized for credential cache");
    logger.info(version());
}

bool isSmokeRequest(int argc, const char* const* argv) noexcept {
    // The count and both pointers are tested before strcmp, which must not be given null.
    return argc >= 2 && argv != nullptr && argv[1] != nullptr && std::strcmp(argv[1], "--smoke") == 0;
}

// Adapts a callback that takes no command line to the overload below. Capturing runShell by
// reference works because the lambda is called, if at all, before this call returns; an empty
// runShell gives 0.
int runEntry(int argc, const char* const* argv, std::ostream& out, std::ostream& err,
             const std::function<int()>& runShell) {
    return runEntry(argc, argv, out, err,
                    [&runShell](const CommandLine&) { return runShell ? runShell() : 0; });
}

int runEntry(int argc, const char* const* argv, std::ostream& out, std::ostream& err,
             const std::function<int(const CommandLine&)>& runShell) {
    const CommandLine commandLine = parseCommandLine(argc, argv);
    switch (commandLine.mode) {
    case EntryMode::Help:
        out << usageText();
        out.flush();
        return 0;
    case EntryMode::Version:
        out << "ZorviFtp " << version() << '\n';
        out.flush();
        return 0;
    case EntryMode::UsageError:
        err << "zorviftp: " << commandLine.complaint << '\n' << usageText();
        err.flush();
        return kExitUsageError;
    case EntryMode::Smoke:
    case EntryMode::Window:
        break;
    }
    const bool smoke = commandLine.mode == EntryMode::Smoke;
    if (commandLine.address && commandLine.address->hadPassword) {
        err << "zorviftp: the password in the server address is not used; enter it in the window's "
               "password field\n";
        err.flush();
    }
    bootstrap();
    out << kReadyLine << '\n';
    out << "Version: " << version() << '\n';
    // Flushed before the shell starts, so the banner does not wait in a buffer while the shell
    // runs.
    out.flush();
    if (smoke) {
        return 0;
    }
    return runShell ? runShell(commandLine) : 0;
}

} // namespace zorviftp::core
