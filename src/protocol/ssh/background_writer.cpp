// The download's writer thread.
#include "protocol/ssh/background_writer.h"

#include <utility>

namespace zorviftp::protocol::ssh::detail {

// Passes a download's bytes to another sink, at first on the caller's thread, then through a
// bounded queue to one worker. While the total stays within 1 MiB, write() calls the sink
// directly: after 1,000,000 bytes, 40,000 more still go straight, and the next 10,000 start the
// thread. From then on blocks are written in order outside the lock, and a failed one is
// remembered. startOver() drains the queue before it touches the sink; finish() lets the queue
// empty and joins the thread.
bool BackgroundWriter::write(const char* data, std::size_t size) {
    if (!thread_.joinable()) {
        if (handedOver_ + size <= directBytes) {
            handedOver_ += size;
            return sink_.write(data, size);
        }
        thread_ = std::thread([this] { run(); });
    }
    handedOver_ += size;
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return failed_ || queue_.size() < blocksAtMost; });
    if (failed_) {
        return false;
    }
    std::string block;
    if (!spare_.empty()) {
        block = std::move(spare_.back());
        spare_.pop_back();
    }
    block.assign(data, size);
    queue_.push_back(std::move(block));
    changed_.notify_all();
    return true;
}

bool BackgroundWriter::startOver() {
    drain();
    const std::lock_guard lock(mutex_);
    return !failed_ && sink_.startOver();
}

bool BackgroundWriter::finish() {
    if (thread_.joinable()) {
        {
            const std::lock_guard lock(mutex_);
            closing_ = true;
        }
        changed_.notify_all();
        thread_.join();
    }
    const std::lock_guard lock(mutex_);
    return !failed_;
}

void BackgroundWriter::drain() {
    std::unique_lock lock(mutex_);
    // An empty queue is not enough: the worker takes a block out before writing it, and writing_
    // covers that gap.
    changed_.wait(lock, [&] { return failed_ || (queue_.empty() && !writing_); });
}

void BackgroundWriter::run() {
    std::unique_lock lock(mutex_);
    for (;;) {
        changed_.wait(lock, [&] { return closing_ || !queue_.empty(); });
        if (queue_.empty()) {
            return; // closing, and everything is written
        }
        std::string block = std::move(queue_.front());
        queue_.pop_front();
        writing_ = true;
        lock.unlock();
        // After a failure the remaining blocks are still taken out but dropped, so the queue
        // empties and finish() can return.
        const bool ok = failed_ ? false : sink_.write(block.data(), block.size());
        lock.lock();
        writing_ = false;
        failed_ = failed_ || !ok;
        if (spare_.size() < blocksAtMost) {
            spare_.push_back(std::move(block));
        }
        changed_.notify_all();
    }
}

} // namespace zorviftp::protocol::ssh::detail
