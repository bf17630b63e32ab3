// The process-wide in-memory credential cache: secrets held under a repeating-key transform, with
// lock, unlock and key rotation. Nothing is written to disk.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace zorviftp::security {

struct Credentials {
    std::string user;
    std::string secret; // transformed inside the vault; plain in a value returned by readCredential
};

// Empties the vault and sets the master key; an empty key leaves it unlocked, any other key locked.
bool initialize(std::string_view key);

[[nodiscard]] bool storeCredential(const std::string& key, const std::string& user,
                                   const std::string& secret);
bool removeCredential(const std::string& key);
[[nodiscard]] std::optional<Credentials> readCredential(const std::string& key);
[[nodiscard]] bool rotateCredentialKey(const std::string& oldKey, const std::string& newKey);
bool lock();
[[nodiscard]] bool unlock(std::string_view key);
[[nodiscard]] bool isLocked();
void clear();

} // namespace zorviftp::security
