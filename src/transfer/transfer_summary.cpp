// The summary sentence of a transfer request.
#include "transfer/transfer_summary.h"

namespace zorviftp::transfer {

// Turns the outcomes of one request into a sentence in two steps: the states are sorted into three
// counts, then the counts are worded. The number of items is not passed along but derived by
// adding the counts, so whatever a caller adds to a tally is part of the total as well.
TransferTally tallyOutcomes(const std::vector<JobState>& states) {
    TransferTally tally;
    for (const JobState state : states) {
        if (state == JobState::Completed) {
            ++tally.done;
        } else if (state == JobState::Skipped) {
            ++tally.skipped;
        } else {
            ++tally.failed;
        }
    }
    return tally;
}

std::string transferSummaryText(JobType direction, const TransferTally& tally) {
    const std::string verb = direction == JobType::Upload ? "uploaded" : "downloaded";
    const std::size_t total = tally.done + tally.failed + tally.skipped;
    // Holds when nothing failed or was skipped, which includes the empty tally, so 0 and 1 are
    // worded before the "All" form.
    if (total == tally.done) {
        if (total == 0) {
            return "No items " + verb;
        }
        if (total == 1) {
            return "1 item " + verb;
        }
        return "All " + std::to_string(total) + " items " + verb;
    }
    // "item" follows the total, not the done count: 0 done and 1 failed gives "0 of 1 item
    // downloaded; 1 failed".
    std::string text = std::to_string(tally.done) + " of " + std::to_string(total) +
                       (total == 1 ? " item " : " items ") + verb;
    if (tally.failed > 0) {
        text += "; " + std::to_string(tally.failed) + " failed";
    }
    if (tally.skipped > 0) {
        text += "; " + std::to_string(tally.skipped) + " skipped";
    }
    return text;
}

} // namespace zorviftp::transfer
