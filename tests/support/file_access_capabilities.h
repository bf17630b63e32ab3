// Root reads every file and folder whatever its mode. A test that needs an unreadable item holds this
// while it works: the calling thread runs without the two file-access capabilities in its effective set
// and is refused like any other owner. Without root nothing needs dropping.
#pragma once

#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace zorviftp::testing {

class FileAccessCapabilitiesDropped {
public:
    FileAccessCapabilitiesDropped() {
        if (::geteuid() != 0) {
            active_ = true;
            return;
        }
        header_.version = _LINUX_CAPABILITY_VERSION_3;
        header_.pid = 0;
        if (::syscall(SYS_capget, &header_, saved_) != 0) {
            return;
        }
        __user_cap_data_struct reduced[2] = {saved_[0], saved_[1]};
        reduced[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH));
        active_ = ::syscall(SYS_capset, &header_, reduced) == 0;
        restore_ = active_;
    }
    ~FileAccessCapabilitiesDropped() {
        if (restore_) {
            ::syscall(SYS_capset, &header_, saved_);
        }
    }
    FileAccessCapabilitiesDropped(const FileAccessCapabilitiesDropped&) = delete;
    FileAccessCapabilitiesDropped& operator=(const FileAccessCapabilitiesDropped&) = delete;

    // False when root could not give the capabilities up: unreadable items are readable then.
    [[nodiscard]] bool active() const { return active_; }

private:
    __user_cap_header_struct header_{};
    __user_cap_data_struct saved_[2]{};
    bool active_{false};
    bool restore_{false};
};

} // namespace zorviftp::testing
