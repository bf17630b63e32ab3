// The server's host key against our known-hosts file. libssh reads the file itself, but a malformed
// line for a host makes it stop reading and hides the lines after it; it gets a copy holding only
// the lines it can parse. A key the file does not know goes to the trust callback of the security
// settings and is remembered once trusted.
#pragma once

#include "protocol/security_settings.h"

#include <libssh/libssh.h>

#include <optional>
#include <string>
#include <string_view>

namespace zorviftp::protocol::ssh::detail {

// The lines of a known-hosts text that libssh parses, each ending in a line feed; comments, blank
// lines, markers and malformed lines are left out.
[[nodiscard]] std::string wellFormedKnownHostsLines(std::string_view content);

// A private temporary copy of the well-formed lines of a known-hosts file (an empty copy when the
// file is missing or no file is set), removed again when this object goes.
class KnownHostsCopy {
public:
    KnownHostsCopy() = default;
    ~KnownHostsCopy() noexcept;
    KnownHostsCopy(KnownHostsCopy&& other) noexcept;
    KnownHostsCopy& operator=(KnownHostsCopy&& other) noexcept;
    KnownHostsCopy(const KnownHostsCopy&) = delete;
    KnownHostsCopy& operator=(const KnownHostsCopy&) = delete;

    [[nodiscard]] static std::optional<KnownHostsCopy> of(const std::string& knownHostsPath);
    [[nodiscard]] const std::string& path() const { return path_; }

private:
    std::string path_;
};

struct HostKeyVerdict {
    bool accepted{false};
    std::string refusal; // why the key was refused; "" when accepted
    // The file does not know the key: it is neither accepted nor refused yet. The question goes to the
    // user only after this connection is closed, so that no time-out of the server or of ours runs
    // while the user reads the fingerprint.
    bool unknown{false};
    HostKeyInfo key;     // the key shown, for the question
    std::string keyBlob; // its SSH wire form, for the known-hosts line
};

// After ssh_connect: decides about the server's key for host (as the user named it, without
// brackets) and port from the known-hosts file libssh was given and the keys trusted for this run.
[[nodiscard]] HostKeyVerdict verifyHostKey(ssh_session session, const std::string& host, int port);

// Asks the trust callback about an unknown key and, when trusted, remembers it in `knownHostsPath`
// ("" or a file that cannot be written: for this run only). Call it with no connection open.
[[nodiscard]] bool trustUnknownHostKey(const HostKeyVerdict& verdict, const std::string& knownHostsPath);

} // namespace zorviftp::protocol::ssh::detail
