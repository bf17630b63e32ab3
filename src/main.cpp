// The process entry: libcurl's global set-up (before any thread exists), then the shared entry logic.
#include "app/shell/run_shell.h"
#include "core/bootstrap.h"
#include "core/command_line.h"

#include <curl/curl.h>

#include <iostream>

int main(int argc, char** argv) {
    curl_global_init(CURL_GLOBAL_DEFAULT);
    const int status = zorviftp::core::runEntry(
        argc, argv, std::cout, std::cerr,
        [](const zorviftp::core::CommandLine& line) { return zorviftp::app::run_macos_shell(line.address); });
    curl_global_cleanup();
    return status;
}
