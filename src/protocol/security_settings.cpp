// The process-wide security settings, guarded by one lock.
#include "protocol/security_settings.h"
#include "protocol/security_settings_state.h"

#include <mutex>
#include <set>
#include <tuple>
#include <utility>

namespace zorviftp::protocol {
namespace {

struct Settings {
    std::mutex mutex;
    std::string knownHostsPath;
    HostKeyTrustCallback trustCallback;
    std::string extraCaFile;
    std::set<std::tuple<std::string, int, std::string, std::string>> trustedThisRun;
};

Settings& settings() {
    static Settings instance;
    return instance;
}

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

} // namespace detail
} // namespace zorviftp::protocol
