// Process-wide security settings of the remote protocol layer: where SFTP host keys are remembered,
// who decides about an unknown host key, and an extra certificate authority for FTPS.
#pragma once

#include <functional>
#include <string>

namespace zorviftp::protocol {

// clang-format off
struct HostKeyInfo { std::string host; int port; std::string keyType; std::string sha256Fingerprint; };
// clang-format on

// Returns true to trust the key and remember it in the known-hosts file.
using HostKeyTrustCallback = std::function<bool(const HostKeyInfo&)>;

void setKnownHostsPath(const std::string& path);
void setHostKeyTrustCallback(HostKeyTrustCallback callback);
void setExtraCaFile(const std::string& path);

} // namespace zorviftp::protocol
