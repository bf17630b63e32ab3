// Read access to the process-wide security settings, for the protocol adapters.
#pragma once

#include "protocol/security_settings.h"

#include <mutex>
#include <string>

namespace zorviftp::protocol::detail {

[[nodiscard]] std::string knownHostsPath();
[[nodiscard]] HostKeyTrustCallback hostKeyTrustCallback();
// The trust callback's answer about a key; false without a callback or when it throws.
[[nodiscard]] bool askToTrustHostKey(const HostKeyInfo& key);
// Held while a known-hosts file is read or appended to, by every protocol adapter of the process.
[[nodiscard]] std::mutex& knownHostsFileMutex();
[[nodiscard]] std::string extraCaFile();

// Keys trusted during this run that could not be written to a known-hosts file (or none is set).
[[nodiscard]] bool isTrustedForThisRun(const HostKeyInfo& key);
void trustForThisRun(const HostKeyInfo& key);

[[nodiscard]] std::string trustedCertificatesPath();
[[nodiscard]] CertificateTrustCallback certificateTrustCallback();

// Public keys pinned during this run that could not be written to a trusted-certificates file (or none
// is set): the key's base64 SHA-256 for the host and port, "" when there is none.
[[nodiscard]] std::string publicKeyPinnedForThisRun(const std::string& host, int port);
void pinPublicKeyForThisRun(const std::string& host, int port, const std::string& publicKeySha256);

} // namespace zorviftp::protocol::detail
