// The key function behind SFTP host-key checking, and the question about an unknown key after the
// request. The key function always decides at once: the library's "defer" answer makes a blocking
// request spin forever, and a question asked inside it would run against the connect time-out.
#include "protocol/curl/host_key_verifier.h"

#include "logging/logger.h"
#include "protocol/curl/known_hosts.h"
#include "protocol/curl/ssh_host_key.h"
#include "protocol/security_settings_state.h"

#include <filesystem>
#include <fstream>
#include <mutex>

namespace zorviftp::protocol::curl::detail {
namespace {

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

// The library's own verdict (`match`) is not used: its reader stops at the first line it cannot parse.
int onHostKey(CURL*, const curl_khkey*, const curl_khkey* found, enum curl_khmatch, void* data) {
    auto* check = static_cast<HostKeyCheck*>(data);
    if (check == nullptr || found == nullptr) {
        return CURLKHSTAT_REJECT;
    }
    std::string blob = keyBlob(found);
    std::string type = keyTypeName(blob);
    if (type.empty()) {
        type = fallbackTypeName(found);
    }
    HostKeyInfo info{check->host, check->port, type, sha256Fingerprint(blob)};

    const KnownHostVerdict verdict =
        check->knownHostsPath.empty()
            ? KnownHostVerdict::Unknown
            : checkKnownHostsFile(check->knownHostsPath, check->host, check->port, blob);
    switch (verdict) {
    case KnownHostVerdict::Match:
        return CURLKHSTAT_FINE;
    case KnownHostVerdict::Mismatch:
        check->refusal = "the host key of " + where(*check) + " has changed: the server now shows the " +
                         describe(info) + ", which is not the key remembered in the known-hosts file";
        logging::Logger::global().warning("sftp host key changed for " + where(*check) + ": " +
                                          describe(info));
        return CURLKHSTAT_REJECT;
    case KnownHostVerdict::Revoked:
        check->refusal = "the host key of " + where(*check) + " (" + describe(info) +
                         ") is marked as revoked in the known-hosts file";
        logging::Logger::global().warning("sftp host key revoked for " + where(*check) + ": " +
                                          describe(info));
        return CURLKHSTAT_REJECT;
    case KnownHostVerdict::Unknown:
        break;
    }
    if (protocol::detail::isTrustedForThisRun(info)) {
        return CURLKHSTAT_FINE;
    }
    check->refusal = "the host key of " + where(*check) + " is not known (" + describe(info) + ")";
    check->unknownKey = HostKeyCheck::UnknownKey{std::move(info), std::move(blob)};
    return CURLKHSTAT_REJECT;
}

} // namespace

bool installHostKeyCheck(CurlHandle& handle, HostKeyCheck& check) {
    // Without a file the library would not call the key function at all. It still reads the file, only
    // to ask the server for the key type remembered there.
    const std::string file = check.knownHostsPath.empty() ? std::string("/dev/null") : check.knownHostsPath;
    bool ok = handle.setText(CURLOPT_SSH_KNOWNHOSTS, file);
    ok = handle.set(CURLOPT_SSH_KEYFUNCTION, &onHostKey) && ok;
    ok = handle.set(CURLOPT_SSH_KEYDATA, static_cast<void*>(&check)) && ok;
    return ok;
}

bool trustUnknownHostKey(HostKeyCheck& check) {
    if (!check.unknownKey) {
        return false;
    }
    const HostKeyInfo& info = check.unknownKey->info;
    if (!protocol::detail::askToTrustHostKey(info)) {
        check.refusal += " and was not trusted";
        return false;
    }
    if (check.knownHostsPath.empty() ||
        !appendKnownHost(check.knownHostsPath,
                         knownHostsLine(check.host, check.port, check.unknownKey->blob))) {
        if (!check.knownHostsPath.empty()) {
            logging::Logger::global().warning("could not remember the sftp host key of " + where(check) +
                                              " in " + check.knownHostsPath);
        }
        protocol::detail::trustForThisRun(info);
    }
    logging::Logger::global().info("trusted the sftp host key of " + where(check) + ": " + describe(info));
    check.refusal.clear();
    return true;
}

bool appendKnownHost(const std::string& path, const std::string& line) {
    const std::lock_guard lock(protocol::detail::knownHostsFileMutex());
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
