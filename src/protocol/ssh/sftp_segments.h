// One large file over several connections: the byte range is cut into chunks that the connections
// take one after another, each moving its chunk at its offsets. The main connection starts at once;
// extra ones join as soon as they are open, and one that cannot be opened, or that fails midway,
// hands its unfinished chunk back to the others.
#pragma once

#include "protocol/ssh/sftp_transfers.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>

namespace zorviftp::protocol::ssh::detail {

// Moves the bytes [begin, end) of the file, watching `halt`; `reached` hears the offset up to which
// every byte is in place (it returns true).
using MoveChunk = std::function<TransferOutcome(std::uint64_t begin, std::uint64_t end,
                                                const std::atomic<bool>* halt, const ProgressSink& reached)>;
// Opens one extra connection and returns how it moves chunks, or an empty function when it could not
// be opened. Runs in the connection's own thread; what the returned function holds is released
// there when the connection has no more to do.
using OpenExtraMover = std::function<MoveChunk()>;

struct SegmentedOutcome {
    TransferOutcome outcome;
    // Every byte in [from, contiguousEnd) is in place: where a later transfer may continue.
    std::uint64_t contiguousEnd{0};
    std::size_t connectionsUsed{0}; // the main one included
};

// The chunk size for `bytes` over `connections`: a few chunks per connection, so that a slow or
// failed one delays the end by little, and not so many that the opens count.
[[nodiscard]] std::uint64_t chunkBytesFor(std::uint64_t bytes, std::size_t connections);

// Moves [from, to) over `main` and up to `extras` connections opened with `openExtra`. The stop flag
// and a false from `progress` (called on this thread with the bytes in place, `to` as the total)
// stop every connection; the main connection's failure ends the transfer.
[[nodiscard]] SegmentedOutcome moveInSegments(std::uint64_t from, std::uint64_t to, std::uint64_t chunkBytes,
                                              const MoveChunk& main, std::size_t extras,
                                              const OpenExtraMover& openExtra, const std::atomic<bool>* stop,
                                              const ProgressSink& progress);

} // namespace zorviftp::protocol::ssh::detail
