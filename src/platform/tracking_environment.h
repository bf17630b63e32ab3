// Where the install tracker's settings come from: the process environment and the build's built-in
// tracking endpoint (empty unless the build sets one).
#pragma once

#include "platform/install_tracker.h"

#include <string>
#include <string_view>

namespace zorviftp::platform {

inline constexpr const char* kTrackingUrlVariable = "ZORVIFTP_INSTALL_TRACKING_URL";
inline constexpr const char* kInstallSourceVariable = "ZORVIFTP_INSTALL_SOURCE";
inline constexpr const char* kTrackerPlatformName = "linux";
inline constexpr const char* kTrackerStateFileName = "install-tracker.state";

// The variable's value when it is set and not empty, otherwise the built-in default.
[[nodiscard]] std::string resolveTrackingEndpoint(const char* variableValue, std::string_view builtInDefault);

// "ZORVIFTP_INSTALL_TRACKING_URL", or the endpoint built into the program when it is unset or empty.
[[nodiscard]] std::string trackingEndpointFromEnvironment();

// "ZORVIFTP_INSTALL_SOURCE", or the empty text when it is unset.
[[nodiscard]] std::string installSourceFromEnvironment();

// The configuration the shell starts the tracker with: the state file inside `dataFolder`, the endpoint
// and install source from the environment, this program's version, "linux" and a 72-hour heartbeat.
[[nodiscard]] InstallTrackerConfig installTrackerConfigFor(const std::string& dataFolder);

} // namespace zorviftp::platform
