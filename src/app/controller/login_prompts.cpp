// The questions a login asks the user: the password, when the server refused the login or a saved
// connection's password could not be read from the keyring; and, from the SSH login, a key file's
// passphrase and the prompts of a keyboard-interactive login. The protocol layer asks on whatever thread
// connects; the questions are shown on the main thread, which the asking thread waits for. A password or
// passphrase the user asks to keep goes to the keyring with the saved connection, once the login worked.
#include "app/controller/shell_controller.h"
#include "app/controller/text_conversion.h"

#include "protocol/login_prompts.h"

#include <QCoreApplication>
#include <QThread>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

namespace zorviftp::app {

using detail::fromCore;

namespace {

// The controller whose answerer is installed; a controller that goes away removes only its own.
const ZorviFtpShellController* installedAnswererOwner = nullptr;

QString userName(const QString& user) {
    return user.isEmpty() ? QStringLiteral("anonymous") : user;
}

QString userName(const std::string& user) {
    return userName(fromCore(user));
}

// One question of another thread, waiting for the main thread's answer.
struct PendingAnswer {
    std::mutex mutex;
    std::condition_variable answered;
    bool done{false};
    std::optional<std::string> answer;

    void finish(std::optional<std::string> value) {
        {
            const std::lock_guard lock(mutex);
            if (done) {
                return;
            }
            answer = std::move(value);
            done = true;
        }
        answered.notify_all();
    }
};

} // namespace

struct ZorviFtpShellController::LoginPromptAnswerer::WaitingQuestions {
    std::mutex mutex;
    bool closed{false};
    std::vector<std::weak_ptr<PendingAnswer>> pending;
};

ZorviFtpShellController::LoginPromptAnswerer::LoginPromptAnswerer(ZorviFtpShellController* controller)
    : controller_(controller), waiting_(std::make_shared<WaitingQuestions>()) {
    installedAnswererOwner = controller;
    protocol::setLoginPromptCallback([controller, mainThread = controller->thread(), waiting = waiting_](
                                         const protocol::LoginPrompt& prompt) -> std::optional<std::string> {
        // Only the main thread may touch the controller before the question is known to be open.
        if (QThread::currentThread() == mainThread) {
            return controller->answerLoginPrompt(prompt);
        }
        // Another thread's session: the question is posted to the main thread and this thread waits
        // for the answer. A controller that goes first ends the wait without an answer, which ends
        // that login.
        const auto pending = std::make_shared<PendingAnswer>();
        {
            const std::lock_guard lock(waiting->mutex);
            if (waiting->closed) {
                return std::nullopt;
            }
            std::erase_if(waiting->pending,
                          [](const std::weak_ptr<PendingAnswer>& q) { return q.expired(); });
            waiting->pending.push_back(pending);
            QMetaObject::invokeMethod(
                controller,
                [controller, prompt, pending] { pending->finish(controller->answerLoginPrompt(prompt)); },
                Qt::QueuedConnection);
        }
        std::unique_lock lock(pending->mutex);
        pending->answered.wait(lock, [&pending] { return pending->done; });
        return pending->answer;
    });
}

ZorviFtpShellController::LoginPromptAnswerer::~LoginPromptAnswerer() {
    {
        const std::lock_guard lock(waiting_->mutex);
        waiting_->closed = true;
        for (const std::weak_ptr<PendingAnswer>& question : waiting_->pending) {
            if (const std::shared_ptr<PendingAnswer> pending = question.lock()) {
                pending->finish(std::nullopt);
            }
        }
        waiting_->pending.clear();
    }
    if (installedAnswererOwner == controller_) {
        protocol::setLoginPromptCallback(nullptr);
        installedAnswererOwner = nullptr;
    }
}

std::optional<SecretPromptAnswer> ZorviFtpShellController::askForPassword(const QString& reason,
                                                                          const QString& user,
                                                                          const QString& host,
                                                                          bool forSavedSite) {
    SecretPromptRequest request;
    request.title = QStringLiteral("Password Required");
    request.message =
        QStringLiteral("%1\n\nEnter the password of %2 on %3.").arg(reason, userName(user), host);
    request.offerKeyring = forSavedSite;
    request.keyringAnswers = forSavedSite && savedConnections_.keyringAnswers();
    return services_.dialogs->promptForSecret(request);
}

std::optional<std::string> ZorviFtpShellController::answerLoginPrompt(const protocol::LoginPrompt& prompt) {
    // The form's connect that asks, when it is that one (a worker of the same server asks without it).
    LoginAttempt* attempt = loginAttempt_ && loginAttempt_->host == prompt.host &&
                                    loginAttempt_->port == prompt.port && loginAttempt_->user == prompt.user
                                ? &*loginAttempt_
                                : nullptr;
    const QString where = QStringLiteral("%1 on %2").arg(userName(prompt.user), fromCore(prompt.host));
    SecretPromptRequest request;
    if (prompt.kind == protocol::LoginPromptKind::KeyPassphrase) {
        request.title = QStringLiteral("Key Passphrase");
        const QString ask = QStringLiteral("Enter the passphrase of the key file %1 for %2.")
                                .arg(fromCore(prompt.keyFile), where);
        request.message =
            prompt.retry ? QStringLiteral("The passphrase did not unlock the key file.\n\n") + ask : ask;
        request.offerKeyring = attempt != nullptr && attempt->site.has_value();
        request.keyringAnswers = request.offerKeyring && savedConnections_.keyringAnswers();
    } else {
        request.title = QStringLiteral("Server Login Prompt");
        QStringList parts;
        parts << QStringLiteral("The server asks %1:").arg(where);
        for (const std::string& text : {prompt.name, prompt.instruction}) {
            if (!text.empty()) {
                parts << fromCore(text).trimmed();
            }
        }
        parts << fromCore(prompt.text).trimmed();
        request.message = parts.join(QStringLiteral("\n\n"));
        request.echo = prompt.echo;
    }
    const std::optional<SecretPromptAnswer> answer = services_.dialogs->promptForSecret(request);
    if (!answer) {
        if (attempt != nullptr) {
            attempt->canceled = true;
        }
        logMessage("Login to " + prompt.host + " canceled at a question of the login");
        return std::nullopt;
    }
    if (attempt != nullptr && prompt.kind == protocol::LoginPromptKind::KeyPassphrase) {
        attempt->passphrase = detail::nsToCpp(answer->secret);
        attempt->savePassphrase = answer->saveInKeyring;
    }
    return detail::nsToCpp(answer->secret);
}

void ZorviFtpShellController::keepLoginSecrets(const LoginAttempt& attempt, const std::string& password,
                                               bool savePassword) {
    if (!attempt.site) {
        return;
    }
    const auto keep = [this, &attempt](storage::RememberStatus status, const char* what) {
        if (status != storage::RememberStatus::Remembered) {
            logMessage(std::string("The ") + what + " of \"" + attempt.site->name +
                       "\" could not be kept in the system keyring.");
        }
    };
    if (savePassword) {
        keep(savedConnections_.rememberPassword(attempt.site->id, password), "password");
        formSitePasswordUnreadable_ = false;
    }
    if (attempt.savePassphrase && !attempt.passphrase.empty()) {
        keep(savedConnections_.rememberKeyPassphrase(attempt.site->id, attempt.passphrase), "key passphrase");
    }
}

} // namespace zorviftp::app
