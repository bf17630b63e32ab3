// SFTP host-key checking for one request: our reading of the known-hosts file decides. A key the file
// does not know is refused at once and kept, so that the trust callback of the security settings is
// asked after the request has ended, never while the library's connect time-out runs.
#pragma once

#include "protocol/curl/curl_handle.h"
#include "protocol/security_settings.h"

#include <optional>
#include <string>

namespace zorviftp::protocol::curl::detail {

struct HostKeyCheck {
    std::string host;
    int port{0};
    std::string knownHostsPath; // "" when keys are remembered for this run only
    std::string refusal;        // why the key was refused; "" when it was not

    struct UnknownKey {
        HostKeyInfo info;
        std::string blob; // SSH wire form
    };
    std::optional<UnknownKey> unknownKey; // the key that was refused for being unknown
};

// Points the handle at the known-hosts file and installs the key function with `check` as its data;
// `check` must outlive the request.
bool installHostKeyCheck(CurlHandle& handle, HostKeyCheck& check);

// Asks the trust callback about the check's unknown key, outside any request. Trusted: the key is
// remembered (in the known-hosts file, or for this run when there is none or it cannot be written)
// and true is returned. Otherwise the refusal says so and false is returned.
[[nodiscard]] bool trustUnknownHostKey(HostKeyCheck& check);

// Appends one line to a known-hosts file, creating the file and its folder when needed.
[[nodiscard]] bool appendKnownHost(const std::string& path, const std::string& line);

} // namespace zorviftp::protocol::curl::detail
