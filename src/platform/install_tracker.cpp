// Install tracker: the key=value state file, the random identifier, the heartbeat rule, the JSON event
// body and its HTTP POST through libcurl.
#include "platform/install_tracker.h"

#include "logging/logger.h"

#include <curl/curl.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <locale>
#include <memory>
#include <random>
#include <system_error>
#include <utility>

namespace zorviftp::platform {

namespace {

// Keeps a small record of this installation on disk and reports it to an HTTP endpoint. The main
// path is sync: it reads the state file into state_, creates and saves an identifier if there is
// none, then sends a registration or a due heartbeat and saves the state again once the endpoint
// has accepted it. An event runs from eventBody through jsonEscape into a libcurl request. state_
// and lastError_ are shared by the methods without a lock, so calls on one object must not
// overlap.
constexpr std::int64_t kSecondsPerHour = 3600;
// The whole request, connecting included, has to fit in this time. Both limits are long because
// curl_easy_setopt is variadic and reads a long for these options.
constexpr long kTransferTimeoutSeconds = 15;
constexpr long kConnectTimeoutSeconds = 5;

// Lets the early returns in sendEvent release the handle without a clean-up call of their own.
struct CurlEasyDeleter {
    void operator()(CURL* handle) const noexcept { curl_easy_cleanup(handle); }
};
using CurlEasyHandle = std::unique_ptr<CURL, CurlEasyDeleter>;

struct CurlListDeleter {
    void operator()(curl_slist* list) const noexcept { curl_slist_free_all(list); }
};
using CurlHeaderList = std::unique_ptr<curl_slist, CurlListDeleter>;

// Text of blanks alone gives the empty string. For " 42\r" first is 1 and last is 2, so two
// characters are kept; this also lets a state file with CRLF line ends be read.
std::string trim(std::string text) {
    constexpr const char* kBlanks = " \r\n\t";
    const std::size_t first = text.find_first_not_of(kBlanks);
    if (first == std::string::npos) {
        return {};
    }
    const std::size_t last = text.find_last_not_of(kBlanks);
    return text.substr(first, last - first + 1);
}

// Leading blanks and a sign are accepted, reading stops at the first other character, no digit gives 0.
std::int64_t parseSeconds(const std::string& value) {
    // strtoll clamps a number too large for 64 bits to the nearest limit instead of wrapping, so
    // the result can be an extreme value that shouldSendHeartbeat has to cope with.
    return static_cast<std::int64_t>(std::strtoll(value.c_str(), nullptr, 10));
}

// Each character takes its own draw from the device and carries 4 random bits. The device is
// passed by reference because it cannot be copied.
std::string randomHex(std::size_t count, std::random_device& device) {
    constexpr const char* kDigits = "0123456789abcdef";
    std::uniform_int_distribution<int> digit(0, 15);
    std::string text;
    text.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        text.push_back(kDigits[digit(device)]);
    }
    return text;
}

// Empty when the system offers no random source.
std::string generateInstallId() {
    try {
        std::random_device device;
        // Groups of 8, 4, 4, 4 and 12 digits give 36 characters with the dashes. All 32 digits are
        // random; none is set to mark a UUID version. The groups may be evaluated in any order,
        // which makes no difference to random text.
        return randomHex(8, device) + "-" + randomHex(4, device) + "-" + randomHex(4, device) + "-" +
               randomHex(4, device) + "-" + randomHex(12, device);
    } catch (const std::exception&) {
        return {};
    }
}

// Wall-clock time, because the value is stored and compared in a later run; a steady clock's
// readings mean nothing after a restart.
std::int64_t unixNow() {
    const auto sinceEpoch = std::chrono::system_clock::now().time_since_epoch();
    return static_cast<std::int64_t>(std::chrono::duration_cast<std::chrono::seconds>(sinceEpoch).count());
}

// Without a write function libcurl prints the answer to standard output. The full byte count has
// to be returned, as a smaller one makes libcurl abort the transfer.
std::size_t discardResponse(char* /*data*/, std::size_t size, std::size_t count, void* /*userdata*/) {
    return size * count;
}

std::string eventBody(const char* eventType, const InstallTracker::State& state,
                      const InstallTrackerConfig& config, std::int64_t sentAt) {
    using detail::jsonEscape;
    // Text goes through jsonEscape and stands in quotes; the two times are plain numbers, for
    // example "sent_at":1700000000.
    std::string body = "{\"event_type\":\"";
    body += jsonEscape(eventType);
    body += "\",\"install_id\":\"";
    body += jsonEscape(state.installId);
    body += "\",\"app_version\":\"";
    body += jsonEscape(config.appVersion);
    body += "\",\"platform\":\"";
    body += jsonEscape(config.platform);
    body += "\",\"install_source\":\"";
    body += jsonEscape(config.installSource);
    body += "\",\"first_seen_at\":";
    body += std::to_string(state.firstSeenAt);
    body += ",\"sent_at\":";
    body += std::to_string(sentAt);
    body += "}";
    return body;
}

// Applies the request options in order and stops at the first one libcurl refuses.
CURLcode configureRequest(CURL* handle, curl_slist* headers, const std::string& url,
                          const std::string& body) {
    CURLcode code = curl_easy_setopt(handle, CURLOPT_URL, url.c_str());
    // The address comes from the environment: only HTTP(S) may be spoken to it, and no redirect is followed.
    if (code == CURLE_OK) {
        code = curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "http,https");
    }
    if (code == CURLE_OK) {
        code = curl_easy_setopt(handle, CURLOPT_POST, 1L);
    }
    if (code == CURLE_OK) {
        // libcurl keeps this pointer and does not copy the text, so `body` must live, unchanged,
        // until the transfer is over. The header list below is held the same way.
        code = curl_easy_setopt(handle, CURLOPT_POSTFIELDS, body.c_str());
    }
    if (code == CURLE_OK) {
        // The cast matters: a variadic call does not convert the size_t to the long that libcurl
        // reads.
        code = curl_easy_setopt(handle, CURLOPT_POSTFIELDSIZE, static_cast<long>(body.size()));
    }
    if (code == CURLE_OK) {
        code = curl_easy_setopt(handle, CURLOPT_HTTPHEADER, headers);
    }
    if (code == CURLE_OK) {
        code = curl_easy_setopt(handle, CURLOPT_TIMEOUT, kTransferTimeoutSeconds);
    }
    if (code == CURLE_OK) {
        code = curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT, kConnectTimeoutSeconds);
    }
    if (code == CURLE_OK) {
        code = curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, discardResponse);
    }
    // Time-outs must not be delivered by signals: other threads may exist in the process.
    if (code == CURLE_OK) {
        code = curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
    }
    return code;
}

// Length of the valid UTF-8 sequence at the start of `text`, or 0 when it does not start with one.
std::size_t utf8SequenceLength(std::string_view text) {
    // Plain char may be signed, and a byte such as 0xC3 would then compare as a negative number.
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const auto continuationAt = [&](std::size_t i, unsigned char low = 0x80, unsigned char high = 0xBF) {
        return i < text.size() && byte(i) >= low && byte(i) <= high;
    };
    // Reads the first byte unchecked, so `text` must not be empty; jsonEscape calls this with at
    // least one byte left.
    const unsigned char lead = byte(0);
    if (lead < 0x80) {
        return 1;
    }
    // C0 and C1 are left out because they could start only overlong forms. C3 A9 gives 2; C3 28
    // gives 0, since 28 is no continuation byte.
    if (lead >= 0xC2 && lead <= 0xDF) {
        return continuationAt(1) ? 2 : 0;
    }
    if (lead >= 0xE0 && lead <= 0xEF) {
        // No overlong forms (E0 80..9F) and no surrogates (ED A0..BF).
        const unsigned char low = lead == 0xE0 ? 0xA0 : 0x80;
        const unsigned char high = lead == 0xED ? 0x9F : 0xBF;
        // E2 82 AC, the euro sign, gives 3; ED A0 80, a surrogate, fails on its second byte and
        // gives 0. A text that ends too early also gives 0, as continuationAt checks the size
        // first.
        return continuationAt(1, low, high) && continuationAt(2) ? 3 : 0;
    }
    if (lead >= 0xF0 && lead <= 0xF4) {
        // No overlong forms (F0 80..8F) and nothing above U+10FFFF (F4 90..BF).
        const unsigned char low = lead == 0xF0 ? 0x90 : 0x80;
        const unsigned char high = lead == 0xF4 ? 0x8F : 0xBF;
        // F4 8F BF BF is U+10FFFF, the last code point, and gives 4; F4 90 80 80 gives 0.
        return continuationAt(1, low, high) && continuationAt(2) && continuationAt(3) ? 4 : 0;
    }
    // Reached by a continuation byte with no lead before it (80..BF), by C0 and C1, and by F5..FF.
    return 0;
}

} // namespace

namespace detail {

std::string jsonEscape(std::string_view text) {
    constexpr const char* kHex = "0123456789abcdef";
    std::string escaped;
    escaped.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        switch (c) {
        case '\t':
            escaped += "\\t";
            break;
        case '\n':
            escaped += "\\n";
            break;
        case '\r':
            escaped += "\\r";
            break;
        case '"':
            escaped += "\\\"";
            break;
        case '\\':
            escaped += "\\\\";
            break;
        default:
            if (c < 0x20) {
                escaped += "\\u00";
                escaped += kHex[c >> 4];
                escaped += kHex[c & 0x0F];
            } else if (const std::size_t length = utf8SequenceLength(text.substr(i)); length == 0) {
                escaped += "\\ufffd";
            } else {
                escaped.append(text.substr(i, length));
                i += length;
                // i already stands behind the sequence; the shared ++i below would swallow the
                // next byte.
                continue;
            }
            break;
        }
        ++i;
    }
    return escaped;
}

} // namespace detail

// Stores the settings and nothing more; no file or network is touched before loadState or sync is
// called.
InstallTracker::InstallTracker(InstallTrackerConfig config) : config_(std::move(config)) {}

std::string InstallTracker::installId() const {
    return state_.installId;
}

std::string InstallTracker::lastError() const {
    return lastError_;
}

bool InstallTracker::loadState() {
    // Reset first, so that a key the file lacks gets its initial value and not one from an earlier
    // load.
    state_ = State{};
    std::ifstream in(config_.stateFilePath, std::ios::in | std::ios::binary);
    if (!in) {
        return true;
    }
    std::string line;
    while (std::getline(in, line)) {
        // The first "=" splits the line, so "a=b=c" has the value "b=c". Lines without one and
        // unknown keys are ignored; of a repeated key the last line counts.
        const std::size_t equals = line.find('=');
        if (equals == std::string::npos) {
            continue;
        }
        const std::string key = trim(line.substr(0, equals));
        const std::string value = trim(line.substr(equals + 1));
        if (key == "install_id") {
            state_.installId = value;
        } else if (key == "first_seen_at") {
            state_.firstSeenAt = parseSeconds(value);
        } else if (key == "last_heartbeat_at") {
            state_.lastHeartbeatAt = parseSeconds(value);
        } else if (key == "registered") {
            state_.registered = value == "1" || value == "true";
        }
    }
    return true;
}

bool InstallTracker::saveState() const {
    const std::filesystem::path path(config_.stateFilePath);
    if (path.has_parent_path()) {
        std::error_code ignored; // an unusable folder shows up when the file is opened
        std::filesystem::create_directories(path.parent_path(), ignored);
    }
    std::ofstream out(path, std::ios::out | std::ios::trunc | std::ios::binary);
    if (!out) {
        return false;
    }
    // A global locale with digit grouping could write 1,700,000,000, which parseSeconds would read
    // back as 1.
    out.imbue(std::locale::classic());
    out << "install_id=" << state_.installId << '\n'
        << "first_seen_at=" << state_.firstSeenAt << '\n'
        << "last_heartbeat_at=" << state_.lastHeartbeatAt << '\n'
        << "registered=" << (state_.registered ? '1' : '0') << '\n';
    out.close();
    // A full disk shows up only here; a half-written file must not count as saved.
    return !out.fail();
}

bool InstallTracker::ensureInstallId() {
    if (!state_.installId.empty()) {
        return true;
    }
    std::string id = generateInstallId();
    if (id.empty()) {
        return false;
    }
    state_.installId = std::move(id);
    // A file that has a first-seen time but no identifier keeps that time.
    if (state_.firstSeenAt == 0) {
        state_.firstSeenAt = unixNow();
    }
    return saveState();
}

bool InstallTracker::shouldSendHeartbeat(std::int64_t now) const {
    // 0 stands for no heartbeat so far, so an event is due at once.
    if (!state_.registered || state_.lastHeartbeatAt == 0) {
        return true;
    }
    // Wide arithmetic: a damaged state file may hold any 64-bit value.
    const __int128 due = static_cast<__int128>(state_.lastHeartbeatAt) +
                         static_cast<__int128>(config_.heartbeatInterval.count()) * kSecondsPerHour;
    // 72 hours are 259200 seconds: after a heartbeat at 1000000 the next is due at 1259200, so
    // 1259199 gives false and 1259200 gives true.
    return static_cast<__int128>(now) >= due;
}

bool InstallTracker::sendEvent(const char* eventType, std::int64_t sentAt) {
    if (config_.endpointUrl.empty()) {
        lastError_ = "tracking endpoint not configured";
        return false;
    }
    const std::string body = eventBody(eventType == nullptr ? "" : eventType, state_, config_, sentAt);

    CurlEasyHandle handle(curl_easy_init());
    if (!handle) {
        lastError_ = "curl initialization failed";
        return false;
    }
    CurlHeaderList headers(curl_slist_append(nullptr, "Content-Type: application/json"));
    if (!headers) {
        lastError_ = "curl initialization failed";
        return false;
    }
    CURLcode code = configureRequest(handle.get(), headers.get(), config_.endpointUrl, body);
    if (code == CURLE_OK) {
        code = curl_easy_perform(handle.get());
    }
    if (code != CURLE_OK) {
        lastError_ = curl_easy_strerror(code);
        return false;
    }
    long status = 0;
    if (curl_easy_getinfo(handle.get(), CURLINFO_RESPONSE_CODE, &status) != CURLE_OK) {
        status = 0;
    }
    // An HTTP error status does not make curl_easy_perform fail, so it is tested here. A redirect
    // such as 302 counts as a failure too, and so does 0, when no status was received.
    if (status < 200 || status > 299) {
        lastError_ = "tracking endpoint returned HTTP " + std::to_string(status);
        return false;
    }
    lastError_.clear();
    return true;
}

bool InstallTracker::sync() {
    auto& log = logging::Logger::global();
    loadState();
    if (!ensureInstallId()) {
        lastError_ = "unable to persist install tracker state";
        log.warning("Install tracking: failed to save initial state");
        return false;
    }
    const std::int64_t now = unixNow();
    // Tested after ensureInstallId, so the identifier and the first-seen time are on disk even
    // when nothing is sent.
    if (config_.endpointUrl.empty()) {
        log.info("Install tracking: endpoint not configured, state prepared only");
        return true;
    }
    if (state_.registered) {
        if (!shouldSendHeartbeat(now)) {
            return true;
        }
        if (!sendEvent("install_heartbeat", now)) {
            log.warning("Install tracking heartbeat failed: " + lastError_);
            return false;
        }
        // Moved on only after a 2xx answer, so a failed heartbeat is due again at the next sync
        // and not a whole interval later.
        state_.lastHeartbeatAt = now;
        (void)saveState();
        log.info("Install tracking: heartbeat sent");
        return true;
    }
    if (!sendEvent("install_registered", now)) {
        log.warning("Install tracking register failed: " + lastError_);
        return false;
    }
    state_.registered = true;
    // The registration also counts as a heartbeat, so the first real one follows a full interval
    // later. The event has been accepted by now, which is why a failed save does not turn the
    // result into false.
    state_.lastHeartbeatAt = now;
    (void)saveState();
    log.info("Install tracking: install registered");
    return true;
}

} // namespace zorviftp::platform
