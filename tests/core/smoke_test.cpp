// The real executable in smoke mode, with no display at all.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <string>
#include <sys/wait.h>

namespace {

struct RunResult {
    std::string output;
    int status;
};

RunResult runWithoutDisplay(const std::string& arguments) {
    const std::string command = "env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM '" +
                                std::string(ZORVIFTP_BINARY) + "' " + arguments + " 2>/dev/null";
    RunResult result{"", -1};
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) {
        return result;
    }
    std::array<char, 256> buffer{};
    std::size_t count = 0;
    while ((count = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0) {
        result.output.append(buffer.data(), count);
    }
    const int raw = pclose(pipe);
    result.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    return result;
}

TEST(Smoke, PrintsTheBannerAndExitsWithoutADisplay) {
    const auto result = runWithoutDisplay("--smoke");
    EXPECT_EQ(result.output, "ZorviFtp bootstrap build target ready.\nVersion: 0.1.0\n");
    EXPECT_EQ(result.status, 0);
}

TEST(Smoke, AnyOtherFirstArgumentStartsTheShell) {
    // Without a display the shell cannot start, so a non-zero status shows it was tried after the banner.
    const auto result = runWithoutDisplay("--smoke=1");
    EXPECT_EQ(result.output, "ZorviFtp bootstrap build target ready.\nVersion: 0.1.0\n");
    EXPECT_NE(result.status, 0);
}

} // namespace
