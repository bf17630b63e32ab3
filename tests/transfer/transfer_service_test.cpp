// The transfer service's scheduling rules with scripted stand-in sessions: how many jobs run at once,
// Cancel, Pause and Resume with the job's partial file, automatic retries and reconnects, the user's
// Retry, removing and clearing jobs, quitting and destruction while jobs run. The test thread plays the
// window's thread: the poster queues the workers' events and the test runs them until a condition holds.
#include "transfer/transfer_service.h"

#include "support/temp_folder.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <deque>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <thread>

namespace zorviftp::testing {
namespace {

namespace fs = std::filesystem;
using protocol::SessionResult;
using protocol::TransferParams;
using transfer::JobState;
using transfer::JobType;
using transfer::TransferQueue;
using transfer::TransferService;
using transfer::TransferServiceSettings;

// The functions the workers posted, run by the test thread.
class EventLoop {
public:
    // The function refers to this loop by pointer, so the loop has to outlive the service's
    // workers.
    transfer::ThreadPoster poster() {
        return [this](std::function<void()> event) {
            {
                std::lock_guard lock(mutex_);
                events_.push_back(std::move(event));
                // Counts events as they are posted and does not drop when they run, so the
                // difference of two readings is the number posted in between.
                ++posted_;
            }
            arrived_.notify_all();
        };
    }

    // Runs posted events until `done` holds; false after a minute without it.
    bool runUntil(const std::function<bool()>& done) {
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::minutes(1);
        // A condition that already holds returns at once without running anything; events posted
        // by then stay queued for a later call.
        while (!done()) {
            std::deque<std::function<void()>> batch;
            {
                std::unique_lock lock(mutex_);
                // The 10 ms limit matters because some conditions, such as the script's count of
                // running transfers, change without an event being posted here.
                arrived_.wait_for(lock, std::chrono::milliseconds(10), [this] { return !events_.empty(); });
                // The batch leaves the queue under the lock and runs without it, so events may
                // post further ones and workers are not held up.
                batch.swap(events_);
            }
            for (auto& event : batch) {
                event();
            }
            if (std::chrono::steady_clock::now() > giveUp) {
                return done();
            }
        }
        return true;
    }

    // Runs what was posted until now.
    void drain() {
        // Takes a single batch and does not wait. Events posted while it runs are left in the
        // queue, so this suits moments when the workers have already come to rest.
        std::deque<std::function<void()>> batch;
        {
            std::lock_guard lock(mutex_);
            batch.swap(events_);
        }
        for (auto& event : batch) {
            event();
        }
    }

    [[nodiscard]] int posted() {
        std::lock_guard lock(mutex_);
        return posted_;
    }

private:
    std::mutex mutex_;
    std::condition_variable arrived_;
    std::deque<std::function<void()>> events_;
    int posted_{0};
};

// How the stand-in answers one transfer.
enum class Outcome {
    Ok,             // the file arrives
    Transient,      // a time-out: worth another try
    Refused,        // permission denied: never tried again by itself
    LostConnection, // the server dropped the session
    Hold,           // runs until stopped
    Burst,          // twenty thousand progress steps at once, then the file arrives
};

// Holds a copy of the parameters from the start of the transfer, so a test can compare the resume
// flag and partial path of successive attempts.
struct Call {
    bool upload{false};
    TransferParams params;
};

// What every stand-in session of a test shares: the script, the calls and the counters.
struct Script {
    std::mutex mutex;
    std::condition_variable changed;
    // A call takes its outcome from the front. With {Transient, Transient} planned, the first two
    // calls time out and the third finds the list empty and succeeds.
    std::map<std::string, std::deque<Outcome>> outcomes; // by remote path, one per call; then Ok
    bool gateOpen{true};                                 // closed: every transfer waits (or stops)
    std::vector<Call> calls;
    std::vector<std::string> removed;
    int running{0};
    // Updated under the same lock as the running count, so no short peak is missed.
    int mostRunning{0};
    int opened{0};
    int openFailures{0}; // the next opens that fail (transient)

    void plan(const std::string& remotePath, std::vector<Outcome> steps) {
        std::lock_guard lock(mutex);
        // Replaces what was still planned for this path instead of adding to it.
        outcomes[remotePath].assign(steps.begin(), steps.end());
    }
    void setGate(bool open) {
        {
            std::lock_guard lock(mutex);
            gateOpen = open;
        }
        changed.notify_all();
    }
    // The caller has to name the type, as in read<int>, because it cannot be deduced from a
    // lambda. The reader runs with the mutex held and must not call runningNow() or callsFor(),
    // which would lock it again.
    template <typename T> T read(const std::function<T()>& reader) {
        std::lock_guard lock(mutex);
        return reader();
    }
    int runningNow() {
        std::lock_guard lock(mutex);
        return running;
    }
    // Returns copies in the order the calls were made, so the test can inspect them after the lock
    // is gone.
    std::vector<Call> callsFor(const std::string& remotePath) {
        std::lock_guard lock(mutex);
        std::vector<Call> found;
        for (const Call& call : calls) {
            if (call.params.remotePath == remotePath) {
                found.push_back(call);
            }
        }
        return found;
    }
};

class StandInSession final : public protocol::IRemoteSession {
public:
    // Only a reference is kept: the script has to outlive the sessions made for it.
    explicit StandInSession(Script& script) : script_(script) {}

    SessionResult connect(const std::string&, int, const std::string&, const std::string&) override {
        return {true, 0, ""};
    }
    SessionResult disconnect() override {
        connected_ = false;
        return {true, 0, ""};
    }
    SessionResult list(const std::string&, std::vector<protocol::RemoteEntry>&) override {
        return {true, 0, ""};
    }
    SessionResult upload(const TransferParams& params, protocol::TransferCallback callback) override {
        return transfer(true, params, callback);
    }
    SessionResult download(const TransferParams& params, protocol::TransferCallback callback) override {
        return transfer(false, params, callback);
    }
    SessionResult rename(const std::string&, const std::string&) override { return {true, 0, ""}; }
    SessionResult remove(const std::string& path) override {
        std::lock_guard lock(script_.mutex);
        // Nothing is deleted; the path is noted so that tests can see which remote partial files
        // the service asked to have removed.
        script_.removed.push_back(path);
        return {true, 0, ""};
    }
    SessionResult mkdir(const std::string&) override { return {true, 0, ""}; }
    SessionResult chmod(const std::string&, int) override { return {true, 0, ""}; }
    [[nodiscard]] bool isConnected() const override { return connected_; }

private:
    // Plays one transfer in either direction: note the call, take its planned outcome, report the
    // start, wait for the gate or a stop, build the result, and leave a partial file if a download
    // did not succeed.
    SessionResult transfer(bool upload, const TransferParams& params,
                           const protocol::TransferCallback& callback) {
        const std::string verb = upload ? "ftp upload" : "ftp download";
        Outcome outcome = Outcome::Ok;
        {
            std::unique_lock lock(script_.mutex);
            script_.calls.push_back({upload, params});
            ++script_.running;
            script_.mostRunning = std::max(script_.mostRunning, script_.running);
            // An unplanned path gets an empty list here, which leaves the outcome at Ok.
            std::deque<Outcome>& planned = script_.outcomes[params.remotePath];
            if (!planned.empty()) {
                outcome = planned.front();
                planned.pop_front();
            }
        }
        script_.changed.notify_all();
        // The callback is called without the script's mutex, here and in the loop below, so a slow
        // handler does not block other sessions or the test thread's reads.
        callback(protocol::TransferEventType::Started, {params.localPath, 0, 100});
        if (outcome == Outcome::Burst) {
            for (std::uint64_t step = 1; step <= 20000; ++step) {
                callback(protocol::TransferEventType::Progress, {params.localPath, step, 20000});
            }
            // After the burst the transfer goes on as an ordinary success, still passing the gate
            // and the stop check before the file arrives.
            outcome = Outcome::Ok;
        }
        std::uint64_t sent = 0;
        bool stopped = false;
        for (;;) {
            std::unique_lock lock(script_.mutex);
            // Looked at before the gate and the outcome, so a requested stop wins even when the
            // transfer could have finished in the same round. Without a stop flag the transfer
            // cannot be stopped.
            stopped = params.stopRequested && params.stopRequested->load();
            // An open gate does not release Hold; that outcome ends through a stop alone.
            if (stopped || (script_.gateOpen && outcome != Outcome::Hold)) {
                break;
            }
            // Setting the stop flag does not signal this condition variable, so the 5 ms limit is
            // what makes a stop noticed.
            script_.changed.wait_for(lock, std::chrono::milliseconds(5));
            lock.unlock();
            // Progress stays at 99 of 100 however long the wait lasts, so a waiting transfer does
            // not look complete.
            sent = std::min<std::uint64_t>(sent + 1, 99);
            callback(protocol::TransferEventType::Progress, {params.localPath, sent, 100});
        }
        // Starts out as the time-out, which the branches below replace or extend. Hold does not
        // get as far as the last branch, because it leaves the loop only when stopped.
        SessionResult result{false, 2, verb + ": connection timed out"};
        if (stopped) {
            result = {false, 0, verb + ": stopped"};
            // This flag, not the message, marks a run that ended on request rather than by an
            // error.
            result.stopped = true;
        } else if (outcome == Outcome::Ok) {
            if (!upload) {
                std::ofstream(params.localPath) << "arrived";
            }
            callback(protocol::TransferEventType::Completed, {params.localPath, 100, 100});
            result = {true, 0, ""};
        } else if (outcome == Outcome::Refused) {
            result = {false, 550, verb + ": permission denied"};
        } else {
            result.transient = true;
            if (outcome == Outcome::LostConnection) {
                result.message = verb + ": the server closed the connection";
                // The session counts as disconnected from before the result is returned, so
                // whoever receives the failure can already see it in isConnected().
                connected_ = false;
            }
        }
        // Applies to stopped, refused, timed-out and dropped downloads alike. An upload's partial
        // would lie on the server, which has no files here, so tests check its path through the
        // calls and the removals.
        if (!result.ok && !upload && !params.partialPath.empty()) {
            std::ofstream(params.partialPath) << "part";
        }
        {
            std::lock_guard lock(script_.mutex);
            // Lowered only after the partial file is written, so a test that sees no running
            // transfer can rely on the files on disk being in their final state.
            --script_.running;
        }
        script_.changed.notify_all();
        return result;
    }

    Script& script_;
    std::atomic<bool> connected_{true};
};

class TransferServiceTest : public ::testing::Test {
protected:
    // The service goes before the other members are destroyed. Left to the destructor it would
    // outlast finished_ and idleCalls_, which are declared after it and which its callbacks write
    // to.
    void TearDown() override { service_.reset(); }

    // The queue, the script and the loop outlive a single service, so a test that starts several
    // in a row meets the jobs and counters of the earlier ones unless it resets them.
    void start(TransferServiceSettings settings = quickSettings()) {
        service_ = std::make_unique<TransferService>(queue_, loop_.poster(), settings);
        service_->setSessionOpener([this] {
            std::lock_guard lock(script_.mutex);
            // Counted before the failure check, so the number is that of attempts to open,
            // including failed ones.
            ++script_.opened;
            if (script_.openFailures > 0) {
                --script_.openFailures;
                return transfer::OpenedSession{nullptr, "ftp connect: connection refused", true};
            }
            // Sessions differ, but the script is shared, which is how calls from several workers
            // end up in one record.
            return transfer::OpenedSession{transfer::WorkerSession(new StandInSession(script_)), "", false};
        });
        service_->onJobFinished = [this](const transfer::TransferQueueItem& item) {
            // Kept in the order of the calls, which several tests compare with an exact list.
            finished_.emplace_back(item.id, item.state);
        };
        service_->onIdle = [this] { ++idleCalls_; };
    }

    static TransferServiceSettings quickSettings() {
        TransferServiceSettings settings;
        // One job at a time makes the order of runs predictable; tests about parallel work raise
        // this.
        settings.concurrentTransfers = 1;
        settings.retryLimit = 3;
        // A pause of one millisecond lets automatic retries follow quickly instead of stretching
        // the test.
        settings.firstRetryPause = std::chrono::milliseconds(1);
        return settings;
    }

    std::uint64_t download(const std::string& name) {
        return service_->add(JobType::Download, "ftp", local_.file(name), "/remote/" + name, 100);
    }
    std::uint64_t upload(const std::string& name) {
        return service_->add(JobType::Upload, "ftp", local_.file(name), "/remote/" + name, 100);
    }
    // A job that is no longer in the queue reads as Skipped, a state no test here expects, so a
    // lost job shows up as a mismatch.
    JobState state(std::uint64_t id) const { return queue_.stateOf(id).value_or(JobState::Skipped); }
    std::string error(std::uint64_t id) const { return queue_.item(id).value().error; }
    bool runUntilIdle() {
        // A paused job counts as unfinished, so calling this with one in the queue would run into
        // the loop's time limit.
        return loop_.runUntil([this] { return !service_->hasUnfinishedJobs(); });
    }
    bool runUntilState(std::uint64_t id, JobState wanted) {
        return loop_.runUntil([&] { return state(id) == wanted; });
    }
    bool runUntilRunning(int count) {
        return loop_.runUntil([&] { return script_.runningNow() == count; });
    }

    TempFolder local_{"zorviftp-service"};
    Script script_;
    EventLoop loop_;
    TransferQueue queue_;
    std::unique_ptr<TransferService> service_;
    std::vector<std::pair<std::uint64_t, JobState>> finished_;
    int idleCalls_{0};
};

// Jobs queued before the user connects elsewhere still go to the server they were queued for; only
// jobs added after the change go to the new one.
TEST_F(TransferServiceTest, AJobGoesToTheServerItWasQueuedFor) {
    start();
    // The closed gate keeps the first job in its transfer, and with one job allowed at a time the
    // second is still waiting when the opener changes.
    script_.setGate(false);
    const std::uint64_t first = download("first");
    const std::uint64_t second = download("second");
    ASSERT_TRUE(runUntilRunning(1));

    Script elsewhere;
    service_->setSessionOpener([&elsewhere] {
        std::lock_guard lock(elsewhere.mutex);
        ++elsewhere.opened;
        return transfer::OpenedSession{transfer::WorkerSession(new StandInSession(elsewhere)), "", false};
    });
    const std::uint64_t third = download("third");
    script_.setGate(true);
    ASSERT_TRUE(runUntilIdle());

    for (const std::uint64_t id : {first, second, third}) {
        EXPECT_EQ(state(id), JobState::Completed) << id;
    }
    // Each script is checked for both paths, so a job sent to both servers would fail as well as
    // one sent to the wrong one.
    EXPECT_EQ(script_.callsFor("/remote/second").size(), 1U);
    EXPECT_TRUE(elsewhere.callsFor("/remote/second").empty());
    EXPECT_EQ(elsewhere.callsFor("/remote/third").size(), 1U);
    EXPECT_TRUE(script_.callsFor("/remote/third").empty());
    service_.reset(); // the sessions go before the script they use
}

// However many jobs wait, no more than the allowed number run at once, and all of them get to run.
TEST_F(TransferServiceTest, RunsAtMostTheAllowedNumberOfJobsAtOnce) {
    for (const int allowed : {1, 4}) {
        SCOPED_TRACE(allowed);
        TransferServiceSettings settings = quickSettings();
        settings.concurrentTransfers = allowed;
        start(settings);
        // With the gate closed the transfers pile up until the limit is reached. Left open, quick
        // ones could end before the others began, and the peak would say nothing.
        script_.setGate(false);
        std::vector<std::uint64_t> ids;
        for (int i = 0; i < 9; ++i) {
            // The limit is part of the name because the queue and the recorded calls carry over
            // from one round to the next.
            ids.push_back(download("file" + std::to_string(allowed) + "_" + std::to_string(i)));
        }
        ASSERT_TRUE(runUntilRunning(allowed));
        script_.setGate(true);
        ASSERT_TRUE(runUntilIdle());
        for (const std::uint64_t id : ids) {
            EXPECT_EQ(state(id), JobState::Completed) << id;
        }
        // Equality checks both sides: the limit was not exceeded, and it was fully used.
        EXPECT_EQ(script_.read<int>([&] { return script_.mostRunning; }), allowed);
        EXPECT_EQ(finished_.size(), ids.size());
        EXPECT_EQ(idleCalls_, 1);
        // The workers keep their sessions from one job to the next.
        EXPECT_EQ(script_.read<int>([&] { return script_.opened; }), allowed);
        // With the service gone no worker touches the script, so its counters can be reset without
        // the lock.
        service_.reset();
        script_.mostRunning = 0;
        script_.opened = 0;
        finished_.clear();
        idleCalls_ = 0;
    }
}

TEST_F(TransferServiceTest, RaisingTheLimitStartsWaitingJobs) {
    start();
    script_.setGate(false);
    for (int i = 0; i < 5; ++i) {
        (void)download("more" + std::to_string(i));
    }
    ASSERT_TRUE(runUntilRunning(1));
    TransferServiceSettings wider = quickSettings();
    wider.concurrentTransfers = 3;
    // No job is added after this, so the change of settings itself has to start two of the four
    // waiting jobs.
    service_->setSettings(wider);
    EXPECT_TRUE(runUntilRunning(3));
    script_.setGate(true);
    EXPECT_TRUE(runUntilIdle());
}

// A fast transfer does not flood the window's thread: its progress reaches it about ten times a second.
TEST_F(TransferServiceTest, ProgressIsHandedOverCoalesced) {
    start();
    script_.plan("/remote/fast", {Outcome::Burst});
    // Read before the job is added, so that its very first event is counted too.
    const int before = loop_.posted();
    const std::uint64_t id = download("fast");
    ASSERT_TRUE(runUntilIdle());
    EXPECT_EQ(state(id), JobState::Completed);
    // Twenty thousand steps within moments: the start, a few steps and the end, not thousands of events.
    EXPECT_LT(loop_.posted() - before, 50);
    // The burst ends at 20000 of 20000 and the completion reports 100 of 100. Whatever steps were
    // left out, the last figures have to arrive so that the row shows a full transfer.
    EXPECT_EQ(queue_.item(id)->bytesTransferred, queue_.item(id)->totalBytes);
}

TEST_F(TransferServiceTest, CancelStopsRunningJobsAndDropsQueuedOnes) {
    start();
    // Holding the first job occupies the single place, so the other two are certain to be waiting
    // when the cancels come.
    script_.plan("/remote/first", {Outcome::Hold});
    const std::uint64_t first = download("first");
    const std::uint64_t second = download("second");
    const std::uint64_t third = download("third");
    ASSERT_TRUE(runUntilRunning(1));

    EXPECT_TRUE(service_->cancel(second)); // still queued: never runs
    // Checked before the loop runs again: a queued job is canceled within the call, without
    // waiting for a worker.
    EXPECT_EQ(state(second), JobState::Canceled);
    EXPECT_TRUE(service_->cancel(first));
    EXPECT_FALSE(service_->cancel(first)); // already canceled
    ASSERT_TRUE(runUntilIdle());

    EXPECT_EQ(state(first), JobState::Canceled);
    // The place freed by the canceled run passes to the next waiting job.
    EXPECT_EQ(state(third), JobState::Completed);
    EXPECT_TRUE(script_.callsFor("/remote/second").empty());
    // A single call shows that a stopped run is not taken for a failure worth an automatic retry.
    EXPECT_EQ(script_.callsFor("/remote/first").size(), 1u);
    EXPECT_FALSE(fs::exists(local_.file("first")));
    // A canceled download keeps its partial file, for Retry.
    EXPECT_EQ(service_->activity(first).partialPath, local_.file(".first.zorviftp-part"));
    EXPECT_TRUE(fs::exists(local_.file(".first.zorviftp-part")));
    // The second job leads because it was canceled first, and the third comes last because it had
    // to wait for the first one's place.
    const std::vector<std::pair<std::uint64_t, JobState>> expected = {
        {second, JobState::Canceled}, {first, JobState::Canceled}, {third, JobState::Completed}};
    EXPECT_EQ(finished_, expected);
}

// Pause stops the run; Resume continues the same partial file, for downloads and uploads.
TEST_F(TransferServiceTest, ResumeContinuesThePausedJobsPartialFile) {
    struct Case {
        JobType type;
        std::string expectedPartial;
    };
    start();
    // The partial sits beside the target, on the local side for a download and on the server for
    // an upload, named with a leading dot and a suffix: "movie" becomes ".movie.zorviftp-part".
    const std::vector<Case> cases = {{JobType::Download, local_.file(".movie.zorviftp-part")},
                                     {JobType::Upload, "/remote/.movie.zorviftp-part"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expectedPartial);
        // Both rounds use the same remote path, so the calls of the first have to go before those
        // of the second are counted.
        script_.calls.clear();
        // One planned outcome for two runs: the first holds until paused, the resumed one finds
        // nothing planned and succeeds.
        script_.plan("/remote/movie", {Outcome::Hold});
        const std::uint64_t id = c.type == JobType::Download ? download("movie") : upload("movie");
        ASSERT_TRUE(runUntilRunning(1));
        // The table's speed: bytes per second while the job runs.
        EXPECT_TRUE(loop_.runUntil([&] { return service_->activity(id).bytesPerSecond > 0.0; }));
        EXPECT_TRUE(service_->pause(id));
        // Once the worker let go of the run, the job has no speed.
        ASSERT_TRUE(loop_.runUntil([&] { return service_->activity(id).bytesPerSecond == 0.0; }));
        EXPECT_EQ(script_.runningNow(), 0);
        EXPECT_EQ(state(id), JobState::Paused);
        EXPECT_TRUE(service_->hasUnfinishedJobs()); // a paused job is not finished
        // Pausing is not an ending, so the finished callback must not have been called.
        EXPECT_TRUE(finished_.empty());

        EXPECT_TRUE(service_->resume(id));
        ASSERT_TRUE(runUntilState(id, JobState::Completed));
        const std::vector<Call> calls = script_.callsFor("/remote/movie");
        ASSERT_EQ(calls.size(), 2u);
        EXPECT_EQ(calls[0].upload, c.type == JobType::Upload);
        // The flag separates the runs: the first starts fresh, the second continues, and both have
        // to name the same partial file.
        EXPECT_FALSE(calls[0].params.resume);
        EXPECT_TRUE(calls[1].params.resume);
        EXPECT_EQ(calls[0].params.partialPath, c.expectedPartial);
        EXPECT_EQ(calls[1].params.partialPath, c.expectedPartial);
        EXPECT_TRUE(finished_.size() == 1 && finished_.back().second == JobState::Completed);
        finished_.clear();
    }
}

// Resume while the worker still stops the paused run: the job runs again once, continuing.
TEST_F(TransferServiceTest, PauseThenResumeAtOnceRunsTheJobAgain) {
    start();
    script_.plan("/remote/quick", {Outcome::Hold});
    const std::uint64_t id = download("quick");
    ASSERT_TRUE(runUntilRunning(1));
    // Progress of the run is on its way to this thread (the worker hands it over ten times a second)
    // when the job is paused and resumed: it must not make the waiting job look running again.
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
    EXPECT_TRUE(service_->pause(id));
    EXPECT_TRUE(service_->resume(id));
    ASSERT_TRUE(runUntilIdle());
    EXPECT_EQ(state(id), JobState::Completed);
    const std::vector<Call> calls = script_.callsFor("/remote/quick");
    // Two calls rule out both a resume that got lost and one that started the job twice.
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_TRUE(calls[1].params.resume);
    EXPECT_TRUE(fs::exists(local_.file("quick")));
}

// The calls include the first attempt, so a limit of 2 allows at most 3 of them. The second case
// plans four time-outs and leaves the last one unused.
struct RetryCase {
    const char* name;
    std::vector<Outcome> outcomes;
    std::int32_t retryLimit;
    JobState end;
    std::size_t calls;
    std::string error; // of the job at its end
};

// Transient failures are tried again by themselves, up to the limit; refusals never are.
TEST_F(TransferServiceTest, RetriesTransientFailuresUpToTheLimit) {
    const std::vector<RetryCase> cases = {
        {"two time-outs, then through",
         {Outcome::Transient, Outcome::Transient},
         3,
         JobState::Completed,
         3,
         ""},
        {"more time-outs than the limit",
         {Outcome::Transient, Outcome::Transient, Outcome::Transient, Outcome::Transient},
         2,
         JobState::Failed,
         3,
         "ftp download: connection timed out"},
        {"no retries allowed",
         {Outcome::Transient},
         0,
         JobState::Failed,
         1,
         "ftp download: connection timed out"},
        {"refused", {Outcome::Refused}, 3, JobState::Failed, 1, "ftp download: permission denied"},
    };
    for (const RetryCase& c : cases) {
        SCOPED_TRACE(c.name);
        TransferServiceSettings settings = quickSettings();
        settings.retryLimit = c.retryLimit;
        start(settings);
        // The element's position in the vector gives r0 to r3, so outcomes left over from one case
        // do not reach the next. This needs the loop variable to be a reference, not a copy.
        const std::string name = std::string("r") + std::to_string(&c - cases.data());
        script_.plan("/remote/" + name, c.outcomes);
        const std::uint64_t id = download(name);
        ASSERT_TRUE(runUntilIdle());
        EXPECT_EQ(state(id), c.end);
        // For the job that got through at last this expects an empty text: the errors of its
        // earlier attempts must not linger.
        EXPECT_EQ(error(id), c.error);
        const std::vector<Call> calls = script_.callsFor("/remote/" + name);
        ASSERT_EQ(calls.size(), c.calls);
        for (std::size_t i = 0; i < calls.size(); ++i) {
            // Only the first attempt starts from nothing; automatic retries continue the partial
            // file.
            EXPECT_EQ(calls[i].params.resume, i > 0) << i;
            EXPECT_EQ(calls[i].params.partialPath, calls[0].params.partialPath);
        }
        // The first attempt is not a retry: three calls make a count of 2, one call a count of 0.
        EXPECT_EQ(queue_.item(id)->retryCount, static_cast<std::int32_t>(c.calls - 1));
        service_.reset();
    }
}

TEST_F(TransferServiceTest, ReconnectsAfterALostConnectionWhenAllowed) {
    for (const bool reconnect : {true, false}) {
        SCOPED_TRACE(reconnect);
        TransferServiceSettings settings = quickSettings();
        settings.autoReconnect = reconnect;
        start(settings);
        script_.opened = 0;
        // Separate names keep the calls of the two rounds apart, since the script remembers both.
        const std::string name = reconnect ? "dropped" : "dropped_for_good";
        script_.plan("/remote/" + name, {Outcome::LostConnection});
        const std::uint64_t id = download(name);
        ASSERT_TRUE(runUntilIdle());
        if (reconnect) {
            EXPECT_EQ(state(id), JobState::Completed);
            EXPECT_EQ(script_.opened, 2); // the dropped session was not used again
            ASSERT_EQ(script_.callsFor("/remote/" + name).size(), 2u);
            EXPECT_TRUE(script_.callsFor("/remote/" + name)[1].params.resume);
        } else {
            // The job fails although three retries are allowed: without automatic reconnecting, a
            // lost connection ends it on the first attempt.
            EXPECT_EQ(state(id), JobState::Failed);
            EXPECT_EQ(error(id), "ftp download: the server closed the connection");
            EXPECT_EQ(script_.opened, 1);
            // The next job gets a new session.
            const std::uint64_t next = download("after_the_drop");
            ASSERT_TRUE(runUntilIdle());
            EXPECT_EQ(state(next), JobState::Completed);
            // One open for the dropped session and one for its replacement.
            EXPECT_EQ(script_.opened, 2);
        }
        service_.reset();
    }
}

TEST_F(TransferServiceTest, SessionsThatCannotOpenFailTheJobWithTheirReason) {
    start();
    // Two failed opens stay within the limit of three retries, so failures to open are retried
    // like failed transfers.
    script_.openFailures = 2; // transient: tried again, and the third open succeeds
    const std::uint64_t late = download("late");
    ASSERT_TRUE(runUntilIdle());
    EXPECT_EQ(state(late), JobState::Completed);

    // The session opened for the earlier job still works, so a failure below also shows that it is
    // not reused for jobs added under the new opener.
    service_->setSessionOpener([] {
        // Marked as not transient, so the job fails with this message instead of being tried
        // again.
        return transfer::OpenedSession{nullptr, "ftp connect: login denied", false};
    });
    const std::uint64_t denied = download("denied");
    ASSERT_TRUE(runUntilIdle());
    EXPECT_EQ(state(denied), JobState::Failed);
    EXPECT_EQ(error(denied), "ftp connect: login denied");
}

TEST_F(TransferServiceTest, UserRetryRunsFailedAndCanceledJobsAgainFromTheirPartial) {
    start();
    script_.plan("/remote/refused", {Outcome::Refused});
    script_.plan("/remote/stopped", {Outcome::Hold});
    const std::uint64_t refused = download("refused");
    const std::uint64_t stopped = download("stopped");
    ASSERT_TRUE(runUntilState(refused, JobState::Failed));
    // The refused job has already ended, so the one running transfer is that of the job to be
    // canceled.
    ASSERT_TRUE(runUntilRunning(1));
    EXPECT_TRUE(service_->cancel(stopped));
    ASSERT_TRUE(runUntilIdle());
    EXPECT_FALSE(service_->retry(12345));
    EXPECT_FALSE(service_->resume(refused)); // not paused

    for (const std::uint64_t id : {refused, stopped}) {
        // The single planned outcome of each path is used up by now, so the second runs succeed.
        EXPECT_TRUE(service_->retry(id));
    }
    ASSERT_TRUE(runUntilIdle());
    for (const std::string name : {"refused", "stopped"}) {
        const std::vector<Call> calls = script_.callsFor("/remote/" + name);
        ASSERT_EQ(calls.size(), 2u) << name;
        EXPECT_TRUE(calls[1].params.resume) << name;
        EXPECT_EQ(calls[1].params.partialPath, calls[0].params.partialPath) << name;
    }
    EXPECT_EQ(state(refused), JobState::Completed);
    EXPECT_EQ(state(stopped), JobState::Completed);
    // Once when the failed and the canceled job had ended, and once more after their retries.
    EXPECT_EQ(idleCalls_, 2);
}

// Remove finished takes completed, failed and canceled jobs with their partial files, local and remote.
TEST_F(TransferServiceTest, RemoveFinishedDropsEndedJobsAndTheirPartials) {
    start();
    script_.plan("/remote/broken", {Outcome::Refused});
    script_.plan("/remote/broken_up", {Outcome::Refused});
    const std::uint64_t done = download("done");
    const std::uint64_t broken = download("broken");
    const std::uint64_t brokenUp = upload("broken_up");
    const std::uint64_t waiting = download("waiting");
    EXPECT_TRUE(service_->pause(waiting));
    // Waits for three finished jobs instead of an idle service, because the paused one keeps the
    // service from being idle.
    ASSERT_TRUE(loop_.runUntil([&] { return finished_.size() == 3; }));
    EXPECT_EQ(state(done), JobState::Completed);
    EXPECT_EQ(state(broken), JobState::Failed);
    EXPECT_EQ(state(brokenUp), JobState::Failed);
    ASSERT_TRUE(fs::exists(local_.file(".broken.zorviftp-part")));

    service_->removeFinished();
    ASSERT_TRUE(loop_.runUntil([&] { return script_.read<bool>([&] { return !script_.removed.empty(); }); }));
    // The exact list shows that neither the completed job nor the failed download led to a
    // deletion on the server.
    EXPECT_EQ(script_.removed, std::vector<std::string>{"/remote/.broken_up.zorviftp-part"});
    EXPECT_FALSE(fs::exists(local_.file(".broken.zorviftp-part")));
    // Removing a completed job takes its row, not the file it downloaded.
    EXPECT_TRUE(fs::exists(local_.file("done")));
    const std::vector<transfer::TransferQueueItem> left = queue_.snapshot();
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0].id, waiting);
    // Once removed, a job's id is unknown to the service and cannot be brought back.
    EXPECT_FALSE(service_->retry(broken));
    EXPECT_FALSE(queue_.stateOf(done).has_value());

    // The job that stayed keeps its id and runs.
    EXPECT_TRUE(service_->resume(waiting));
    ASSERT_TRUE(runUntilIdle());
    EXPECT_EQ(state(waiting), JobState::Completed);
}

TEST_F(TransferServiceTest, ClearStopsEverythingAndEmptiesTheQueue) {
    start();
    script_.plan("/remote/busy", {Outcome::Hold});
    const std::uint64_t busy = download("busy");
    const std::uint64_t queued = download("queued");
    ASSERT_TRUE(runUntilRunning(1));

    service_->clear();
    // The rows are gone as soon as the call returns, before the loop has run another event, while
    // the held transfer may still be stopping.
    EXPECT_TRUE(queue_.snapshot().empty());
    ASSERT_TRUE(runUntilIdle());
    EXPECT_EQ(script_.runningNow(), 0);
    EXPECT_TRUE(script_.callsFor("/remote/queued").empty());
    // The stopped run's partial goes with its job.
    EXPECT_FALSE(fs::exists(local_.file(".busy.zorviftp-part")));
    // Jobs dropped from the queue are still reported, both as canceled and the running one first.
    const std::vector<std::pair<std::uint64_t, JobState>> expected = {{busy, JobState::Canceled},
                                                                      {queued, JobState::Canceled}};
    EXPECT_EQ(finished_, expected);
    EXPECT_EQ(idleCalls_, 1);
}

TEST_F(TransferServiceTest, StopAllForQuitStopsTheRunsAndRemovesTheirPartials) {
    TransferServiceSettings settings = quickSettings();
    settings.concurrentTransfers = 2;
    start(settings);
    script_.plan("/remote/down", {Outcome::Hold});
    script_.plan("/remote/up", {Outcome::Hold});
    const std::uint64_t down = download("down");
    const std::uint64_t up = upload("up");
    const std::uint64_t never = download("never");
    // Both places are taken by held transfers, so the third job cannot start.
    ASSERT_TRUE(runUntilRunning(2));

    // The test runs no events during this call, so the stopping and the removal of both partials
    // have to be over without the help of this thread.
    service_->stopAllForQuit(std::chrono::seconds(30));
    EXPECT_EQ(script_.runningNow(), 0);
    EXPECT_FALSE(fs::exists(local_.file(".down.zorviftp-part")));
    EXPECT_EQ(script_.read<std::vector<std::string>>([&] { return script_.removed; }),
              std::vector<std::string>{"/remote/.up.zorviftp-part"});
    loop_.drain();
    EXPECT_TRUE(script_.callsFor("/remote/never").empty());
    // Late events must change neither kind of job: the one that had not started stays queued, and
    // the stopped ones end up paused, not canceled or failed.
    EXPECT_EQ(state(never), JobState::Queued);
    EXPECT_EQ(state(down), JobState::Paused);
    EXPECT_EQ(state(up), JobState::Paused);
}

// Destroying the service with jobs running stops them and joins every worker.
TEST_F(TransferServiceTest, DestructionStopsRunningJobsAndJoinsTheWorkers) {
    TransferServiceSettings settings = quickSettings();
    settings.concurrentTransfers = 3;
    start(settings);
    std::vector<std::uint64_t> ids;
    for (const char* name : {"a", "b", "c", "d"}) {
        // Four held jobs for three places leave the last one queued. Held runs cannot end by
        // themselves, so destruction has to stop them.
        script_.plan(std::string("/remote/") + name, {Outcome::Hold});
        ids.push_back(download(name));
    }
    ASSERT_TRUE(runUntilRunning(3));
    bool prepared = false;
    // Requested while the three transfer places are occupied by held jobs, so it must not depend
    // on one of them becoming free.
    service_->runWithSession([&prepared](protocol::IRemoteSession* session, const std::string&) {
        // A plain bool is enough here because it is read after the service is gone and its threads
        // are joined.
        prepared = session != nullptr;
    });
    // This thread is busy in the destructor and runs no events, so a worker that waited for one to
    // be handled would hang here.
    service_.reset();
    EXPECT_EQ(script_.runningNow(), 0);
    EXPECT_TRUE(prepared); // the preparation ran to its end before the service went
    // Events still on their way find no service and do nothing.
    loop_.drain();
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(state(ids[i]), JobState::Paused) << i;
    }
    EXPECT_EQ(state(ids[3]), JobState::Queued);
}

TEST_F(TransferServiceTest, RunWithSessionGivesAPreparationItsOwnSessionOrTheFailure) {
    start();
    // Raised as the last step of each callback. Once the test sees the new value, what the
    // callback wrote before it, the thread id and the text, can be read as well.
    std::atomic<int> answers{0};
    std::thread::id preparationThread;
    std::string failure = "unset";
    service_->runWithSession([&](protocol::IRemoteSession* session, const std::string& why) {
        preparationThread = std::this_thread::get_id();
        std::vector<protocol::RemoteEntry> entries;
        if (session != nullptr && session->list("/", entries).ok) {
            // The text leaves "unset" only if a session was given and its listing worked, so the
            // empty string expected below proves both.
            failure = why;
        }
        ++answers;
    });
    ASSERT_TRUE(loop_.runUntil([&] { return answers == 1; }));
    EXPECT_EQ(failure, "");
    EXPECT_NE(preparationThread, std::this_thread::get_id());

    // Replacing the opener between the two requests shows that the second does not fall back on
    // the session that served the first.
    service_->setSessionOpener([] {
        return transfer::OpenedSession{nullptr, "sftp connect: refused", false};
    });
    service_->runWithSession([&](protocol::IRemoteSession* session, const std::string& why) {
        // The callback runs even when no session could be opened: it gets a null pointer and the
        // opener's message, so it has to test the pointer first.
        failure = session == nullptr ? why : "had a session";
        ++answers;
    });
    ASSERT_TRUE(loop_.runUntil([&] { return answers == 2; }));
    EXPECT_EQ(failure, "sftp connect: refused");
}

} // namespace
} // namespace zorviftp::testing
