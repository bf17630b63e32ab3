// The transfer service: the job records and scheduling on the service's thread, the workers and their
// sessions on threads of their own, and the events that pass between them.
//
// Partial files. Every job has one partial path for its whole life (beside the local target for a
// download, in the remote target's folder for an upload), so that whatever a run left there is
// continued by the next run of the same job: Resume after Pause, an automatic retry, and the user's
// Retry of a failed or canceled job. As every canceled or failed job may still be retried, Cancel keeps
// the partial; it goes when the job leaves the queue (Remove finished, Clear) and when the program quits
// (stopAllForQuit), since the queue does not outlive the program. A remote partial is removed through a
// worker's session.
#include "transfer/transfer_service.h"

#include "transfer/transfer_paths.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <map>
#include <mutex>
#include <set>
#include <system_error>
#include <thread>
#include <utility>

namespace zorviftp::transfer {

void SessionDisconnector::operator()(protocol::IRemoteSession* session) const noexcept {
    if (session != nullptr) {
        (void)session->disconnect();
        delete session;
    }
}

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr std::int32_t kJobPriority = 1;
// A worker hands progress to the service's thread about ten times a second at most.
constexpr auto kProgressPostInterval = std::chrono::milliseconds(100);
// The speed of a job is measured over this much of its recent progress.
constexpr auto kSpeedWindow = std::chrono::seconds(3);
constexpr const char* kPartialSuffix = ".zorviftp-part";
constexpr const char* kNoServerText = "not connected to a server";

std::string partialPathFor(JobType type, const std::string& localPath, const std::string& remotePath) {
    if (type == JobType::Download) {
        const fs::path target(localPath);
        return (target.parent_path() / ("." + target.filename().string() + kPartialSuffix)).string();
    }
    const std::string name = "." + itemName(remotePath) + kPartialSuffix;
    const std::string folder = parentFolder(remotePath);
    return folder.empty() ? name : joinRemotePath(folder, name);
}

void raise(const protocol::StopFlag& flag) {
    if (flag) {
        flag->store(true);
    }
}

bool raised(const protocol::StopFlag& flag) {
    return flag && flag->load();
}

} // namespace

struct TransferService::Impl {
    // What a worker is handed: one run of a job, or a task on its session (id 0).
    struct Work {
        std::uint64_t id{0};
        JobType type{JobType::Upload};
        protocol::TransferParams params;
        std::int32_t retryLimit{0};
        bool autoReconnect{true};
        std::chrono::milliseconds firstRetryPause{0};
        std::function<void(protocol::IRemoteSession&)> task;
        // The server the work goes to: the opener of the job's own connection (null: the current one).
        std::shared_ptr<const SessionOpener> opener;
        std::uint64_t openerGeneration{0};
    };

    // The service's record of a job; touched on the service's thread only.
    struct Job {
        JobType type{JobType::Upload};
        std::string localPath;
        std::string remotePath;
        std::uint64_t size{0};
        std::string partialPath;
        // The server the job was queued for. A later connection elsewhere does not redirect it.
        std::shared_ptr<const SessionOpener> opener;
        std::uint64_t openerGeneration{0};
        protocol::StopFlag stop;
        bool onWorker{false};  // a worker runs it (it may be stopping)
        bool ranBefore{false}; // a run ended without the file in place: the next run continues
        bool leftQueue{false}; // removed from the queue while a worker still had it
        std::deque<std::pair<Clock::time_point, std::uint64_t>> samples;
    };

    struct Preparation {
        std::thread thread;
        std::shared_ptr<std::atomic<bool>> done;
    };

    Impl(TransferService& owner, TransferQueue& queue, ThreadPoster poster, TransferServiceSettings settings)
        : owner(owner), queue(queue), poster(std::move(poster)), settings(settings) {}

    TransferService& owner;
    TransferQueue& queue;
    const ThreadPoster poster;
    TransferServiceSettings settings;
    // False once the service is gone: events still on their way find nobody to tell.
    const std::shared_ptr<bool> alive = std::make_shared<bool>(true);

    // ---- The service's thread only
    std::map<std::uint64_t, Job> jobs;
    std::set<std::uint64_t> live; // ids of jobs that may be unfinished, in the order they run
    std::int32_t jobsOnWorkers{0};
    bool busy{false}; // some job unfinished since onIdle was last called
    bool quitting{false};

    // ---- Shared with the workers, under `mutex`
    std::mutex mutex;
    std::condition_variable wake;    // work, a new opener, a raised stop flag, shutdown
    std::condition_variable settled; // a worker finished what it had
    std::deque<Work> work;
    std::int32_t busyWorkers{0};
    bool shuttingDown{false};
    std::shared_ptr<const SessionOpener> opener;
    std::uint64_t openerGeneration{0};
    std::vector<std::thread> workers;      // started and joined on the service's thread
    std::vector<Preparation> preparations; // the same

    // ---- Worker side ----------------------------------------------------------------------------------

    void post(std::function<void(Impl&)> event) {
        poster([self = this, token = alive, event = std::move(event)] {
            if (*token) {
                event(*self);
            }
        });
    }

    // A connected session of the current opener in `session`, or why there is none.
    protocol::SessionResult ensureSession(WorkerSession& session, std::uint64_t& generation,
                                          const std::shared_ptr<const SessionOpener>& currentOpener,
                                          std::uint64_t currentGeneration) {
        if (session && (generation != currentGeneration || !session->isConnected())) {
            session.reset();
        }
        if (session) {
            return {true, 0, {}};
        }
        if (!currentOpener || !*currentOpener) {
            return {false, 1, kNoServerText};
        }
        OpenedSession opened = (*currentOpener)();
        if (!opened.session) {
            protocol::SessionResult failure{false, 1,
                                            opened.failure.empty() ? kNoServerText : opened.failure};
            failure.transient = opened.transient;
            return failure;
        }
        session = std::move(opened.session);
        generation = currentGeneration;
        return {true, 0, {}};
    }

    // The opener the work names, else the current one.
    std::pair<std::shared_ptr<const SessionOpener>, std::uint64_t> openerFor(const Work& item) {
        if (item.opener) {
            return {item.opener, item.openerGeneration};
        }
        std::lock_guard lock(mutex);
        return {opener, openerGeneration};
    }

    // Waits out the pause before an automatic retry; false when the job was stopped meanwhile.
    bool pauseBeforeRetry(const protocol::StopFlag& stop, std::chrono::milliseconds pause) {
        std::unique_lock lock(mutex);
        return !wake.wait_for(lock, pause, [&] { return shuttingDown || raised(stop); });
    }

    void runJob(Work& item, WorkerSession& session, std::uint64_t& generation) {
        const std::uint64_t id = item.id;
        Clock::time_point lastPost{};
        bool postedBefore = false;
        const protocol::TransferCallback callback = [&](protocol::TransferEventType event,
                                                        const protocol::TransferProgress& progress) {
            if (event != protocol::TransferEventType::Started &&
                event != protocol::TransferEventType::Progress) {
                return; // the result tells the end
            }
            const Clock::time_point now = Clock::now();
            if (event == protocol::TransferEventType::Progress && postedBefore &&
                now - lastPost < kProgressPostInterval) {
                return;
            }
            postedBefore = true;
            lastPost = now;
            post([id, done = progress.transferredBytes, total = progress.totalBytes](Impl& self) {
                self.jobProgressed(id, done, total);
            });
        };

        std::int32_t tries = 0;
        protocol::SessionResult result;
        for (;;) {
            const auto [currentOpener, currentGeneration] = openerFor(item);
            bool lostConnection = false;
            if (raised(item.params.stopRequested)) {
                result = {false, 0, "stopped"};
                result.stopped = true;
            } else {
                result = ensureSession(session, generation, currentOpener, currentGeneration);
                if (result.ok) {
                    result = item.type == JobType::Download ? session->download(item.params, callback)
                                                            : session->upload(item.params, callback);
                    if (!result.ok && !session->isConnected()) {
                        // The server dropped us: the next job or try opens a new session.
                        session.reset();
                        lostConnection = true;
                    }
                }
            }
            if (result.ok || result.stopped || raised(item.params.stopRequested)) {
                result.stopped = !result.ok;
                break;
            }
            // A transient failure is tried again after a pause that doubles every time; a lost
            // connection only when reconnecting by ourselves is allowed (else the job fails, and the
            // user's Retry reconnects).
            const bool again =
                result.transient && tries < item.retryLimit && (!lostConnection || item.autoReconnect);
            if (!again) {
                break;
            }
            ++tries;
            post([id, reason = result.message](Impl& self) { (void)self.queue.countRetry(id, reason); });
            const auto pause =
                item.firstRetryPause * (std::int64_t{1} << std::min<std::int32_t>(tries - 1, 16));
            if (!pauseBeforeRetry(item.params.stopRequested, pause)) {
                result = {false, 0, "stopped"};
                result.stopped = true;
                break;
            }
            item.params.resume = true;
        }
        post([id, result](Impl& self) { self.jobEnded(id, result); });
    }

    void runTask(Work& item, WorkerSession& session, std::uint64_t& generation) {
        const auto [currentOpener, currentGeneration] = openerFor(item);
        if (ensureSession(session, generation, currentOpener, currentGeneration).ok) {
            item.task(*session);
        }
    }

    void workerLoop() {
        WorkerSession session;
        std::uint64_t generation = 0;
        for (;;) {
            Work item;
            {
                std::unique_lock lock(mutex);
                wake.wait(lock, [&] {
                    return shuttingDown || !work.empty() || (session && generation != openerGeneration);
                });
                if (shuttingDown) {
                    break;
                }
                if (work.empty()) {
                    // The server changed while this worker was idle: its session goes now.
                    lock.unlock();
                    session.reset();
                    continue;
                }
                item = std::move(work.front());
                work.pop_front();
                ++busyWorkers;
            }
            if (item.id == 0) {
                runTask(item, session, generation);
            } else {
                runJob(item, session, generation);
            }
            {
                std::lock_guard lock(mutex);
                --busyWorkers;
            }
            settled.notify_all();
        }
        session.reset();
    }

    // ---- The service's thread -------------------------------------------------------------------------

    void hand(Work item, bool first) {
        {
            std::lock_guard lock(mutex);
            if (first) {
                work.push_front(std::move(item));
            } else {
                work.push_back(std::move(item));
            }
            const std::size_t wanted =
                static_cast<std::size_t>(std::clamp<std::int32_t>(settings.concurrentTransfers, 1, 10));
            while (workers.size() < wanted) {
                workers.emplace_back([this] { workerLoop(); });
            }
        }
        wake.notify_all();
    }

    // Raises a running job's stop flag and wakes a worker that waits to try it again.
    void stop(Job& job) {
        raise(job.stop);
        { std::lock_guard lock(mutex); }
        wake.notify_all();
    }

    void removePartial(const Job& job) {
        if (!job.ranBefore || job.partialPath.empty()) {
            return;
        }
        if (job.type == JobType::Download) {
            std::error_code ignored;
            fs::remove(fs::path(job.partialPath), ignored);
            return;
        }
        Work removal;
        removal.task = [path = job.partialPath](protocol::IRemoteSession& session) {
            (void)session.remove(path); // there may be none: a run can end before it wrote anything
        };
        removal.opener = job.opener; // on the server the job went to
        removal.openerGeneration = job.openerGeneration;
        hand(std::move(removal), true);
    }

    void tellFinished(std::uint64_t id) {
        if (owner.onJobFinished) {
            if (const std::optional<TransferQueueItem> item = queue.item(id)) {
                owner.onJobFinished(*item);
            }
        }
    }

    bool unfinished(std::uint64_t id) const {
        const auto found = jobs.find(id);
        if (found == jobs.end()) {
            return false;
        }
        const std::optional<JobState> state = queue.stateOf(id);
        return found->second.onWorker || (state && !isTerminalState(*state));
    }

    // Marks a job as one that may still run (added, resumed, retried).
    void awaken(std::uint64_t id) {
        live.insert(id);
        busy = true;
    }

    // Starts queued jobs, oldest first, while fewer than the allowed number run, then tells when all are
    // done. Finished jobs leave `live` as the walk meets them, so a long run is not walked again and again.
    void schedule() {
        const std::int32_t allowed = std::clamp<std::int32_t>(settings.concurrentTransfers, 1, 10);
        bool anyLeft = jobsOnWorkers > 0;
        for (auto it = live.begin(); it != live.end();) {
            if (anyLeft && (quitting || jobsOnWorkers >= allowed)) {
                break;
            }
            const std::uint64_t id = *it;
            if (!unfinished(id)) {
                it = live.erase(it);
                continue;
            }
            anyLeft = true;
            Job& job = jobs.at(id);
            if (!quitting && jobsOnWorkers < allowed && !job.onWorker &&
                queue.stateOf(id) == JobState::Queued) {
                dispatch(id, job);
            }
            ++it;
        }
        if (busy && !anyLeft) {
            busy = false;
            if (owner.onIdle) {
                owner.onIdle();
            }
        }
    }

    bool anyUnfinished() const {
        return jobsOnWorkers > 0 ||
               std::any_of(live.begin(), live.end(), [this](std::uint64_t id) { return unfinished(id); });
    }

    void dispatch(std::uint64_t id, Job& job) {
        if (!queue.start(id, job.size)) {
            return;
        }
        job.onWorker = true;
        job.stop = std::make_shared<std::atomic<bool>>(false);
        job.samples.clear();
        ++jobsOnWorkers;
        busy = true;
        Work item;
        item.id = id;
        item.type = job.type;
        item.params.localPath = job.localPath;
        item.params.remotePath = job.remotePath;
        item.params.partialPath = job.partialPath;
        item.params.resume = job.ranBefore;
        item.params.stopRequested = job.stop;
        if (job.size > 0) {
            item.params.expectedSize = job.size;
        }
        item.opener = job.opener;
        item.openerGeneration = job.openerGeneration;
        item.retryLimit = std::max<std::int32_t>(0, settings.retryLimit);
        item.autoReconnect = settings.autoReconnect;
        item.firstRetryPause = settings.firstRetryPause;
        job.ranBefore = true; // from now on the partial may hold bytes
        hand(std::move(item), false);
    }

    void jobProgressed(std::uint64_t id, std::uint64_t done, std::uint64_t total) {
        const auto found = jobs.find(id);
        if (found == jobs.end() || !found->second.onWorker || found->second.leftQueue) {
            return;
        }
        Job& job = found->second;
        const std::uint64_t size = total != 0 ? total : job.size;
        // A run paused and resumed at once may still report: its job waits queued and must stay so.
        if (size != 0 && queue.stateOf(id) != JobState::Queued) {
            (void)queue.simulateProgress(id, done, size);
        }
        const Clock::time_point now = Clock::now();
        job.samples.emplace_back(now, done);
        while (job.samples.size() > 2 && now - job.samples.front().first > kSpeedWindow) {
            job.samples.pop_front();
        }
    }

    void jobEnded(std::uint64_t id, const protocol::SessionResult& result) {
        const auto found = jobs.find(id);
        if (found == jobs.end()) {
            return;
        }
        Job& job = found->second;
        job.onWorker = false;
        job.samples.clear();
        --jobsOnWorkers;
        if (job.leftQueue) {
            removePartial(job);
            jobs.erase(found);
            schedule();
            return;
        }
        const std::optional<JobState> state = queue.stateOf(id);
        bool finished = false;
        if (result.ok) {
            // Even a job canceled a moment too late: its file is in place.
            job.ranBefore = false;
            (void)queue.complete(id, true, {});
            finished = true;
        } else if (state == JobState::Canceled) {
            finished = true; // its partial stays for Retry
        } else if (state == JobState::Running) {
            if (result.stopped) {
                (void)queue.pause(id); // stopped by the service itself (quitting): resumable
            } else {
                (void)queue.complete(id, false, result.message);
                finished = true;
            }
        }
        // Paused, or already queued again by Resume or Retry while the worker was stopping: it waits.
        if (finished) {
            tellFinished(id);
        }
        schedule();
    }

    void forget(std::uint64_t id) {
        const auto found = jobs.find(id);
        if (found == jobs.end()) {
            return;
        }
        if (found->second.onWorker) {
            found->second.leftQueue = true; // the partial goes once the worker let go of it
            stop(found->second);
            return;
        }
        removePartial(found->second);
        jobs.erase(found);
    }
};

TransferService::TransferService(TransferQueue& queue, ThreadPoster poster, TransferServiceSettings settings)
    : impl_(std::make_unique<Impl>(*this, queue, std::move(poster), settings)) {}

TransferService::~TransferService() {
    Impl& impl = *impl_;
    *impl.alive = false;
    for (auto& [id, job] : impl.jobs) {
        if (job.onWorker) {
            raise(job.stop);
            if (!job.leftQueue && impl.queue.stateOf(id) == JobState::Running) {
                (void)impl.queue.pause(id);
            }
        }
    }
    {
        std::lock_guard lock(impl.mutex);
        impl.shuttingDown = true;
    }
    impl.wake.notify_all();
    for (std::thread& worker : impl.workers) {
        worker.join();
    }
    for (Impl::Preparation& preparation : impl.preparations) {
        preparation.thread.join();
    }
}

void TransferService::setSessionOpener(SessionOpener opener) {
    {
        std::lock_guard lock(impl_->mutex);
        impl_->opener = std::make_shared<const SessionOpener>(std::move(opener));
        ++impl_->openerGeneration;
    }
    impl_->wake.notify_all();
}

void TransferService::setSettings(const TransferServiceSettings& settings) {
    impl_->settings = settings;
    impl_->schedule();
}

const TransferServiceSettings& TransferService::settings() const noexcept {
    return impl_->settings;
}

std::uint64_t TransferService::add(JobType type, const std::string& protocolName,
                                   const std::string& localPath, const std::string& remotePath,
                                   std::uint64_t size) {
    const std::int32_t retries = std::max<std::int32_t>(1, impl_->settings.retryLimit);
    const std::uint64_t id =
        impl_->queue.enqueue(type, protocolName, localPath, remotePath, kJobPriority, retries);
    if (id == 0) {
        return 0;
    }
    Impl::Job job;
    job.type = type;
    job.localPath = localPath;
    job.remotePath = remotePath;
    job.size = size;
    job.partialPath = partialPathFor(type, localPath, remotePath);
    {
        std::lock_guard lock(impl_->mutex);
        job.opener = impl_->opener;
        job.openerGeneration = impl_->openerGeneration;
    }
    impl_->jobs.emplace(id, std::move(job));
    impl_->awaken(id);
    impl_->schedule();
    return id;
}

bool TransferService::cancel(std::uint64_t id) {
    const auto found = impl_->jobs.find(id);
    const std::optional<JobState> state = impl_->queue.stateOf(id);
    if (found == impl_->jobs.end() || !state || isTerminalState(*state) || !impl_->queue.cancel(id)) {
        return false;
    }
    if (found->second.onWorker) {
        impl_->stop(found->second); // told finished once the worker stopped
    } else {
        impl_->tellFinished(id);
    }
    impl_->schedule();
    return true;
}

bool TransferService::pause(std::uint64_t id) {
    const auto found = impl_->jobs.find(id);
    const std::optional<JobState> state = impl_->queue.stateOf(id);
    if (found == impl_->jobs.end() || (state != JobState::Queued && state != JobState::Running) ||
        !impl_->queue.pause(id)) {
        return false;
    }
    if (found->second.onWorker) {
        impl_->stop(found->second);
    }
    impl_->schedule();
    return true;
}

bool TransferService::resume(std::uint64_t id) {
    if (impl_->jobs.count(id) == 0 || impl_->queue.stateOf(id) != JobState::Paused ||
        !impl_->queue.resume(id)) {
        return false;
    }
    impl_->awaken(id);
    impl_->schedule();
    return true;
}

bool TransferService::retry(std::uint64_t id) {
    if (impl_->jobs.count(id) == 0 || !impl_->queue.retry(id)) {
        return false;
    }
    impl_->awaken(id);
    impl_->schedule();
    return true;
}

void TransferService::removeFinished() {
    for (const TransferQueueItem& item : impl_->queue.removeFinished()) {
        impl_->forget(item.id);
    }
    impl_->schedule();
}

void TransferService::clear() {
    std::vector<TransferQueueItem> canceled;
    for (const TransferQueueItem& item : impl_->queue.snapshot()) {
        if (impl_->jobs.count(item.id) != 0 && !isTerminalState(item.state)) {
            canceled.push_back(item);
            canceled.back().state = JobState::Canceled;
        }
    }
    std::vector<std::uint64_t> ids;
    for (const auto& entry : impl_->jobs) {
        ids.push_back(entry.first);
    }
    impl_->queue.clear();
    for (const std::uint64_t id : ids) {
        impl_->forget(id);
    }
    if (onJobFinished) {
        for (const TransferQueueItem& item : canceled) {
            onJobFinished(item);
        }
    }
    impl_->schedule();
}

bool TransferService::hasUnfinishedJobs() const {
    return impl_->anyUnfinished();
}

JobActivity TransferService::activity(std::uint64_t id) const {
    JobActivity activity;
    activity.id = id;
    const auto found = impl_->jobs.find(id);
    if (found == impl_->jobs.end()) {
        return activity;
    }
    const Impl::Job& job = found->second;
    if (job.ranBefore) {
        activity.partialPath = job.partialPath;
    }
    if (job.onWorker && job.samples.size() >= 2) {
        const auto& [firstTime, firstBytes] = job.samples.front();
        const auto& [lastTime, lastBytes] = job.samples.back();
        const double seconds = std::chrono::duration<double>(lastTime - firstTime).count();
        if (seconds > 0.0 && lastBytes >= firstBytes) {
            activity.bytesPerSecond = static_cast<double>(lastBytes - firstBytes) / seconds;
        }
    }
    return activity;
}

void TransferService::stopAllForQuit(std::chrono::milliseconds patience) {
    Impl& impl = *impl_;
    impl.quitting = true;
    const Clock::time_point deadline = Clock::now() + patience;
    {
        std::lock_guard lock(impl.mutex);
        // Runs not begun never begin.
        impl.work.erase(std::remove_if(impl.work.begin(), impl.work.end(),
                                       [](const Impl::Work& item) { return item.id != 0; }),
                        impl.work.end());
    }
    for (auto& entry : impl.jobs) {
        if (entry.second.onWorker) {
            impl.stop(entry.second);
        }
    }
    {
        std::unique_lock lock(impl.mutex);
        impl.settled.wait_until(lock, deadline, [&] { return impl.busyWorkers == 0 && impl.work.empty(); });
    }
    // Nothing of this queue can be resumed after the program ends: every partial goes.
    for (auto& entry : impl.jobs) {
        if (impl.queue.stateOf(entry.first) != JobState::Completed) {
            impl.removePartial(entry.second);
            entry.second.ranBefore = false;
        }
    }
    std::unique_lock lock(impl.mutex);
    impl.settled.wait_until(lock, deadline, [&] { return impl.busyWorkers == 0 && impl.work.empty(); });
}

void TransferService::runWithSession(
    std::function<void(protocol::IRemoteSession* session, const std::string& failure)> task) {
    Impl& impl = *impl_;
    std::shared_ptr<const SessionOpener> opener;
    {
        std::lock_guard lock(impl.mutex);
        opener = impl.opener;
    }
    // Preparations that ended are joined here, so that their threads do not pile up.
    auto ended =
        std::stable_partition(impl.preparations.begin(), impl.preparations.end(),
                              [](const Impl::Preparation& preparation) { return !preparation.done->load(); });
    for (auto it = ended; it != impl.preparations.end(); ++it) {
        it->thread.join();
    }
    impl.preparations.erase(ended, impl.preparations.end());

    auto done = std::make_shared<std::atomic<bool>>(false);
    std::thread thread([opener, done, task = std::move(task)] {
        {
            OpenedSession opened;
            if (opener && *opener) {
                opened = (*opener)();
            } else {
                opened.failure = kNoServerText;
            }
            task(opened.session.get(), opened.session ? std::string() : opened.failure);
        }
        done->store(true);
    });
    impl.preparations.push_back(Impl::Preparation{std::move(thread), std::move(done)});
}

} // namespace zorviftp::transfer
