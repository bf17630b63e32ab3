// Saved connections, the shell's side: the connection form saved as a named site, the picker that opens,
// edits and deletes sites, File > Import Connections..., the most recently used site loaded at start-up
// and the saved remote folder opened on connect. What is stored, and the passwords in the system keyring,
// are the saved-connections service's (storage/saved_connections_service.h); here the form and the panes
// meet it, its answers become questions, and its outcomes become messages.
#include "app/controller/shell_controller.h"

#include "app/controller/text_conversion.h"
#include "app/panes/file_pane_controller.h"
#include "app/toolkit/icons.h"

#include <QComboBox>
#include <QDir>
#include <QLineEdit>

#include <algorithm>
#include <limits>
#include <optional>
#include <utility>
#include <vector>

namespace zorviftp::app {
namespace {

using detail::nsToCpp;
using detail::utf8ToQt;

// Buttons of the picker, in order.
enum PickerButton { kPickerOpen = 0, kPickerEdit = 1, kPickerDelete = 2, kPickerCancel = 3 };

// One row of the picker, made from a site; texts that are not valid UTF-8 give the fallbacks.
struct SavedConnectionRow {
    // Deleting and loading go by this id, because the name may be a fallback text that several
    // rows share.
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

// The row is for display and for finding the site again. Loading a site into the form starts from
// the full profile, so fallback texts made here do not get into it.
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
    // The answer gives the pressed button by its position, so this order must stay that of
    // PickerButton.
    request.alert.buttons = {
        AlertButton::withImage(QStringLiteral("Open"), QStringLiteral("arrow.up.right.square"),
                               QString::fromLatin1(fallback_image::kGoRight)),
        AlertButton::withImage(QStringLiteral("Edit"), QStringLiteral("pencil"),
                               QString::fromLatin1(fallback_image::kCompose)),
        AlertButton::withImage(QStringLiteral("Delete"), QStringLiteral("trash"),
                               QString::fromLatin1(fallback_image::kEmptyTrash)),
        AlertButton::cancel(QStringLiteral("Cancel")),
    };
    // One text for each row in the same order, because the answer's row number is used as an index
    // into the same vector.
    for (const SavedConnectionRow& row : rows) {
        request.rows.append(rowText(row));
    }
    return request;
}

// The leading integer of the text, as a text field's integer value reads it: blanks, an optional sign
// and digits; 0 when there are none. Values beyond the int range are clamped.

// What a successful save says; a password the keyring refused makes it an error.
QString savedMessage(bool updated, bool passwordRefused, const QString& name) {
    // The name is filled in after the ending has been attached, so both endings share one
    // placeholder.
    const QString saved = updated ? QStringLiteral("Updated saved connection \"%1\"")
                                  : QStringLiteral("Saved connection \"%1\"");
    return (passwordRefused
                ? saved + QStringLiteral(", but the password could not be stored in the system keyring.")
                : saved + QStringLiteral("."))
        .arg(name);
}

// Why the form cannot be saved, in the user's words.
QString refusalText(storage::SiteRefusal refusal, const QString& protocol) {
    // There is no default case, so a compiler can warn when a new refusal has no text. None leaves
    // the switch and gets the general message.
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
    // The "@" is joined to the user here, so both disappear together when the site has no user.
    const QString user = utf8ToQt(site.user, QString());
    return QStringLiteral("%1%2:%3 (%4)")
        .arg(user.isEmpty() ? QString() : user + QLatin1Char('@'), utf8ToQt(site.host, QString()))
        .arg(site.port)
        .arg(utf8ToQt(site.protocol, QStringLiteral("ftp")));
}

// Changes only A to Z, whatever the locale; other characters stay as they are. "SFTP" becomes
// "sftp", the spelling that the key file check in saveConnectionWorkflow compares with.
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
    // A form without this field reads as one left blank, so callers need no null check. A missing
    // host field, for example, ends a save with the message about the required host.
    return field != nullptr ? field->text() : QString();
}

void setFieldText(QLineEdit* field, const QString& text) {
    if (field != nullptr) {
        field->setText(text);
    }
}

} // namespace

// ---- Save -------------------------------------------------------------------------------------------

void ZorviFtpShellController::saveConnection() {
    presentOutcome(saveConnectionWorkflow());
}

// Host and port are checked before the name is asked for, so the user does not type a name for a
// form that cannot be saved. Nothing is stored until the name is given, and an existing site of
// that name is replaced only after a second question.
WorkflowOutcome ZorviFtpShellController::saveConnectionWorkflow() {
    const QString host = fieldText(hostField);
    // With no protocol field, or no selection in it, the connection is saved as ftp.
    const QString protocolTitle = protocolField != nullptr && protocolField->currentIndex() >= 0
                                      ? protocolField->currentText()
                                      : QStringLiteral("ftp");
    const QString user = fieldText(userField);

    if (host.isEmpty()) {
        return WorkflowOutcome::error(QStringLiteral("Host is required before saving a connection."));
    }
    // Only the leading number counts: "22abc" gives 22, while an empty field gives 0 and is turned
    // down by the range check.
    const int port = detail::leadingInteger(fieldText(portField));
    if (port < 1 || port > 65535) {
        return WorkflowOutcome::error(QStringLiteral("Port must be between 1 and 65535 before saving."));
    }
    // The form still shows the server of the saved connection loaded last (its port or user may have been
    // edited): that connection's own name, for saving it again.
    QString suggestedName = host;
    // Host names are compared without regard to case. With another host, or no site used before,
    // the host itself is suggested as the name.
    if (const std::optional<storage::SiteProfile> loaded = savedConnections_.lastUsed();
        loaded && !loaded->name.empty() &&
        QString::fromStdString(loaded->host).compare(host, Qt::CaseInsensitive) == 0) {
        suggestedName = QString::fromStdString(loaded->name);
    }
    const std::optional<QString> entered = services_.dialogs->promptForText(
        {QStringLiteral("Save Connection"), QStringLiteral("Enter a saved connection name."), suggestedName,
         QStringLiteral("My Server")});
    // No value means that the dialog was canceled. An empty text is a value: it goes on to the
    // service, whose refusals include a missing name.
    if (!entered) {
        return WorkflowOutcome::information(QStringLiteral("Save connection canceled."));
    }
    const QString name = *entered;

    storage::SiteProfile profile;
    profile.name = nsToCpp(name);
    profile.protocol = nsToCpp(lowerAsciiText(protocolTitle));
    profile.host = nsToCpp(host);
    profile.port = port;
    profile.user = nsToCpp(user);
    // The key file belongs to SFTP logins only.
    if (profile.protocol == "sftp" && keyFileField != nullptr) {
        // Blanks around the path are cut, so a field holding only spaces saves no key file.
        profile.keyFile = nsToCpp(keyFileField->text().trimmed());
    }
    const QString localRoot = localPane != nullptr ? localPane->pathValue() : QString();
    const QString remoteRoot = remotePane != nullptr ? remotePane->pathValue() : QString();
    // An empty pane path is not stored as such: the home folder and "/" take its place.
    // loadSiteIntoForm later reads "/" as no wish for a particular folder.
    profile.localRoot = nsToCpp(localRoot.isEmpty() ? QDir::homePath() : localRoot);
    profile.remoteRoot = nsToCpp(remoteRoot.isEmpty() ? QStringLiteral("/") : remoteRoot);
    profile.quickConnect = true;
    profile.profileGroup = "General";

    // The password is not put into the profile but travels beside it, and the result reports
    // separately whether the keyring refused it.
    const std::string password = nsToCpp(fieldText(secretField));
    // The first attempt may not replace anything. If the name is taken, the result carries the
    // existing site, which is shown in the question before the save is repeated with replacing
    // allowed.
    storage::SaveResult saved = savedConnections_.save(profile, password, false);
    if (saved.status == storage::SaveStatus::NameExists) {
        if (!confirmReplacingSavedConnection(*saved.existing)) {
            return WorkflowOutcome::information(
                QStringLiteral("Save connection canceled; \"%1\" was kept as it was.").arg(name));
        }
        // Overwrites the first result, so the switch below judges the second attempt, including a
        // refusal that comes only now.
        saved = savedConnections_.save(profile, password, true);
    }
    switch (saved.status) {
    case storage::SaveStatus::Saved:
    case storage::SaveStatus::Updated:
        // Ties the form to the site just saved, new or updated, so savedSiteOfForm finds it and
        // bookmarks can be kept at once. The id is looked up by name because the result is not
        // asked for one.
        if (const std::optional<storage::SiteProfile> site = savedConnections_.findByName(profile.name)) {
            formSiteId_ = site->id;
            formSitePasswordUnreadable_ = false;
        }
        return WorkflowOutcome::fromErrorFlag(
            savedMessage(saved.status == storage::SaveStatus::Updated, saved.passwordRefused, name),
            saved.passwordRefused);
    case storage::SaveStatus::Refused:
        return WorkflowOutcome::error(refusalText(saved.refusal, protocolTitle));
    case storage::SaveStatus::ChangeFailed:
    // The first NameExists was answered above, so this one can only come from the repeated save.
    case storage::SaveStatus::NameExists:
        return WorkflowOutcome::error(
            saved.existing ? QStringLiteral("Existing connection was found, but updating it failed.")
                           : QStringLiteral("Connection details are invalid and could not be saved."));
    case storage::SaveStatus::NotStored:
        return WorkflowOutcome::error(
            QStringLiteral("Connection updated in memory, but saving to disk failed."));
    }
    return WorkflowOutcome::error(QStringLiteral("Connection details are invalid and could not be saved."));
}

// The question shows the endpoint of the stored site, not that of the form, so the user sees what
// would be lost.
bool ZorviFtpShellController::confirmReplacingSavedConnection(const storage::SiteProfile& existing) {
    AlertRequest request;
    request.title = QStringLiteral("Replace Saved Connection");
    request.message =
        QStringLiteral("A saved connection named \"%1\" already exists (%2). Replace it with "
                       "the details in the form?")
            .arg(utf8ToQt(existing.name, QStringLiteral("Saved Connection")), siteSummary(existing));
    request.buttons = {AlertButton::titled(QStringLiteral("Replace")),
                       AlertButton::cancel(QStringLiteral("Cancel"))};
    // 0 is the position of Replace in the buttons above. Any other answer keeps the stored site.
    return services_.dialogs->runAlert(request) == 0;
}

// ---- The picker ---------------------------------------------------------------------------------------

void ZorviFtpShellController::clearConnectionFields() {
    // Protocol and port keep their values; only what identifies a server and its login is emptied.
    setFieldText(hostField, QString());
    setFieldText(userField, QString());
    setFieldText(secretField, QString());
    setFieldText(keyFileField, QString());
    // 0 stands for no saved site, so from here on savedSiteOfForm returns nothing until a site is
    // saved or loaded.
    formSiteId_ = 0;
    formSitePasswordUnreadable_ = false;
}

// Gives the loaded or last saved site only while the form still describes the same endpoint. If
// port 21 is edited to 2121, the result is empty, and the bookmarks are not offered; typing 21
// again brings the site back, because formSiteId_ is kept.
std::optional<storage::SiteProfile> ZorviFtpShellController::savedSiteOfForm() const {
    if (formSiteId_ == 0) {
        return std::nullopt;
    }
    // Looked up on each call, so a site deleted since it was loaded is not returned and changed
    // bookmarks are seen.
    std::optional<storage::SiteProfile> site = savedConnections_.findById(formSiteId_);
    if (!site) {
        return std::nullopt;
    }
    // Password, key file and folders are left out: editing them does not make it another
    // connection. The host must match exactly here, including case, unlike in the name suggestion
    // of saveConnectionWorkflow.
    const bool sameEndpoint = site->protocol == currentProtocolName() &&
                              site->host == nsToCpp(fieldText(hostField)) &&
                              site->port == detail::leadingInteger(fieldText(portField)) &&
                              site->user == nsToCpp(fieldText(userField));
    return sameEndpoint ? site : std::nullopt;
}

void ZorviFtpShellController::openSavedConnection() {
    // A deletion is an outcome of its own, shown while the picker opens again with the sites that remain.
    for (;;) {
        // Each round reads the sites afresh. Only a completed deletion asks for another round;
        // canceling, loading and errors end the loop.
        const PickerRound round = savedConnectionPickerRound();
        presentOutcome(round.outcome);
        if (!round.reopen) {
            return;
        }
    }
}

ZorviFtpShellController::PickerRound ZorviFtpShellController::savedConnectionPickerRound() {
    // The round works on this one list: the rows are built from it in order, and the answer's row
    // number refers to them.
    const std::vector<storage::SiteProfile> sites = savedConnections_.list();
    if (sites.empty()) {
        // Also reached in the round after the last site was deleted, which ends the picker with
        // this message instead of an empty list.
        clearConnectionFields();
        return {WorkflowOutcome::information(QStringLiteral("No saved connections are available yet."))};
    }
    std::vector<SavedConnectionRow> rows;
    rows.reserve(sites.size());
    for (const storage::SiteProfile& site : sites) {
        rows.push_back(rowForSite(site));
    }

    const ListChoiceAnswer answer = services_.dialogs->chooseFromList(pickerRequest(rows));
    // Everything but the three actions counts as canceling. This is tested before the row, so
    // canceling without a selection is not reported as an invalid one.
    if (answer.button != kPickerOpen && answer.button != kPickerEdit && answer.button != kPickerDelete) {
        return {WorkflowOutcome::information(QStringLiteral("Open saved connection canceled."))};
    }
    // The sign is tested before the cast, since a negative number would turn into a huge unsigned
    // one. Open, Edit and Delete all need a valid row.
    if (answer.row < 0 || static_cast<std::size_t>(answer.row) >= rows.size()) {
        return {WorkflowOutcome::error(QStringLiteral("Saved connection selection is invalid."))};
    }
    const SavedConnectionRow& row = rows[static_cast<std::size_t>(answer.row)];

    if (answer.button == kPickerDelete) {
        // Names the login as well as the host, so that sites with similar names can be told apart
        // before one is deleted.
        const QString where = row.user.isEmpty() ? row.host : row.user + QLatin1Char('@') + row.host;
        if (!services_.dialogs->confirmAction(
                QStringLiteral("Delete Saved Connection"),
                QStringLiteral("Delete the saved connection \"%1\" (%2) and its saved password?")
                    .arg(row.name, where))) {
            return {
                WorkflowOutcome::information(QStringLiteral("Kept saved connection \"%1\".").arg(row.name))};
        }
        const storage::DeleteStatus deleted = savedConnections_.remove(row.id);
        if (deleted == storage::DeleteStatus::NotFound) {
            return {WorkflowOutcome::error(QStringLiteral("Deleting the saved connection failed."))};
        }
        // The site is gone from the list in memory, but the picker does not open again, so the
        // error is the last thing shown.
        if (deleted == storage::DeleteStatus::NotStored) {
            return {WorkflowOutcome::error(
                QStringLiteral("Saved connection deleted in memory, but saving to disk failed."))};
        }
        // While other sites remain, the form keeps its texts even if they came from the deleted
        // one. savedSiteOfForm then finds no site for its id.
        if (savedConnections_.empty()) {
            clearConnectionFields();
        }
        // The true asks openSavedConnection for another round, after it has shown this outcome.
        return {WorkflowOutcome::success(QStringLiteral("Deleted saved connection \"%1\".").arg(row.name)),
                true};
    }

    // The full profile is fetched by id, because the row has only display texts and lacks the key
    // file. It may be missing if the site went away while the dialog was open.
    const std::optional<storage::SiteProfile> chosen = savedConnections_.findById(row.id);
    if (!chosen) {
        return {WorkflowOutcome::error(QStringLiteral("Saved connection selection could not be resolved."))};
    }
    const bool listRemote = loadSiteIntoForm(*chosen);
    // The stored name is passed on, not row.name, which may be the fallback text and match no
    // site.
    persistLastUsedConnectionNamed(chosen->name);
    // Edit and Open load the form in the same way; only the message differs. An edited site is
    // stored by the ordinary save, which asks before replacing it.
    WorkflowOutcome loaded = WorkflowOutcome::success(
        answer.button == kPickerEdit
            ? QStringLiteral("Editing saved connection \"%1\". Update the form and save it.").arg(row.name)
            : QStringLiteral("Loaded saved connection \"%1\".").arg(row.name));
    // The remote listing is not started here but requested through the outcome, and only when a
    // session is connected.
    return {listRemote ? std::move(loaded).refreshingRemotePane() : std::move(loaded)};
}

// ---- Importing another site database -----------------------------------------------------------------

void ZorviFtpShellController::importConnections() {
    presentOutcome(importConnectionsWorkflow());
}

// The file is read into a preview first, and the user sees what it would add. Nothing is imported
// until the question is answered with Import.
WorkflowOutcome ZorviFtpShellController::importConnectionsWorkflow() {
    FileChoiceRequest request;
    request.title = QStringLiteral("Import Connections");
    request.startFolder = QDir::homePath();
    request.nameFilter = QStringLiteral("Saved connections (*.db);;All files (*)");
    const std::optional<QString> chosen = services_.dialogs->chooseFileToOpen(request);
    // An empty path is treated like a canceled dialog, so it does not lead to a message about an
    // unreadable file without a name.
    if (!chosen || chosen->isEmpty()) {
        return WorkflowOutcome::information(QStringLiteral("Import canceled."));
    }
    const QString path = *chosen;
    const storage::ImportPreview preview = savedConnections_.previewImport(nsToCpp(path));
    switch (preview.status) {
    case storage::ImportPreviewStatus::SameFile:
        return WorkflowOutcome::error(QStringLiteral("These are the saved connections already in use."));
    case storage::ImportPreviewStatus::Unreadable:
        return WorkflowOutcome::error(
            QStringLiteral("No saved connections could be read from %1.").arg(path));
    case storage::ImportPreviewStatus::NothingToImport:
        return WorkflowOutcome::information(
            QStringLiteral("%1 holds no saved connections to import.").arg(path));
    case storage::ImportPreviewStatus::Ready:
        break;
    }
    QStringList lines;
    // Lists only what would be added, one site a line with its endpoint, for the text of the
    // question.
    for (const storage::SiteProfile& site : preview.additions) {
        lines.append(QStringLiteral("%1    %2")
                         .arg(utf8ToQt(site.name, QStringLiteral("Saved Connection")), siteSummary(site)));
    }
    AlertRequest confirm;
    confirm.title = QStringLiteral("Import Connections");
    // The count is filled in first, then path and list together in one call. A path that contains
    // "%3" is therefore shown as it is and not replaced by the list.
    confirm.message = QStringLiteral("Add these %1 saved connections from %2? Existing connections are kept; "
                                     "a name already in use gets \"(imported)\" added.\n\n%3")
                          .arg(preview.additions.size())
                          .arg(path, lines.join(QLatin1Char('\n')));
    confirm.buttons = {AlertButton::titled(QStringLiteral("Import")),
                       AlertButton::cancel(QStringLiteral("Cancel"))};
    if (services_.dialogs->runAlert(confirm) != 0) {
        return WorkflowOutcome::information(QStringLiteral("Import canceled."));
    }
    // Imports the very preview that was confirmed, without reading the chosen path again here. Any
    // status but Imported is reported as a failure to write to disk.
    if (savedConnections_.import(preview) != storage::ImportStatus::Imported) {
        return WorkflowOutcome::error(
            QStringLiteral("Connections imported in memory, but saving to disk failed."));
    }
    return WorkflowOutcome::success(
        QStringLiteral("Imported %1 saved connections from %2.").arg(preview.additions.size()).arg(path));
}

// ---- Loading a site into the form --------------------------------------------------------------------

void ZorviFtpShellController::applySavedSiteProfile(const storage::SiteProfile& site) {
    // For callers that present no outcome, such as the start-up load: the remote refresh is called
    // directly instead of being attached to a message.
    if (loadSiteIntoForm(site)) {
        refreshRemoteDirectory();
    }
}

// Fills the form and both panes from the site. Returns true when a session is connected and the
// caller should list the remote folder now; otherwise the folder is remembered for the next
// connect and the result is false.
bool ZorviFtpShellController::loadSiteIntoForm(const storage::SiteProfile& site) {
    if (protocolField != nullptr) {
        // A protocol that the field does not offer leaves the current selection in place, since
        // setting index -1 would clear it.
        const int index = protocolField->findText(utf8ToQt(site.protocol, QStringLiteral("ftp")));
        if (index >= 0) {
            protocolField->setCurrentIndex(index);
        }
    }
    setFieldText(hostField, utf8ToQt(site.host, QString()));
    setFieldText(portField, QString::number(site.port));
    setFieldText(userField, utf8ToQt(site.user, QString()));
    // The profile does not hold the password, so it is looked up separately. Whether it was
    // unreadable is kept next to the site id, as the text in the field alone would not tell.
    const storage::SecretLookup password = savedConnections_.lookUpPassword(site);
    setFieldText(secretField, utf8ToQt(password.secret, QString()));
    setFieldText(keyFileField, utf8ToQt(site.keyFile, QString()));
    formSiteId_ = site.id;
    formSitePasswordUnreadable_ = password.unreadable;
    showLoginFieldsForProtocol();

    const QString localRoot = utf8ToQt(site.localRoot, QString());
    const QString remoteRoot = utf8ToQt(site.remoteRoot, QString());
    if (localPane != nullptr) {
        // Sites without a stored folder get the same defaults that saving uses: home on the local
        // side, "/" on the remote side.
        localPane->setPathValue(localRoot.isEmpty() ? QDir::homePath() : localRoot);
    }
    if (remotePane != nullptr) {
        remotePane->setPathValue(remoteRoot.isEmpty() ? QStringLiteral("/") : remoteRoot);
    }

    // The local folder needs no connection, so it is listed at once in either case.
    refreshLocalDirectory();
    if (session != nullptr && session->isConnected()) {
        // With a live session the folder is listed right away. One remembered from an earlier load
        // is dropped, or a later connect would jump to it.
        savedRemoteFolder_.clear();
        return true;
    }
    // "/" is what saving records when no folder was shown: it asks for no particular folder.
    savedRemoteFolder_ = remoteRoot == u"/" ? QString() : remoteRoot;
    // The pane already has the saved path but no listing for it, so the text says what is still
    // needed.
    if (remotePane != nullptr) {
        remotePane->showPlaceholder(QStringLiteral("Saved remote path loaded. Connect to browse."));
    }
    return false;
}

// Returns the remembered folder if the server lists it, else an empty text for the login folder.
// The note is filled only when a folder was wanted and could not be opened; it is cleared first,
// so a caller's old text does not remain.
QString ZorviFtpShellController::remoteFolderToOpenAfterConnect(QString& fallbackNote) {
    // The folder is taken out as it is read, so it is tried once: a reconnect later does not
    // return to it, even if this attempt fails.
    const QString folder = std::exchange(savedRemoteFolder_, QString());
    fallbackNote.clear();
    if (folder.isEmpty() || session == nullptr) {
        return QString(QLatin1String(""));
    }
    // The listing serves as the test of whether the folder opens. Its entries are not used, only
    // success or failure counts.
    std::vector<protocol::RemoteEntry> entries;
    const protocol::SessionResult listed = session->list(nsToCpp(folder), entries);
    if (listed.ok) {
        return folder;
    }
    fallbackNote = QStringLiteral("The saved remote folder %1 could not be opened; showing the login folder.")
                       .arg(folder);
    // The session's own reason goes to the log only; the note for the user leaves it out.
    logMessage(nsToCpp(fallbackNote) + " (" + listed.message + ")");
    return QString(QLatin1String(""));
}

void ZorviFtpShellController::persistLastUsedConnectionNamed(const std::string& name) {
    // Goes by the stored name as bytes. The site marked here is what lastUsed returns for the
    // start-up load and for the suggested name when saving.
    savedConnections_.markLastUsed(name);
}

void ZorviFtpShellController::loadLastUsedConnectionIntoForm() {
    // Without a last used site, the form stays as it is and no folder is listed from here.
    if (const std::optional<storage::SiteProfile> chosen = savedConnections_.lastUsed()) {
        applySavedSiteProfile(*chosen);
    }
}

} // namespace zorviftp::app
