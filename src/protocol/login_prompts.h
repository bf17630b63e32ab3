// Questions a login asks the user while a connect runs: the passphrase of an encrypted key file and the
// prompts a server sends during a keyboard-interactive login. One process-wide callback answers them, as
// the host-key trust callback does; it is called on the thread that connects.
#pragma once

#include <functional>
#include <optional>
#include <string>

namespace zorviftp::protocol {

enum class LoginPromptKind { KeyPassphrase, ServerPrompt };

struct LoginPrompt {
    LoginPromptKind kind{LoginPromptKind::ServerPrompt};
    std::string host;
    int port{0};
    std::string user;
    std::string keyFile;     // KeyPassphrase: the key file to unlock
    bool retry{false};       // KeyPassphrase: the passphrase given before did not unlock it
    std::string name;        // ServerPrompt: the server's name and instruction of the round (may be empty)
    std::string instruction; //
    std::string text;        // ServerPrompt: the prompt itself, "Password: " for example
    bool echo{false};        // ServerPrompt: the answer may be shown as it is typed
};

// The answer, or nothing when the user canceled: the login ends there.
using LoginPromptCallback = std::function<std::optional<std::string>(const LoginPrompt&)>;

void setLoginPromptCallback(LoginPromptCallback callback);

namespace detail {

[[nodiscard]] bool hasLoginPromptCallback();
// The callback's answer; nothing without a callback, when it throws or when the user canceled.
[[nodiscard]] std::optional<std::string> askLoginPrompt(const LoginPrompt& prompt);

} // namespace detail
} // namespace zorviftp::protocol
