// QtKeychain jobs run to completion (or to the timeout) in a local event loop.
#include "app/toolkit/keychain_credential_store.h"

#include <QEventLoop>
#include <QTimer>
#include <qt6keychain/keychain.h>

namespace zorviftp::app {
namespace {

// Writes, reads and deletes secrets through QtKeychain, turning its asynchronous jobs into
// blocking calls. Each public method rejects an empty reference, prepares a job and passes it to
// runJob, which collects a JobOutcome that toResult maps to a status. Waiting spins a local event
// loop, so timers and other non-input events are still handled and other code may run before a
// call returns.
struct JobOutcome {
    bool finished = false;
    QKeychain::Error error = QKeychain::NoError;
    QString errorString;
    QString text;
};

// Starts the job and waits for it. The job deletes itself once it finishes, even after a wait that
// timed out; the connection dies with the local loop, so a late finish touches nothing of ours.
JobOutcome runJob(QKeychain::Job* job, std::chrono::milliseconds timeout) {
    job->setAutoDelete(true);
    job->setInsecureFallback(false);

    JobOutcome outcome;
    QEventLoop loop;
    QObject::connect(job, &QKeychain::Job::finished, &loop, [&outcome, &loop](QKeychain::Job* done) {
        outcome.finished = true;
        outcome.error = done->error();
        outcome.errorString = done->errorString();
        // Only a read job carries text; for writes and deletions the text stays empty.
        if (auto* read = qobject_cast<QKeychain::ReadPasswordJob*>(done)) {
            outcome.text = read->textData();
        }
        loop.quit();
    });
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);

    job->start();
    timer.start(timeout);
    // If the job finished inside start(), its quit() came before the loop was running and had no
    // effect, so entering the loop now would wait for the whole timeout.
    if (!outcome.finished) {
        // Clicks and key presses are held back until the wait ends, so the user cannot start
        // another action in the middle of this one.
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    }
    return outcome;
}

CredentialResult toResult(const JobOutcome& outcome, std::chrono::milliseconds timeout) {
    // Must be checked before the error, which still holds its initial NoError after a timeout and
    // would pass for success.
    if (!outcome.finished) {
        // The cast drops fractions: 15000 ms reads as 15 seconds, 1500 ms as 1.
        const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(timeout).count();
        return {
            CredentialStatus::Failed,
            {},
            QStringLiteral("The secure credential storage did not answer within %1 seconds.").arg(seconds)};
    }
    switch (outcome.error) {
    case QKeychain::NoError:
        return {CredentialStatus::Ok, outcome.text, {}};
    case QKeychain::EntryNotFound:
        return {CredentialStatus::NotFound, {}, {}};
    default:
        return {CredentialStatus::Failed,
                {},
                outcome.errorString.isEmpty() ? QStringLiteral("The secure credential storage failed.")
                                              : outcome.errorString};
    }
}

CredentialResult missingReference() {
    return {CredentialStatus::Failed, {}, QStringLiteral("A credential needs a reference.")};
}

} // namespace

KeychainCredentialStore::KeychainCredentialStore(QString service, std::chrono::milliseconds timeout)
    : service_(std::move(service)), timeout_(timeout) {}

CredentialResult KeychainCredentialStore::writeSecret(const QString& reference, const QString& secret) {
    if (reference.isEmpty()) {
        return missingReference();
    }
    // Not freed here, because runJob turns on the job's automatic deletion.
    auto* job = new QKeychain::WritePasswordJob(service_);
    job->setKey(reference);
    job->setTextData(secret);
    return toResult(runJob(job, timeout_), timeout_);
}

CredentialResult KeychainCredentialStore::readSecret(const QString& reference) {
    if (reference.isEmpty()) {
        return missingReference();
    }
    auto* job = new QKeychain::ReadPasswordJob(service_);
    job->setKey(reference);
    return toResult(runJob(job, timeout_), timeout_);
}

CredentialResult KeychainCredentialStore::removeSecret(const QString& reference) {
    if (reference.isEmpty()) {
        return missingReference();
    }
    auto* job = new QKeychain::DeletePasswordJob(service_);
    job->setKey(reference);
    return toResult(runJob(job, timeout_), timeout_);
}

} // namespace zorviftp::app
