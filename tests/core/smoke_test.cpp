// The real executable with no display at all: the modes that print and exit, and the window that cannot open.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace {

struct RunResult {
    std::string output;
    std::string errors;
    int status;
    bool signaled;
};

std::string readAll(FILE* file) {
    std::string text;
    std::array<char, 256> buffer{};
    std::size_t count = 0;
    while ((count = std::fread(buffer.data(), 1, buffer.size(), file)) > 0) {
        text.append(buffer.data(), count);
    }
    return text;
}

// Runs the program with no display at all; standard error goes to a file beside the test's own, named
// after this process (ctest runs these tests side by side).
RunResult runWithoutDisplay(const std::string& arguments) {
    const std::string errorFile =
        ::testing::TempDir() + "zorviftp-smoke-stderr-" + std::to_string(::getpid()) + ".txt";
    const std::string command = "env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM '" +
                                std::string(ZORVIFTP_BINARY) + "' " + arguments + " 2>'" + errorFile + "'";
    RunResult result{"", "", -1, false};
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) {
        return result;
    }
    result.output = readAll(pipe);
    const int raw = pclose(pipe);
    // popen runs the command through a shell, which reports a child killed by a signal as 128 + n.
    result.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    result.signaled = WIFSIGNALED(raw) || result.status > 128;
    if (FILE* errors = std::fopen(errorFile.c_str(), "r")) {
        result.errors = readAll(errors);
        std::fclose(errors);
    }
    std::remove(errorFile.c_str());
    return result;
}

struct CommandLineCase {
    const char* arguments;
    int status;
    const char* outputStart; // what standard output begins with
    const char* errorsStart; // what standard error begins with
};

void PrintTo(const CommandLineCase& c, std::ostream* out) {
    *out << "arguments: [" << c.arguments << "]";
}

class WithoutDisplay : public ::testing::TestWithParam<CommandLineCase> {};

TEST_P(WithoutDisplay, PrintsAndExitsWithTheModesStatus) {
    const auto result = runWithoutDisplay(GetParam().arguments);
    EXPECT_FALSE(result.signaled) << "no abort and no core dump";
    EXPECT_EQ(result.status, GetParam().status);
    EXPECT_EQ(result.output.rfind(GetParam().outputStart, 0), 0u) << result.output;
    EXPECT_EQ(result.errors.rfind(GetParam().errorsStart, 0), 0u) << result.errors;
}

INSTANTIATE_TEST_SUITE_P(
    Modes, WithoutDisplay,
    ::testing::Values(
        CommandLineCase{"--smoke", 0, "ZorviFtp bootstrap build target ready.\nVersion: 0.1.0\n", ""},
        CommandLineCase{"--version", 0, "ZorviFtp 0.1.0\n", ""},
        CommandLineCase{"--help", 0, "Usage: zorviftp", ""},
        CommandLineCase{"--verbose", 2, "", "zorviftp: unknown option '--verbose'\nUsage: zorviftp"},
        // The window is tried after the banner and cannot open: one sentence, status 1.
        CommandLineCase{"", 1, "ZorviFtp bootstrap build target ready.\n",
                        "zorviftp: no graphical display could be reached"}));

TEST(WithoutDisplay, TheWindowsRefusalIsOneSentence) {
    const auto result = runWithoutDisplay("");
    EXPECT_EQ(std::count(result.errors.begin(), result.errors.end(), '\n'), 1) << result.errors;
}

} // namespace
