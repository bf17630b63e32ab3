// Secure credential storage for the passwords of saved connections: a secret kept under a reference
// (the saved connection's secretRef). Failures are values carrying the storage's error text.
#pragma once

#include <QString>

#include <map>

namespace zorviftp::app {

enum class CredentialStatus {
    Ok,
    NotFound, // nothing is stored under the reference
    Failed,   // the storage could not be used; see error
};

struct CredentialResult {
    CredentialStatus status = CredentialStatus::Failed;
    QString secret; // what a successful read found
    QString error;  // why it failed

    [[nodiscard]] bool ok() const { return status == CredentialStatus::Ok; }
};

class ICredentialStore {
public:
    virtual ~ICredentialStore() = default;
    [[nodiscard]] virtual CredentialResult writeSecret(const QString& reference, const QString& secret) = 0;
    [[nodiscard]] virtual CredentialResult readSecret(const QString& reference) = 0;
    // Removing a reference that holds nothing is Ok or NotFound, depending on the storage.
    [[nodiscard]] virtual CredentialResult removeSecret(const QString& reference) = 0;
};

// Keeps secrets in memory for tests; setFailure makes every operation fail with that text.
class MemoryCredentialStore final : public ICredentialStore {
public:
    [[nodiscard]] CredentialResult writeSecret(const QString& reference, const QString& secret) override;
    [[nodiscard]] CredentialResult readSecret(const QString& reference) override;
    [[nodiscard]] CredentialResult removeSecret(const QString& reference) override;

    void setFailure(const QString& error) { failure_ = error; }
    [[nodiscard]] const std::map<QString, QString>& entries() const { return entries_; }

private:
    std::map<QString, QString> entries_;
    QString failure_;
};

} // namespace zorviftp::app
