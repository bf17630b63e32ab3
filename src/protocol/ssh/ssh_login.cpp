// Key files and keyboard-interactive prompts of the SSH login.
#include "protocol/ssh/ssh_login.h"

#include "logging/logger.h"

#include <cstring>

namespace zorviftp::protocol::ssh::detail {
namespace {

// Rounds of keyboard-interactive prompts a login may take; a server that goes on is refused.
constexpr int kMaxPromptRounds = 8;

// What libssh's passphrase callback hands back to the reader.
struct PassphraseQuestion {
    LoginPrompt prompt;
    bool asked{false};
    bool canceled{false};
    // Kept because the import call does not give the passphrase back, and loadPrivateKey returns
    // it to its caller.
    std::string answer;
};

// Runs inside ssh_pki_import_privkey_file, so userdata, a local of the current attempt in
// loadPrivateKey, is still alive. Returning 0 hands over the passphrase in buffer; -1 makes the
// import fail.
int answerPassphrase(const char*, char* buffer, std::size_t length, int, int, void* userdata) {
    auto* question = static_cast<PassphraseQuestion*>(userdata);
    question->asked = true;
    std::optional<std::string> answer = protocol::detail::askLoginPrompt(question->prompt);
    if (!answer) {
        question->canceled = true;
        return -1;
    }
    // The terminating NUL has to fit too: ten characters need a buffer of eleven. A longer answer
    // fails the import with asked set and canceled not, so loadPrivateKey treats it like a wrong
    // passphrase.
    if (answer->size() + 1 > length) {
        return -1;
    }
    std::memcpy(buffer, answer->c_str(), answer->size() + 1);
    question->answer = std::move(*answer);
    return 0;
}

LoginPrompt promptFor(const LoginParty& party) {
    LoginPrompt prompt;
    prompt.host = party.host;
    prompt.port = party.port;
    prompt.user = party.user;
    return prompt;
}

} // namespace

KeyLoad loadPrivateKey(const std::string& file, const std::string& knownPassphrase, const LoginParty& party) {
    KeyLoad load;
    // An empty passphrase means none is known; the null pointer it becomes below lets libssh use
    // the callback for an encrypted key.
    std::optional<std::string> known =
        knownPassphrase.empty() ? std::nullopt : std::optional<std::string>(knownPassphrase);
    const bool canAsk = protocol::detail::hasLoginPromptCallback();
    bool wrongBefore = false;
    for (int attempt = 0; attempt <= kPassphraseAttempts; ++attempt) {
        PassphraseQuestion question;
        question.prompt = promptFor(party);
        question.prompt.kind = LoginPromptKind::KeyPassphrase;
        question.prompt.keyFile = file;
        question.prompt.retry = wrongBefore;
        ssh_key key = nullptr;
        // libssh asks through the callback only for an encrypted key without a passphrase given.
        const int rc = ssh_pki_import_privkey_file(file.c_str(), known ? known->c_str() : nullptr,
                                                   canAsk ? &answerPassphrase : nullptr, &question, &key);
        if (rc == SSH_OK && key != nullptr) {
            load.key.reset(key);
            // With no known passphrase, an unencrypted key leaves this empty, as the callback did
            // not run.
            load.passphrase = known ? *known : question.answer;
            return load;
        }
        ssh_key_free(key);
        if (question.canceled) {
            load.canceled = true;
            load.failure = "the passphrase question was canceled";
            return load;
        }
        if (!question.asked && !known) {
            // Not a matter of the passphrase: the file is missing, unreadable or not a key, or it is
            // encrypted and nobody can be asked.
            load.failure = canAsk ? "the key file cannot be read" : "the key file cannot be read or unlocked";
            return load;
        }
        wrongBefore = true;
        // With the known passphrase dropped, the next attempt lets libssh ask. When a callback is
        // installed, a missing file with a known passphrase thus fails twice: the second time
        // nothing was asked, and the check above reports it as unreadable.
        known.reset();
        if (!canAsk) {
            break;
        }
    }
    load.failure = "the passphrase did not unlock the key file";
    return load;
}

KeyboardInteractiveOutcome answerKeyboardInteractive(ssh_session session, const std::string& password,
                                                     const LoginParty& party) {
    const bool canAsk = protocol::detail::hasLoginPromptCallback();
    // An empty password counts as offered already, so it is not sent as the automatic answer to a
    // prompt.
    bool passwordOffered = password.empty();
    int rc = ssh_userauth_kbdint(session, nullptr, nullptr);
    // A round may have no prompts at all: the inner loop then does nothing and the call at the end
    // moves the login on.
    for (int round = 0; rc == SSH_AUTH_INFO && round < kMaxPromptRounds; ++round) {
        const int prompts = ssh_userauth_kbdint_getnprompts(session);
        const char* name = ssh_userauth_kbdint_getname(session);
        const char* instruction = ssh_userauth_kbdint_getinstruction(session);
        for (int i = 0; i < prompts; ++i) {
            char echo = 0;
            const char* text = ssh_userauth_kbdint_getprompt(session, static_cast<unsigned>(i), &echo);
            std::optional<std::string> answer;
            // A round with two prompts does not set the flag, so a lone hidden prompt in a later
            // round still gets the password.
            if (!passwordOffered && prompts == 1 && echo == 0) {
                // The password the user gave already, once; a second such prompt means it was wrong.
                passwordOffered = true;
                answer = password;
            } else if (canAsk) {
                LoginPrompt prompt = promptFor(party);
                prompt.kind = LoginPromptKind::ServerPrompt;
                prompt.name = name != nullptr ? name : "";
                prompt.instruction = instruction != nullptr ? instruction : "";
                prompt.text = text != nullptr ? text : "";
                prompt.echo = echo != 0;
                answer = protocol::detail::askLoginPrompt(prompt);
                // Canceling ends the login at once; an empty answer is something else and goes to
                // the server.
                if (!answer) {
                    return KeyboardInteractiveOutcome::Canceled;
                }
            } else if (echo == 0 && !password.empty()) {
                answer = password;
            } else {
                return KeyboardInteractiveOutcome::Refused;
            }
            if (ssh_userauth_kbdint_setanswer(session, static_cast<unsigned>(i), answer->c_str()) < 0) {
                return KeyboardInteractiveOutcome::Refused;
            }
        }
        // Sends this round's answers and brings either the next round's prompts or the final
        // result.
        rc = ssh_userauth_kbdint(session, nullptr, nullptr);
    }
    // Eight rounds were answered and the server wants a ninth.
    if (rc == SSH_AUTH_INFO) {
        logging::Logger::global().warning("sftp: the server asked more than " +
                                          std::to_string(kMaxPromptRounds) + " rounds of login prompts");
    }
    // A partial success, a denial and an error all end as Refused.
    return rc == SSH_AUTH_SUCCESS ? KeyboardInteractiveOutcome::Accepted
                                  : KeyboardInteractiveOutcome::Refused;
}

} // namespace zorviftp::protocol::ssh::detail
