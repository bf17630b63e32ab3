// The credential store on the desktop's secret storage through QtKeychain (the Secret Service on Linux),
// service "ZorviFtp", never falling back to a plain file. Each operation waits for its job in a local
// event loop bounded by a timeout, so a keyring that never answers cannot freeze the window.
#pragma once

#include "app/toolkit/credential_store.h"

#include <chrono>

namespace zorviftp::app {

class KeychainCredentialStore final : public ICredentialStore {
public:
    explicit KeychainCredentialStore(QString service = QStringLiteral("ZorviFtp"),
                                     std::chrono::milliseconds timeout = std::chrono::seconds(15));

    [[nodiscard]] CredentialResult writeSecret(const QString& reference, const QString& secret) override;
    [[nodiscard]] CredentialResult readSecret(const QString& reference) override;
    [[nodiscard]] CredentialResult removeSecret(const QString& reference) override;

private:
    QString service_;
    std::chrono::milliseconds timeout_;
};

} // namespace zorviftp::app
