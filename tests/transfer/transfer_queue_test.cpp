// Transfer queue: id hand-out, the transition table, progress and completion counters, retries,
// scheduling order, observers (also ones that call back into the queue) and the service wrapper.
#include "transfer/transfer_queue.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <regex>
#include <string>
#include <utility>
#include <vector>

namespace {

using zorviftp::transfer::isTerminalState;
using zorviftp::transfer::JobState;
using zorviftp::transfer::JobType;
using zorviftp::transfer::TransferQueue;
using zorviftp::transfer::TransferQueueItem;
using zorviftp::transfer::TransferQueueService;

// Drives a transfer queue through its public calls: most tests build a fresh queue, add jobs with
// addJob or jobIn, change them, then read the outcome back through itemOf and stateOf.
// Notifications are captured by a Recorder or a lambda handed to observe(), which makes one
// immediate call when the given id names a job and none when it does not. Tests interested only in
// later changes therefore clear their records after registering, or register with id 0. Expected
// ids are often written as plain numbers, which works because a new queue numbers its jobs from 1.
std::uint64_t addJob(TransferQueue& queue, const std::string& name = "a.txt", std::int32_t priority = 1) {
    return queue.enqueue(JobType::Upload, "ftp", "/local/" + name, "/remote/" + name, priority, 3);
}

// Searches a snapshot from front to back instead of asking the queue for the id, so the answer
// does not lean on the queue's own lookup. The result is a copy and does not follow later changes;
// an id that is not in the queue gives an empty optional.
std::optional<TransferQueueItem> itemOf(const TransferQueue& queue, std::uint64_t id) {
    for (const TransferQueueItem& item : queue.snapshot()) {
        if (item.id == id) {
            return item;
        }
    }
    return std::nullopt;
}

// Needs an id that is in the queue: value() throws std::bad_optional_access on an empty optional,
// which makes the calling test fail.
JobState stateOf(const TransferQueue& queue, std::uint64_t id) {
    return itemOf(queue, id).value().state;
}

// Records every notification as (id, state).
struct Recorder {
    // Kept in delivery order. Tests compare the whole vector, so an extra, missing or reordered
    // call shows up.
    std::vector<std::pair<std::uint64_t, JobState>> calls;
    // The lambda holds a pointer to this recorder, so the recorder must stay alive and at the same
    // address for as long as the queue may still notify it.
    TransferQueue::Observer observer() {
        return [this](const TransferQueueItem& item) { calls.emplace_back(item.id, item.state); };
    }
};

TEST(TransferQueueEnqueue, HandsOutIdsFromOneAndStoresTheJob) {
    TransferQueue queue;
    // Priority 7 and retry limit 5 differ from each other and from the defaults of addJob, so
    // swapped arguments would show in the checks below.
    EXPECT_EQ(queue.enqueue(JobType::Download, "sftp", "/home/u/a.bin", "/srv/a.bin", 7, 5), 1u);
    EXPECT_EQ(addJob(queue, "b"), 2u);

    const TransferQueueItem item = itemOf(queue, 1).value();
    EXPECT_EQ(item.type, JobType::Download);
    EXPECT_EQ(item.state, JobState::Queued);
    EXPECT_EQ(item.protocolName, "sftp");
    EXPECT_EQ(item.localPath, "/home/u/a.bin");
    EXPECT_EQ(item.remotePath, "/srv/a.bin");
    EXPECT_EQ(item.priority, 7);
    EXPECT_EQ(item.maxRetries, 5);
    EXPECT_EQ(item.retryCount, 0);
    EXPECT_EQ(item.progress, 0.0);
    EXPECT_EQ(item.bytesTransferred, 0u);
    EXPECT_EQ(item.totalBytes, 0u);
    EXPECT_TRUE(item.error.empty());
    // regex_match must cover the whole string, so extra text before or after fails too. Only the
    // shape is checked, because the value depends on the clock.
    EXPECT_TRUE(std::regex_match(item.timestamp, std::regex(R"(\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2})")))
        << item.timestamp;
}

TEST(TransferQueueEnqueue, RefusesAnEmptyStringWithoutUsingAnId) {
    TransferQueue queue;
    Recorder recorder;
    // Returns false because no job has id 0, yet the observer is registered all the same. It would
    // hear of any job that the refused calls below added.
    ASSERT_FALSE(queue.observe(0, recorder.observer()));
    // Each of the three strings is empty once on its own, then all of them together, so every
    // single check is needed to refuse the whole list.
    const std::vector<std::vector<std::string>> refused = {
        {"", "/l", "/r"}, {"ftp", "", "/r"}, {"ftp", "/l", ""}, {"", "", ""}};
    for (const auto& strings : refused) {
        // Zero is the refusal value of enqueue and is never a job's id, since numbering starts at
        // 1.
        EXPECT_EQ(queue.enqueue(JobType::Upload, strings[0], strings[1], strings[2], 1, 3), 0u);
    }
    EXPECT_TRUE(queue.snapshot().empty());
    EXPECT_TRUE(recorder.calls.empty());
    // The first accepted job still gets id 1 after four refusals, so a refusal must happen before
    // the counter moves.
    EXPECT_EQ(addJob(queue), 1u);
}

TEST(TransferQueueEnqueue, RetryBudgetIsAtLeastOne) {
    // Pairs of given and stored limit: 0 and -4 are raised to 1, while 1 and 5 are kept as they
    // are.
    const std::vector<std::pair<std::int32_t, std::int32_t>> cases = {{0, 1}, {-4, 1}, {1, 1}, {5, 5}};
    for (const auto& [given, stored] : cases) {
        TransferQueue queue;
        const std::uint64_t id = queue.enqueue(JobType::Upload, "ftp", "/l", "/r", 0, given);
        EXPECT_EQ(itemOf(queue, id).value().maxRetries, stored) << "max retries " << given;
    }
}

TEST(TransferQueueEnqueue, PausedQueueStartsNewJobsPausedAndLeavesExistingOnes) {
    TransferQueue queue;
    const std::uint64_t before = addJob(queue, "before");
    queue.setQueuePaused(true);
    EXPECT_TRUE(queue.isQueuePaused());
    const std::uint64_t during = addJob(queue, "during");
    // The flag acts only at the moment a job is added; a job that is already queued keeps its
    // state.
    EXPECT_EQ(stateOf(queue, before), JobState::Queued);
    EXPECT_EQ(stateOf(queue, during), JobState::Paused);

    // Progress on a paused job updates the counters but does not start it.
    ASSERT_TRUE(queue.simulateProgress(during, 10, 40));
    const TransferQueueItem item = itemOf(queue, during).value();
    EXPECT_EQ(item.state, JobState::Paused);
    EXPECT_EQ(item.bytesTransferred, 10u);
    // 10 of 40 bytes is exactly 25 percent, a value a double holds exactly, so plain equality is
    // enough.
    EXPECT_EQ(item.progress, 25.0);

    queue.setQueuePaused(false);
    EXPECT_EQ(stateOf(queue, addJob(queue, "after")), JobState::Queued);
    // Lifting the queue's pause does not touch jobs that were added as paused; each keeps that
    // state until an operation changes it.
    EXPECT_EQ(stateOf(queue, during), JobState::Paused);
}

TEST(TransferQueueClear, EmptiesTheQueueButKeepsNumberingAndObservers) {
    TransferQueue queue;
    Recorder recorder;
    for (int i = 0; i < 3; ++i) {
        (void)addJob(queue, std::to_string(i));
    }
    // Id 3 is the last job added, so it is known and observe returns true after making its first
    // call.
    ASSERT_TRUE(queue.observe(3, recorder.observer()));
    queue.setQueuePaused(true);
    queue.clear();
    EXPECT_TRUE(queue.snapshot().empty());
    // The pause flag survives clear(), which is why the jobs added below are expected as Paused.
    EXPECT_TRUE(queue.isQueuePaused());
    for (std::uint64_t old = 1; old <= 3; ++old) {
        // cancel accepts a job in any state, so false here can only mean that the id is no longer
        // found.
        EXPECT_FALSE(queue.cancel(old)) << "job " << old << " is gone";
    }

    // Drops what was recorded up to here, including the first call from observe, so that the
    // expected list starts with job 4.
    recorder.calls.clear();
    EXPECT_EQ(addJob(queue, "next"), 4u);
    EXPECT_EQ(addJob(queue, "after-next"), 5u);
    // Ids still reach the right jobs when the array no longer starts at 1.
    ASSERT_TRUE(queue.simulateProgress(5, 1, 2));
    EXPECT_EQ(itemOf(queue, 5).value().localPath, "/local/after-next");
    EXPECT_EQ(itemOf(queue, 4).value().bytesTransferred, 0u);
    // Job 5 appears twice: once for being added and once for its progress, which notifies although
    // the state stays Paused.
    const std::vector<std::pair<std::uint64_t, JobState>> expected = {
        {4, JobState::Paused}, {5, JobState::Paused}, {5, JobState::Paused}};
    EXPECT_EQ(recorder.calls, expected);
}

// Removing the finished jobs leaves gaps in the ids: every remaining id must still reach its own job.
TEST(TransferQueueRemoveFinished, KeepsUnfinishedJobsReachableUnderTheirIds) {
    TransferQueue queue;
    for (int i = 1; i <= 6; ++i) {
        (void)addJob(queue, std::to_string(i));
    }
    // Jobs 1, 3, 4 and 6 each end in a different terminal state, so removal has to recognise all
    // four. Job 2 stays queued and job 5 is only paused, so both must survive.
    ASSERT_TRUE(queue.complete(1, true, ""));
    ASSERT_TRUE(queue.complete(3, false, "lost"));
    ASSERT_TRUE(queue.cancel(4));
    ASSERT_TRUE(queue.skip(6, "exists"));
    ASSERT_TRUE(queue.pause(5));

    queue.removeFinished();

    std::vector<std::uint64_t> ids;
    for (const TransferQueueItem& item : queue.snapshot()) {
        ids.push_back(item.id);
    }
    EXPECT_EQ(ids, (std::vector<std::uint64_t>{2, 5}));
    for (const std::uint64_t gone : {1, 3, 4, 6}) {
        // False means the job was removed, not that its state refused the call, because cancel is
        // accepted from every state.
        EXPECT_FALSE(queue.cancel(gone)) << "job " << gone << " is gone";
    }
    // Job 5 was the fifth entry and is now the second, so a lookup that derives the position from
    // the id alone would miss it. Job 2 is checked below to show that the bytes did not land
    // there.
    ASSERT_TRUE(queue.simulateProgress(5, 3, 4));
    EXPECT_EQ(itemOf(queue, 5).value().localPath, "/local/5");
    EXPECT_EQ(itemOf(queue, 5).value().bytesTransferred, 3u);
    EXPECT_EQ(itemOf(queue, 2).value().bytesTransferred, 0u);
    // Job 6 was the newest and has been removed, yet its id is not reused.
    EXPECT_EQ(addJob(queue, "next"), 7u);
    // All three have priority 1, so the order falls back to the id; job 5 is listed although it is
    // paused.
    EXPECT_EQ(queue.scheduleOrder(), (std::vector<std::uint64_t>{2, 5, 7}));
}

TEST(TransferQueueLookup, UnknownIdsChangeNothingAndNotifyNobody) {
    TransferQueue queue;
    (void)addJob(queue, "one");
    (void)addJob(queue, "two");
    Recorder recorder;
    ASSERT_TRUE(queue.observe(1, recorder.observer()));
    // Removes the first call made by observe, so the recorder can be expected to stay empty
    // through all refusals.
    recorder.calls.clear();
    const std::vector<TransferQueueItem> before = queue.snapshot();

    // Ids at the edges: 0 is never handed out, 3 is one past the last job, and the largest value
    // would wrap if a lookup added to it. Subtracting one from 0 would wrap as well.
    for (const std::uint64_t id : {std::uint64_t{0}, std::uint64_t{3}, std::uint64_t{1000}, UINT64_MAX}) {
        EXPECT_FALSE(queue.pause(id));
        EXPECT_FALSE(queue.resume(id));
        EXPECT_FALSE(queue.cancel(id));
        EXPECT_FALSE(queue.skip(id, "why"));
        EXPECT_FALSE(queue.retry(id));
        EXPECT_FALSE(queue.complete(id, true, ""));
        EXPECT_FALSE(queue.complete(id, false, "bad"));
        EXPECT_FALSE(queue.simulateProgress(id, 1, 2));
    }
    EXPECT_TRUE(recorder.calls.empty());
    const std::vector<TransferQueueItem> after = queue.snapshot();
    ASSERT_EQ(after.size(), before.size());
    for (std::size_t i = 0; i < after.size(); ++i) {
        EXPECT_EQ(after[i].state, before[i].state);
        EXPECT_EQ(after[i].error, before[i].error);
    }
}

// Every operation from every state: accepted or not, and the state that follows.
enum class Op { Pause, Resume, Cancel, Skip, Retry, CompleteOk, CompleteFail, Progress };

// Gives the operation a readable name for the trace of a failing transition case.
const char* opName(Op op) {
    switch (op) {
    case Op::Pause:
        return "pause";
    case Op::Resume:
        return "resume";
    case Op::Cancel:
        return "cancel";
    case Op::Skip:
        return "skip";
    case Op::Retry:
        return "retry";
    case Op::CompleteOk:
        return "complete(ok)";
    case Op::CompleteFail:
        return "complete(fail)";
    case Op::Progress:
        return "simulateProgress";
    }
    // Reached only for a value outside the enumerators. Without it control could run off the end
    // of a function that must return a value, which is undefined behaviour.
    return "?";
}

// Turns an operation into the matching queue call with fixed arguments, so the transition table
// can loop over operations. The result is the queue's own answer: true for accepted, false for
// refused.
bool apply(TransferQueue& queue, std::uint64_t id, Op op) {
    switch (op) {
    case Op::Pause:
        return queue.pause(id);
    case Op::Resume:
        return queue.resume(id);
    case Op::Cancel:
        return queue.cancel(id);
    case Op::Skip:
        return queue.skip(id, "exists");
    case Op::Retry:
        return queue.retry(id);
    case Op::CompleteOk:
        return queue.complete(id, true, "");
    case Op::CompleteFail:
        return queue.complete(id, false, "boom");
    case Op::Progress:
        // The total is not zero, so a refusal here comes from the job's state and not from the
        // rule against a zero total.
        return queue.simulateProgress(id, 5, 10);
    }
    return false;
}

// Brings a fresh job into `state` through the queue's own operations.
std::uint64_t jobIn(TransferQueue& queue, JobState state) {
    const std::uint64_t id = addJob(queue);
    bool reached = true;
    switch (state) {
    case JobState::Queued:
        // A fresh job is already Queued, provided the queue itself is not paused; on a paused
        // queue the state check at the end would fail.
        break;
    case JobState::Running:
        // Reporting progress is what moves a queued job to Running; 1 of 10 bytes leaves it
        // unfinished.
        reached = queue.simulateProgress(id, 1, 10);
        break;
    case JobState::Paused:
        reached = queue.pause(id);
        break;
    case JobState::Skipped:
        reached = queue.skip(id, "exists");
        break;
    case JobState::Completed:
        reached = queue.complete(id, true, "");
        break;
    case JobState::Failed:
        reached = queue.complete(id, false, "boom");
        break;
    case JobState::Canceled:
        reached = queue.cancel(id);
        break;
    }
    // EXPECT rather than ASSERT, because the ASSERT macros return without a value and so cannot be
    // used in a function that returns an id.
    EXPECT_TRUE(reached);
    EXPECT_EQ(stateOf(queue, id), state);
    return id;
}

// One row of the transition table: the starting state, the operation, and the resulting state if
// the queue accepts it.
struct TransitionCase {
    JobState from;
    Op op;
    std::optional<JobState> to; // empty: refused
};

// The three loops build 12, 16 and 28 rows, which is each of the 7 states combined with each of
// the 8 operations. A new state or operation needs rows here as well as a branch in jobIn, or in
// opName and apply.
TEST(TransferQueueTransitions, FollowTheTransitionTable) {
    using S = JobState;
    const std::vector<S> nonTerminal = {S::Queued, S::Running, S::Paused};
    const std::vector<S> terminal = {S::Skipped, S::Completed, S::Failed, S::Canceled};
    std::vector<TransitionCase> cases;
    for (S from : nonTerminal) {
        // Pausing an already paused job counts as accepted and notifies, just as resuming a queued
        // one does on the next line.
        cases.push_back({from, Op::Pause, S::Paused});
        cases.push_back({from, Op::Resume, S::Queued});
        cases.push_back({from, Op::Retry, std::nullopt});
        // Only a queued job is started by progress. A running job stays Running and a paused one
        // stays Paused, but both calls are accepted.
        cases.push_back({from, Op::Progress, from == S::Queued ? S::Running : from});
    }
    for (S from : terminal) {
        cases.push_back({from, Op::Pause, std::nullopt});
        cases.push_back({from, Op::Resume, std::nullopt});
        cases.push_back({from, Op::Progress, std::nullopt});
        // Only failed and canceled jobs can be retried. The explicit optional is needed because a
        // bare state and std::nullopt have no common type for the conditional expression.
        cases.push_back(
            {from, Op::Retry,
             from == S::Failed || from == S::Canceled ? std::optional<S>(S::Queued) : std::nullopt});
    }
    // These four operations are accepted from every state, terminal ones included, so a completed
    // job can still become Failed and a canceled one can be canceled again with a fresh
    // notification.
    for (S from : {S::Queued, S::Running, S::Paused, S::Skipped, S::Completed, S::Failed, S::Canceled}) {
        cases.push_back({from, Op::Cancel, S::Canceled});
        cases.push_back({from, Op::Skip, S::Skipped});
        cases.push_back({from, Op::CompleteOk, S::Completed});
        cases.push_back({from, Op::CompleteFail, S::Failed});
    }

    for (const TransitionCase& c : cases) {
        TransferQueue queue;
        // The job is brought into its state before the recorder is registered, so the steps taken
        // to get there are not recorded.
        const std::uint64_t id = jobIn(queue, c.from);
        Recorder recorder;
        ASSERT_TRUE(queue.observe(id, recorder.observer()));
        recorder.calls.clear();

        const bool accepted = apply(queue, id, c.op);
        // The trace covers only the checks after this line. It names the operation and the numeric
        // starting state, since every row runs through the same lines.
        SCOPED_TRACE(std::string(opName(c.op)) + " from state " + std::to_string(static_cast<int>(c.from)));
        EXPECT_EQ(accepted, c.to.has_value());
        // For a refused operation the expected state is the starting one.
        EXPECT_EQ(stateOf(queue, id), c.to.value_or(c.from));
        // Accepted changes notify exactly once with the new state; refusals notify nobody.
        if (c.to) {
            // ASSERT guards the index below: with no recorded call, calls[0] would read past the
            // end.
            ASSERT_EQ(recorder.calls.size(), 1u);
            EXPECT_EQ(recorder.calls[0].second, *c.to);
        } else {
            EXPECT_TRUE(recorder.calls.empty());
        }
    }
}

TEST(TransferQueueTerminal, TerminalStatesAreExactlySkippedCompletedFailedCanceled) {
    EXPECT_FALSE(isTerminalState(JobState::Queued));
    EXPECT_FALSE(isTerminalState(JobState::Running));
    EXPECT_FALSE(isTerminalState(JobState::Paused));
    EXPECT_TRUE(isTerminalState(JobState::Skipped));
    EXPECT_TRUE(isTerminalState(JobState::Completed));
    EXPECT_TRUE(isTerminalState(JobState::Failed));
    EXPECT_TRUE(isTerminalState(JobState::Canceled));
    // Values made by a cast instead of taken from an enumerator count as not terminal, so the
    // terminal states have to be matched one by one and not by a lower bound on the number.
    EXPECT_FALSE(isTerminalState(static_cast<JobState>(7)));
    EXPECT_FALSE(isTerminalState(static_cast<JobState>(0xFFFFFFFFu)));
}

TEST(TransferQueueProgress, ClampsAndComputesThePercentage) {
    struct Case {
        // storedBytes is what the item should hold after the transferred count has been limited to
        // the total.
        std::uint64_t transferred, total, storedBytes;
        double percent;
    };
    // 150 of 100 is stored as 100 and gives 100 percent. In the last row both counts are the
    // largest 64-bit value, where multiplying by 100 before dividing would overflow in integer
    // arithmetic.
    const std::vector<Case> cases = {{150, 100, 100, 100.0},
                                     {1, 3, 1, 100.0 / 3.0},
                                     {0, 7, 0, 0.0},
                                     {UINT64_MAX, UINT64_MAX, UINT64_MAX, 100.0}};
    for (const Case& c : cases) {
        TransferQueue queue;
        const std::uint64_t id = addJob(queue);
        ASSERT_TRUE(queue.simulateProgress(id, c.transferred, c.total));
        const TransferQueueItem item = itemOf(queue, id).value();
        EXPECT_EQ(item.totalBytes, c.total);
        EXPECT_EQ(item.bytesTransferred, c.storedBytes);
        // 100.0 / 3.0 has no exact binary form, so the comparison allows a few units in the last
        // place.
        EXPECT_DOUBLE_EQ(item.progress, c.percent) << c.transferred << " of " << c.total;
        // Even 0 of 7 bytes starts the job: the report itself causes the change, not the amount.
        EXPECT_EQ(item.state, JobState::Running);
    }
}

TEST(TransferQueueProgress, ZeroTotalIsRefusedAndChangesNothing) {
    TransferQueue queue;
    const std::uint64_t id = addJob(queue);
    ASSERT_TRUE(queue.simulateProgress(id, 3, 12));
    // The 9 must not be stored either: the call is refused as a whole, so the earlier 3 of 12, or
    // 25 percent, remains.
    EXPECT_FALSE(queue.simulateProgress(id, 9, 0));
    const TransferQueueItem item = itemOf(queue, id).value();
    EXPECT_EQ(item.bytesTransferred, 3u);
    EXPECT_EQ(item.totalBytes, 12u);
    EXPECT_EQ(item.progress, 25.0);
}

TEST(TransferQueueComplete, SuccessFillsTheCountersFromTheLastReportedTotal) {
    TransferQueue queue;
    const std::uint64_t fresh = addJob(queue, "fresh");
    const std::uint64_t halfway = addJob(queue, "halfway");
    ASSERT_TRUE(queue.simulateProgress(halfway, 40, 200));
    // The job fails at 40 of 200 first and is completed afterwards, so success has both a partial
    // count to fill up and an old error to clear.
    ASSERT_TRUE(queue.complete(halfway, false, "lost connection"));
    ASSERT_TRUE(queue.complete(fresh, true, "ignored"));
    ASSERT_TRUE(queue.complete(halfway, true, ""));

    const TransferQueueItem a = itemOf(queue, fresh).value();
    // No total was ever reported for this job, so both byte counters stay 0, yet progress is set
    // to 100 and not worked out from them.
    EXPECT_EQ(a.progress, 100.0);
    EXPECT_EQ(a.bytesTransferred, 0u);
    EXPECT_EQ(a.totalBytes, 0u);
    // The text passed along with a success is dropped.
    EXPECT_TRUE(a.error.empty());
    const TransferQueueItem b = itemOf(queue, halfway).value();
    EXPECT_EQ(b.progress, 100.0);
    // Raised from 40 to the reported total of 200.
    EXPECT_EQ(b.bytesTransferred, 200u);
    EXPECT_TRUE(b.error.empty()) << "success clears the earlier failure text";
}

TEST(TransferQueueComplete, FailureKeepsTheCountersAndStoresTheMessageOrTheDefault) {
    TransferQueue queue;
    const std::uint64_t withText = addJob(queue, "with");
    const std::uint64_t withoutText = addJob(queue, "without");
    ASSERT_TRUE(queue.simulateProgress(withText, 30, 120));
    ASSERT_TRUE(queue.complete(withText, false, "ftp: access denied"));
    ASSERT_TRUE(queue.complete(withoutText, false, ""));

    const TransferQueueItem a = itemOf(queue, withText).value();
    EXPECT_EQ(a.error, "ftp: access denied");
    EXPECT_EQ(a.bytesTransferred, 30u);
    // 30 of 120 bytes, unchanged by the failure.
    EXPECT_EQ(a.progress, 25.0);
    // An empty message is replaced by a fixed text, so a failed job carries a reason even when the
    // caller gave none.
    EXPECT_EQ(itemOf(queue, withoutText).value().error, "transfer failed");
}

// The user's Retry is never refused for spending the automatic tries: every try is counted.
TEST(TransferQueueRetry, CountsEveryTryAndKeepsTheProgress) {
    TransferQueue queue;
    const std::uint64_t id = addJob(queue); // automatic budget 3
    ASSERT_TRUE(queue.simulateProgress(id, 10, 50));
    // Runs five rounds against a limit of three. Odd rounds end in a failure and even ones in a
    // cancel, so both ways into a retry are covered.
    for (int attempt = 1; attempt <= 5; ++attempt) {
        ASSERT_TRUE(attempt % 2 == 0 ? queue.cancel(id) : queue.complete(id, false, "timeout"));
        ASSERT_TRUE(queue.retry(id)) << "attempt " << attempt;
        const TransferQueueItem item = itemOf(queue, id).value();
        // Goes up by one per retry and passes the stored limit in round four without a refusal.
        EXPECT_EQ(item.retryCount, attempt);
        EXPECT_EQ(item.state, JobState::Queued);
        EXPECT_TRUE(item.error.empty());
        EXPECT_EQ(item.bytesTransferred, 10u);
        EXPECT_EQ(item.totalBytes, 50u);
        // 10 of 50 bytes, kept across every round.
        EXPECT_EQ(item.progress, 20.0);
    }
    EXPECT_FALSE(queue.retry(id)) << "a queued job is not retried";
}

// The service's own steps: a worker takes a queued job, counts its automatic tries with their reason.
TEST(TransferQueueService, StartAndCountRetryOnlyApplyToTheirStates) {
    TransferQueue queue;
    const std::uint64_t id = addJob(queue);
    // countRetry needs a running job; this one is still queued.
    EXPECT_FALSE(queue.countRetry(id, "not running yet"));
    // Takes the job from Queued to Running and stores the expected size, leaving the transferred
    // bytes at 0.
    ASSERT_TRUE(queue.start(id, 4096));
    // Only a queued job can be started, so a second start is refused and the same job cannot be
    // taken twice.
    EXPECT_FALSE(queue.start(id));
    EXPECT_EQ(queue.stateOf(id), JobState::Running);
    EXPECT_EQ(queue.item(id)->totalBytes, 4096u);
    EXPECT_EQ(queue.item(id)->bytesTransferred, 0u);
    ASSERT_TRUE(queue.countRetry(id, "ftp download: connection timed out"));
    const TransferQueueItem item = queue.item(id).value();
    EXPECT_EQ(item.state, JobState::Running);
    EXPECT_EQ(item.retryCount, 1);
    // The reason is stored while the job keeps running, so a filled error text does not by itself
    // mean that the job has failed.
    EXPECT_EQ(item.error, "ftp download: connection timed out");
    ASSERT_TRUE(queue.pause(id));
    // A paused job has to be resumed to Queued before it can be started.
    EXPECT_FALSE(queue.start(id));
    EXPECT_FALSE(queue.item(999).has_value());
    EXPECT_FALSE(queue.stateOf(999).has_value());
}

// Removing the finished jobs leaves gaps in the ids: every other job is still found by its id.
TEST(TransferQueueRemoveFinished, KeepsTheOthersFoundByTheirIds) {
    TransferQueue queue;
    std::vector<std::uint64_t> ids;
    for (int i = 0; i < 7; ++i) {
        ids.push_back(addJob(queue, "job" + std::to_string(i)));
    }
    ASSERT_TRUE(queue.complete(ids[0], true, ""));
    ASSERT_TRUE(queue.complete(ids[2], false, "bad"));
    ASSERT_TRUE(queue.cancel(ids[3]));
    ASSERT_TRUE(queue.skip(ids[5], "exists"));
    ASSERT_TRUE(queue.pause(ids[4]));

    std::vector<std::uint64_t> removed;
    for (const TransferQueueItem& item : queue.removeFinished()) {
        removed.push_back(item.id);
    }
    // removeFinished returns the removed items in their queue order, here the 1st, 3rd, 4th and
    // 6th job.
    EXPECT_EQ(removed, (std::vector<std::uint64_t>{ids[0], ids[2], ids[3], ids[5]}));
    EXPECT_EQ(queue.scheduleOrder(), (std::vector<std::uint64_t>{ids[1], ids[4], ids[6]}));
    for (const std::uint64_t gone : removed) {
        EXPECT_FALSE(queue.pause(gone));
    }
    // The last job moved from seventh to third place, so its id must lead to the new position.
    ASSERT_TRUE(queue.simulateProgress(ids[6], 5, 10));
    EXPECT_EQ(itemOf(queue, ids[6]).value().bytesTransferred, 5u);
    EXPECT_EQ(itemOf(queue, ids[4]).value().state, JobState::Paused);
    EXPECT_EQ(addJob(queue, "later"), ids.back() + 1) << "ids are never handed out twice";
    // The jobs still present are queued or paused, so a second call finds nothing to remove.
    EXPECT_TRUE(queue.removeFinished().empty());
}

TEST(TransferQueueStates, CancelSkipPauseResumeTouchOnlyStateAndError) {
    TransferQueue queue;
    const std::uint64_t id = addJob(queue);
    ASSERT_TRUE(queue.simulateProgress(id, 6, 8));
    // The reason for skipping goes into the error field, and the cancel that follows clears it
    // again.
    ASSERT_TRUE(queue.skip(id, "Destination exists"));
    EXPECT_EQ(itemOf(queue, id).value().error, "Destination exists");
    ASSERT_TRUE(queue.cancel(id));
    EXPECT_TRUE(itemOf(queue, id).value().error.empty());

    const std::uint64_t other = addJob(queue, "other");
    ASSERT_TRUE(queue.simulateProgress(other, 6, 8));
    ASSERT_TRUE(queue.pause(other));
    ASSERT_TRUE(queue.resume(other));
    // One job went through skip and cancel, the other through pause and resume. Both must still
    // show 6 of 8 bytes, which is 75 percent, and no counted retry.
    for (const std::uint64_t job : {id, other}) {
        const TransferQueueItem item = itemOf(queue, job).value();
        EXPECT_EQ(item.bytesTransferred, 6u);
        EXPECT_EQ(item.totalBytes, 8u);
        EXPECT_EQ(item.progress, 75.0);
        EXPECT_EQ(item.retryCount, 0);
    }
    EXPECT_EQ(stateOf(queue, other), JobState::Queued) << "resume turns a running job back into queued";

    const std::uint64_t done = jobIn(queue, JobState::Completed);
    ASSERT_TRUE(queue.cancel(done));
    EXPECT_EQ(stateOf(queue, done), JobState::Canceled);
}

TEST(TransferQueueSchedule, OrdersNonTerminalJobsByPriorityThenId) {
    TransferQueue queue;
    const std::uint64_t j1 = addJob(queue, "1", 1);
    const std::uint64_t j2 = addJob(queue, "2", 5);
    const std::uint64_t j3 = addJob(queue, "3", 1);
    const std::uint64_t j4 = addJob(queue, "4", 5);
    ASSERT_TRUE(queue.complete(j3, true, ""));
    // Higher priority comes first: the two jobs with 5 in id order, then the one with 1. The
    // completed third job is left out.
    EXPECT_EQ(queue.scheduleOrder(), (std::vector<std::uint64_t>{j2, j4, j1}));

    // Running and paused jobs take part; failed, skipped and canceled ones do not; the paused flag is
    // irrelevant.
    const std::uint64_t j5 = addJob(queue, "5", -2);
    const std::uint64_t j6 = addJob(queue, "6", 9);
    const std::uint64_t j7 = addJob(queue, "7", 5);
    const std::uint64_t j8 = addJob(queue, "8", 9);
    ASSERT_TRUE(queue.simulateProgress(j4, 1, 2));
    ASSERT_TRUE(queue.pause(j7));
    ASSERT_TRUE(queue.complete(j8, false, ""));
    ASSERT_TRUE(queue.skip(j1, "exists"));
    queue.setQueuePaused(true);
    // Job 6 leads with 9, then jobs 2, 4 and 7 share 5 and follow by id although one runs and one
    // is paused, and job 5 with -2 comes last. Job 8 also had 9 but has failed, and job 1 was
    // skipped.
    EXPECT_EQ(queue.scheduleOrder(), (std::vector<std::uint64_t>{j6, j2, j4, j7, j5}));
    queue.clear();
    EXPECT_TRUE(queue.scheduleOrder().empty());
}

TEST(TransferQueueObserve, RegistersFirstThenCallsOnceForTheNamedJob) {
    TransferQueue queue;
    const std::uint64_t first = addJob(queue, "first");
    const std::uint64_t second = addJob(queue, "second");

    // An empty observer is refused even though the id is known.
    EXPECT_FALSE(queue.observe(first, TransferQueue::Observer{}));

    Recorder late;
    // False reports only that no job matched for a first call. The observer is registered anyway,
    // as the calls it receives further down show.
    EXPECT_FALSE(queue.observe(42, late.observer()));
    EXPECT_TRUE(late.calls.empty()) << "an unknown id gives no first call";

    Recorder named;
    EXPECT_TRUE(queue.observe(second, named.observer()));
    ASSERT_EQ(named.calls.size(), 1u);
    EXPECT_EQ(named.calls[0].first, second);

    // Both observers now hear about every job, not only the one named when registering.
    ASSERT_TRUE(queue.cancel(first));
    const std::uint64_t third = addJob(queue, "third");
    const std::vector<std::pair<std::uint64_t, JobState>> expected = {{first, JobState::Canceled},
                                                                      {third, JobState::Queued}};
    EXPECT_EQ(late.calls, expected);
    // Skips the first call made at registration. The parentheses matter: with braces the vector
    // would be deduced as holding the two iterators themselves.
    EXPECT_EQ(std::vector(named.calls.begin() + 1, named.calls.end()), expected);
}

TEST(TransferQueueObserve, CallsObserversInRegistrationOrderWithTheCurrentItem) {
    TransferQueue queue;
    const std::uint64_t id = addJob(queue);
    std::vector<std::string> order;
    ASSERT_TRUE(queue.observe(id, [&](const TransferQueueItem&) { order.push_back("a"); }));
    ASSERT_TRUE(queue.observe(id, [&](const TransferQueueItem&) { order.push_back("b"); }));
    std::vector<std::uint64_t> seenBytes;
    ASSERT_TRUE(queue.observe(id, [&](const TransferQueueItem& item) {
        order.push_back("c");
        seenBytes.push_back(item.bytesTransferred);
    }));
    // Each registration has already called its own observer once, so the list is emptied before
    // the change under test.
    order.clear();
    seenBytes.clear();
    ASSERT_TRUE(queue.simulateProgress(id, 7, 9));
    EXPECT_EQ(order, (std::vector<std::string>{"a", "b", "c"}));
    // The new byte count must be stored before the observers are called, otherwise this would
    // still read 0.
    EXPECT_EQ(seenBytes, (std::vector<std::uint64_t>{7}));
}

TEST(TransferQueueReentrancy, ObserverMayEnqueueWhileOthersStillHoldTheChange) {
    // The first observer chains a follow-up job for every completed one; appending reallocates the item
    // array while the change is still being delivered to the second observer.
    TransferQueue queue;
    int chained = 0;
    // Must be registered before the second observer, so that the nested enqueue happens while the
    // completion is still waiting to reach it. The counter ends the chain, and since only
    // Completed triggers it, the nested Queued call does not add another job.
    ASSERT_FALSE(queue.observe(0, [&](const TransferQueueItem& item) {
        if (item.state == JobState::Completed && chained < 200) {
            ++chained;
            (void)addJob(queue, "chained-" + std::to_string(chained));
        }
    }));
    std::vector<std::string> seenBySecond;
    ASSERT_FALSE(queue.observe(0, [&](const TransferQueueItem& item) {
        seenBySecond.push_back(item.localPath + "@" + std::to_string(static_cast<int>(item.state)));
    }));

    std::uint64_t id = addJob(queue, "start");
    for (int i = 0; i < 200; ++i) {
        ASSERT_TRUE(queue.complete(id, true, ""));
        // During the completion the first observer appended a new job, so the last entry is the
        // one to complete next.
        id = queue.snapshot().back().id;
    }
    // The starting job plus one chained job for each of the 200 completions.
    EXPECT_EQ(queue.snapshot().size(), 201u);
    // For each completion the second observer first hears of the chained job (nested), then of the
    // completion, and each text is intact.
    ASSERT_GE(seenBySecond.size(), 3u);
    // The number after the sign is the numeric state: 0 for Queued and 4 for Completed, so these
    // texts depend on the enumerator values.
    EXPECT_EQ(seenBySecond[0], "/local/start@0");
    EXPECT_EQ(seenBySecond[1], "/local/chained-1@0");
    EXPECT_EQ(seenBySecond[2], "/local/start@4");
}

TEST(TransferQueueReentrancy, LaterObserversSeeTheItemAsItNowIs) {
    // An observer that cancels every job as soon as it runs: the observer after it must not be handed the
    // stale Running state after the Canceled one.
    TransferQueue queue;
    ASSERT_FALSE(queue.observe(0, [&](const TransferQueueItem& item) {
        // The check also ends the recursion: the cancel below notifies this observer again, now
        // with Canceled.
        if (item.state == JobState::Running) {
            EXPECT_TRUE(queue.cancel(item.id));
        }
    }));
    Recorder recorder;
    ASSERT_FALSE(queue.observe(0, recorder.observer()));
    const std::uint64_t id = addJob(queue);
    recorder.calls.clear();
    // Still returns true, because the progress was accepted before an observer canceled the job.
    ASSERT_TRUE(queue.simulateProgress(id, 1, 2));
    // The first entry comes from the nested cancel. The second is the outer progress change,
    // delivered afterwards with the state the job has by then.
    const std::vector<std::pair<std::uint64_t, JobState>> expected = {{id, JobState::Canceled},
                                                                      {id, JobState::Canceled}};
    EXPECT_EQ(recorder.calls, expected);
    EXPECT_EQ(stateOf(queue, id), JobState::Canceled);
}

TEST(TransferQueueReentrancy, ObserverMayClearReadOrRegisterAnotherObserver) {
    TransferQueue queue;
    std::vector<std::size_t> snapshotSizes;
    Recorder added;
    bool registered = false;
    ASSERT_FALSE(queue.observe(0, [&](const TransferQueueItem& item) {
        // Taken before the clear below, so it counts the job still present on both calls.
        snapshotSizes.push_back(queue.snapshot().size());
        // Without the flag every later notification would register the same recorder again and its
        // calls would multiply.
        if (!registered) {
            registered = true;
            // The new observer gets its own first call with this job, not a second one for this change.
            EXPECT_TRUE(queue.observe(item.id, added.observer()));
        }
        if (item.state == JobState::Failed) {
            queue.clear();
        }
    }));
    // Registered second, ahead of the recorder that the first observer adds during the first
    // notification.
    Recorder after;
    ASSERT_FALSE(queue.observe(0, after.observer()));

    const std::uint64_t id = addJob(queue);
    // This one call comes from its own registration; the enqueue being delivered at that moment
    // must not reach it again.
    EXPECT_EQ(added.calls.size(), 1u);
    // Returns true although the job is gone by the time the call ends.
    ASSERT_TRUE(queue.complete(id, false, "x"));
    // Cleared by the first observer: the later ones are not handed an item that no longer exists.
    EXPECT_TRUE(queue.snapshot().empty());
    EXPECT_EQ(snapshotSizes, (std::vector<std::size_t>{1, 1}));
    const std::vector<std::pair<std::uint64_t, JobState>> expectedAfter = {{id, JobState::Queued}};
    // Only the enqueue arrived. The failure was cut off when the first observer cleared the queue,
    // so no Failed entry follows.
    EXPECT_EQ(after.calls, expectedAfter);
    EXPECT_EQ(added.calls.size(), 1u);

    // Numbering goes on after a clear made inside an observer, and the checks below show that the
    // later observers are still registered.
    EXPECT_EQ(addJob(queue, "next"), 2u);
    EXPECT_EQ(after.calls.size(), 2u);
    EXPECT_EQ(added.calls.size(), 2u);
}

TEST(TransferQueueServiceWrapper, ForwardsTheInterfaceAndExposesTheQueue) {
    TransferQueue inner;
    (void)addJob(inner, "before");
    Recorder recorder;
    // Registered on the queue before it is moved, so the calls recorded later prove that the
    // observer travelled with it.
    ASSERT_TRUE(inner.observe(1, recorder.observer()));
    recorder.calls.clear();

    TransferQueueService service(std::move(inner));
    // Calls go through the base type to check the forwarding; complete is reached through
    // service.queue() instead.
    zorviftp::transfer::ITransferQueue& interface = service;
    // Gets id 2 because the job added before the move came along with the numbering.
    EXPECT_EQ(interface.enqueue(JobType::Download, "ftps", "/l", "/r", 1, 3), 2u);
    EXPECT_TRUE(interface.pause(2));
    EXPECT_TRUE(interface.resume(2));
    // Puts the job into Failed, one of the two states from which the retry below is accepted.
    ASSERT_TRUE(service.queue().complete(2, false, ""));
    EXPECT_TRUE(interface.retry(2));
    EXPECT_TRUE(interface.cancel(1));
    // Refused because the job has just been canceled, so it adds no entry to the expected list.
    EXPECT_FALSE(interface.pause(1));

    const std::vector<std::pair<std::uint64_t, JobState>> expected = {
        {2, JobState::Queued}, {2, JobState::Paused}, {2, JobState::Queued},
        {2, JobState::Failed}, {2, JobState::Queued}, {1, JobState::Canceled}};
    EXPECT_EQ(recorder.calls, expected);

    // Moving the service moves jobs, observers and numbering along.
    TransferQueueService moved;
    // Assigns over an already built service, so the target's own empty queue has to be replaced by
    // the moved one.
    moved = std::move(service);
    // Reading through a const reference exercises the const form of queue().
    const TransferQueueService& constMoved = moved;
    EXPECT_EQ(constMoved.queue().snapshot().size(), 2u);
    EXPECT_EQ(moved.enqueue(JobType::Upload, "sftp", "/l2", "/r2", 1, 3), 3u);
    // The recorder registered on the very first queue still hears of a job after two moves.
    EXPECT_EQ(recorder.calls.back(), (std::pair<std::uint64_t, JobState>{3, JobState::Queued}));
}

} // namespace
