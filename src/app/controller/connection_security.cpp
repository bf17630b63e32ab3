// The texts about unencrypted connections.
#include "app/controller/connection_security.h"

namespace zorviftp::app::detail {

// The name must match "ftp" exactly, so "ftps" and "sftp" both give false. An empty password also
// gives false, although plain FTP still sends the files unencrypted.
bool sendsPasswordInClear(const std::string& protocolName, const std::string& password) {
    return protocolName == "ftp" && !password.empty();
}

QString connectedStateText(bool inClear) {
    return inClear ? QStringLiteral("Connected (not encrypted)") : QStringLiteral("Connected");
}

// Only builds the text, with the host put in as given; logging it is left to the caller.
QString notEncryptedNotice(const QString& host) {
    return QStringLiteral("The connection to %1 is not encrypted: the password and the files travel in "
                          "plain text. Choose ftps or sftp when the server offers them.")
        .arg(host);
}

QString notEncryptedBanner(const QString& host) {
    return QStringLiteral(
               "Connected to %1. The connection is not encrypted: the password and files travel in "
               "the clear.")
        .arg(host);
}

} // namespace zorviftp::app::detail
