// The install tracker: a random install identifier kept in a small state file, reported once as a
// registration and afterwards as a heartbeat at most once per interval, each as a JSON HTTP POST.
#pragma once

#include <chrono>
#include <cstdint>
#include <ratio>
#include <string>
#include <string_view>

namespace zorviftp::platform {

using TrackerHours = std::chrono::duration<std::int64_t, std::ratio<3600>>;

struct InstallTrackerConfig {
    std::string stateFilePath;
    std::string endpointUrl; // empty: not configured, nothing is sent
    std::string appVersion;
    std::string platform;
    std::string installSource; // free label, may be empty
    TrackerHours heartbeatInterval{72};
};

class InstallTracker {
public:
    struct State {
        std::string installId;
        std::int64_t firstSeenAt{0};     // Unix seconds
        std::int64_t lastHeartbeatAt{0}; // Unix seconds
        bool registered{false};
    };

    explicit InstallTracker(InstallTrackerConfig config);

    // Loads the state, makes sure an identifier exists on disk, then sends whatever event is due. True
    // when everything due was done without error; otherwise `lastError` says why. Blocks for at most the
    // connection and transfer time-outs (5 and 15 seconds).
    [[nodiscard]] bool sync();

    [[nodiscard]] std::string installId() const;
    [[nodiscard]] std::string lastError() const;
    [[nodiscard]] const State& state() const noexcept { return state_; }

    // Replaces the state with the file's content; a missing or unreadable file gives the initial state.
    bool loadState(); // always true
    // Writes the state file, creating its folder first. False when it cannot be written completely.
    [[nodiscard]] bool saveState() const;
    // Creates and saves an identifier when there is none yet.
    [[nodiscard]] bool ensureInstallId();
    [[nodiscard]] bool shouldSendHeartbeat(std::int64_t now) const;
    // Posts one event to the endpoint; true for a 2xx answer.
    [[nodiscard]] bool sendEvent(const char* eventType, std::int64_t sentAt);

private:
    InstallTrackerConfig config_;
    State state_;
    std::string lastError_;
};

namespace detail {

// The inside of a JSON string for `text`: quotes, backslashes and control bytes escaped, bytes that are
// not valid UTF-8 replaced by U+FFFD, so that no input can break the event body.
[[nodiscard]] std::string jsonEscape(std::string_view text);

} // namespace detail

} // namespace zorviftp::platform
