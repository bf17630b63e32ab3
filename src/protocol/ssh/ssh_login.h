// The parts of an SSH login that may ask the user: reading a key file (its passphrase) and answering a
// server's keyboard-interactive prompts. Questions go through the login prompt callback
// (protocol/login_prompts.h) on the calling thread.
#pragma once

#include "protocol/login_prompts.h"

#include <libssh/libssh.h>

#include <memory>
#include <optional>
#include <string>

namespace zorviftp::protocol::ssh::detail {

struct SshKeyFree {
    void operator()(ssh_key key) const noexcept { ssh_key_free(key); }
};
using SshKeyHandle = std::unique_ptr<std::remove_pointer_t<ssh_key>, SshKeyFree>;

// Who logs in where: the fields every question names.
struct LoginParty {
    std::string host;
    int port{0};
    std::string user;
};

struct KeyLoad {
    SshKeyHandle key;       // empty when the file could not be read or unlocked
    std::string passphrase; // what unlocked it (empty for a key without one)
    bool canceled{false};   // the user canceled the passphrase question
    std::string failure;    // why there is no key, for the log
};

// Passphrase questions a key file gets before its read gives up.
inline constexpr int kPassphraseAttempts = 3;

// Reads the private key file. A known passphrase is tried first; when it is missing or does not unlock
// the key, the user is asked (up to kPassphraseAttempts times).
[[nodiscard]] KeyLoad loadPrivateKey(const std::string& file, const std::string& knownPassphrase,
                                     const LoginParty& party);

enum class KeyboardInteractiveOutcome { Accepted, Refused, Canceled };

// Runs a keyboard-interactive login. The first round's single hidden prompt is answered with the
// password when one is given (the usual "Password: " of PAM); every other prompt goes to the user when a
// prompt callback is installed. Without a callback only hidden prompts are answered, with the password.
[[nodiscard]] KeyboardInteractiveOutcome
answerKeyboardInteractive(ssh_session session, const std::string& password, const LoginParty& party);

} // namespace zorviftp::protocol::ssh::detail
