// The values saved connections and application settings live in (SiteProfile, AppSettings, Snapshot,
// TransferMode) and the normalisation every stored or loaded snapshot goes through.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace zorviftp::storage {

enum class TransferMode : std::int32_t { Binary = 0, Ascii = 1, Eager = 2 };

// One saved connection. The comments name the column of the site database where the name differs.
struct SiteProfile {
    std::int32_t id{0}; // 0: not assigned yet
    std::string name;
    std::string protocol;
    std::string host;
    std::int32_t port{21};
    std::string user;
    std::string secretRef;    // secret_ref: where the password is kept in the keyring, never the password
    std::string localRoot;    // local_root
    std::string remoteRoot;   // remote_root
    std::int32_t status{1};   // 1 active, 2 inactive; other values are carried as they are
    std::string profileGroup; // profile_group
    bool favorite{false};
    bool quickConnect{false};                        // quick_connect: the most recently used connection
    bool autoConnect{false};                         // auto_connect
    TransferMode transferMode{TransferMode::Binary}; // transfer_mode, stored as its text form
    std::int32_t connectTimeoutMs{10000};            // connect_timeout_ms
    std::int32_t transferTimeoutMs{60000};           // transfer_timeout_ms
    bool useEncryption{true};                        // use_encryption
    // key_file: the private key an SFTP login offers (a path on this computer); empty for none
    std::string keyFile;
    // key_secret_ref: where the key's passphrase is kept in the keyring, never the passphrase
    std::string keySecretRef;
    // Remote folders the user bookmarked on this server, in the order they are offered (the rows of
    // site_bookmarks, not a column).
    std::vector<std::string> bookmarks;

    friend bool operator==(const SiteProfile&, const SiteProfile&) = default;
};

struct AppSettings {
    bool autoReconnect{true};
    std::int32_t concurrentTransfers{2};
    std::int32_t retryLimit{3};
    bool useDarkTheme{true};
    std::string defaultProtocol{"sftp"};
    std::int32_t operationTimeoutMs{30000};
    std::int32_t logLevel{2};
    std::string uiLayoutJson{"{}"};

    friend bool operator==(const AppSettings&, const AppSettings&) = default;
};

inline constexpr std::int32_t kCurrentSnapshotVersion = 3;

struct Snapshot {
    std::int32_t version{kCurrentSnapshotVersion};
    std::vector<SiteProfile> sites;
    AppSettings settings;

    friend bool operator==(const Snapshot&, const Snapshot&) = default;
};

// Helpers of the store, reachable by the tests.
namespace detail {

// "ascii" for Ascii, "eager" for Eager, "binary" for every other value.
[[nodiscard]] std::string transferModeToString(TransferMode mode);
// Exactly "ascii" or "eager" (lower case) name their modes; everything else is Binary.
[[nodiscard]] TransferMode transferModeFromString(const std::string& text);
// The value when it names a mode (0..2), else Binary.
[[nodiscard]] TransferMode normalizeTransferModeInt(std::int32_t value);
// "General" for the empty text, anything else unchanged (no trimming).
[[nodiscard]] std::string normalizeGroup(const std::string& group);
// Port, group, time-outs and transfer mode brought into range; text fields stay byte for byte.
void normalizeSiteProfile(SiteProfile& profile);
// A version-3 snapshot without sites holding the given settings with empty or out-of-range values defaulted.
[[nodiscard]] Snapshot applyDefaults(AppSettings settings);
// Version 3, defaulted settings and every site normalised; no site is dropped or reordered.
[[nodiscard]] Snapshot normalizeSnapshot(Snapshot snapshot);
// The leading decimal integer of the text (leading blanks and a sign allowed), or the fallback when there
// is none or it does not fit in 32 bits.
[[nodiscard]] std::int32_t parseIntOrDefault(const std::string& text, std::int32_t fallback);

} // namespace detail

} // namespace zorviftp::storage
