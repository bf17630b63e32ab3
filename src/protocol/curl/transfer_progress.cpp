// Progress events from the library's progress reports.
#include "protocol/curl/transfer_progress.h"

namespace zorviftp::protocol::curl::detail {

std::optional<TransferProgress> nextProgress(TransferProgressState& state, std::int64_t downloadTotal,
                                             std::int64_t downloadNow, std::int64_t uploadTotal,
                                             std::int64_t uploadNow) {
    const auto total = static_cast<std::uint64_t>(downloadTotal > 0 ? downloadTotal : uploadTotal);
    const auto now = static_cast<std::uint64_t>(downloadNow > 0 ? downloadNow : uploadNow);
    if (total != 0 && total < state.lastTransferred) {
        return std::nullopt;
    }
    state.lastTransferred = now;
    return TransferProgress{state.path, now, total};
}

} // namespace zorviftp::protocol::curl::detail
