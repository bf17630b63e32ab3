// Where the tracker's endpoint and install source come from: the environment, else the build's default.
#include "platform/tracking_environment.h"

#include "core/build_config.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

using namespace zorviftp::platform;

// A null variable stands for one that is not set. An empty variable counts the same, so both fall
// through to the built-in address, and when that is empty too the result is an empty string. A
// non-empty variable is returned as it is, whether or not the build has a default.
TEST(TrackingEndpoint, VariableWinsWhenSetAndNotEmpty) {
    struct Case {
        const char* variable;
        const char* builtIn;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {nullptr, "", ""},
        {"", "", ""},
        {nullptr, "https://track.example/v1", "https://track.example/v1"},
        {"", "https://track.example/v1", "https://track.example/v1"},
        {"http://127.0.0.1:9/x", "https://track.example/v1", "http://127.0.0.1:9/x"},
        {"http://127.0.0.1:9/x", "", "http://127.0.0.1:9/x"},
    };
    for (const Case& c : cases) {
        // Streaming a null char pointer is undefined behaviour, so the failure text puts "(unset)"
        // in its place.
        EXPECT_EQ(resolveTrackingEndpoint(c.variable, c.builtIn), c.expected)
            << (c.variable == nullptr ? "(unset)" : c.variable) << " / " << c.builtIn;
    }
}

TEST(TrackingEndpoint, ComesFromTheEnvironmentOrTheBuild) {
    ASSERT_EQ(setenv("ZORVIFTP_INSTALL_TRACKING_URL", "http://127.0.0.1:8/track", 1), 0);
    EXPECT_EQ(trackingEndpointFromEnvironment(), "http://127.0.0.1:8/track");
    // An empty value leaves the variable present, so getenv yields "" here and null after the
    // unsetenv below. Both have to lead to the build's default.
    ASSERT_EQ(setenv("ZORVIFTP_INSTALL_TRACKING_URL", "", 1), 0);
    EXPECT_EQ(trackingEndpointFromEnvironment(), ZORVIFTP_DEFAULT_TRACKING_URL);
    ASSERT_EQ(unsetenv("ZORVIFTP_INSTALL_TRACKING_URL"), 0);
    EXPECT_EQ(trackingEndpointFromEnvironment(), ZORVIFTP_DEFAULT_TRACKING_URL);
}

TEST(TrackerConfig, IsBuiltFromTheDataFolderAndTheEnvironment) {
    // The environment belongs to the whole process, and the shell or another test may have filled
    // these variables. They are cleared first so that the defaults are what is measured.
    ASSERT_EQ(unsetenv("ZORVIFTP_INSTALL_TRACKING_URL"), 0);
    ASSERT_EQ(unsetenv("ZORVIFTP_INSTALL_SOURCE"), 0);
    const InstallTrackerConfig plain = installTrackerConfigFor("/home/u/.local/share/ZorviFtp");
    EXPECT_EQ(plain.stateFilePath, "/home/u/.local/share/ZorviFtp/install-tracker.state");
    EXPECT_EQ(plain.endpointUrl, ZORVIFTP_DEFAULT_TRACKING_URL);
    EXPECT_EQ(plain.appVersion, ZORVIFTP_VERSION_TEXT);
    EXPECT_EQ(plain.platform, "linux");
    EXPECT_EQ(plain.installSource, "");
    EXPECT_EQ(plain.heartbeatInterval.count(), 72);

    ASSERT_EQ(setenv("ZORVIFTP_INSTALL_TRACKING_URL", "https://t.example/e", 1), 0);
    ASSERT_EQ(setenv("ZORVIFTP_INSTALL_SOURCE", "flatpak \"beta\"", 1), 0);
    // The trailing slash must not be doubled: "/data/" gives "/data/install-tracker.state", while
    // the folder above, without a slash, had one inserted. The quotes in the install source have
    // to come through unescaped.
    const InstallTrackerConfig configured = installTrackerConfigFor("/data/");
    EXPECT_EQ(configured.stateFilePath, "/data/install-tracker.state");
    EXPECT_EQ(configured.endpointUrl, "https://t.example/e");
    EXPECT_EQ(configured.installSource, "flatpak \"beta\"");
}

} // namespace
