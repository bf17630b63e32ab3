// Move-only owners of libssh's session and channel handles, and the library's one-time set-up.
#pragma once

#include <libssh/libssh.h>

namespace zorviftp::protocol::ssh::detail {

// Initialises libssh once per process (thread-safe); later calls do nothing. True when it is usable.
[[nodiscard]] bool ensureLibsshInitialised();

class SshSessionHandle {
public:
    SshSessionHandle() = default;
    explicit SshSessionHandle(ssh_session session) noexcept : session_(session) {}
    ~SshSessionHandle() noexcept { reset(); }
    SshSessionHandle(SshSessionHandle&& other) noexcept : session_(other.release()) {}
    SshSessionHandle& operator=(SshSessionHandle&& other) noexcept;
    SshSessionHandle(const SshSessionHandle&) = delete;
    SshSessionHandle& operator=(const SshSessionHandle&) = delete;

    // A new handle from the library; empty when it could not make one.
    [[nodiscard]] static SshSessionHandle create();

    [[nodiscard]] ssh_session get() const noexcept { return session_; }
    [[nodiscard]] explicit operator bool() const noexcept { return session_ != nullptr; }
    ssh_session release() noexcept;
    // Disconnects (when connected) and frees the handle.
    void reset() noexcept;

private:
    ssh_session session_{nullptr};
};

class SshChannelHandle {
public:
    SshChannelHandle() = default;
    explicit SshChannelHandle(ssh_channel channel) noexcept : channel_(channel) {}
    ~SshChannelHandle() noexcept { reset(); }
    SshChannelHandle(SshChannelHandle&& other) noexcept : channel_(other.release()) {}
    SshChannelHandle& operator=(SshChannelHandle&& other) noexcept;
    SshChannelHandle(const SshChannelHandle&) = delete;
    SshChannelHandle& operator=(const SshChannelHandle&) = delete;

    [[nodiscard]] ssh_channel get() const noexcept { return channel_; }
    [[nodiscard]] explicit operator bool() const noexcept { return channel_ != nullptr; }
    ssh_channel release() noexcept;
    // Closes the channel (when open) and frees it. The session it belongs to must still exist.
    void reset() noexcept;

private:
    ssh_channel channel_{nullptr};
};

} // namespace zorviftp::protocol::ssh::detail
