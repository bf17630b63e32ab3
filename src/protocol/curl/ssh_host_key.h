// SSH host keys in the forms people compare and files store: the OpenSSH-style SHA-256 fingerprint,
// the key type named inside the key blob, and known-hosts lines.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace zorviftp::protocol::curl::detail {

[[nodiscard]] std::string base64Encode(std::string_view bytes, bool padded);

// Standard alphabet; padding optional; nullopt for any other character or a truncated group.
[[nodiscard]] std::optional<std::string> base64Decode(std::string_view text);

// "SHA256:" followed by the unpadded base64 of the SHA-256 of the key blob, as OpenSSH shows it.
[[nodiscard]] std::string sha256Fingerprint(std::string_view keyBlob);

// The algorithm name a key blob starts with ("ecdsa-sha2-nistp256", "ssh-ed25519", ...), or "" when
// the blob does not start with a well-formed name.
[[nodiscard]] std::string keyTypeName(std::string_view keyBlob);

// The host without the one pair of brackets an IPv6 address may be typed in ("[::1]" is "::1").
[[nodiscard]] std::string bareHost(const std::string& host);

// "host" for port 22, otherwise "[host]:port", as OpenSSH writes known-hosts entries; the host is
// taken bare, so "[::1]" and "::1" name the same entry.
[[nodiscard]] std::string knownHostsHostField(const std::string& host, int port);

// One known-hosts line (without the line feed): host field, key type and base64 key.
[[nodiscard]] std::string knownHostsLine(const std::string& host, int port, std::string_view keyBlob);

} // namespace zorviftp::protocol::curl::detail
