// The shell's credential store (the system keyring, or the in-memory one of the tests) as the secret store
// the saved-connections service is given: UTF-8 texts in, UTF-8 texts out.
#pragma once

#include "app/toolkit/credential_store.h"
#include "storage/secret_store.h"

#include <memory>
#include <string>

namespace zorviftp::app {

class CredentialSecretStore final : public storage::ISecretStore {
public:
    explicit CredentialSecretStore(std::shared_ptr<ICredentialStore> credentials);

    [[nodiscard]] storage::SecretResult writeSecret(const std::string& reference,
                                                    const std::string& secret) override;
    [[nodiscard]] storage::SecretResult readSecret(const std::string& reference) override;
    [[nodiscard]] storage::SecretResult removeSecret(const std::string& reference) override;

private:
    std::shared_ptr<ICredentialStore> credentials_;
};

} // namespace zorviftp::app
