// SFTP host-key checking for one request: the known-hosts file decides, and a key the file does not
// know goes to the trust callback of the security settings.
#pragma once

#include "protocol/curl/curl_handle.h"

#include <string>

namespace zorviftp::protocol::curl::detail {

struct HostKeyCheck {
    std::string host;
    int port{0};
    std::string knownHostsPath; // "" when keys are remembered for this run only
    std::string refusal;        // why the key was refused; "" when it was not
};

// Points the handle at the known-hosts file and installs the key function with `check` as its data;
// `check` must outlive the request.
bool installHostKeyCheck(CurlHandle& handle, HostKeyCheck& check);

// Appends one line to a known-hosts file, creating the file and its folder when needed.
[[nodiscard]] bool appendKnownHost(const std::string& path, const std::string& line);

} // namespace zorviftp::protocol::curl::detail
