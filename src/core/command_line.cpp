// Reading the command line into a mode.
#include "core/command_line.h"

#include "core/bootstrap.h"

#include <string_view>

namespace zorviftp::core {

CommandLine parseCommandLine(int argc, const char* const* argv) {
    if (argv == nullptr || argc < 2) {
        return {};
    }
    if (isSmokeRequest(argc, argv)) {
        return {EntryMode::Smoke, {}};
    }
    for (int index = 1; index < argc; ++index) {
        if (argv[index] == nullptr) {
            break;
        }
        const std::string_view argument(argv[index]);
        if (argument == "--help" || argument == "-h") {
            return {EntryMode::Help, {}};
        }
        if (argument == "--version") {
            return {EntryMode::Version, {}};
        }
        const bool looksLikeOption = argument.size() > 1 && argument.front() == '-';
        const std::string quoted = "'" + std::string(argument) + "'";
        return {EntryMode::UsageError,
                looksLikeOption ? "unknown option " + quoted : "unexpected argument " + quoted};
    }
    return {};
}

std::string usageText() {
    return "Usage: zorviftp [OPTION]\n"
           "A desktop client for FTP, FTPS and SFTP servers.\n"
           "\n"
           "  -h, --help     show this help and exit\n"
           "      --version  show the version and exit\n"
           "      --smoke    print the start-up banner and exit without opening a window\n";
}

} // namespace zorviftp::core
