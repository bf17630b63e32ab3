// The one sentence that sums up a finished transfer request, from the outcomes of its jobs, so that
// every way of starting a transfer ends with the same words.
#pragma once

#include "transfer/transfer_queue.h"

#include <cstddef>
#include <string>
#include <vector>

namespace zorviftp::transfer {

struct TransferTally {
    std::size_t done{0};
    std::size_t failed{0};  // failed or canceled jobs, and items the plan could not take
    std::size_t skipped{0}; // skipped jobs (at a conflict, or passed over)
};

// Counts job states: Completed is done, Skipped is skipped, anything else failed (a job that is still
// queued or running when the request is summed up did not arrive).
[[nodiscard]] TransferTally tallyOutcomes(const std::vector<JobState>& states);

// "117 of 120 items downloaded; 3 failed", with "; 2 skipped" when items were skipped, or when every
// item arrived "All 120 items downloaded" ("1 item downloaded", "No items downloaded").
// "uploaded" for an upload.
[[nodiscard]] std::string transferSummaryText(JobType direction, const TransferTally& tally);

} // namespace zorviftp::transfer
