// A process-wide setting that any thread may read while another replaces it: the value is copied out
// under a lock, so that a reader never holds the lock while it uses the value.
#pragma once

#include <mutex>
#include <utility>

namespace zorviftp::protocol::detail {

template <typename T> class LockedValue {
public:
    [[nodiscard]] T get() const {
        const std::lock_guard lock(mutex_);
        return value_;
    }
    void set(T value) {
        const std::lock_guard lock(mutex_);
        value_ = std::move(value);
    }

private:
    mutable std::mutex mutex_;
    T value_{};
};

} // namespace zorviftp::protocol::detail
