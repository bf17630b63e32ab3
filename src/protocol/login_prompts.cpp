// The process-wide answerer of login prompts, guarded by a lock.
#include "protocol/login_prompts.h"

#include "protocol/locked_value.h"

#include <utility>

namespace zorviftp::protocol {
namespace {

detail::LockedValue<LoginPromptCallback>& installedCallback() {
    static detail::LockedValue<LoginPromptCallback> callback;
    return callback;
}

LoginPromptCallback currentCallback() {
    return installedCallback().get();
}

} // namespace

void setLoginPromptCallback(LoginPromptCallback callback) {
    installedCallback().set(std::move(callback));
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
