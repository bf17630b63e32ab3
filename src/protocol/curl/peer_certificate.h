// What a user needs to judge an FTPS server's certificate: names, validity, fingerprints, and why it
// did not verify, read from the certificate's DER form.
#pragma once

#include "protocol/security_settings.h"

#include <optional>
#include <string>
#include <string_view>

namespace zorviftp::protocol::curl::detail {

// Subject, issuer, validity and both SHA-256 fingerprints; nothing when the bytes are no certificate.
// Host, port and problem are left empty.
[[nodiscard]] std::optional<CertificateInfo> describeCertificate(std::string_view der);

// The base64 SHA-256 of the certificate's public key (its DER SubjectPublicKeyInfo), as the library
// compares a pinned key; "" when the bytes are no certificate.
[[nodiscard]] std::string publicKeySha256(std::string_view der);

// A sentence for OpenSSL's verification result (X509_V_*); `verifyError` 0 means the chain verified,
// so what failed was the host name.
[[nodiscard]] std::string verificationProblem(long verifyError, const std::string& host);

} // namespace zorviftp::protocol::curl::detail
