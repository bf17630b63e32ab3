// Credential store results turned into secret store results, Qt strings into UTF-8 and back.
#include "app/toolkit/credential_secret_store.h"

#include <utility>

namespace zorviftp::app {

namespace {

// Lets a credential store that speaks QString serve callers that use UTF-8 std::string. Each
// operation converts its arguments, calls the shared store and sends the answer through converted,
// keeping no copy of its own. Lengths are passed explicitly in both directions, so a NUL character
// inside a text does not cut it short.
QString fromUtf8(const std::string& text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

std::string toUtf8(const QString& text) {
    const QByteArray bytes = text.toUtf8();
    return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

storage::SecretResult converted(const CredentialResult& result) {
    storage::SecretResult out;
    // Without a default case, compilers that check enum switches can report a status added later.
    switch (result.status) {
    case CredentialStatus::Ok:
        out.status = storage::SecretStatus::Ok;
        break;
    case CredentialStatus::NotFound:
        out.status = storage::SecretStatus::NotFound;
        break;
    case CredentialStatus::Failed:
        out.status = storage::SecretStatus::Failed;
        break;
    }
    // Both texts are copied whatever the status.
    out.secret = toUtf8(result.secret);
    out.error = toUtf8(result.error);
    return out;
}

} // namespace

// Shares ownership of the store; the pointer must not be null, since the operations dereference it
// directly.
CredentialSecretStore::CredentialSecretStore(std::shared_ptr<ICredentialStore> credentials)
    : credentials_(std::move(credentials)) {}

storage::SecretResult CredentialSecretStore::writeSecret(const std::string& reference,
                                                         const std::string& secret) {
    return converted(credentials_->writeSecret(fromUtf8(reference), fromUtf8(secret)));
}

storage::SecretResult CredentialSecretStore::readSecret(const std::string& reference) {
    return converted(credentials_->readSecret(fromUtf8(reference)));
}

storage::SecretResult CredentialSecretStore::removeSecret(const std::string& reference) {
    return converted(credentials_->removeSecret(fromUtf8(reference)));
}

} // namespace zorviftp::app
