// The server's host key against our known-hosts file. libssh reads the file itself, but a malformed
// line for a host makes it stop reading and hides the lines after it; it gets a copy holding only
// the lines it can parse. A key the file does not know goes to the trust callback of the security
// settings and is remembered once trusted.
#pragma once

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
};

// After ssh_connect: decides about the server's key for host (as the user named it, without
// brackets) and port. `knownHostsPath` is the real file ("" when keys are kept for this run only).
[[nodiscard]] HostKeyVerdict verifyHostKey(ssh_session session, const std::string& host, int port,
                                           const std::string& knownHostsPath);

} // namespace zorviftp::protocol::ssh::detail
