// The saved-connections service: start-up (load, set aside, password move), save under a name, delete,
// the last-used mark, passwords through the keyring references, and the import of another database.
#include "storage/saved_connections_service.h"

#include "storage/secret_references.h"

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <utility>

namespace zorviftp::storage {

namespace {

namespace fs = std::filesystem;

// Both paths name one file (the same file through another path or link counts); for files that do not
// exist, the same absolute path.
bool sameFile(const std::string& a, const std::string& b) {
    std::error_code error;
    if (fs::exists(a, error) && fs::exists(b, error)) {
        const bool same = fs::equivalent(a, b, error);
        return same && !error;
    }
    const fs::path left = fs::absolute(a, error).lexically_normal();
    const fs::path right = fs::absolute(b, error).lexically_normal();
    return left == right;
}

} // namespace

SavedConnections::SavedConnections(std::shared_ptr<ISecretStore> secrets, LogHook log)
    : secrets_(std::move(secrets)), log_(std::move(log)) {}

void SavedConnections::log(const std::string& line) const {
    if (log_) {
        log_(line);
    }
}

OpenReport SavedConnections::open(std::unique_ptr<IPersistentStore> store, const std::string& setAsideStamp) {
    store_ = std::move(store);
    OpenReport report;
    if (store_ == nullptr) {
        return report;
    }
    report.path = store_->path();
    const std::optional<Snapshot> snapshot = store_->load();
    const LoadReport loaded = store_->lastLoadReport();
    report.status = snapshot ? LoadStatus::Loaded : loaded.status;
    report.reason = loaded.reason;
    if (snapshot) {
        sites_.loadFromSnapshot(*snapshot);
        settings_ = snapshot->settings;
    } else if (loaded.status == LoadStatus::Unreadable) {
        report.aside = store_->setAsideUnreadableFile(setAsideStamp);
    }
    migrateLegacySecretReferences();
    return report;
}

std::optional<SiteProfile> SavedConnections::findByName(const std::string& name) const {
    for (const SiteProfile& site : sites_.listSites()) {
        if (site.name == name) {
            return site;
        }
    }
    return std::nullopt;
}

std::optional<SiteProfile> SavedConnections::findById(std::int32_t id) const {
    if (const SiteProfile* site = sites_.findSite(id)) {
        return *site;
    }
    return std::nullopt;
}

std::optional<SiteProfile> SavedConnections::lastUsed() const {
    const std::vector<SiteProfile> sites = sites_.listSites();
    if (sites.empty()) {
        return std::nullopt;
    }
    const auto marked =
        std::find_if(sites.rbegin(), sites.rend(), [](const SiteProfile& site) { return site.quickConnect; });
    return marked != sites.rend() ? *marked : sites.back();
}

std::string SavedConnections::path() const {
    return store_ != nullptr ? store_->path() : std::string();
}

// ---- Passwords in the keyring -------------------------------------------------------------------------

SecretResult SavedConnections::storePassword(const std::string& password, std::string& reference) {
    const std::string fresh = detail::newSecretReference();
    SecretResult stored = secrets_ != nullptr ? secrets_->writeSecret(fresh, password)
                                              : SecretResult{SecretStatus::Failed, {}, "no keyring"};
    if (stored.ok()) {
        reference = fresh;
    }
    return stored;
}

std::string SavedConnections::passwordFor(const SiteProfile& site) {
    return lookUpPassword(site).secret;
}

SecretLookup SavedConnections::lookUpPassword(const SiteProfile& site) {
    if (!site.secretRef.empty() && !detail::isSecretReference(site.secretRef)) {
        // A password left in place by an older database when the keyring could not take it.
        return {detail::isValidUtf8(site.secretRef) ? site.secretRef : std::string(), false};
    }
    return lookUp(site.secretRef);
}

SecretLookup SavedConnections::lookUpKeyPassphrase(const SiteProfile& site) {
    return detail::isSecretReference(site.keySecretRef) ? lookUp(site.keySecretRef) : SecretLookup{};
}

SecretLookup SavedConnections::lookUp(const std::string& secretRef) {
    if (secretRef.empty()) {
        return {};
    }
    if (secrets_ == nullptr) {
        return {{}, true};
    }
    const SecretResult read = secrets_->readSecret(secretRef);
    if (read.status == SecretStatus::Failed) {
        log("The saved password could not be read from the system keyring: " + read.error);
    }
    return {read.ok() ? read.secret : std::string(), read.status == SecretStatus::Failed};
}

bool SavedConnections::keyringAnswers() {
    if (secrets_ == nullptr) {
        return false;
    }
    // A reference no entry is ever kept under (the nil UUID is never handed out).
    const std::string probe =
        std::string(detail::kSecretReferencePrefix) + "00000000-0000-0000-0000-000000000000";
    return secrets_->readSecret(probe).status != SecretStatus::Failed;
}

RememberStatus SavedConnections::rememberPassword(std::int32_t id, const std::string& password) {
    return rememberSecret(id, password, &SiteProfile::secretRef);
}

RememberStatus SavedConnections::rememberKeyPassphrase(std::int32_t id, const std::string& passphrase) {
    return rememberSecret(id, passphrase, &SiteProfile::keySecretRef);
}

RememberStatus SavedConnections::rememberSecret(std::int32_t id, const std::string& secret,
                                                std::string SiteProfile::*reference) {
    const std::optional<SiteProfile> site = findById(id);
    if (!site) {
        return RememberStatus::NotFound;
    }
    SiteProfile changed = *site;
    const SecretResult stored = storePassword(secret, changed.*reference);
    if (!stored.ok()) {
        log("The password could not be stored in the system keyring: " + stored.error);
        return RememberStatus::Refused;
    }
    const Snapshot before = sites_.snapshot();
    if (!sites_.updateSite(id, changed) || !storeChanges(before)) {
        sites_.loadFromSnapshot(before);
        forgetPassword(changed.*reference);
        return RememberStatus::NotStored;
    }
    forgetPassword((*site).*reference);
    return RememberStatus::Remembered;
}

BookmarkStatus SavedConnections::setBookmarks(std::int32_t id, std::vector<std::string> bookmarks) {
    const Snapshot before = sites_.snapshot();
    if (!sites_.setBookmarks(id, std::move(bookmarks))) {
        return BookmarkStatus::NotFound;
    }
    if (!storeChanges(before)) {
        sites_.loadFromSnapshot(before);
        return BookmarkStatus::NotStored;
    }
    return BookmarkStatus::Stored;
}

void SavedConnections::forgetPassword(const std::string& secretRef) {
    if (!detail::isSecretReference(secretRef) || secrets_ == nullptr) {
        return; // empty, or an older database's password that never went to the keyring
    }
    const SecretResult removed = secrets_->removeSecret(secretRef);
    if (removed.status == SecretStatus::Failed) {
        log("The saved password could not be removed from the system keyring: " + removed.error);
    }
}

void SavedConnections::migrateLegacySecretReferences() {
    Snapshot migrated = sites_.snapshot();
    std::vector<std::string> written;
    for (SiteProfile& site : migrated.sites) {
        if (site.secretRef.empty() || detail::isSecretReference(site.secretRef)) {
            continue;
        }
        if (!detail::isValidUtf8(site.secretRef)) {
            continue; // not text: nothing the keyring could take back unchanged
        }
        std::string reference;
        const SecretResult stored = storePassword(site.secretRef, reference);
        if (!stored.ok()) {
            // No keyring now: the row keeps its password and is read as before; the next start tries again.
            log("A saved password could not be moved into the system keyring: " + stored.error);
            continue;
        }
        site.secretRef = reference;
        written.push_back(reference);
    }
    if (written.empty()) {
        return;
    }
    if (store_ == nullptr || !store_->saveChanges(sites_.snapshot(), migrated, nullptr)) {
        // The database still holds the passwords; keep the keyring as it was, so nothing is left behind.
        for (const std::string& reference : written) {
            (void)secrets_->removeSecret(reference);
        }
        return;
    }
    sites_.loadFromSnapshot(migrated);
}

// ---- Changes ------------------------------------------------------------------------------------------

bool SavedConnections::saveSettings(const AppSettings& settings) {
    if (store_ == nullptr) {
        return false;
    }
    Snapshot before = sites_.snapshot();
    before.settings = settings_;
    Snapshot after = before;
    after.settings = settings;
    if (!store_->saveChanges(before, after, nullptr)) {
        return false;
    }
    settings_ = detail::normalizeSnapshot(after).settings;
    return true;
}

bool SavedConnections::storeChanges(const Snapshot& before) {
    RenumberedSites renumbered;
    if (store_ == nullptr || !store_->saveChanges(before, sites_.snapshot(), &renumbered)) {
        return false;
    }
    if (!renumbered.empty()) {
        // Another copy of the program added sites under the ids given here: take the ids they were stored
        // under, all at once (one new id may be another new site's old one).
        Snapshot stored = sites_.snapshot();
        for (SiteProfile& site : stored.sites) {
            const auto moved = std::find_if(renumbered.begin(), renumbered.end(),
                                            [&site](const auto& change) { return change.first == site.id; });
            if (moved != renumbered.end()) {
                site.id = moved->second;
            }
        }
        sites_.loadFromSnapshot(stored);
    }
    return true;
}

SaveResult SavedConnections::save(SiteProfile profile, const std::string& password, bool replaceExisting) {
    SaveResult result;
    result.existing = findByName(profile.name);
    const std::optional<SiteProfile>& existing = result.existing;
    result.refusal = sites_.refusalFor(profile, existing ? existing->id : -1);
    if (result.refusal != SiteRefusal::None) {
        result.status = SaveStatus::Refused;
        return result;
    }
    if (existing && !replaceExisting) {
        result.status = SaveStatus::NameExists;
        return result;
    }

    // The password goes to the keyring under a fresh reference; the site keeps only the reference. When
    // the keyring refuses it, the site is saved without a password: never in the clear.
    profile.secretRef.clear();
    // The key's passphrase stays with the key file it unlocks.
    profile.keySecretRef = existing && existing->keyFile == profile.keyFile ? existing->keySecretRef : "";
    // Bookmarks are kept by the saved connection, not by the form it is saved from.
    if (existing) {
        profile.bookmarks = existing->bookmarks;
    }
    if (!password.empty()) {
        const SecretResult stored = storePassword(password, profile.secretRef);
        if (!stored.ok()) {
            result.passwordRefused = true;
            log("The password could not be stored in the system keyring: " + stored.error);
        }
    }

    const Snapshot before = sites_.snapshot();
    const bool changed = existing ? sites_.updateSite(existing->id, profile) : sites_.addSite(profile) != 0;
    if (!changed) {
        forgetPassword(profile.secretRef); // nothing refers to it
        result.status = SaveStatus::ChangeFailed;
        return result;
    }
    if (!storeChanges(before)) {
        result.status = SaveStatus::NotStored;
        return result;
    }
    // The database now refers to the new reference only; the replaced password goes.
    if (existing && existing->secretRef != profile.secretRef) {
        forgetPassword(existing->secretRef);
    }
    if (existing && existing->keySecretRef != profile.keySecretRef) {
        forgetPassword(existing->keySecretRef);
    }
    markLastUsed(profile.name);
    result.status = existing ? SaveStatus::Updated : SaveStatus::Saved;
    return result;
}

DeleteStatus SavedConnections::remove(std::int32_t id) {
    const std::optional<SiteProfile> site = findById(id);
    const Snapshot before = sites_.snapshot();
    if (!site || !sites_.removeSite(id)) {
        return DeleteStatus::NotFound;
    }
    if (!storeChanges(before)) {
        return DeleteStatus::NotStored;
    }
    forgetPassword(site->secretRef);
    forgetPassword(site->keySecretRef);
    const std::vector<SiteProfile> remaining = sites_.listSites();
    if (!remaining.empty()) {
        markLastUsed(remaining.back().name);
    }
    return DeleteStatus::Deleted;
}

void SavedConnections::markLastUsed(const std::string& name) {
    if (name.empty()) {
        return;
    }
    const Snapshot before = sites_.snapshot();
    const bool matched = std::any_of(before.sites.begin(), before.sites.end(),
                                     [&name](const SiteProfile& site) { return site.name == name; });
    if (!matched) {
        return;
    }
    for (const SiteProfile& site : before.sites) {
        (void)sites_.setQuickConnect(site.id, site.name == name);
    }
    (void)storeChanges(before);
}

// ---- Importing another site database -----------------------------------------------------------------

std::string SavedConnections::freeName(const SiteManager& manager, const std::string& name) const {
    const auto taken = [&manager](const std::string& candidate) {
        SiteProfile probe;
        probe.name = candidate;
        return manager.hasDuplicate(probe, -1);
    };
    if (!taken(name)) {
        return name;
    }
    std::string candidate = name + " (imported)";
    for (int n = 2; taken(candidate); ++n) {
        candidate = name + " (imported " + std::to_string(n) + ")";
    }
    return candidate;
}

ImportPreview SavedConnections::previewImport(const std::string& path) const {
    ImportPreview preview;
    preview.path = path;
    if (store_ != nullptr && sameFile(path, store_->path())) {
        preview.status = ImportPreviewStatus::SameFile;
        return preview;
    }
    // The other file is only read: a failure is reported and the file left as it is.
    const std::unique_ptr<IPersistentStore> other = createFileStore(path);
    const std::optional<Snapshot> imported = other->load();
    if (!imported) {
        preview.status = ImportPreviewStatus::Unreadable;
        preview.reason = other->lastLoadReport().reason;
        log("Import from " + path + " failed: " + preview.reason);
        return preview;
    }
    // What the file holds that this program accepts, under names that are free here.
    const SiteManager offered(*imported);
    SiteManager naming = sites_;
    for (SiteProfile site : offered.listSites()) {
        site.name = freeName(naming, site.name);
        site.quickConnect = false;
        if (naming.addSite(site) == 0) {
            continue;
        }
        preview.additions.push_back(std::move(site));
    }
    preview.status =
        preview.additions.empty() ? ImportPreviewStatus::NothingToImport : ImportPreviewStatus::Ready;
    return preview;
}

ImportStatus SavedConnections::import(const ImportPreview& preview) {
    const Snapshot before = sites_.snapshot();
    for (SiteProfile site : preview.additions) {
        // Each imported site gets its own keyring entry, so deleting one never takes another's password.
        const std::string password = passwordFor(site);
        const std::string passphrase = lookUpKeyPassphrase(site).secret;
        site.secretRef.clear();
        site.keySecretRef.clear();
        if (!password.empty() && !storePassword(password, site.secretRef).ok()) {
            log("The password of an imported connection could not be stored in the system keyring.");
        }
        if (!passphrase.empty() && !storePassword(passphrase, site.keySecretRef).ok()) {
            log("The key passphrase of an imported connection could not be stored in the system keyring.");
        }
        if (sites_.addSite(site) == 0) {
            forgetPassword(site.secretRef);
            forgetPassword(site.keySecretRef);
        }
    }
    return storeChanges(before) ? ImportStatus::Imported : ImportStatus::NotStored;
}

} // namespace zorviftp::storage
