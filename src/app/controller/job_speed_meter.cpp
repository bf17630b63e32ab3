// Speeds from byte counts over a sliding window.
#include "app/controller/job_speed_meter.h"

namespace zorviftp::app {

JobSpeedMeter::JobSpeedMeter(std::chrono::milliseconds window) : window_(window) {}

void JobSpeedMeter::record(std::uint64_t id, std::uint64_t bytes, std::chrono::milliseconds at) {
    std::deque<Sample>& samples = samples_[id];
    if (!samples.empty() && (bytes < samples.back().bytes || at < samples.back().at)) {
        samples.clear();
    }
    const std::size_t count = samples.size();
    if (count >= 2 && samples[count - 1].bytes == bytes && samples[count - 2].bytes == bytes) {
        // Still no progress: one sample marks the stall and moves with it, so the measure falls to 0
        // once the last progress leaves the window.
        samples.back().at = at;
    } else {
        samples.push_back({at, bytes});
    }
    // The oldest sample kept is the last one at or before the window's start: the measure spans the
    // whole window once there is that much history.
    while (samples.size() > 2 && samples[1].at <= at - window_) {
        samples.pop_front();
    }
}

double JobSpeedMeter::bytesPerSecond(std::uint64_t id, std::chrono::milliseconds now) const {
    const auto found = samples_.find(id);
    if (found == samples_.end() || found->second.size() < 2) {
        return 0.0;
    }
    const std::deque<Sample>& samples = found->second;
    if (now - samples.back().at > window_) {
        return 0.0;
    }
    const auto elapsed = now - samples.front().at;
    if (elapsed.count() <= 0) {
        return 0.0;
    }
    const double bytes = static_cast<double>(samples.back().bytes - samples.front().bytes);
    return bytes * 1000.0 / static_cast<double>(elapsed.count());
}

void JobSpeedMeter::forget(std::uint64_t id) {
    samples_.erase(id);
}

} // namespace zorviftp::app
