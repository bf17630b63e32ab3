// The process-wide answerer of login prompts, guarded by a lock.
#include "protocol/login_prompts.h"

#include <mutex>
#include <utility>

namespace zorviftp::protocol {
namespace {

struct PromptSettings {
    std::mutex mutex;
    LoginPromptCallback callback;
};

PromptSettings& promptSettings() {
    static PromptSettings instance;
    return instance;
}

LoginPromptCallback currentCallback() {
    PromptSettings& s = promptSettings();
    const std::lock_guard lock(s.mutex);
    return s.callback;
}

} // namespace

void setLoginPromptCallback(LoginPromptCallback callback) {
    PromptSettings& s = promptSettings();
    const std::lock_guard lock(s.mutex);
    s.callback = std::move(callback);
}

namespace detail {

bool hasLoginPromptCallback() {
    return static_cast<bool>(currentCallback());
}

std::optional<std::string> askLoginPrompt(const LoginPrompt& prompt) {
    // Called without the lock held: the answer may take as long as the user needs.
    const LoginPromptCallback callback = currentCallback();
    if (!callback) {
        return std::nullopt;
    }
    try {
        return callback(prompt);
    } catch (...) {
        return std::nullopt;
    }
}

} // namespace detail
} // namespace zorviftp::protocol
