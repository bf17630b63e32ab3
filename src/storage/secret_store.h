// The keyring as the saved connections see it: a secret (UTF-8 text) kept under a reference. The shell
// adapts the system keyring to this; tests give an in-memory one. Failures are values with the keyring's
// own error text.
#pragma once

#include <string>

namespace zorviftp::storage {

enum class SecretStatus {
    Ok,
    NotFound, // nothing is kept under the reference
    Failed,   // the keyring could not be used; see error
};

struct SecretResult {
    SecretStatus status = SecretStatus::Failed;
    std::string secret; // what a successful read found
    std::string error;  // why it failed

    [[nodiscard]] bool ok() const { return status == SecretStatus::Ok; }
};

class ISecretStore {
public:
    virtual ~ISecretStore() = default;
    [[nodiscard]] virtual SecretResult writeSecret(const std::string& reference,
                                                   const std::string& secret) = 0;
    [[nodiscard]] virtual SecretResult readSecret(const std::string& reference) = 0;
    // Removing a reference that holds nothing is Ok or NotFound, depending on the keyring.
    [[nodiscard]] virtual SecretResult removeSecret(const std::string& reference) = 0;
};

} // namespace zorviftp::storage
