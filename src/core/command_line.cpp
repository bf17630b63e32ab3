// Reading the command line into a mode.
#include "core/command_line.h"

#include "core/bootstrap.h"

#include <string_view>

namespace zorviftp::core {

CommandLine parseCommandLine(int argc, const char* const* argv) {
    if (argv == nullptr || argc < 2) {
        return {};
    }
    // Tested ahead of the loop, which has no case for it: "--smoke" in a later position ends as an
    // unknown option.
    if (isSmokeRequest(argc, argv)) {
        return {EntryMode::Smoke, {}, {}};
    }
    CommandLine window;
    for (int index = 1; index < argc; ++index) {
        if (argv[index] == nullptr) {
            break;
        }
        const std::string_view argument(argv[index]);
        if (argument == "--help" || argument == "-h") {
            return {EntryMode::Help, {}, {}};
        }
        if (argument == "--version") {
            return {EntryMode::Version, {}, {}};
        }
        if (looksLikeConnectionAddress(argument)) {
            // The complaint never repeats the address: it may hold a password.
            if (window.address) {
                return {EntryMode::UsageError, "only one server address may be given", {}};
            }
            std::string problem;
            window.address = parseConnectionAddress(argument, problem);
            if (!window.address) {
                return {EntryMode::UsageError, "the server address cannot be used: " + problem, {}};
            }
            continue;
        }
        // A lone "-" has size 1 and so counts as an unexpected argument, as does an empty one; the
        // size test also keeps front() off an empty view.
        const bool looksLikeOption = argument.size() > 1 && argument.front() == '-';
        const std::string quoted = "'" + std::string(argument) + "'";
        return {EntryMode::UsageError,
                looksLikeOption ? "unknown option " + quoted : "unexpected argument " + quoted,
                {}};
    }
    return window;
}

std::string usageText() {
    return "Usage: zorviftp [OPTION] [ADDRESS]\n"
           "A desktop client for FTP, FTPS and SFTP servers.\n"
           "ADDRESS opens the window connected to a server: ftp://, ftps:// or sftp://, with an optional\n"
           "user, port and folder, as in sftp://alice@127.0.0.1:2222/upload. A password in the address is\n"
           "not used: the window asks for it.\n"
           "\n"
           "  -h, --help     show this help and exit\n"
           "      --version  show the version and exit\n"
           "      --smoke    print the start-up banner and exit without opening a window\n";
}

} // namespace zorviftp::core
