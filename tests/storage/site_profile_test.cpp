// Defaults of the site model and the normalisation the store applies to every snapshot it reads or writes.
#include "storage/site_profile.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

namespace {

using namespace zorviftp::storage;
using namespace zorviftp::storage::detail;

TEST(SiteModel, DefaultsMatchANewConnectionAndFreshSettings) {
    const SiteProfile site;
    EXPECT_EQ(site.id, 0);
    EXPECT_EQ(site.port, 21);
    EXPECT_EQ(site.status, 1);
    EXPECT_EQ(site.connectTimeoutMs, 10000);
    EXPECT_EQ(site.transferTimeoutMs, 60000);
    EXPECT_TRUE(site.useEncryption);
    EXPECT_FALSE(site.favorite || site.quickConnect || site.autoConnect);
    EXPECT_EQ(site.transferMode, TransferMode::Binary);
    // A new profile has no group yet; "General" is only filled in by normalizeSiteProfile.
    EXPECT_TRUE(site.profileGroup.empty());

    const AppSettings settings;
    EXPECT_TRUE(settings.autoReconnect);
    EXPECT_EQ(settings.concurrentTransfers, 2);
    EXPECT_EQ(settings.retryLimit, 3);
    EXPECT_TRUE(settings.useDarkTheme);
    EXPECT_EQ(settings.defaultProtocol, "sftp");
    EXPECT_EQ(settings.operationTimeoutMs, 30000);
    EXPECT_EQ(settings.logLevel, 2);
    EXPECT_EQ(settings.uiLayoutJson, "{}");

    const Snapshot snapshot;
    EXPECT_EQ(snapshot.version, 3);
    EXPECT_TRUE(snapshot.sites.empty());
}

// The mode is a plain integer so that a case can hold values outside TransferMode, such as 7 or
// -1, which the test casts before normalising.
struct ProfileCase {
    const char* label;
    std::int32_t port, connectTimeout, transferTimeout, mode;
    std::int32_t wantPort, wantConnectTimeout, wantTransferTimeout;
    TransferMode wantMode;
};

void PrintTo(const ProfileCase& c, std::ostream* out) {
    *out << c.label;
}

class NormalizeProfile : public ::testing::TestWithParam<ProfileCase> {};

TEST_P(NormalizeProfile, BringsNumbersIntoRange) {
    const ProfileCase& c = GetParam();
    SiteProfile site;
    site.port = c.port;
    site.connectTimeoutMs = c.connectTimeout;
    site.transferTimeoutMs = c.transferTimeout;
    site.transferMode = static_cast<TransferMode>(c.mode);
    // Works on the profile in place, so the checks below read the same object that was filled with
    // the raw numbers.
    normalizeSiteProfile(site);
    EXPECT_EQ(site.port, c.wantPort);
    EXPECT_EQ(site.connectTimeoutMs, c.wantConnectTimeout);
    EXPECT_EQ(site.transferTimeoutMs, c.wantTransferTimeout);
    EXPECT_EQ(site.transferMode, c.wantMode);
}

constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();

// Ports from 1 to 65535 are kept, and others become 21 instead of the nearest limit, so 65536
// gives 21 and not 65535. Timeouts are kept from 1 up to the largest value, while 0 and -1 give
// 10000 and 60000. Modes 0, 1 and 2 are kept; anything else becomes Binary.
INSTANTIATE_TEST_SUITE_P(
    Cases, NormalizeProfile,
    ::testing::Values(ProfileCase{"port0", 0, 1, 1, 0, 21, 1, 1, TransferMode::Binary},
                      ProfileCase{"portNegative", -5, 1, 1, 1, 21, 1, 1, TransferMode::Ascii},
                      ProfileCase{"port65536", 65536, 1, 1, 2, 21, 1, 1, TransferMode::Eager},
                      ProfileCase{"portLimits", 65535, kMax, kMax, 7, 65535, kMax, kMax,
                                  TransferMode::Binary},
                      ProfileCase{"port1", 1, 0, -1, -1, 1, 10000, 60000, TransferMode::Binary}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(NormalizeProfile, LeavesTextByteForByteAndOnlyFillsAnEmptyGroup) {
    SiteProfile site;
    site.name = "  Name ";
    site.protocol = " SFTP";
    site.host = "Host.Example ";
    site.user = " u ";
    // A single blank is not an empty group, so it must stay as it is.
    site.profileGroup = " ";
    // Copied before the call, so the comparison covers the whole profile. The numbers hold their
    // defaults, which are in range and give normalising nothing to change.
    SiteProfile expected = site;
    normalizeSiteProfile(site);
    EXPECT_EQ(site, expected);

    site.profileGroup.clear();
    normalizeSiteProfile(site);
    EXPECT_EQ(site.profileGroup, "General");
    EXPECT_EQ(normalizeGroup(" "), " ");
}

TEST(TransferModeText, OnlyExactLowerCaseWordsNameAsciiAndEager) {
    EXPECT_EQ(transferModeToString(TransferMode::Binary), "binary");
    EXPECT_EQ(transferModeToString(TransferMode::Ascii), "ascii");
    EXPECT_EQ(transferModeToString(TransferMode::Eager), "eager");
    // A value outside the enum is written as "binary", the same fallback normalizeSiteProfile
    // uses.
    EXPECT_EQ(transferModeToString(static_cast<TransferMode>(9)), "binary");
    EXPECT_EQ(transferModeFromString("ascii"), TransferMode::Ascii);
    EXPECT_EQ(transferModeFromString("eager"), TransferMode::Eager);
    // Matching ignores neither case nor blanks, and unknown words give Binary without any sign of
    // an error.
    for (const char* other : {"binary", "", "Eager", "ASCII", " ascii", "text"}) {
        EXPECT_EQ(transferModeFromString(other), TransferMode::Binary) << other;
    }
}

TEST(ApplyDefaults, FillsEmptyAndOutOfRangeSettingsOnly) {
    AppSettings settings;
    settings.autoReconnect = false;
    // This negative count and the zero retry limit below are not range-checked and come back as
    // they are.
    settings.concurrentTransfers = -4;
    settings.retryLimit = 0;
    settings.useDarkTheme = false;
    settings.defaultProtocol.clear();
    settings.operationTimeoutMs = 0;
    // A negative log level is raised to 0, the lowest level, and not reset to the default of 2.
    settings.logLevel = -1;
    settings.uiLayoutJson.clear();
    // The result is a whole snapshot around the corrected settings, at version 3 and with no
    // sites.
    const Snapshot snapshot = applyDefaults(settings);
    EXPECT_EQ(snapshot.version, 3);
    EXPECT_TRUE(snapshot.sites.empty());
    EXPECT_FALSE(snapshot.settings.autoReconnect);
    EXPECT_EQ(snapshot.settings.concurrentTransfers, -4);
    EXPECT_EQ(snapshot.settings.retryLimit, 0);
    EXPECT_FALSE(snapshot.settings.useDarkTheme);
    EXPECT_EQ(snapshot.settings.defaultProtocol, "sftp");
    EXPECT_EQ(snapshot.settings.operationTimeoutMs, 30000);
    EXPECT_EQ(snapshot.settings.logLevel, 0);
    EXPECT_EQ(snapshot.settings.uiLayoutJson, "{}");

    // The smallest accepted values: 1 is a valid timeout, and log level 0 must not be mistaken for
    // unset and turned into 2.
    settings.operationTimeoutMs = 1;
    settings.logLevel = 0;
    EXPECT_EQ(applyDefaults(settings).settings.operationTimeoutMs, 1);
    EXPECT_EQ(applyDefaults(settings).settings.logLevel, 0);
}

TEST(NormalizeSnapshot, RaisesTheVersionAndKeepsEverySiteInOrder) {
    Snapshot snapshot;
    snapshot.version = 1;
    // Unsorted, repeated and zero ids show that normalising does not sort, merge, renumber or drop
    // sites.
    for (std::int32_t id : {9, 3, 3, 0}) {
        SiteProfile site;
        site.id = id;
        site.port = 0;
        snapshot.sites.push_back(site);
    }
    snapshot.settings.logLevel = -2;
    const Snapshot normalized = normalizeSnapshot(snapshot);
    EXPECT_EQ(normalized.version, 3);
    EXPECT_EQ(normalized.settings.logLevel, 0);
    // Stops the test if the count is off, because the loop indexes both lists by the same
    // position.
    ASSERT_EQ(normalized.sites.size(), 4u);
    for (std::size_t i = 0; i < normalized.sites.size(); ++i) {
        EXPECT_EQ(normalized.sites[i].id, snapshot.sites[i].id);
        EXPECT_EQ(normalized.sites[i].port, 21);
        EXPECT_EQ(normalized.sites[i].profileGroup, "General");
    }
}

struct IntCase {
    const char* text;
    std::int32_t expected;
};

// The quotes make leading blanks and the empty text visible in a failure message.
void PrintTo(const IntCase& c, std::ostream* out) {
    *out << '"' << c.text << '"';
}

class ParseInt : public ::testing::TestWithParam<IntCase> {};

TEST_P(ParseInt, TakesTheLeadingIntegerOrTheDefault) {
    // No case holds the number 77, so getting it back means the default was used.
    EXPECT_EQ(parseIntOrDefault(GetParam().text, 77), GetParam().expected) << '"' << GetParam().text << '"';
}

// Blanks and one sign may come before the digits, and text after them is ignored. A number that
// does not fit 32 bits gives the default and is not cut to the limit: 2147483647 is read,
// 2147483648 gives 77. The smallest value is written as a subtraction because 2147483648 does not
// fit an int. The cases keep their numbered names, since texts such as "-" or "" cannot serve as
// test names.
INSTANTIATE_TEST_SUITE_P(Cases, ParseInt,
                         ::testing::Values(IntCase{"42abc", 42}, IntCase{"abc", 77}, IntCase{"", 77},
                                           IntCase{" -3", -3}, IntCase{"\t+8 ", 8}, IntCase{"-", 77},
                                           IntCase{"2147483647", 2147483647},
                                           IntCase{"-2147483648", -2147483647 - 1}, IntCase{"2147483648", 77},
                                           IntCase{"99999999999999999999", 77}, IntCase{"+-1", 77},
                                           IntCase{"0", 0}));

} // namespace
