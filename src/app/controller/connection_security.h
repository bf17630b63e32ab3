// Whether a connection sends its password in the clear, and how the window says so.
#pragma once

#include <QString>

#include <string>

namespace zorviftp::app::detail {

// Plain FTP with a password: the password and every file cross the network unencrypted.
[[nodiscard]] bool sendsPasswordInClear(const std::string& protocolName, const std::string& password);

// The connection light's word: "Connected", or "Connected (not encrypted)".
[[nodiscard]] QString connectedStateText(bool inClear);

// Logged once per such connection.
[[nodiscard]] QString notEncryptedNotice(const QString& host);

// The banner's line on connecting so.
[[nodiscard]] QString notEncryptedBanner(const QString& host);

} // namespace zorviftp::app::detail
