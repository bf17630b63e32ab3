// Read access to the process-wide security settings, for the protocol adapters.
#pragma once

#include "protocol/security_settings.h"

#include <string>

namespace zorviftp::protocol::detail {

[[nodiscard]] std::string knownHostsPath();
[[nodiscard]] HostKeyTrustCallback hostKeyTrustCallback();
[[nodiscard]] std::string extraCaFile();

// Keys trusted during this run that could not be written to a known-hosts file (or none is set).
[[nodiscard]] bool isTrustedForThisRun(const HostKeyInfo& key);
void trustForThisRun(const HostKeyInfo& key);

} // namespace zorviftp::protocol::detail
