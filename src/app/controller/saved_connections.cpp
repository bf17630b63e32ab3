// Saved connections: the connection form saved as a named site, the picker that opens, edits and
// deletes sites, the import of another site database, the most recently used site loaded at start-up,
// the saved remote folder opened on connect, and the passwords kept in the system keyring under a
// reference (never in the site database). Every change is written as a change (what was before and
// what is now), so that another window of the program working on the same file keeps its own changes.
#include "app/controller/shell_controller.h"

#include "app/controller/text_conversion.h"
#include "app/panes/file_pane_controller.h"
#include "app/toolkit/icons.h"

#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QUuid>

#include <algorithm>
#include <limits>
#include <optional>
#include <utility>
#include <vector>

namespace zorviftp::app {
namespace {

using detail::nsToCpp;
using detail::utf8ToQt;

// What a secretRef holds for a password kept in the keyring: this prefix and a random UUID.
const char* const kCredentialReferencePrefix = "zorviftp:site:";

// Buttons of the picker, in order.
enum PickerButton { kPickerOpen = 0, kPickerEdit = 1, kPickerDelete = 2, kPickerCancel = 3 };

QString newCredentialReference() {
    return QString::fromLatin1(kCredentialReferencePrefix) +
           QUuid::createUuid().toString(QUuid::WithoutBraces);
}

// Older site databases hold the password itself where the reference belongs; anything but the
// reference form is such a password.
bool isCredentialReference(const std::string& secretRef) {
    const QString text = QString::fromStdString(secretRef);
    const QString prefix = QString::fromLatin1(kCredentialReferencePrefix);
    if (!text.startsWith(prefix)) {
        return false;
    }
    const QString uuidText = text.mid(prefix.size());
    const QUuid uuid = QUuid::fromString(uuidText);
    return !uuid.isNull() && uuid.toString(QUuid::WithoutBraces) == uuidText.toLower();
}

// One row of the picker, made from a site; texts that are not valid UTF-8 give the fallbacks.
struct SavedConnectionRow {
    std::int32_t id{0};
    QString name;
    QString protocol;
    QString host;
    QString user;
    std::string secret; // the site's secretRef, kept as bytes to forget the keyring entry by it
    int port{0};
    QString localRoot;
    QString remoteRoot;
};

SavedConnectionRow rowForSite(const storage::SiteProfile& site) {
    SavedConnectionRow row;
    row.id = site.id;
    row.name = utf8ToQt(site.name, QStringLiteral("Saved Connection"));
    row.protocol = utf8ToQt(site.protocol, QStringLiteral("ftp"));
    row.host = utf8ToQt(site.host, QString());
    row.user = utf8ToQt(site.user, QString());
    row.secret = site.secretRef;
    row.port = site.port;
    row.localRoot = utf8ToQt(site.localRoot, QString());
    row.remoteRoot = utf8ToQt(site.remoteRoot, QString());
    return row;
}

// "name    user    host", or "name    host" without a user.
QString rowText(const SavedConnectionRow& row) {
    const QString separator = QStringLiteral("    ");
    if (!row.user.isEmpty()) {
        return row.name + separator + row.user + separator + row.host;
    }
    return row.name + separator + row.host;
}

ListChoiceRequest pickerRequest(const std::vector<SavedConnectionRow>& rows) {
    ListChoiceRequest request;
    request.alert.kind = QuestionKind::ListChoice;
    request.alert.style = AlertStyle::Warning;
    request.alert.title = QStringLiteral("Open Saved Connection");
    request.alert.message = QStringLiteral("Select a saved connection to load.");
    request.alert.buttons = {
        AlertButton::withImage(QStringLiteral("Open"), QStringLiteral("arrow.up.right.square"),
                               QString::fromLatin1(fallback_image::kGoRight)),
        AlertButton::withImage(QStringLiteral("Edit"), QStringLiteral("pencil"),
                               QString::fromLatin1(fallback_image::kCompose)),
        AlertButton::withImage(QStringLiteral("Delete"), QStringLiteral("trash"),
                               QString::fromLatin1(fallback_image::kEmptyTrash)),
        AlertButton::cancel(QStringLiteral("Cancel")),
    };
    for (const SavedConnectionRow& row : rows) {
        request.rows.append(rowText(row));
    }
    return request;
}

// The leading integer of the text, as a text field's integer value reads it: blanks, an optional sign
// and digits; 0 when there are none. Values beyond the int range are clamped.
int integerValueOf(const QLineEdit* field) {
    if (field == nullptr) {
        return 0;
    }
    const QString text = field->text().trimmed();
    qsizetype at = 0;
    bool negative = false;
    if (at < text.size() && (text[at] == u'-' || text[at] == u'+')) {
        negative = text[at] == u'-';
        ++at;
    }
    qint64 value = 0;
    for (; at < text.size() && text[at] >= u'0' && text[at] <= u'9'; ++at) {
        value = qMin<qint64>(value * 10 + (text[at].unicode() - u'0'), qint64(1) << 32);
    }
    value = negative ? -value : value;
    return static_cast<int>(
        std::clamp<qint64>(value, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

// What a successful save says; a password the keyring refused makes it an error.
QString savedMessage(bool updated, bool passwordRefused, const QString& name) {
    const QString saved = updated ? QStringLiteral("Updated saved connection \"%1\"")
                                  : QStringLiteral("Saved connection \"%1\"");
    return (passwordRefused
                ? saved + QStringLiteral(", but the password could not be stored in the system keyring.")
                : saved + QStringLiteral("."))
        .arg(name);
}

// Why the form cannot be saved, in the user's words.
QString refusalText(storage::SiteRefusal refusal, const QString& protocol) {
    switch (refusal) {
    case storage::SiteRefusal::MissingName:
        return QStringLiteral("The connection needs a name.");
    case storage::SiteRefusal::UnsupportedProtocol:
        return QStringLiteral("Protocol \"%1\" is not supported; choose ftp, ftps or sftp.").arg(protocol);
    case storage::SiteRefusal::MissingHost:
        return QStringLiteral("Host is blank: enter a host name before saving.");
    case storage::SiteRefusal::PortOutOfRange:
        return QStringLiteral("Port must be between 1 and 65535 before saving.");
    case storage::SiteRefusal::NameInUse:
        return QStringLiteral("Another saved connection already has this name.");
    case storage::SiteRefusal::None:
        break;
    }
    return QStringLiteral("Connection details are invalid and could not be saved.");
}

// "user@host:port (protocol)", or without "user@" when there is none.
QString siteSummary(const storage::SiteProfile& site) {
    const QString user = utf8ToQt(site.user, QString());
    return QStringLiteral("%1%2:%3 (%4)")
        .arg(user.isEmpty() ? QString() : user + QLatin1Char('@'), utf8ToQt(site.host, QString()))
        .arg(site.port)
        .arg(utf8ToQt(site.protocol, QStringLiteral("ftp")));
}

// A name no site of the manager holds: the name itself, else "name (imported)", "name (imported 2)", ...
std::string freeSiteName(const storage::SiteManager& manager, const std::string& name) {
    const auto taken = [&manager](const std::string& candidate) {
        storage::SiteProfile probe;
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

QString lowerAsciiText(const QString& text) {
    QString lowered = text;
    for (QChar& c : lowered) {
        if (c >= u'A' && c <= u'Z') {
            c = QChar(c.unicode() + (u'a' - u'A'));
        }
    }
    return lowered;
}

QString fieldText(const QLineEdit* field) {
    return field != nullptr ? field->text() : QString();
}

void setFieldText(QLineEdit* field, const QString& text) {
    if (field != nullptr) {
        field->setText(text);
    }
}

} // namespace

// ---- Passwords in the keyring -------------------------------------------------------------------------

QString ZorviFtpShellController::passwordForSite(const storage::SiteProfile& site) {
    if (site.secretRef.empty()) {
        return QString();
    }
    if (!isCredentialReference(site.secretRef)) {
        // A password left in place by an older database when the keyring could not take it.
        return utf8ToQt(site.secretRef, QString());
    }
    const CredentialResult read =
        services_.credentialStore->readSecret(QString::fromStdString(site.secretRef));
    if (read.status == CredentialStatus::Failed) {
        logMessage("The saved password could not be read from the system keyring: " + nsToCpp(read.error));
    }
    return read.ok() ? read.secret : QString();
}

void ZorviFtpShellController::forgetStoredPassword(const std::string& secretRef) {
    if (!isCredentialReference(secretRef)) {
        return; // empty, or an older database's password that never went to the keyring
    }
    const CredentialResult removed =
        services_.credentialStore->removeSecret(QString::fromStdString(secretRef));
    if (removed.status == CredentialStatus::Failed) {
        logMessage("The saved password could not be removed from the system keyring: " +
                   nsToCpp(removed.error));
    }
}

void ZorviFtpShellController::migrateLegacySecretReferences() {
    storage::Snapshot migrated = _siteManager.snapshot();
    std::vector<QString> written;
    for (storage::SiteProfile& site : migrated.sites) {
        if (site.secretRef.empty() || isCredentialReference(site.secretRef)) {
            continue;
        }
        const QString password = utf8ToQt(site.secretRef, QString());
        if (password.isNull()) {
            continue; // not text: nothing the keyring could take back unchanged
        }
        const QString reference = newCredentialReference();
        const CredentialResult stored = services_.credentialStore->writeSecret(reference, password);
        if (!stored.ok()) {
            // No keyring now: the row keeps its password and is read as before; the next start tries again.
            logMessage("A saved password could not be moved into the system keyring: " +
                       nsToCpp(stored.error));
            continue;
        }
        site.secretRef = nsToCpp(reference);
        written.push_back(reference);
    }
    if (written.empty()) {
        return;
    }
    if (_siteStore == nullptr || !_siteStore->saveChanges(_siteManager.snapshot(), migrated, nullptr)) {
        // The database still holds the passwords; keep the keyring as it was, so nothing is left behind.
        for (const QString& reference : written) {
            (void)services_.credentialStore->removeSecret(reference);
        }
        return;
    }
    _siteManager.loadFromSnapshot(migrated);
}

// ---- Save -------------------------------------------------------------------------------------------

void ZorviFtpShellController::saveConnection() {
    const QString host = fieldText(hostField);
    const QString protocolTitle = protocolField != nullptr && protocolField->currentIndex() >= 0
                                      ? protocolField->currentText()
                                      : QStringLiteral("ftp");
    const QString user = fieldText(userField);

    if (host.isEmpty()) {
        setStatusText(QStringLiteral("Host is required before saving a connection."), true);
        return;
    }
    const int port = integerValueOf(portField);
    if (port < 1 || port > 65535) {
        setStatusText(QStringLiteral("Port must be between 1 and 65535 before saving."), true);
        return;
    }
    const std::optional<QString> entered = services_.dialogs->promptForText(
        {QStringLiteral("Save Connection"), QStringLiteral("Enter a saved connection name."),
         host.isEmpty() ? QStringLiteral("New Connection") : host, QStringLiteral("My Server")});
    if (!entered) {
        setStatusText(QStringLiteral("Save connection canceled."), false);
        return;
    }
    const QString name = *entered;
    const std::string nameBytes = nsToCpp(name);

    std::optional<storage::SiteProfile> existing;
    for (const storage::SiteProfile& site : _siteManager.listSites()) {
        if (site.name == nameBytes) {
            existing = site;
            break;
        }
    }

    storage::SiteProfile profile;
    profile.name = nameBytes;
    profile.protocol = nsToCpp(lowerAsciiText(protocolTitle));
    profile.host = nsToCpp(host);
    profile.port = port;
    profile.user = nsToCpp(user);
    const QString localRoot = localPane != nullptr ? localPane->pathValue() : QString();
    const QString remoteRoot = remotePane != nullptr ? remotePane->pathValue() : QString();
    profile.localRoot = nsToCpp(localRoot.isEmpty() ? QDir::homePath() : localRoot);
    profile.remoteRoot = nsToCpp(remoteRoot.isEmpty() ? QStringLiteral("/") : remoteRoot);
    profile.quickConnect = true;
    profile.profileGroup = "General";

    const storage::SiteRefusal refusal = _siteManager.refusalFor(profile, existing ? existing->id : -1);
    if (refusal != storage::SiteRefusal::None) {
        setStatusText(refusalText(refusal, protocolTitle), true);
        return;
    }
    if (existing && !confirmReplacingSavedConnection(*existing)) {
        setStatusText(QStringLiteral("Save connection canceled; \"%1\" was kept as it was.").arg(name),
                      false);
        return;
    }

    // The password goes to the keyring under a fresh reference; the site keeps only the reference. When
    // the keyring refuses it, the site is saved without a password: never in the clear.
    const QString password = fieldText(secretField);
    bool passwordRefused = false;
    if (!password.isEmpty()) {
        const QString reference = newCredentialReference();
        const CredentialResult stored = services_.credentialStore->writeSecret(reference, password);
        if (stored.ok()) {
            profile.secretRef = nsToCpp(reference);
        } else {
            passwordRefused = true;
            logMessage("The password could not be stored in the system keyring: " + nsToCpp(stored.error));
        }
    }

    const storage::Snapshot before = _siteManager.snapshot();
    const bool changed =
        existing ? _siteManager.updateSite(existing->id, profile) : _siteManager.addSite(profile) != 0;
    if (!changed) {
        forgetStoredPassword(profile.secretRef); // nothing refers to it
        setStatusText(existing ? QStringLiteral("Existing connection was found, but updating it failed.")
                               : QStringLiteral("Connection details are invalid and could not be saved."),
                      true);
        return;
    }
    if (!storeSiteChanges(before)) {
        setStatusText(QStringLiteral("Connection updated in memory, but saving to disk failed."), true);
        return;
    }
    // The database now refers to the new reference only; the replaced password goes.
    if (existing && existing->secretRef != profile.secretRef) {
        forgetStoredPassword(existing->secretRef);
    }
    persistLastUsedConnectionNamed(nameBytes);
    setStatusText(savedMessage(existing.has_value(), passwordRefused, name), passwordRefused);
}

bool ZorviFtpShellController::confirmReplacingSavedConnection(const storage::SiteProfile& existing) {
    AlertRequest request;
    request.title = QStringLiteral("Replace Saved Connection");
    request.message =
        QStringLiteral("A saved connection named \"%1\" already exists (%2). Replace it with "
                       "the details in the form?")
            .arg(utf8ToQt(existing.name, QStringLiteral("Saved Connection")), siteSummary(existing));
    request.buttons = {AlertButton::titled(QStringLiteral("Replace")),
                       AlertButton::cancel(QStringLiteral("Cancel"))};
    return services_.dialogs->runAlert(request) == 0;
}

bool ZorviFtpShellController::storeSiteChanges(const storage::Snapshot& before) {
    storage::RenumberedSites renumbered;
    if (_siteStore == nullptr || !_siteStore->saveChanges(before, _siteManager.snapshot(), &renumbered)) {
        return false;
    }
    if (!renumbered.empty()) {
        // Another window added sites under the ids given here: take the ids they were stored under, all at
        // once (one new id may be another new site's old one).
        storage::Snapshot stored = _siteManager.snapshot();
        for (storage::SiteProfile& site : stored.sites) {
            const auto moved = std::find_if(renumbered.begin(), renumbered.end(),
                                            [&site](const auto& change) { return change.first == site.id; });
            if (moved != renumbered.end()) {
                site.id = moved->second;
            }
        }
        _siteManager.loadFromSnapshot(stored);
    }
    return true;
}

// ---- The picker ---------------------------------------------------------------------------------------

void ZorviFtpShellController::clearConnectionFields() {
    setFieldText(hostField, QString());
    setFieldText(userField, QString());
    setFieldText(secretField, QString());
}

void ZorviFtpShellController::openSavedConnection() {
    for (;;) {
        const std::vector<storage::SiteProfile> sites = _siteManager.listSites();
        if (sites.empty()) {
            clearConnectionFields();
            setStatusText(QStringLiteral("No saved connections are available yet."), false);
            return;
        }
        std::vector<SavedConnectionRow> rows;
        rows.reserve(sites.size());
        for (const storage::SiteProfile& site : sites) {
            rows.push_back(rowForSite(site));
        }

        const ListChoiceAnswer answer = services_.dialogs->chooseFromList(pickerRequest(rows));
        if (answer.button != kPickerOpen && answer.button != kPickerEdit && answer.button != kPickerDelete) {
            setStatusText(QStringLiteral("Open saved connection canceled."), false);
            return;
        }
        if (answer.row < 0 || static_cast<std::size_t>(answer.row) >= rows.size()) {
            setStatusText(QStringLiteral("Saved connection selection is invalid."), true);
            return;
        }
        const SavedConnectionRow& row = rows[static_cast<std::size_t>(answer.row)];

        if (answer.button == kPickerDelete) {
            const QString where = row.user.isEmpty() ? row.host : row.user + QLatin1Char('@') + row.host;
            if (!services_.dialogs->confirmAction(
                    QStringLiteral("Delete Saved Connection"),
                    QStringLiteral("Delete the saved connection \"%1\" (%2) and its saved password?")
                        .arg(row.name, where))) {
                setStatusText(QStringLiteral("Kept saved connection \"%1\".").arg(row.name), false);
                return;
            }
            const storage::Snapshot before = _siteManager.snapshot();
            if (!_siteManager.removeSite(row.id)) {
                setStatusText(QStringLiteral("Deleting the saved connection failed."), true);
                return;
            }
            if (!storeSiteChanges(before)) {
                setStatusText(
                    QStringLiteral("Saved connection deleted in memory, but saving to disk failed."), true);
                return;
            }
            forgetStoredPassword(row.secret);
            const std::vector<storage::SiteProfile> remaining = _siteManager.listSites();
            if (remaining.empty()) {
                clearConnectionFields();
            } else {
                persistLastUsedConnectionNamed(remaining.back().name);
            }
            setStatusText(QStringLiteral("Deleted saved connection \"%1\".").arg(row.name), false);
            continue; // the picker opens again with the sites that remain
        }

        std::optional<storage::SiteProfile> chosen;
        for (const storage::SiteProfile& site : _siteManager.listSites()) {
            if (site.id == row.id) {
                chosen = site;
                break;
            }
        }
        if (!chosen) {
            setStatusText(QStringLiteral("Saved connection selection could not be resolved."), true);
            return;
        }
        applySavedSiteProfile(*chosen);
        persistLastUsedConnectionNamed(chosen->name);
        setStatusText(answer.button == kPickerEdit
                          ? QStringLiteral("Editing saved connection \"%1\". Update the form and save it.")
                                .arg(row.name)
                          : QStringLiteral("Loaded saved connection \"%1\".").arg(row.name),
                      false);
        return;
    }
}

// ---- Importing another site database -----------------------------------------------------------------

void ZorviFtpShellController::importConnections() {
    FileChoiceRequest request;
    request.title = QStringLiteral("Import Connections");
    request.startFolder = QDir::homePath();
    request.nameFilter = QStringLiteral("Saved connections (*.db);;All files (*)");
    const std::optional<QString> chosen = services_.dialogs->chooseFileToOpen(request);
    if (!chosen || chosen->isEmpty()) {
        setStatusText(QStringLiteral("Import canceled."), false);
        return;
    }
    const QString path = *chosen;
    if (_siteStore != nullptr && QFileInfo(path) == QFileInfo(QString::fromStdString(_siteStore->path()))) {
        setStatusText(QStringLiteral("These are the saved connections already in use."), true);
        return;
    }
    // The other file is only read: a failure is reported and the file left as it is.
    const auto other = storage::createFileStore(nsToCpp(path));
    const std::optional<storage::Snapshot> imported = other->load();
    if (!imported) {
        const storage::LoadReport report = other->lastLoadReport();
        logMessage("Import from " + nsToCpp(path) + " failed: " + report.reason);
        setStatusText(QStringLiteral("No saved connections could be read from %1.").arg(path), true);
        return;
    }
    // What the file holds that this program accepts, under names that are free here.
    const storage::SiteManager offered(*imported);
    storage::SiteManager naming = _siteManager;
    std::vector<storage::SiteProfile> additions;
    QStringList lines;
    for (storage::SiteProfile site : offered.listSites()) {
        site.name = freeSiteName(naming, site.name);
        site.quickConnect = false;
        if (naming.addSite(site) == 0) {
            continue;
        }
        lines.append(QStringLiteral("%1    %2")
                         .arg(utf8ToQt(site.name, QStringLiteral("Saved Connection")), siteSummary(site)));
        additions.push_back(std::move(site));
    }
    if (additions.empty()) {
        setStatusText(QStringLiteral("%1 holds no saved connections to import.").arg(path), false);
        return;
    }
    AlertRequest confirm;
    confirm.title = QStringLiteral("Import Connections");
    confirm.message = QStringLiteral("Add these %1 saved connections from %2? Existing connections are kept; "
                                     "a name already in use gets \"(imported)\" added.\n\n%3")
                          .arg(additions.size())
                          .arg(path, lines.join(QLatin1Char('\n')));
    confirm.buttons = {AlertButton::titled(QStringLiteral("Import")),
                       AlertButton::cancel(QStringLiteral("Cancel"))};
    if (services_.dialogs->runAlert(confirm) != 0) {
        setStatusText(QStringLiteral("Import canceled."), false);
        return;
    }

    const storage::Snapshot before = _siteManager.snapshot();
    for (storage::SiteProfile& site : additions) {
        // Each imported site gets its own keyring entry, so deleting one never takes another's password.
        const QString password = passwordForSite(site);
        site.secretRef.clear();
        if (!password.isEmpty()) {
            const QString reference = newCredentialReference();
            if (services_.credentialStore->writeSecret(reference, password).ok()) {
                site.secretRef = nsToCpp(reference);
            } else {
                logMessage(
                    "The password of an imported connection could not be stored in the system keyring.");
            }
        }
        if (_siteManager.addSite(site) == 0) {
            forgetStoredPassword(site.secretRef);
        }
    }
    if (!storeSiteChanges(before)) {
        setStatusText(QStringLiteral("Connections imported in memory, but saving to disk failed."), true);
        return;
    }
    setStatusText(QStringLiteral("Imported %1 saved connections from %2.").arg(additions.size()).arg(path),
                  false);
}

// ---- Loading a site into the form --------------------------------------------------------------------

void ZorviFtpShellController::applySavedSiteProfile(const storage::SiteProfile& site) {
    if (protocolField != nullptr) {
        const int index = protocolField->findText(utf8ToQt(site.protocol, QStringLiteral("ftp")));
        if (index >= 0) {
            protocolField->setCurrentIndex(index);
        }
    }
    setFieldText(hostField, utf8ToQt(site.host, QString()));
    setFieldText(portField, QString::number(site.port));
    setFieldText(userField, utf8ToQt(site.user, QString()));
    setFieldText(secretField, passwordForSite(site));

    const QString localRoot = utf8ToQt(site.localRoot, QString());
    const QString remoteRoot = utf8ToQt(site.remoteRoot, QString());
    if (localPane != nullptr) {
        localPane->setPathValue(localRoot.isEmpty() ? QDir::homePath() : localRoot);
    }
    if (remotePane != nullptr) {
        remotePane->setPathValue(remoteRoot.isEmpty() ? QStringLiteral("/") : remoteRoot);
    }

    refreshLocalDirectory();
    if (session != nullptr && session->isConnected()) {
        savedRemoteFolder_.clear();
        refreshRemoteDirectory();
    } else {
        // "/" is what saving records when no folder was shown: it asks for no particular folder.
        savedRemoteFolder_ = remoteRoot == u"/" ? QString() : remoteRoot;
        if (remotePane != nullptr) {
            remotePane->showPlaceholder(QStringLiteral("Saved remote path loaded. Connect to browse."));
        }
    }
}

QString ZorviFtpShellController::remoteFolderToOpenAfterConnect(QString& fallbackNote) {
    const QString folder = std::exchange(savedRemoteFolder_, QString());
    fallbackNote.clear();
    if (folder.isEmpty() || session == nullptr) {
        return QString(QLatin1String(""));
    }
    std::vector<protocol::RemoteEntry> entries;
    const protocol::SessionResult listed = session->list(nsToCpp(folder), entries);
    if (listed.ok) {
        return folder;
    }
    fallbackNote = QStringLiteral("The saved remote folder %1 could not be opened; showing the login folder.")
                       .arg(folder);
    logMessage(nsToCpp(fallbackNote) + " (" + listed.message + ")");
    return QString(QLatin1String(""));
}

void ZorviFtpShellController::persistLastUsedConnectionNamed(const std::string& name) {
    if (name.empty()) {
        return;
    }
    const storage::Snapshot before = _siteManager.snapshot();
    const bool matched = std::any_of(before.sites.begin(), before.sites.end(),
                                     [&name](const storage::SiteProfile& site) { return site.name == name; });
    if (!matched) {
        return;
    }
    for (const storage::SiteProfile& site : before.sites) {
        (void)_siteManager.setQuickConnect(site.id, site.name == name);
    }
    (void)storeSiteChanges(before);
}

void ZorviFtpShellController::loadLastUsedConnectionIntoForm() {
    const std::vector<storage::SiteProfile> sites = _siteManager.listSites();
    if (sites.empty()) {
        return;
    }
    const storage::SiteProfile* chosen = &sites.back();
    for (auto it = sites.rbegin(); it != sites.rend(); ++it) {
        if (it->quickConnect) {
            chosen = &*it;
            break;
        }
    }
    applySavedSiteProfile(*chosen);
}

} // namespace zorviftp::app
