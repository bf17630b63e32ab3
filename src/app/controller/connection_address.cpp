// The server address of the command line: into the form, then a connect or the password field.
#include "app/controller/shell_controller.h"

#include "app/controller/core_log.h"
#include "core/connection_address.h"

#include <QComboBox>
#include <QLineEdit>

namespace zorviftp::app {

void ZorviFtpShellController::openConnectionAddress(const core::ConnectionAddress& address) {
    if (!protocolField.isNull()) {
        const int index = protocolField->findText(QString::fromStdString(address.protocol));
        if (index >= 0) {
            protocolField->setCurrentIndex(index);
        }
    }
    protocolSelectionDidChange(); // the protocol's own port, unless the address names one
    if (address.port != 0 && !portField.isNull()) {
        portField->setText(QString::number(address.port));
    }
    if (!hostField.isNull()) {
        hostField->setText(QString::fromStdString(address.host));
    }
    if (!userField.isNull()) {
        userField->setText(QString::fromStdString(address.user));
    }
    if (!secretField.isNull()) {
        secretField->clear();
    }
    // The folder opens after the connect, the way a saved connection's folder does.
    savedRemoteFolder_ =
        address.path.empty() || address.path == "/" ? QString() : QString::fromStdString(address.path);

    if (address.user.empty() && !address.hadPassword) {
        connectSession();
        return;
    }
    if (!secretField.isNull()) {
        secretField->setFocus(Qt::OtherFocusReason);
    }
    const QString user = QString::fromStdString(address.user);
    if (address.hadPassword) {
        detail::logCoreWarning("The password in the server address was not used.");
        setStatusText(QStringLiteral("The password in the address was not used: enter the password for %1 "
                                     "and press Connect.")
                          .arg(user),
                      OutcomeKind::Warning);
        return;
    }
    // Only SFTP can log in without a password (a key or the agent).
    setStatusText(address.protocol == "sftp"
                      ? QStringLiteral("Enter the password for %1 and press Connect (or Connect without one "
                                       "to log in with a key).")
                            .arg(user)
                      : QStringLiteral("Enter the password for %1 and press Connect.").arg(user),
                  OutcomeKind::Information);
}

} // namespace zorviftp::app
