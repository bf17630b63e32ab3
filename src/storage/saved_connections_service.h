// The saved connections as one service: the site database (opened at start, a damaged file set aside),
// the sites in memory, the passwords in the keyring under references (never in the database), the move
// of older databases' passwords into the keyring, and the import of another site database. Every change
// is written as a change (what was before and what is now), so that another copy of the program working
// on the same file keeps its own changes. The shell turns the results into questions and messages.
#pragma once

#include "storage/persistent_store.h"
#include "storage/secret_store.h"
#include "storage/site_manager.h"
#include "storage/site_profile.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zorviftp::storage {

// How the start went: the store's load report, and for an unreadable file where it was set aside.
struct OpenReport {
    LoadStatus status = LoadStatus::NothingStored;
    std::string path;
    std::string reason;   // the load's, for the message and the log
    SetAsideResult aside; // after an Unreadable load
};

enum class SaveStatus {
    Saved,        // a new site
    Updated,      // the site of that name was replaced
    Refused,      // see refusal
    NameExists,   // a site has the name and replacing it was not asked for; see existing
    ChangeFailed, // the manager refused the change after the checks passed
    NotStored,    // held in memory, but the database write failed
};

struct SaveResult {
    SaveStatus status = SaveStatus::Refused;
    SiteRefusal refusal = SiteRefusal::None;
    std::optional<SiteProfile> existing; // the site of the same name, when there is one
    bool passwordRefused = false;        // the keyring did not take the password: the site has none
};

enum class DeleteStatus { Deleted, NotFound, NotStored };

enum class ImportPreviewStatus {
    Ready,
    SameFile,        // the file is the database in use
    Unreadable,      // see reason
    NothingToImport, // the file holds no site this program accepts
};

// What an import would add: the other file's acceptable sites, under names free here (a name in use gets
// " (imported)", " (imported 2)", ...), none marked last used.
struct ImportPreview {
    ImportPreviewStatus status = ImportPreviewStatus::Unreadable;
    std::string path;
    std::string reason;
    std::vector<SiteProfile> additions;
};

enum class ImportStatus { Imported, NotStored };

// A secret of a saved connection as the keyring gave it: `unreadable` when the site has one in the
// keyring but the keyring could not be read (not running, locked, refused).
struct SecretLookup {
    std::string secret;
    bool unreadable = false;
};

enum class RememberStatus {
    Remembered,
    NotFound,  // no site has the id
    Refused,   // the keyring did not take the secret; nothing changed
    NotStored, // the database write failed; the keyring entry was taken back
};

enum class BookmarkStatus {
    Stored,
    NotFound,  // no site has the id
    NotStored, // the database write failed; the site keeps its former bookmarks
};

class SavedConnections {
public:
    using LogHook = std::function<void(const std::string&)>;

    // Keyring failures and other things worth a line go to the log hook (may be empty).
    explicit SavedConnections(std::shared_ptr<ISecretStore> secrets, LogHook log = {});

    // Start-up: loads the store's sites; an unreadable file is set aside (its copy named with the stamp)
    // so that new sites can be saved; then passwords an older database kept in secretRef move into the
    // keyring. Rows the manager refuses stay in the file: saves write changes only.
    [[nodiscard]] OpenReport open(std::unique_ptr<IPersistentStore> store, const std::string& setAsideStamp);

    [[nodiscard]] std::vector<SiteProfile> list() const { return sites_.listSites(); }
    [[nodiscard]] bool empty() const { return sites_.listSites().empty(); }
    // The first site whose name equals the name byte for byte.
    [[nodiscard]] std::optional<SiteProfile> findByName(const std::string& name) const;
    [[nodiscard]] std::optional<SiteProfile> findById(std::int32_t id) const;
    // The last site marked last used, else the last site; none when there are no sites.
    [[nodiscard]] std::optional<SiteProfile> lastUsed() const;
    // The database's path; empty before open.
    [[nodiscard]] std::string path() const;
    [[nodiscard]] bool isOpen() const { return store_ != nullptr; }

    // Saves the profile under its name, the password (when not empty) in the keyring. A name in use is
    // replaced only with replaceExisting; otherwise the answer is NameExists and nothing changes. The
    // site it replaces keeps its bookmarks. A valid save marks the site last used.
    [[nodiscard]] SaveResult save(SiteProfile profile, const std::string& password, bool replaceExisting);
    // Deletes the site and its password; the last remaining site becomes the last used one.
    [[nodiscard]] DeleteStatus remove(std::int32_t id);
    // Marks the site of that name as the most recently used one and saves (a failed save is silent); no
    // match changes nothing.
    void markLastUsed(const std::string& name);
    // The site's password: from the keyring for a reference, the text itself for an older database's
    // password (when it is UTF-8), empty without one or when the keyring fails.
    [[nodiscard]] std::string passwordFor(const SiteProfile& site);
    // The same with whether a saved password could not be read.
    [[nodiscard]] SecretLookup lookUpPassword(const SiteProfile& site);
    // The passphrase of the site's key file, from the keyring; empty when none is kept.
    [[nodiscard]] SecretLookup lookUpKeyPassphrase(const SiteProfile& site);
    // Whether the keyring answers at all (a read of a reference that holds nothing does not fail).
    [[nodiscard]] bool keyringAnswers();
    // Keeps a password (or the key file's passphrase) the user gave for the site in the keyring under a
    // fresh reference and records the reference; the one it replaces goes.
    [[nodiscard]] RememberStatus rememberPassword(std::int32_t id, const std::string& password);
    [[nodiscard]] RememberStatus rememberKeyPassphrase(std::int32_t id, const std::string& passphrase);

    // Replaces the site's bookmarked remote folders (in the order given) and writes them to the database.
    [[nodiscard]] BookmarkStatus setBookmarks(std::int32_t id, std::vector<std::string> bookmarks);

    // Reads the other database (only reads it) and says what importing it would add.
    [[nodiscard]] ImportPreview previewImport(const std::string& path) const;
    // Adds the preview's sites, each with its own keyring entry, in one save.
    [[nodiscard]] ImportStatus import(const ImportPreview& preview);

    // The application settings of the database's settings row (the defaults when it has none).
    [[nodiscard]] const AppSettings& settings() const { return settings_; }
    // Writes the settings row (sites are left as they are); false when there is no database or the write
    // failed, and the settings in memory stay as they were.
    [[nodiscard]] bool saveSettings(const AppSettings& settings);

    // Read-only views for the shell and the tests.
    [[nodiscard]] const SiteManager& manager() const { return sites_; }
    [[nodiscard]] IPersistentStore* store() const { return store_.get(); }

private:
    void migrateLegacySecretReferences();
    // Keeps the password under a fresh reference, which `reference` receives on success.
    [[nodiscard]] SecretResult storePassword(const std::string& password, std::string& reference);
    void forgetPassword(const std::string& secretRef);
    [[nodiscard]] SecretLookup lookUp(const std::string& secretRef);
    // rememberPassword and rememberKeyPassphrase, on the reference field they name.
    [[nodiscard]] RememberStatus rememberSecret(std::int32_t id, const std::string& secret,
                                                std::string SiteProfile::*reference);
    // Writes what changed since `before`; takes the ids the store gave new sites.
    [[nodiscard]] bool storeChanges(const Snapshot& before);
    [[nodiscard]] std::string freeName(const SiteManager& manager, const std::string& name) const;
    void log(const std::string& line) const;

    std::shared_ptr<ISecretStore> secrets_;
    LogHook log_;
    SiteManager sites_;
    AppSettings settings_;
    std::unique_ptr<IPersistentStore> store_;
};

} // namespace zorviftp::storage
