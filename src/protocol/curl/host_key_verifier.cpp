// The key function behind SFTP host-key checking. It always decides at once: the library's "defer"
// answer makes a blocking request spin forever.
#include "protocol/curl/host_key_verifier.h"

#include "logging/logger.h"
#include "protocol/curl/ssh_host_key.h"
#include "protocol/security_settings_state.h"

#include <filesystem>
#include <fstream>
#include <mutex>

namespace zorviftp::protocol::curl::detail {
namespace {

std::mutex& knownHostsFileMutex() {
    static std::mutex mutex;
    return mutex;
}

std::string keyBlob(const curl_khkey* key) {
    if (key == nullptr || key->key == nullptr) {
        return {};
    }
    if (key->len == 0) { // a base64 text, as read from the known-hosts file
        return base64Decode(key->key).value_or(std::string());
    }
    return std::string(key->key, key->len);
}

std::string fallbackTypeName(const curl_khkey* key) {
    switch (key->keytype) {
    case CURLKHTYPE_RSA:
        return "ssh-rsa";
    case CURLKHTYPE_DSS:
        return "ssh-dss";
    case CURLKHTYPE_ECDSA:
        return "ecdsa-sha2-nistp256";
    case CURLKHTYPE_ED25519:
        return "ssh-ed25519";
    default:
        return "unknown";
    }
}

std::string describe(const HostKeyInfo& info) {
    return info.keyType + " key " + info.sha256Fingerprint;
}

std::string where(const HostKeyCheck& check) {
    return check.host + " port " + std::to_string(check.port);
}

bool askToTrust(const HostKeyInfo& info) {
    const HostKeyTrustCallback callback = protocol::detail::hostKeyTrustCallback();
    if (!callback) {
        return false;
    }
    try {
        return callback(info);
    } catch (...) {
        return false;
    }
}

int onHostKey(CURL*, const curl_khkey* known, const curl_khkey* found, enum curl_khmatch match, void* data) {
    auto* check = static_cast<HostKeyCheck*>(data);
    if (check == nullptr || found == nullptr) {
        return CURLKHSTAT_REJECT;
    }
    (void)known;
    const std::string blob = keyBlob(found);
    std::string type = keyTypeName(blob);
    if (type.empty()) {
        type = fallbackTypeName(found);
    }
    const HostKeyInfo info{check->host, check->port, type, sha256Fingerprint(blob)};

    switch (match) {
    case CURLKHMATCH_OK:
        return CURLKHSTAT_FINE;
    case CURLKHMATCH_MISMATCH:
        check->refusal = "the host key of " + where(*check) + " has changed: the server now shows the " +
                         describe(info) + ", which is not the key remembered in the known-hosts file";
        logging::Logger::global().warning("sftp host key changed for " + where(*check) + ": " +
                                          describe(info));
        return CURLKHSTAT_REJECT;
    case CURLKHMATCH_MISSING:
        break;
    default:
        check->refusal = "the host key of " + where(*check) + " could not be checked";
        return CURLKHSTAT_REJECT;
    }

    if (protocol::detail::isTrustedForThisRun(info)) {
        return CURLKHSTAT_FINE;
    }
    if (!askToTrust(info)) {
        check->refusal =
            "the host key of " + where(*check) + " is not known (" + describe(info) + ") and was not trusted";
        return CURLKHSTAT_REJECT;
    }
    if (check->knownHostsPath.empty() ||
        !appendKnownHost(check->knownHostsPath, knownHostsLine(check->host, check->port, blob))) {
        if (!check->knownHostsPath.empty()) {
            logging::Logger::global().warning("could not remember the sftp host key of " + where(*check) +
                                              " in " + check->knownHostsPath);
        }
        protocol::detail::trustForThisRun(info);
    }
    logging::Logger::global().info("trusted the sftp host key of " + where(*check) + ": " + describe(info));
    return CURLKHSTAT_FINE;
}

} // namespace

bool installHostKeyCheck(CurlHandle& handle, HostKeyCheck& check) {
    // Without a file the library would not ask at all; an empty file makes every key "unknown".
    const std::string file = check.knownHostsPath.empty() ? std::string("/dev/null") : check.knownHostsPath;
    bool ok = handle.setText(CURLOPT_SSH_KNOWNHOSTS, file);
    ok = handle.set(CURLOPT_SSH_KEYFUNCTION, &onHostKey) && ok;
    ok = handle.set(CURLOPT_SSH_KEYDATA, static_cast<void*>(&check)) && ok;
    return ok;
}

bool appendKnownHost(const std::string& path, const std::string& line) {
    const std::lock_guard lock(knownHostsFileMutex());
    std::error_code ignored;
    const std::filesystem::path file(path);
    if (file.has_parent_path()) {
        std::filesystem::create_directories(file.parent_path(), ignored);
    }
    bool needsLineBreak = false;
    {
        std::ifstream existing(path, std::ios::binary | std::ios::ate);
        if (existing && existing.tellg() > 0) {
            existing.seekg(-1, std::ios::end);
            needsLineBreak = existing.get() != '\n';
        }
    }
    std::ofstream out(path, std::ios::binary | std::ios::app);
    if (needsLineBreak) {
        out << '\n';
    }
    out << line << '\n';
    out.close();
    return !out.fail();
}

} // namespace zorviftp::protocol::curl::detail
