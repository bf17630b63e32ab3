// Fuzzes the install tracker's key=value state file: any content must load, survive a save and a second
// load unchanged, give a defined heartbeat decision for any clock, and yield an identifier that cannot
// break the JSON event body.
#include "platform/install_tracker.h"

#include "fuzz_support.h"

#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>

namespace {

using zorviftp::fuzz::require;
using zorviftp::platform::InstallTracker;
using zorviftp::platform::InstallTrackerConfig;

bool sameState(const InstallTracker::State& a, const InstallTracker::State& b) {
    return a.installId == b.installId && a.firstSeenAt == b.firstSeenAt &&
           a.lastHeartbeatAt == b.lastHeartbeatAt && a.registered == b.registered;
}

// The escaped text stands between two double quotes of the event body: no raw quote, no raw control
// byte, every backslash starts a complete escape, and the result is valid UTF-8.
void requireJsonStringContent(const std::string& escaped) {
    require(zorviftp::fuzz::isValidUtf8(escaped), "escaped identifier is valid UTF-8");
    for (std::size_t i = 0; i < escaped.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(escaped[i]);
        require(c != '"' && c >= 0x20, "no raw quote or control byte in the escaped identifier");
        if (c != '\\') {
            continue;
        }
        require(i + 1 < escaped.size(), "a backslash is never the last byte");
        const char next = escaped[++i];
        if (next == 'u') {
            require(i + 4 < escaped.size(), "a \\u escape has four digits");
            i += 4;
        } else {
            require(std::string("\"\\/bfnrt").find(next) != std::string::npos, "a known escape letter");
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const zorviftp::fuzz::ScratchFile file("zorviftp-fuzz-tracker-state");
    file.write(data, size);

    InstallTrackerConfig config;
    config.stateFilePath = file.path();
    InstallTracker tracker(config);
    tracker.loadState();
    const InstallTracker::State loaded = tracker.state();

    // Whatever the file held, the decision is defined for every clock value (no overflow on the way).
    for (const std::int64_t now : {std::numeric_limits<std::int64_t>::min(), std::int64_t{0},
                                   loaded.lastHeartbeatAt, std::numeric_limits<std::int64_t>::max()}) {
        (void)tracker.shouldSendHeartbeat(now);
    }
    requireJsonStringContent(zorviftp::platform::detail::jsonEscape(loaded.installId));

    // What the tracker writes back, it reads again as the same state.
    require(tracker.saveState(), "the state file can be written back");
    InstallTracker reloaded(config);
    reloaded.loadState();
    require(sameState(reloaded.state(), loaded), "the saved state loads unchanged");
    return 0;
}
