// What one progress report of the library turns into for the caller's transfer callback, and when a
// transfer counts as stalled.
#pragma once

#include "protocol/remote_session.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

namespace zorviftp::protocol::curl::detail {

// How long a transfer may go without moving a byte before it is given up.
inline constexpr std::chrono::seconds defaultTransferStallLimit{60};

// The limit in force: defaultTransferStallLimit until the program's settings (or a test) set another.
[[nodiscard]] std::chrono::milliseconds transferStallLimit();
void setTransferStallLimit(std::chrono::milliseconds limit);

// Notices a transfer in which no byte moved for the limit. It runs in the library's progress hook,
// which the library keeps calling while a connection hangs, also where its own low-speed check is
// not reached; the steady clock is immune to changes of the wall clock.
class StallWatch {
public:
    using Clock = std::chrono::steady_clock;

    StallWatch() : StallWatch(transferStallLimit(), Clock::now()) {}
    StallWatch(std::chrono::milliseconds limit, Clock::time_point start) : limit_(limit), lastMove_(start) {}

    // True once `movedBytes` (downloaded plus uploaded so far) has not changed for the limit.
    [[nodiscard]] bool stalled(std::uint64_t movedBytes, Clock::time_point now);

    [[nodiscard]] std::chrono::milliseconds limit() const { return limit_; }

private:
    std::chrono::milliseconds limit_;
    Clock::time_point lastMove_;
    std::uint64_t movedBytes_{0};
};

// Per-transfer record of the progress hook; it lives for the duration of one request.
struct TransferProgressState {
    std::uint64_t total{0}; // the upload size; 0 for a download
    std::uint64_t lastTransferred{0};
    // Bytes that were in place before this request (a resumed transfer): reports count from the
    // file's first byte.
    std::uint64_t alreadyThere{0};
    TransferCallback callback;
    std::string path;
    StopFlag stopRequested; // raised by another thread to stop the request; may be empty
    StallWatch watch;       // restarted for every request
    bool stalled{false};    // set when the watch stopped the request
    bool stopped{false};    // set when the stop flag stopped the request
};

// The Progress event of a report (download figures when the download moves, else upload figures),
// or nullopt when a known total lies below what was already reported. A total of 0 means "unknown":
// such transfers keep reporting. Both figures include `alreadyThere`. Updates lastTransferred when an
// event results.
[[nodiscard]] std::optional<TransferProgress> nextProgress(TransferProgressState& state,
                                                           std::int64_t downloadTotal,
                                                           std::int64_t downloadNow, std::int64_t uploadTotal,
                                                           std::int64_t uploadNow);

} // namespace zorviftp::protocol::curl::detail
