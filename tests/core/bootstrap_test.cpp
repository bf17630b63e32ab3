// The entry decision and the state the bootstrap leaves behind.
#include "core/bootstrap.h"
#include "logging/logger.h"
#include "security/vault.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

using zorviftp::core::runEntry;

struct EntryCase {
    std::vector<std::string> args; // after the program name
    bool smoke;
};

void PrintTo(const EntryCase& c, std::ostream* out) {
    *out << "argv:";
    for (const auto& arg : c.args) {
        *out << " [" << arg << "]";
    }
}

class EntryDecision : public ::testing::TestWithParam<EntryCase> {};

TEST_P(EntryDecision, SmokeOnlyForExactFirstArgument) {
    std::vector<const char*> argv{"zorviftp"};
    for (const auto& arg : GetParam().args) {
        argv.push_back(arg.c_str());
    }
    argv.push_back(nullptr);
    std::ostringstream out;
    int shellRuns = 0;
    const int status = runEntry(static_cast<int>(argv.size() - 1), argv.data(), out, [&] {
        ++shellRuns;
        return 42;
    });
    EXPECT_EQ(out.str(), "ZorviFtp bootstrap build target ready.\nVersion: 0.1.0\n");
    if (GetParam().smoke) {
        EXPECT_EQ(status, 0);
        EXPECT_EQ(shellRuns, 0);
    } else {
        EXPECT_EQ(status, 42) << "the shell's result becomes the exit status";
        EXPECT_EQ(shellRuns, 1);
    }
}

INSTANTIATE_TEST_SUITE_P(Arguments, EntryDecision,
                         ::testing::Values(EntryCase{{}, false}, EntryCase{{"--smoke"}, true},
                                           EntryCase{{"--smoke", "extra"}, true}, EntryCase{{"--Smoke"}, false},
                                           EntryCase{{"--smoke=1"}, false}, EntryCase{{"-smoke"}, false},
                                           EntryCase{{"--verbose", "--smoke"}, false}, EntryCase{{""}, false}));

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
