// A download sink in front of another that hands large downloads' bytes to a thread of its own, so
// that the local file's writes run while the next replies come in. The first bytes go straight
// through (a small file costs no thread); memory stays within a few blocks.
#pragma once

#include "protocol/ssh/sftp_transfers.h"

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace zorviftp::protocol::ssh::detail {

class BackgroundWriter final : public DownloadSink {
public:
    explicit BackgroundWriter(DownloadSink& sink) : sink_(sink) {}
    ~BackgroundWriter() override { (void)finish(); }
    BackgroundWriter(const BackgroundWriter&) = delete;
    BackgroundWriter& operator=(const BackgroundWriter&) = delete;

    // False once a write of the thread failed (the bytes handed over since are dropped).
    [[nodiscard]] bool write(const char* data, std::size_t size) override;
    [[nodiscard]] bool startOver() override;
    // Waits until every byte handed over is written; false when one write failed.
    [[nodiscard]] bool finish();

private:
    void drain();
    void run();

    // Bytes that go straight through before the thread starts.
    static constexpr std::uint64_t directBytes = 1024 * 1024;
    static constexpr std::size_t blocksAtMost = 8;

    DownloadSink& sink_;
    std::uint64_t handedOver_{0};
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<std::string> queue_;
    std::vector<std::string> spare_; // emptied blocks, reused
    bool writing_{false};            // the thread holds a block
    bool failed_{false};
    bool closing_{false};
    std::thread thread_;
};

} // namespace zorviftp::protocol::ssh::detail
