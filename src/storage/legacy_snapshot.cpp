// Reader of the older plain-text snapshot: a header of settings, then one value per line for each site.
#include "storage/legacy_snapshot.h"

#include <fstream>
#include <limits>

namespace zorviftp::storage::detail {

namespace {

// Turns a stream of numbers and whole text lines into a Snapshot. loadLegacySnapshotFromPath reads
// the version and record count, then the settings, then calls readSiteProfile until the count is
// reached or a record fails, and normalises the result. Settings fall back to defaults one by one,
// while a site record is dropped when a required read fails. The helpers share one stream
// position, so the order of calls is the file format.
void discardRestOfLine(std::istream& in) {
    in.ignore(std::numeric_limits<std::streamsize>::max(), '\n');
}

// A number token whose line ends with it; the rest of the line is dropped.
bool readNumberLine(std::istream& in, std::int32_t& target, std::int32_t fallback) {
    if (!readOrDefault(in, target, fallback)) {
        return false;
    }
    // Number extraction stops before the newline: after "21\nbob", a getline without this step
    // would return an empty string instead of "bob".
    discardRestOfLine(in);
    return true;
}

// Consumes exactly one line, so a malformed flag cannot shift the fields after it. False means no
// line was left, and target is then unchanged.
bool readFlagLine(std::istream& in, bool& target, std::int32_t fallback) {
    std::string line;
    if (!readOrDefault(in, line, std::string())) {
        return false;
    }
    target = parseIntOrDefault(line, fallback) != 0;
    return true;
}

bool readIntLine(std::istream& in, std::int32_t& target, std::int32_t fallback) {
    std::string line;
    if (!readOrDefault(in, line, std::string())) {
        return false;
    }
    target = parseIntOrDefault(line, fallback);
    return true;
}

void readSettingsHeader(std::istream& in, AppSettings& settings) {
    std::int32_t autoReconnect = 1;
    (void)readOrDefault(in, autoReconnect, 1);
    // Read as an integer, so 2 counts as on; the bool overload would reject it and store the
    // fallback.
    settings.autoReconnect = autoReconnect != 0;
    (void)readOrDefault(in, settings.concurrentTransfers, 2);
    (void)readOrDefault(in, settings.retryLimit, 3);
    (void)readOrDefault(in, settings.useDarkTheme, true);
    discardRestOfLine(in);
    (void)readOrDefault(in, settings.defaultProtocol, std::string("sftp"));
    (void)readOrDefault(in, settings.operationTimeoutMs, 30000);
    (void)readOrDefault(in, settings.logLevel, 2);
    in >> std::ws;
    if (!readOrDefault(in, settings.uiLayoutJson, std::string("{}")) || settings.uiLayoutJson.empty()) {
        settings.uiLayoutJson = "{}";
    }
}

} // namespace

bool readOrDefault(std::istream& in, std::int32_t& target, std::int32_t fallback) {
    std::int32_t value = 0;
    if (in >> value) {
        target = value;
        return true;
    }
    target = fallback;
    // Without this, later reads on the stream would fail too. Text that is not a number stays
    // unread, so the next read starts on it.
    in.clear();
    return false;
}

bool readOrDefault(std::istream& in, bool& target, bool fallback) {
    bool value = false;
    if (in >> value) {
        target = value;
        return true;
    }
    target = fallback;
    in.clear();
    return false;
}

bool readOrDefault(std::istream& in, std::string& target, const std::string& fallback) {
    std::string value;
    if (std::getline(in, value)) {
        target = std::move(value);
        return true;
    }
    target = fallback;
    in.clear();
    return false;
}

bool readSiteProfile(std::istream& in, SiteProfile& profile) {
    // The && chain runs in file order and stops at the first failure. A port of "abc" stores 21
    // but still rejects the record, leaving the profile partly filled.
    const bool identity = readNumberLine(in, profile.id, 0) && readOrDefault(in, profile.name, {}) &&
                          readOrDefault(in, profile.protocol, {}) && readOrDefault(in, profile.host, {}) &&
                          readNumberLine(in, profile.port, 21);
    const bool access = identity && readOrDefault(in, profile.user, {}) &&
                        readOrDefault(in, profile.secretRef, {}) &&
                        readOrDefault(in, profile.localRoot, {}) &&
                        readOrDefault(in, profile.remoteRoot, {}) && readNumberLine(in, profile.status, 1);
    if (!access) {
        return false;
    }
    // A missing group is not fatal: it reads as "General" and the record goes on.
    (void)readOrDefault(in, profile.profileGroup, std::string("General"));
    std::string mode;
    if (!readFlagLine(in, profile.favorite, 0) || !readFlagLine(in, profile.quickConnect, 0) ||
        !readFlagLine(in, profile.autoConnect, 0) || !readOrDefault(in, mode, {})) {
        return false;
    }
    profile.transferMode = transferModeFromString(mode);
    return readIntLine(in, profile.connectTimeoutMs, 10000) &&
           readIntLine(in, profile.transferTimeoutMs, 60000) && readFlagLine(in, profile.useEncryption, 1);
}

Snapshot legacyToCurrent(const Snapshot& snapshot) {
    return normalizeSnapshot(snapshot);
}

std::optional<Snapshot> loadLegacySnapshotFromPath(const std::string& path) {
    std::ifstream in(path);
    if (!in) {
        return std::nullopt;
    }
    Snapshot snapshot;
    std::uint64_t announced = 0;
    if (!(in >> snapshot.version) || !(in >> announced)) {
        return std::nullopt;
    }
    readSettingsHeader(in, snapshot.settings);
    in.clear();
    snapshot.sites.clear();
    // The count is an upper limit, not a promise: if 5 are announced and the third record is cut
    // short, the loop breaks and 2 sites are kept.
    for (std::uint64_t index = 0; index < announced; ++index) {
        SiteProfile profile;
        if (!readSiteProfile(in, profile)) {
            break;
        }
        normalizeSiteProfile(profile);
        snapshot.sites.push_back(std::move(profile));
    }
    return legacyToCurrent(snapshot);
}

} // namespace zorviftp::storage::detail
