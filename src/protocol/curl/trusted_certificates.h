// The trusted-certificates file: one FTPS server public key pinned per host and port, as the user chose
// "Always Trust" for it. A line reads "[host]:port sha256//<base64 SHA-256 of the public key>"; blank
// lines, comments ("#") and lines it does not understand are skipped.
#pragma once

#include <string>
#include <string_view>

namespace zorviftp::protocol::curl::detail {

// The base64 SHA-256 pinned for host:port in the file's text, "" when none is.
[[nodiscard]] std::string pinnedPublicKey(std::string_view fileText, const std::string& host, int port);

// The same for a file; a file that is missing or cannot be read pins nothing.
[[nodiscard]] std::string pinnedPublicKeyInFile(const std::string& path, const std::string& host, int port);

// The file's line for a pin.
[[nodiscard]] std::string trustedCertificateLine(const std::string& host, int port,
                                                 const std::string& publicKeySha256);

// Pins the key for host:port: an earlier line for the same host and port is replaced, others are kept.
// The file and its folder are created when needed. False when the file could not be written.
[[nodiscard]] bool pinPublicKeyInFile(const std::string& path, const std::string& host, int port,
                                      const std::string& publicKeySha256);

} // namespace zorviftp::protocol::curl::detail
