// What one progress report of the library turns into for the caller's transfer callback.
#pragma once

#include "protocol/remote_session.h"

#include <cstdint>
#include <optional>
#include <string>

namespace zorviftp::protocol::curl::detail {

// Per-transfer record of the progress hook; it lives for the duration of one request.
struct TransferProgressState {
    std::uint64_t total{0}; // the upload size; 0 for a download
    std::uint64_t lastTransferred{0};
    TransferCallback callback;
    std::string path;
};

// The Progress event of a report (download figures when the download moves, else upload figures),
// or nullopt when a known total lies below what was already reported. A total of 0 means "unknown":
// such transfers keep reporting. Updates lastTransferred when an event results.
[[nodiscard]] std::optional<TransferProgress> nextProgress(TransferProgressState& state,
                                                           std::int64_t downloadTotal,
                                                           std::int64_t downloadNow, std::int64_t uploadTotal,
                                                           std::int64_t uploadNow);

} // namespace zorviftp::protocol::curl::detail
