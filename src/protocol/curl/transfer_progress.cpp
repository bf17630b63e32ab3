// Progress events from the library's progress reports, and the stall watch.
#include "protocol/curl/transfer_progress.h"

#include <atomic>

namespace zorviftp::protocol::curl::detail {
namespace {

// Keeps the stall limit for the whole program, tells when a transfer has stalled, and turns the
// library's counters into progress events. The limit is atomic, so threads may set and read it
// without a lock. A default-built StallWatch copies it, so a new limit reaches only watches built
// later.
std::atomic<std::chrono::milliseconds::rep> stallLimitMs{
    std::chrono::duration_cast<std::chrono::milliseconds>(defaultTransferStallLimit).count()};

} // namespace

std::chrono::milliseconds transferStallLimit() {
    return std::chrono::milliseconds(stallLimitMs.load());
}

void setTransferStallLimit(std::chrono::milliseconds limit) {
    stallLimitMs.store(limit.count());
}

bool StallWatch::stalled(std::uint64_t movedBytes, Clock::time_point now) {
    // Any change of the count restarts the wait, a drop included.
    if (movedBytes != movedBytes_) {
        movedBytes_ = movedBytes;
        lastMove_ = now;
        return false;
    }
    return now - lastMove_ >= limit_;
}

std::optional<TransferProgress> nextProgress(TransferProgressState& state, std::int64_t downloadTotal,
                                             std::int64_t downloadNow, std::int64_t uploadTotal,
                                             std::int64_t uploadNow) {
    const auto requestTotal = static_cast<std::uint64_t>(downloadTotal > 0 ? downloadTotal : uploadTotal);
    // With 400 bytes in place and 600 to come, the total is 1000. An unknown total stays 0, or
    // those 400 would pass for the whole file.
    const std::uint64_t total = requestTotal == 0 ? 0 : requestTotal + state.alreadyThere;
    const auto now =
        static_cast<std::uint64_t>(downloadNow > 0 ? downloadNow : uploadNow) + state.alreadyThere;
    if (total != 0 && total < state.lastTransferred) {
        return std::nullopt;
    }
    state.lastTransferred = now;
    return TransferProgress{state.path, now, total};
}

} // namespace zorviftp::protocol::curl::detail
