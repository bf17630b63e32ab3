// FTPS certificate checking for one request. A certificate the authorities vouch for passes. One that
// does not is refused by the library at once and kept here, so that the certificate trust callback of
// the security settings is asked after the request has ended, never while a time-out runs. A host whose
// public key was trusted (pinned) is checked against that key only.
#pragma once

#include "protocol/curl/curl_handle.h"
#include "protocol/security_settings.h"

#include <optional>
#include <string>

namespace zorviftp::protocol::curl::detail {

struct CertificateCheck {
    std::string host;
    int port{0};
    std::string extraCaFile;             // a certificate authority added to the system's; "" for none
    std::string pinnedKey;               // base64 SHA-256 the server's key must have; "" when unpinned
    std::string trustedCertificatesPath; // "" when trusted keys are remembered for this run only

    // Seen during the request.
    std::string peerCertificate; // DER of the server's certificate; "" when none was seen
    long verifyError{0};         // OpenSSL's result for the chain (X509_V_OK when it verified)

    std::string refusal;                      // why the certificate was refused; "" when it was not
    std::optional<CertificateInfo> untrusted; // a certificate refused for not verifying, to ask about
};

// The pin that holds for host:port: `onceTrustedKey` of the session first, then the trusted-certificates
// file, then the keys trusted in this run without a file.
[[nodiscard]] std::string pinFor(const std::string& host, int port, const std::string& onceTrustedKey,
                                 const std::string& trustedCertificatesPath);

// Sets the library's verification (the authorities, or the pin alone) and the context function that
// adds the extra authority and watches the verification, with `check` as its data. `check` must
// outlive the request. False when an option was refused.
bool installCertificateCheck(CurlHandle& handle, CertificateCheck& check);

// After a failed request: says in `refusal` why the certificate was refused, if it was, and keeps a
// certificate that did not verify in `untrusted`.
void explainCertificateRefusal(CertificateCheck& check, CURLcode code);

// Asks the trust callback about the untrusted certificate, outside any request. Once: the key goes to
// `onceTrustedKey`; Always: it is pinned in the trusted-certificates file (for this run when there is
// none or it cannot be written). True when trusted; otherwise the refusal says so.
[[nodiscard]] bool trustUntrustedCertificate(CertificateCheck& check, std::string& onceTrustedKey);

} // namespace zorviftp::protocol::curl::detail
