// The process-wide security settings, guarded by one lock.
#include "protocol/security_settings.h"
#include "protocol/security_settings_state.h"

#include <map>
#include <mutex>
#include <set>
#include <tuple>
#include <utility>

namespace zorviftp::protocol {
namespace {

// Holds the process-wide settings in one record guarded by one mutex. Setters store a path or
// callback under the lock, and the functions in detail copy it out under the same lock, so a value
// already taken does not change when a setter runs later. The two run-only collections hold
// accepted host keys and pinned public keys in memory and vanish with the process. Asking about a
// host key takes a copy of the callback first and runs it unlocked.
struct Settings {
    std::mutex mutex;
    std::string knownHostsPath;
    HostKeyTrustCallback trustCallback;
    std::string extraCaFile;
    std::set<std::tuple<std::string, int, std::string, std::string>> trustedThisRun;
    std::string trustedCertificatesPath;
    CertificateTrustCallback certificateCallback;
    std::map<std::pair<std::string, int>, std::string> pinnedThisRun;
};

// A function-local static is built on the first call, once even with several threads, so other
// static initialisers may use it.
Settings& settings() {
    static Settings instance;
    return instance;
}

// All four fields must match: a key accepted on port 22 says nothing about port 2222, and a new
// fingerprint is a new key.
auto keyOf(const HostKeyInfo& key) {
    return std::make_tuple(key.host, key.port, key.keyType, key.sha256Fingerprint);
}

} // namespace

void setKnownHostsPath(const std::string& path) {
    Settings& s = settings();
    const std::lock_guard lock(s.mutex);
    s.knownHostsPath = path;
}

void setHostKeyTrustCallback(HostKeyTrustCallback callback) {
    Settings& s = settings();
    const std::lock_guard lock(s.mutex);
    s.trustCallback = std::move(callback);
}

void setExtraCaFile(const std::string& path) {
    Settings& s = settings();
    const std::lock_guard lock(s.mutex);
    s.extraCaFile = path;
}

void setTrustedCertificatesPath(const std::string& path) {
    Settings& s = settings();
    const std::lock_guard lock(s.mutex);
    s.trustedCertificatesPath = path;
}

void setCertificateTrustCallback(CertificateTrustCallback callback) {
    Settings& s = settings();
    const std::lock_guard lock(s.mutex);
    s.certificateCallback = std::move(callback);
}

namespace detail {

std::string knownHostsPath() {
    Settings& s = settings();
    const std::lock_guard lock(s.mutex);
    return s.knownHostsPath;
}

HostKeyTrustCallback hostKeyTrustCallback() {
    Settings& s = settings();
    const std::lock_guard lock(s.mutex);
    return s.trustCallback;
}

bool askToTrustHostKey(const HostKeyInfo& key) {
    // The copy releases the settings lock before the callback runs; a callback that calls a setter
    // would otherwise wait for itself.
    const HostKeyTrustCallback callback = hostKeyTrustCallback();
    if (!callback) {
        return false;
    }
    try {
        return callback(key);
    } catch (...) {
        return false;
    }
}

// Separate from the settings mutex, so that a thread holding it during file access can still call
// the getters here.
std::mutex& knownHostsFileMutex() {
    static std::mutex mutex;
    return mutex;
}

std::string extraCaFile() {
    Settings& s = settings();
    const std::lock_guard lock(s.mutex);
    return s.extraCaFile;
}

bool isTrustedForThisRun(const HostKeyInfo& key) {
    Settings& s = settings();
    const std::lock_guard lock(s.mutex);
    return s.trustedThisRun.count(keyOf(key)) != 0;
}

void trustForThisRun(const HostKeyInfo& key) {
    Settings& s = settings();
    const std::lock_guard lock(s.mutex);
    s.trustedThisRun.insert(keyOf(key));
}

std::string trustedCertificatesPath() {
    Settings& s = settings();
    const std::lock_guard lock(s.mutex);
    return s.trustedCertificatesPath;
}

CertificateTrustCallback certificateTrustCallback() {
    Settings& s = settings();
    const std::lock_guard lock(s.mutex);
    return s.certificateCallback;
}

std::string publicKeyPinnedForThisRun(const std::string& host, int port) {
    Settings& s = settings();
    const std::lock_guard lock(s.mutex);
    const auto found = s.pinnedThisRun.find({host, port});
    // find() adds no entry for an unknown host, as operator[] would.
    return found == s.pinnedThisRun.end() ? std::string() : found->second;
}

void pinPublicKeyForThisRun(const std::string& host, int port, const std::string& publicKeySha256) {
    Settings& s = settings();
    const std::lock_guard lock(s.mutex);
    // One pin per host and port: a second call replaces the first, whereas trusted host keys add
    // up.
    s.pinnedThisRun[{host, port}] = publicKeySha256;
}

} // namespace detail
} // namespace zorviftp::protocol
