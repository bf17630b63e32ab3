// The OpenSSL context function behind FTPS certificate checking, and the question about a certificate
// that did not verify. The library sets its verification mode before calling the context function, so
// the function keeps that mode and only adds a verify callback that records the server's certificate
// and the chain's result; the library still decides (and checks a pinned key itself).
#include "protocol/curl/certificate_verifier.h"

#include "logging/logger.h"
#include "protocol/curl/peer_certificate.h"
#include "protocol/curl/trusted_certificates.h"
#include "protocol/security_settings_state.h"

#include <openssl/ssl.h>
#include <openssl/x509.h>

namespace zorviftp::protocol::curl::detail {
namespace {

// Ties a libcurl handle to a CertificateCheck that records what the TLS handshake showed, and
// turns a failed check into a question. pinFor looks up a key trusted earlier,
// installCertificateCheck sets the options, and the callbacks fill the check during the handshake.
// After a failure, explainCertificateRefusal must run before trustUntrustedCertificate, which asks
// about what it left in `untrusted`. The handle holds the check by raw pointer, so the check must
// stay in place while transfers run. Nothing here connects again: a new key takes effect through a
// later set-up.
int checkIndex() {
    // Reserved once per process at the first call; initialisation of a local static is
    // thread-safe, so all connections use the same slot.
    static const int index = SSL_CTX_get_ex_new_index(0, nullptr, nullptr, nullptr, nullptr);
    return index;
}

std::string where(const CertificateCheck& check) {
    return check.host + " port " + std::to_string(check.port);
}

int watchVerification(int preverified, X509_STORE_CTX* store) {
    // OpenSSL hands the callback no user pointer, so the check is reached from the store through
    // its SSL object to the context, where prepareContext left it.
    auto* ssl = static_cast<SSL*>(X509_STORE_CTX_get_ex_data(store, SSL_get_ex_data_X509_STORE_CTX_idx()));
    auto* check =
        ssl == nullptr
            ? nullptr
            : static_cast<CertificateCheck*>(SSL_CTX_get_ex_data(SSL_get_SSL_CTX(ssl), checkIndex()));
    if (check == nullptr) {
        return preverified;
    }
    // The callback runs several times for one chain. get0_cert gives the server's own certificate
    // at each of them, not the one being looked at, so storing it once is enough.
    if (check->peerCertificate.empty()) {
        unsigned char* der = nullptr;
        // With a null `der`, i2d_X509 allocates the buffer itself and returns its length, or a
        // negative number on failure. OPENSSL_free must release it and accepts null.
        const int size = i2d_X509(X509_STORE_CTX_get0_cert(store), &der);
        if (size > 0) {
            check->peerCertificate.assign(reinterpret_cast<const char*>(der), static_cast<std::size_t>(size));
        }
        OPENSSL_free(der);
    }
    // Keeps the first error of the chain; later ones do not replace it.
    if (preverified == 0 && check->verifyError == X509_V_OK) {
        check->verifyError = X509_STORE_CTX_get_error(store);
    }
    return preverified;
}

CURLcode prepareContext(CURL*, void* sslContext, void* user) {
    auto* check = static_cast<CertificateCheck*>(user);
    auto* context = static_cast<SSL_CTX*>(sslContext);
    if (check == nullptr || context == nullptr) {
        return CURLE_SSL_CERTPROBLEM;
    }
    if (!check->extraCaFile.empty()) {
        X509_STORE* store = SSL_CTX_get_cert_store(context);
        // Adds the file's certificates to the store the context already has. A file that cannot be
        // loaded ends the connection attempt, as any result but CURLE_OK does.
        if (store == nullptr || X509_STORE_load_file(store, check->extraCaFile.c_str()) != 1) {
            return CURLE_SSL_CACERT_BADFILE;
        }
    }
    SSL_CTX_set_ex_data(context, checkIndex(), check);
    SSL_CTX_set_verify(context, SSL_CTX_get_verify_mode(context), &watchVerification);
    return CURLE_OK;
}

CertificateTrust askToTrust(const CertificateInfo& info) {
    const CertificateTrustCallback callback = protocol::detail::certificateTrustCallback();
    if (!callback) {
        return CertificateTrust::Refuse;
    }
    // A missing callback and one that throws both count as a refusal, so a key is trusted only on
    // an explicit answer.
    try {
        return callback(info);
    } catch (...) {
        return CertificateTrust::Refuse;
    }
}

} // namespace

// Looks in the order of the key trusted once, the file, then the pins of this run, and returns the
// first key found. An empty result means that no key is pinned.
std::string pinFor(const std::string& host, int port, const std::string& onceTrustedKey,
                   const std::string& trustedCertificatesPath) {
    if (!onceTrustedKey.empty()) {
        return onceTrustedKey;
    }
    if (!trustedCertificatesPath.empty()) {
        std::string pinned = pinnedPublicKeyInFile(trustedCertificatesPath, host, port);
        if (!pinned.empty()) {
            return pinned;
        }
    }
    return protocol::detail::publicKeyPinnedForThisRun(host, port);
}

bool installCertificateCheck(CurlHandle& handle, CertificateCheck& check) {
    bool ok = true;
    if (check.pinnedKey.empty()) {
        // The call stands before "&& ok" so that it is made even after an earlier option failed;
        // `ok` still remembers that failure.
        ok = handle.set(CURLOPT_SSL_VERIFYPEER, 1L) && ok;
        ok = handle.set(CURLOPT_SSL_VERIFYHOST, 2L) && ok;
    } else {
        // The user trusted this very key: the authorities and the names no longer decide, the key does.
        ok = handle.set(CURLOPT_SSL_VERIFYPEER, 0L) && ok;
        ok = handle.set(CURLOPT_SSL_VERIFYHOST, 0L) && ok;
        // libcurl takes the hash in the form "sha256//" followed by its base64 text.
        ok = handle.setText(CURLOPT_PINNEDPUBLICKEY, "sha256//" + check.pinnedKey) && ok;
    }
    if (handle.trySet(CURLOPT_SSL_CTX_FUNCTION, &prepareContext) == CURLE_OK) {
        ok = handle.set(CURLOPT_SSL_CTX_DATA, static_cast<void*>(&check)) && ok;
    } else if (!check.extraCaFile.empty()) {
        // A TLS library without context access: the file replaces the default bundle, and a
        // certificate that does not verify is refused without a question.
        ok = handle.setText(CURLOPT_CAINFO, check.extraCaFile) && ok;
    }
    return ok;
}

void explainCertificateRefusal(CertificateCheck& check, CURLcode code) {
    if (code == CURLE_SSL_PINNEDPUBKEYNOTMATCH) {
        const std::string shown = publicKeySha256(check.peerCertificate);
        check.refusal = "the certificate of " + where(check) +
                        " has changed: the server now shows a public key with the SHA-256 fingerprint " +
                        (shown.empty() ? std::string("(unknown)") : shown) +
                        ", which is not the key trusted for it before";
        logging::Logger::global().warning("ftps certificate changed for " + where(check) + ": " + shown);
        return;
    }
    // Only a failed verification without a pin, with the certificate on record, can become a
    // question. In other cases `untrusted` is not filled in here.
    if (code != CURLE_PEER_FAILED_VERIFICATION || !check.pinnedKey.empty() || check.peerCertificate.empty()) {
        return;
    }
    std::optional<CertificateInfo> info = describeCertificate(check.peerCertificate);
    if (!info) {
        return;
    }
    info->host = check.host;
    info->port = check.port;
    // verifyError is still X509_V_OK when the chain passed and only the host name did not match.
    info->problem = verificationProblem(check.verifyError, check.host);
    check.refusal = "the certificate of " + where(check) + " did not verify (" + info->problem + ")";
    // Moved last, because the refusal text above still reads info->problem.
    check.untrusted = std::move(info);
}

bool trustUntrustedCertificate(CertificateCheck& check, std::string& onceTrustedKey) {
    if (!check.untrusted) {
        return false;
    }
    const CertificateInfo& info = *check.untrusted;
    const CertificateTrust answer = askToTrust(info);
    if (answer == CertificateTrust::Refuse) {
        check.refusal += " and was not trusted";
        return false;
    }
    // Once puts the key in the caller's string alone. Any other accepting answer goes to the file
    // or, without a path or when writing fails, to the pins of this run. pinFor reads these same
    // three places.
    if (answer == CertificateTrust::Once) {
        onceTrustedKey = info.publicKeySha256;
    } else if (check.trustedCertificatesPath.empty() ||
               !pinPublicKeyInFile(check.trustedCertificatesPath, check.host, check.port,
                                   info.publicKeySha256)) {
        // Having no path is an ordinary set-up, so only a failed write is worth a warning.
        if (!check.trustedCertificatesPath.empty()) {
            logging::Logger::global().warning("could not remember the ftps certificate of " + where(check) +
                                              " in " + check.trustedCertificatesPath);
        }
        protocol::detail::pinPublicKeyForThisRun(check.host, check.port, info.publicKeySha256);
    }
    logging::Logger::global().info(std::string(answer == CertificateTrust::Once ? "trusted once" : "pinned") +
                                   " the ftps certificate of " + where(check) + ": public key " +
                                   info.publicKeySha256);
    // The refusal no longer holds once the key is accepted; `untrusted` stays filled, and `info`
    // refers into it.
    check.refusal.clear();
    return true;
}

} // namespace zorviftp::protocol::curl::detail
