// The transfer service: runs the queue's jobs on worker threads, each worker with its own session kept
// open from one file to the next. The queue, the service's own bookkeeping and every observer live on
// the thread that made the service (the window's thread); workers hand their events back to it through
// the poster, so nothing a worker does touches the queue or the widgets.
#pragma once

#include "protocol/remote_session.h"
#include "transfer/transfer_queue.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace zorviftp::transfer {

// A session a worker owns, disconnected when it goes.
struct SessionDisconnector {
    void operator()(protocol::IRemoteSession* session) const noexcept;
};
using WorkerSession = std::unique_ptr<protocol::IRemoteSession, SessionDisconnector>;

struct OpenedSession {
    WorkerSession session; // connected, or null
    std::string failure;   // user-readable, when `session` is null
    bool transient{false}; // the failure may pass when tried again (refused logins never do)
};

// Makes and connects a new session to the server the transfers go to. Called on worker threads, so it
// must not touch the window; it may be called by several workers at once.
using SessionOpener = std::function<OpenedSession()>;

// Runs a function later on the service's own thread, in order. The shell posts through Qt's event
// loop; a test may collect the functions and run them itself.
using ThreadPoster = std::function<void(std::function<void()>)>;

struct TransferServiceSettings {
    std::int32_t concurrentTransfers{2}; // 1-10 jobs at once
    std::int32_t retryLimit{3};          // automatic tries after a transient failure
    bool autoReconnect{true};            // open a worker's session again when the server dropped it
    std::chrono::milliseconds firstRetryPause{std::chrono::seconds(1)}; // doubles with every try
};

// What the service tells about a job, beyond the queue's own record.
struct JobActivity {
    std::uint64_t id{0};
    double bytesPerSecond{0.0}; // over the last few seconds; 0 when not running
    std::string partialPath;    // where a stopped job's bytes wait for Resume; empty when none
};

class TransferService {
public:
    TransferService(TransferQueue& queue, ThreadPoster poster, TransferServiceSettings settings = {});
    // Stops every running job (their partial files stay, as after Pause) and joins the workers.
    ~TransferService();
    TransferService(const TransferService&) = delete;
    TransferService& operator=(const TransferService&) = delete;

    // The server later jobs go to. Workers open their sessions through it when they need one; the
    // sessions of an earlier opener close once their current job ends.
    void setSessionOpener(SessionOpener opener);
    void setSettings(const TransferServiceSettings& settings);
    [[nodiscard]] const TransferServiceSettings& settings() const noexcept;

    // Queues one file; it starts when a worker is free. `size` is the source's size when known.
    [[nodiscard]] std::uint64_t add(JobType type, const std::string& protocolName,
                                    const std::string& localPath, const std::string& remotePath,
                                    std::uint64_t size);

    // The queue controls. A running job stops within a second: Cancel removes its partial file unless
    // it can be resumed (downloads and resumable uploads keep theirs for Retry), Pause keeps it.
    bool cancel(std::uint64_t id);
    bool pause(std::uint64_t id);
    bool resume(std::uint64_t id); // a paused job: queued again, continuing its partial file
    bool retry(std::uint64_t id);  // a failed or canceled job: queued again, continuing when it can
    void removeFinished();         // completed, skipped, failed and canceled jobs leave the queue
    void clear();                  // cancels everything, then empties the queue

    [[nodiscard]] bool hasUnfinishedJobs() const; // queued, running or paused
    [[nodiscard]] JobActivity activity(std::uint64_t id) const;

    // For quitting: stops every running job, waits for the workers to let go of them (at most
    // `patience`), and removes the partial files of jobs that cannot be resumed later.
    void stopAllForQuit(std::chrono::milliseconds patience);

    // Called on the service's thread after each job reaches a final state, and once whenever the last
    // unfinished job finishes.
    std::function<void(const TransferQueueItem&)> onJobFinished;
    std::function<void()> onIdle;

    // Runs `task` on a worker thread of its own with a session from the opener (null, with the
    // opener's failure, when none could be opened): folder walks and other preparation that must not
    // hold the window. The task hands its results back through the poster.
    void
    runWithSession(std::function<void(protocol::IRemoteSession* session, const std::string& failure)> task);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace zorviftp::transfer
