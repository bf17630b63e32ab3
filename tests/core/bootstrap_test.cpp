// The entry decision and the state the bootstrap leaves behind.
#include "core/bootstrap.h"
#include "core/command_line.h"
#include "logging/logger.h"
#include "security/vault.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

using zorviftp::core::runEntry;

constexpr const char* kBanner = "ZorviFtp bootstrap build target ready.\nVersion: 0.1.0\n";

enum class Outcome { Window, Smoke, Help, Version, UsageError };

struct EntryCase {
    std::vector<std::string> args; // after the program name
    Outcome outcome;
};

void PrintTo(const EntryCase& c, std::ostream* out) {
    *out << "argv:";
    for (const auto& arg : c.args) {
        *out << " [" << arg << "]";
    }
}

class EntryDecision : public ::testing::TestWithParam<EntryCase> {};

TEST_P(EntryDecision, EachArgumentListLeadsToItsOwnMode) {
    std::vector<const char*> argv{"zorviftp"};
    for (const auto& arg : GetParam().args) {
        argv.push_back(arg.c_str());
    }
    argv.push_back(nullptr);
    std::ostringstream out;
    std::ostringstream err;
    int shellRuns = 0;
    const int status = runEntry(static_cast<int>(argv.size() - 1), argv.data(), out, err, [&] {
        ++shellRuns;
        return 42;
    });
    switch (GetParam().outcome) {
    case Outcome::Window:
        EXPECT_EQ(out.str(), kBanner);
        EXPECT_EQ(status, 42) << "the shell's result becomes the exit status";
        EXPECT_EQ(shellRuns, 1);
        break;
    case Outcome::Smoke:
        EXPECT_EQ(out.str(), kBanner);
        EXPECT_EQ(status, 0);
        EXPECT_EQ(shellRuns, 0);
        break;
    case Outcome::Help:
        EXPECT_EQ(out.str(), zorviftp::core::usageText());
        EXPECT_EQ(status, 0);
        EXPECT_EQ(shellRuns, 0);
        break;
    case Outcome::Version:
        EXPECT_EQ(out.str(), "ZorviFtp 0.1.0\n");
        EXPECT_EQ(status, 0);
        EXPECT_EQ(shellRuns, 0);
        break;
    case Outcome::UsageError:
        EXPECT_EQ(out.str(), "") << "nothing on standard output, not even the banner";
        EXPECT_EQ(
            err.str(),
            "zorviftp: " +
                zorviftp::core::parseCommandLine(static_cast<int>(argv.size() - 1), argv.data()).complaint +
                "\n" + zorviftp::core::usageText());
        EXPECT_NE(err.str().find("'" + GetParam().args.front() + "'"), std::string::npos)
            << "the complaint names the argument";
        EXPECT_EQ(status, 2);
        EXPECT_EQ(shellRuns, 0);
        break;
    }
    if (GetParam().outcome != Outcome::UsageError) {
        EXPECT_EQ(err.str(), "");
    }
}

INSTANTIATE_TEST_SUITE_P(
    Arguments, EntryDecision,
    ::testing::Values(EntryCase{{}, Outcome::Window}, EntryCase{{"--smoke"}, Outcome::Smoke},
                      EntryCase{{"--smoke", "extra"}, Outcome::Smoke}, EntryCase{{"--help"}, Outcome::Help},
                      EntryCase{{"-h"}, Outcome::Help}, EntryCase{{"--version"}, Outcome::Version},
                      EntryCase{{"--Smoke"}, Outcome::UsageError},
                      EntryCase{{"--smoke=1"}, Outcome::UsageError},
                      EntryCase{{"-smoke"}, Outcome::UsageError},
                      EntryCase{{"--verbose"}, Outcome::UsageError},
                      EntryCase{{"--verbose", "--smoke"}, Outcome::UsageError},
                      EntryCase{{"notes.txt"}, Outcome::UsageError}, EntryCase{{""}, Outcome::UsageError}));

TEST(Bootstrap, LeavesThreeEventsAndAnUnlockedVault) {
    zorviftp::core::bootstrap();
    const auto events = zorviftp::logging::Logger::global().history();
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[0].message, "ZorviFtp bootstrap initialized");
    EXPECT_EQ(events[1].message, "Vault initialized for credential cache");
    EXPECT_EQ(events[2].message, "0.1.0");
    for (const auto& event : events) {
        EXPECT_EQ(event.level, zorviftp::logging::EventLevel::Info);
    }
    EXPECT_FALSE(zorviftp::security::isLocked());
    ASSERT_TRUE(zorviftp::security::storeCredential("k", "u", "s"));
    EXPECT_EQ(zorviftp::security::readCredential("k")->secret, "s");
}

TEST(Version, IsTheSameConstantText) {
    EXPECT_STREQ(zorviftp::core::version(), "0.1.0");
    EXPECT_EQ(zorviftp::core::version(), zorviftp::core::version());
}

} // namespace
