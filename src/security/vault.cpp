// Credential vault state and operations; one mutex makes every operation atomic.
#include "security/vault.h"

#include <mutex>
#include <unordered_map>

namespace zorviftp::security {

namespace {

// Keeps credentials in a map whose secrets are combined with the master key on the way in and
// restored on the way out. Storing and reading fail until initialize has run and, when it set a
// non-empty key, until unlock has accepted that key. Locking only flips a flag: entries and master
// key stay in memory, so a later unlock makes the same entries readable again.
struct CredentialStore {
    std::unordered_map<std::string, Credentials> credentials;
    bool initialized{false};
    bool locked{false};
    std::string masterKey;
};

CredentialStore vault;
std::mutex vaultMutex;

// XOR is its own inverse, so a second pass with the same key restores the text; a three-byte text
// under a two-byte key uses key bytes 0, 1, 0. An empty key must return early, since the modulo
// would divide by zero.
std::string transformSecret(std::string_view text, std::string_view key) {
    std::string result(text);
    if (key.empty()) {
        return result;
    }
    for (std::size_t i = 0; i < result.size(); ++i) {
        result[i] = static_cast<char>(result[i] ^ key[i % key.size()]);
    }
    return result;
}

std::string storeForKey(std::string_view secret, std::string_view key) {
    return transformSecret(secret, key);
}

} // namespace

bool initialize(std::string_view key) {
    std::lock_guard guard(vaultMutex);
    vault.credentials.clear();
    vault.masterKey.assign(key);
    vault.locked = !key.empty();
    vault.initialized = true;
    return true;
}

bool storeCredential(const std::string& key, const std::string& user, const std::string& secret) {
    std::lock_guard guard(vaultMutex);
    if (!vault.initialized || vault.locked || key.empty() || user.empty() || secret.empty()) {
        return false;
    }
    // An existing entry under the same key is replaced, user and secret together.
    vault.credentials.insert_or_assign(key, Credentials{user, storeForKey(secret, vault.masterKey)});
    return true;
}

bool removeCredential(const std::string& key) {
    std::lock_guard guard(vaultMutex);
    return vault.credentials.erase(key) > 0;
}

std::optional<Credentials> readCredential(const std::string& key) {
    std::lock_guard guard(vaultMutex);
    if (!vault.initialized || vault.locked) {
        return std::nullopt;
    }
    const auto found = vault.credentials.find(key);
    if (found == vault.credentials.end()) {
        return std::nullopt;
    }
    return Credentials{found->second.user, storeForKey(found->second.secret, vault.masterKey)};
}

bool rotateCredentialKey(const std::string& oldKey, const std::string& newKey) {
    std::lock_guard guard(vaultMutex);
    if (!vault.initialized || vault.locked || oldKey != vault.masterKey) {
        return false;
    }
    for (auto& [name, entry] : vault.credentials) {
        // The inner call recovers the plain secret and the outer one applies the new key: 0x41
        // stored under 0x01 is 0x40, which goes back to 0x41 and becomes 0x43 under 0x02.
        entry.secret = storeForKey(storeForKey(entry.secret, oldKey), newKey);
    }
    vault.masterKey = newKey;
    vault.locked = false;
    return true;
}

bool lock() {
    std::lock_guard guard(vaultMutex);
    if (!vault.initialized) {
        return false;
    }
    vault.locked = true;
    return true;
}

bool unlock(std::string_view key) {
    std::lock_guard guard(vaultMutex);
    if (!vault.initialized) {
        return false;
    }
    // With an empty master key, any key unlocks.
    if (!vault.masterKey.empty() && key != vault.masterKey) {
        return false;
    }
    vault.locked = false;
    return true;
}

bool isLocked() {
    std::lock_guard guard(vaultMutex);
    // Before initialize the vault reports itself locked, matching the refusals of store and read.
    return vault.initialized ? vault.locked : true;
}

void clear() {
    std::lock_guard guard(vaultMutex);
    if (vault.initialized) {
        // The master key and lock state survive, so no new initialize is needed.
        vault.credentials.clear();
    }
}

} // namespace zorviftp::security
