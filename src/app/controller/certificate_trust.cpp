// The question about an FTPS server certificate that the certificate authorities do not vouch for
// (unknown authority, self-signed, expired, another host name). The protocol layer asks it during a
// connect, on the main thread, once the refused login has ended, so the user may read as long as
// needed. The alert shows why the certificate did not verify, its subject, issuer, validity and the
// SHA-256 fingerprints of the certificate and of its public key (selectable, to compare them).
// "Always Trust" pins the public key for the host and port in the data folder's trusted_certificates.
#include "app/controller/shell_controller.h"

#include "protocol/security_settings.h"

#include <QThread>

#include <mutex>

namespace zorviftp::app {

namespace {

const ZorviFtpShellController* installedCertificatePromptOwner = nullptr;

QString fromCore(const std::string& text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

QString certificateMessage(const protocol::CertificateInfo& c) {
    return QStringLiteral("The server %1 (port %2) shows a certificate that could not be verified.\n\n%3\n\n"
                          "Subject: %4\nIssuer: %5\nValid from: %6\nValid until: %7\n"
                          "SHA-256 fingerprint of the certificate:\n%8\n"
                          "SHA-256 fingerprint of the public key:\n%9\n\n"
                          "Trust it only if these fingerprints match the ones of your server. \"Always "
                          "Trust\" remembers this key for the server; a different key later is refused.")
        .arg(fromCore(c.host), QString::number(c.port), fromCore(c.problem), fromCore(c.subject),
             fromCore(c.issuer), fromCore(c.validFrom), fromCore(c.validUntil), fromCore(c.certificateSha256),
             fromCore(c.publicKeySha256));
}

} // namespace

ZorviFtpShellController::CertificateTrustPrompt::CertificateTrustPrompt(ZorviFtpShellController* controller)
    : controller_(controller) {
    installedCertificatePromptOwner = controller;
    protocol::setCertificateTrustCallback([controller](const protocol::CertificateInfo& certificate) {
        return controller->askToTrustCertificate(certificate);
    });
}

ZorviFtpShellController::CertificateTrustPrompt::~CertificateTrustPrompt() {
    if (installedCertificatePromptOwner == controller_) {
        protocol::setCertificateTrustCallback(nullptr);
        installedCertificatePromptOwner = nullptr;
    }
}

protocol::CertificateTrust
ZorviFtpShellController::askToTrustCertificate(const protocol::CertificateInfo& certificate) {
    const std::string trustedOnceKey =
        certificate.host + ":" + std::to_string(certificate.port) + " " + certificate.publicKeySha256;
    if (QThread::currentThread() != thread()) {
        // A transfer worker's session: no question off the window's thread. It trusts what the user
        // trusted once for the browsing session during this run, and nothing else.
        std::lock_guard lock(trustedOnceMutex_);
        return certificatesTrustedOnce_.count(trustedOnceKey) != 0 ? protocol::CertificateTrust::Once
                                                                   : protocol::CertificateTrust::Refuse;
    }
    AlertRequest alert;
    alert.kind = QuestionKind::Alert;
    alert.style = AlertStyle::Warning;
    alert.title = QStringLiteral("Unverified Server Certificate");
    alert.message = certificateMessage(certificate);
    alert.buttons = {AlertButton::titled(QStringLiteral("Trust Once")),
                     AlertButton::titled(QStringLiteral("Always Trust")),
                     AlertButton::cancel(QStringLiteral("Cancel"))};
    const int answer = services_.dialogs->runAlert(alert);
    const protocol::CertificateTrust trust = answer == 0   ? protocol::CertificateTrust::Once
                                             : answer == 1 ? protocol::CertificateTrust::Always
                                                           : protocol::CertificateTrust::Refuse;
    if (trust == protocol::CertificateTrust::Once) {
        std::lock_guard lock(trustedOnceMutex_);
        certificatesTrustedOnce_.insert(trustedOnceKey);
    }
    const std::string where = certificate.host + " port " + std::to_string(certificate.port);
    logMessage((trust == protocol::CertificateTrust::Refuse ? "Refused the certificate of "
                : trust == protocol::CertificateTrust::Once ? "Trusted once the certificate of "
                                                            : "Always trusting the certificate of ") +
               where + " (public key SHA-256 " + certificate.publicKeySha256 + ")");
    return trust;
}

} // namespace zorviftp::app
