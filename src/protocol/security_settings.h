// Process-wide security settings of the remote protocol layer: where SFTP host keys and trusted FTPS
// certificates are remembered, who decides about an unknown host key or an unverified certificate, and
// an extra certificate authority for FTPS.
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

// An FTPS server certificate that did not verify against the certificate authorities.
struct CertificateInfo {
    std::string host;
    int port{0};
    std::string problem; // why it did not verify, as a sentence
    std::string subject;
    std::string issuer;
    std::string validFrom; // "2026-12-19 00:38:39 UTC"
    std::string validUntil;
    std::string certificateSha256; // the whole certificate, "AB:CD:..."
    std::string publicKeySha256;   // its public key (DER SubjectPublicKeyInfo), base64
};

enum class CertificateTrust { Refuse, Once, Always };

// Once: accepted for the connection being made (every request of that session); Always: the public
// key is pinned for the host and port in the trusted-certificates file.
using CertificateTrustCallback = std::function<CertificateTrust(const CertificateInfo&)>;

void setTrustedCertificatesPath(const std::string& path);
void setCertificateTrustCallback(CertificateTrustCallback callback);

} // namespace zorviftp::protocol
