// The SFTP session on libssh: registration under "sftp", the login choices it reads, and the stall
// limit of its transfers.
#pragma once

#include "protocol/remote_session.h"

#include <chrono>
#include <cstdint>
#include <string>

namespace zorviftp::protocol::ssh {

// Registers the libssh SFTP session under "sftp".
void registerSshProtocolAdapters();

// How SFTP sessions log in besides the password that IRemoteSession::connect carries. Read at each
// connect; process-wide, like the security settings. A passphrase that is missing or wrong, and the
// prompts of a keyboard-interactive login, are asked through the login prompt callback
// (protocol/login_prompts.h) when one is installed.
struct SshLoginOptions {
    std::string privateKeyFile;       // tried first when set; read before the connection opens
    std::string privateKeyPassphrase; // for an encrypted key file
    bool useAgent{false};             // try the keys of $SSH_AUTH_SOCK before the password
    bool keyboardInteractive{true};   // answer a server's prompts: the password, else the user's answers
};
void setSshLoginOptions(SshLoginOptions options);

// How many connections one large SFTP transfer may use (the session's own and extra ones to the same
// endpoint, opened for the transfer and closed after it); 1, the default, keeps every transfer on its
// session's connection. Process-wide; read at each transfer.
void setSftpConnectionsPerTransfer(int connections);

namespace detail {

// A transfer or request fails when the server sends or takes nothing for this long: the same limit as
// the other protocols' transfers.
constexpr std::chrono::seconds defaultStallLimit{60};
// Tests lower the limit (for every protocol); it applies to sessions that connect afterwards.
void setStallLimit(std::chrono::milliseconds limit);
[[nodiscard]] std::chrono::milliseconds stallLimit();

// Tests ask for reads bigger than a server takes, to see the short answers put together; 0 (the
// default) takes the size from the server's limits.
void setReadRequestBytes(std::uint32_t bytes);

// Transfers of at least this many bytes (still to move) use several connections when allowed.
constexpr std::uint64_t defaultSegmentThreshold = 64ULL * 1024 * 1024;
// Tests lower it; 0 restores the default.
void setSegmentThreshold(std::uint64_t bytes);

// A new, unconnected libssh SFTP session.
[[nodiscard]] IRemoteSession* createSftpSession();

} // namespace detail
} // namespace zorviftp::protocol::ssh
