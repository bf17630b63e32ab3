// The libssh handle owners.
#include "protocol/ssh/ssh_handles.h"

#include <mutex>
#include <utility>

namespace zorviftp::protocol::ssh::detail {

// Ties each libssh session or channel to one wrapper at a time: moving transfers the raw pointer
// and leaves the source null, while reset closes what is still open before freeing it. Sessions
// are created only after the library's one-time initialisation succeeded.
bool ensureLibsshInitialised() {
    // ssh_init sets up the crypto library; it is not undone, since sessions may live until exit.
    static std::once_flag once;
    static bool usable = false;
    // Concurrent first callers wait here until ssh_init returns; a failure is remembered and not
    // retried.
    std::call_once(once, [] { usable = ssh_init() == SSH_OK; });
    return usable;
}

// Without the self check, reset would free the very handle about to be taken over.
SshSessionHandle& SshSessionHandle::operator=(SshSessionHandle&& other) noexcept {
    if (this != &other) {
        reset();
        session_ = other.release();
    }
    return *this;
}

SshSessionHandle SshSessionHandle::create() {
    if (!ensureLibsshInitialised()) {
        return {};
    }
    // ssh_new returns null on failure, so this too can yield an empty handle.
    return SshSessionHandle(ssh_new());
}

ssh_session SshSessionHandle::release() noexcept {
    return std::exchange(session_, nullptr);
}

void SshSessionHandle::reset() noexcept {
    if (session_ == nullptr) {
        return;
    }
    if (ssh_is_connected(session_) != 0) {
        ssh_disconnect(session_);
    }
    ssh_free(std::exchange(session_, nullptr));
}

SshChannelHandle& SshChannelHandle::operator=(SshChannelHandle&& other) noexcept {
    if (this != &other) {
        reset();
        channel_ = other.release();
    }
    return *this;
}

ssh_channel SshChannelHandle::release() noexcept {
    return std::exchange(channel_, nullptr);
}

// Must run before the owning session is freed, since ssh_free also frees that session's channels.
void SshChannelHandle::reset() noexcept {
    if (channel_ == nullptr) {
        return;
    }
    if (ssh_channel_is_open(channel_) != 0) {
        ssh_channel_close(channel_);
    }
    ssh_channel_free(std::exchange(channel_, nullptr));
}

} // namespace zorviftp::protocol::ssh::detail
