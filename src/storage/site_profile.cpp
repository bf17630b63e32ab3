// Text forms of TransferMode and the normalisation of site profiles, settings and snapshots.
#include "storage/site_profile.h"

#include <charconv>

namespace zorviftp::storage::detail {

namespace {

// Turns incomplete or out-of-range values into usable ones and converts transfer modes and whole
// numbers from text. No function here reports an error: what cannot be used gives way to a default
// or to the caller's fallback. normalizeSnapshot reaches furthest, running applyDefaults over the
// settings and normalizeSiteProfile over each site, and it drops no site.
constexpr std::int32_t kDefaultPort = 21;
constexpr std::int32_t kMaxPort = 65535;
constexpr std::int32_t kDefaultConnectTimeoutMs = 10000;
constexpr std::int32_t kDefaultTransferTimeoutMs = 60000;
constexpr std::int32_t kDefaultOperationTimeoutMs = 30000;

bool isAsciiSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

} // namespace

std::string transferModeToString(TransferMode mode) {
    switch (mode) {
    case TransferMode::Ascii:
        return "ascii";
    case TransferMode::Eager:
        return "eager";
    // Serves Binary and also a value outside the enumeration, in line with transferModeFromString,
    // which reads unknown text as Binary.
    default:
        return "binary";
    }
}

TransferMode transferModeFromString(const std::string& text) {
    if (text == "ascii") {
        return TransferMode::Ascii;
    }
    if (text == "eager") {
        return TransferMode::Eager;
    }
    return TransferMode::Binary;
}

TransferMode normalizeTransferModeInt(std::int32_t value) {
    return value >= 0 && value <= 2 ? static_cast<TransferMode>(value) : TransferMode::Binary;
}

std::string normalizeGroup(const std::string& group) {
    return group.empty() ? std::string("General") : group;
}

// Unlike SiteManager::normalizeForStorage, this trims no text and leaves name, host and protocol
// alone; it does bring the transfer mode into range.
void normalizeSiteProfile(SiteProfile& profile) {
    if (profile.port <= 0 || profile.port > kMaxPort) {
        profile.port = kDefaultPort;
    }
    profile.profileGroup = normalizeGroup(profile.profileGroup);
    if (profile.connectTimeoutMs <= 0) {
        profile.connectTimeoutMs = kDefaultConnectTimeoutMs;
    }
    if (profile.transferTimeoutMs <= 0) {
        profile.transferTimeoutMs = kDefaultTransferTimeoutMs;
    }
    profile.transferMode = normalizeTransferModeInt(static_cast<std::int32_t>(profile.transferMode));
}

Snapshot applyDefaults(AppSettings settings) {
    if (settings.defaultProtocol.empty()) {
        settings.defaultProtocol = "sftp";
    }
    if (settings.operationTimeoutMs <= 0) {
        settings.operationTimeoutMs = kDefaultOperationTimeoutMs;
    }
    if (settings.logLevel < 0) {
        settings.logLevel = 0;
    }
    if (settings.uiLayoutJson.empty()) {
        settings.uiLayoutJson = "{}";
    }
    Snapshot snapshot;
    snapshot.version = kCurrentSnapshotVersion;
    snapshot.settings = std::move(settings);
    return snapshot;
}

Snapshot normalizeSnapshot(Snapshot snapshot) {
    snapshot.version = kCurrentSnapshotVersion;
    // Only the settings are taken from the result, because applyDefaults builds a fresh snapshot
    // that does not contain these sites.
    snapshot.settings = applyDefaults(std::move(snapshot.settings)).settings;
    for (auto& site : snapshot.sites) {
        normalizeSiteProfile(site);
    }
    return snapshot;
}

std::int32_t parseIntOrDefault(const std::string& text, std::int32_t fallback) {
    const char* first = text.data();
    const char* const last = text.data() + text.size();
    while (first != last && isAsciiSpace(*first)) {
        ++first;
    }
    // from_chars takes a minus sign but not a plus sign.
    if (first != last && *first == '+' && first + 1 != last && *(first + 1) != '-') {
        // "+5" is read as 5, while "+-5" keeps its plus sign, so from_chars fails and the fallback
        // is returned.
        ++first;
    }
    std::int32_t value = 0;
    const auto [end, error] = std::from_chars(first, last, value);
    // A number too large for 32 bits, such as 3000000000, sets the error and gives the fallback,
    // as does empty text. Characters after the digits are ignored: "12 ms" gives 12.
    if (error != std::errc() || end == first) {
        return fallback;
    }
    return value;
}

} // namespace zorviftp::storage::detail
