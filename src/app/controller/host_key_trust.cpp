// The question about an SFTP host key that the known-hosts file does not know yet. The protocol layer
// asks it during a connect, on the main thread, once the login that met the key has ended (so the
// user may read as long as needed); the user answers in a modal alert showing the host, the key type
// and the key's SHA-256 fingerprint, which can be selected and copied. A trusted key is remembered by
// the protocol layer in the known-hosts file of the data folder, and the connect logs in again.
#include "app/controller/shell_controller.h"
#include "app/controller/text_conversion.h"

#include "protocol/security_settings.h"

#include <QThread>

namespace zorviftp::app {

using detail::fromCore;

namespace {

// The controller whose prompt is installed; a controller that goes away removes only its own.
const ZorviFtpShellController* installedPromptOwner = nullptr;

} // namespace

ZorviFtpShellController::HostKeyTrustPrompt::HostKeyTrustPrompt(ZorviFtpShellController* controller)
    : controller_(controller) {
    installedPromptOwner = controller;
    protocol::setHostKeyTrustCallback(
        [controller](const protocol::HostKeyInfo& key) { return controller->askToTrustHostKey(key); });
}

ZorviFtpShellController::HostKeyTrustPrompt::~HostKeyTrustPrompt() {
    if (installedPromptOwner == controller_) {
        protocol::setHostKeyTrustCallback(nullptr);
        installedPromptOwner = nullptr;
    }
}

bool ZorviFtpShellController::askToTrustHostKey(const protocol::HostKeyInfo& key) {
    if (QThread::currentThread() != thread()) {
        // A transfer worker's session: no question off the window's thread. A key the user trusted is in
        // the known-hosts file already, so an unknown one is refused.
        return false;
    }
    AlertRequest alert;
    alert.kind = QuestionKind::Alert;
    alert.style = AlertStyle::Warning;
    alert.title = QStringLiteral("Unknown Host Key");
    alert.message = QStringLiteral("The server %1 (port %2) identifies itself with a host key that is not "
                                   "known on this computer.\n\nKey type: %3\nSHA-256 fingerprint: %4\n\n"
                                   "Trust this key only if the fingerprint matches the one of your server. "
                                   "A trusted key is remembered for later connections.")
                        .arg(fromCore(key.host), QString::number(key.port), fromCore(key.keyType),
                             fromCore(key.sha256Fingerprint));
    alert.buttons = {AlertButton::titled(QStringLiteral("Trust")),
                     AlertButton::cancel(QStringLiteral("Cancel"))};
    const bool trusted = services_.dialogs->runAlert(alert) == 0;
    logMessage((trusted ? "Trusted the host key of " : "Refused the host key of ") + key.host + " (" +
               key.keyType + " " + key.sha256Fingerprint + ")");
    return trusted;
}

} // namespace zorviftp::app
