// The in-memory credential store.
#include "app/toolkit/credential_store.h"

namespace zorviftp::app {
namespace {

// Keeps secrets in a map by reference, with failure_ consulted first by each operation. While that
// text is not empty, reads, writes and removals return it and leave the map untouched; clearing it
// makes the earlier entries reachable again.
CredentialResult failed(const QString& error) {
    return {CredentialStatus::Failed, {}, error};
}

} // namespace

CredentialResult MemoryCredentialStore::writeSecret(const QString& reference, const QString& secret) {
    if (!failure_.isEmpty()) {
        return failed(failure_);
    }
    if (reference.isEmpty()) {
        return failed(QStringLiteral("A credential needs a reference."));
    }
    // Replaces a secret already stored under the reference.
    entries_[reference] = secret;
    return {CredentialStatus::Ok, {}, {}};
}

CredentialResult MemoryCredentialStore::readSecret(const QString& reference) {
    if (!failure_.isEmpty()) {
        return failed(failure_);
    }
    // Uses find because operator[] would insert an empty secret for an unknown reference.
    const auto found = entries_.find(reference);
    if (found == entries_.end()) {
        return {CredentialStatus::NotFound, {}, {}};
    }
    return {CredentialStatus::Ok, found->second, {}};
}

CredentialResult MemoryCredentialStore::removeSecret(const QString& reference) {
    if (!failure_.isEmpty()) {
        return failed(failure_);
    }
    return {entries_.erase(reference) > 0 ? CredentialStatus::Ok : CredentialStatus::NotFound, {}, {}};
}

} // namespace zorviftp::app
