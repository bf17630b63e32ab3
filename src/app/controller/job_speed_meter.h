// The speed of each running job, measured from its successive byte counts: the bytes moved since the
// oldest sample of the last few seconds, over the time since then. A job whose count stops growing slows
// down to 0 within that window; a count that goes back (a job that started over) starts a new measure.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <map>

namespace zorviftp::app {

class JobSpeedMeter {
public:
    explicit JobSpeedMeter(std::chrono::milliseconds window = std::chrono::seconds(3));

    // The job's byte count at the time `at` (any steady time line; only differences count).
    void record(std::uint64_t id, std::uint64_t bytes, std::chrono::milliseconds at);
    // Bytes per second at the time `now`; 0 before two samples or after none within the window.
    [[nodiscard]] double bytesPerSecond(std::uint64_t id, std::chrono::milliseconds now) const;
    // Drops every sample of the job.
    void forget(std::uint64_t id);
    // Drops the jobs `keep` says false for.
    template <typename Keep> void retainIf(Keep keep) {
        std::erase_if(samples_, [&keep](const auto& entry) { return !keep(entry.first); });
    }

private:
    struct Sample {
        std::chrono::milliseconds at;
        std::uint64_t bytes;
    };
    std::chrono::milliseconds window_;
    std::map<std::uint64_t, std::deque<Sample>> samples_;
};

} // namespace zorviftp::app
