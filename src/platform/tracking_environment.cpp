// Install tracker settings from the environment and the build configuration.
#include "platform/tracking_environment.h"

#include "core/bootstrap.h"
#include "core/build_config.h"

#include <cstdlib>
#include <filesystem>

namespace zorviftp::platform {

// Gathers the tracker's settings from environment variables, build constants and the data folder.
// The choice between the variable and the built-in endpoint takes its input as arguments, so it
// works without reading the environment.
std::string resolveTrackingEndpoint(const char* variableValue, std::string_view builtInDefault) {
    if (variableValue != nullptr && *variableValue != '\0') {
        return variableValue;
    }
    return std::string(builtInDefault);
}

std::string trackingEndpointFromEnvironment() {
    return resolveTrackingEndpoint(std::getenv(kTrackingUrlVariable), ZORVIFTP_DEFAULT_TRACKING_URL);
}

std::string installSourceFromEnvironment() {
    const char* value = std::getenv(kInstallSourceVariable);
    // getenv gives null for an unset variable, and a std::string must not be built from null.
    // Unset and set but empty therefore look the same to the caller.
    return value == nullptr ? std::string() : std::string(value);
}

InstallTrackerConfig installTrackerConfigFor(const std::string& dataFolder) {
    InstallTrackerConfig config;
    config.stateFilePath = (std::filesystem::path(dataFolder) / kTrackerStateFileName).string();
    config.endpointUrl = trackingEndpointFromEnvironment();
    config.appVersion = core::version();
    config.platform = kTrackerPlatformName;
    config.installSource = installSourceFromEnvironment();
    config.heartbeatInterval = TrackerHours{72};
    return config;
}

} // namespace zorviftp::platform
