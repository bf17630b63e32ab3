// Reading an X.509 certificate with OpenSSL for the trust question.
#include "protocol/curl/peer_certificate.h"

#include <openssl/asn1.h>
#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>

#include <array>
#include <cstdio>
#include <ctime>
#include <memory>

namespace zorviftp::protocol::curl::detail {
namespace {

// Parses DER bytes into an OpenSSL certificate object, reads display strings out of it, and words
// verification codes as sentences. describeCertificate and publicKeySha256 both parse first and
// then call keyDigest, so they give the same key digest for the same certificate. A helper that
// fails returns an empty string, so one unreadable field does not cost the user the others; only a
// failed parse leaves no certificate to describe. Calls share no state, and what OpenSSL allocates
// is released before the function that owns it returns.
struct CertificateFree {
    void operator()(X509* certificate) const noexcept { X509_free(certificate); }
};
struct BioFree {
    void operator()(BIO* bio) const noexcept { BIO_free(bio); }
};
using Certificate = std::unique_ptr<X509, CertificateFree>;

Certificate parse(std::string_view der) {
    // d2i_X509 moves the pointer it is given past the bytes it read, so it gets a local copy.
    const auto* bytes = reinterpret_cast<const unsigned char*>(der.data());
    return Certificate(d2i_X509(nullptr, &bytes, static_cast<long>(der.size())));
}

std::string nameText(const X509_NAME* name) {
    const std::unique_ptr<BIO, BioFree> bio(BIO_new(BIO_s_mem()));
    // The RFC 2253 form prints the name's parts last first: one encoded as C, O, CN reads
    // "CN=...,O=...,C=...". It also escapes control characters.
    if (!bio || name == nullptr || X509_NAME_print_ex(bio.get(), name, 0, XN_FLAG_RFC2253) < 0) {
        return {};
    }
    char* data = nullptr;
    // `data` points into the BIO's own buffer, which has no terminating zero: the text is copied
    // by length while the BIO still lives.
    const long size = BIO_get_mem_data(bio.get(), &data);
    return size > 0 ? std::string(data, static_cast<std::size_t>(size)) : std::string();
}

std::string timeText(const ASN1_TIME* time) {
    std::tm parts{};
    // The null check must come first: ASN1_TIME_to_tm takes a null time to mean the current time.
    // Its result is in GMT, which the "UTC" label below relies on.
    if (time == nullptr || ASN1_TIME_to_tm(time, &parts) != 1) {
        return {};
    }
    std::array<char, 32> text{};
    std::strftime(text.data(), text.size(), "%Y-%m-%d %H:%M:%S UTC", &parts);
    return text.data();
}

std::string base64(const unsigned char* bytes, unsigned size) {
    // Each started group of 3 bytes becomes 4 characters, and EVP_EncodeBlock adds a zero byte: a
    // 32-byte digest needs 4 * 11 + 1 = 45. The resize below drops that zero.
    std::string out(4 * ((size + 2) / 3) + 1, '\0');
    const int written =
        EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()), bytes, static_cast<int>(size));
    out.resize(written > 0 ? static_cast<std::size_t>(written) : 0);
    return out;
}

std::string colonHex(const unsigned char* bytes, unsigned size) {
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned i = 0; i < size; ++i) {
        if (i != 0) {
            out += ':';
        }
        // High half first: the byte 0x4F becomes "4F".
        out += hex[bytes[i] >> 4];
        out += hex[bytes[i] & 0x0F];
    }
    return out;
}

std::string keyDigest(X509* certificate) {
    unsigned char* der = nullptr;
    // With a null `der`, OpenSSL allocates the buffer itself, and it must go back through
    // OPENSSL_free. A renewed certificate that keeps its key gives the same digest.
    const int size = i2d_X509_PUBKEY(X509_get_X509_PUBKEY(certificate), &der);
    if (size <= 0) {
        return {};
    }
    std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
    unsigned digestSize = 0;
    // The result is kept in a variable so that the buffer is freed on failure too.
    const bool ok = EVP_Digest(der, static_cast<std::size_t>(size), digest.data(), &digestSize, EVP_sha256(),
                               nullptr) == 1;
    OPENSSL_free(der);
    return ok ? base64(digest.data(), digestSize) : std::string();
}

} // namespace

std::optional<CertificateInfo> describeCertificate(std::string_view der) {
    const Certificate certificate = parse(der);
    if (!certificate) {
        return std::nullopt;
    }
    CertificateInfo info;
    info.subject = nameText(X509_get_subject_name(certificate.get()));
    info.issuer = nameText(X509_get_issuer_name(certificate.get()));
    info.validFrom = timeText(X509_get0_notBefore(certificate.get()));
    info.validUntil = timeText(X509_get0_notAfter(certificate.get()));
    std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
    unsigned digestSize = 0;
    // This digest covers the whole certificate, so it changes with every renewal, unlike the key's
    // below.
    if (X509_digest(certificate.get(), EVP_sha256(), digest.data(), &digestSize) == 1) {
        info.certificateSha256 = colonHex(digest.data(), digestSize);
    }
    info.publicKeySha256 = keyDigest(certificate.get());
    return info;
}

std::string publicKeySha256(std::string_view der) {
    const Certificate certificate = parse(der);
    return certificate ? keyDigest(certificate.get()) : std::string();
}

std::string verificationProblem(long verifyError, const std::string& host) {
    switch (verifyError) {
    case X509_V_OK:
        return "The certificate was issued for another host name, not for " + host + ".";
    // Either the server's certificate signed itself, or the chain ends in a root that is not in
    // the trust store.
    case X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT:
    case X509_V_ERR_SELF_SIGNED_CERT_IN_CHAIN:
        return "The certificate is self-signed: no certificate authority known to this computer vouches for "
               "it.";
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT:
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY:
    case X509_V_ERR_UNABLE_TO_VERIFY_LEAF_SIGNATURE:
        return "The certificate was issued by an authority this computer does not know.";
    case X509_V_ERR_CERT_HAS_EXPIRED:
        return "The certificate has expired.";
    case X509_V_ERR_CERT_NOT_YET_VALID:
        return "The certificate is not valid yet.";
    case X509_V_ERR_CERT_REVOKED:
        return "The certificate has been revoked.";
    default:
        // Codes without a sentence of their own still give the user OpenSSL's reason.
        return std::string("The certificate could not be verified: ") +
               X509_verify_cert_error_string(verifyError) + ".";
    }
}

} // namespace zorviftp::protocol::curl::detail
