// Local folder navigation of the shell controller: the panes' open requests, the local folder kept
// between runs, and "Open Local Folder", which asks the external folder chooser program for a folder.
#include "app/controller/shell_controller.h"

#include "app/panes/file_pane_controller.h"
#include "app/panes/local_paths.h"

#include <QStringDecoder>
#include <QWidget>

namespace zorviftp::app {

namespace {

const QString kLastLocalPanePathKey = QStringLiteral("ZorviFtpLastLocalPanePath");
const QString kShowHiddenFilesKey = QStringLiteral("ZorviFtpShowHiddenFiles");

const QString kTriggeredLine = QStringLiteral("[ZorviFtp] Open Local Folder triggered");
const QString kExitLine = QStringLiteral("[ZorviFtp] Open Local Folder exit=%1 path='%2' error='%3'");
const QString kLaunchFailedLine = QStringLiteral("[ZorviFtp] Open Local Folder launch failed: %1");

const QString kOpeningStatus = QStringLiteral("Opening local folder picker...");
const QString kOpenedStatus = QStringLiteral("Opened local folder: %1");
const QString kCanceledStatus = QStringLiteral("Folder selection canceled.");

const QString kPermissionTitle = QStringLiteral("Folder access permission required");
const QString kPermissionText =
    QStringLiteral("The system blocked folder access or automation for the folder "
                   "chooser. Check Privacy & Security settings and try again.");
const QString kPermissionStatus = QStringLiteral("The system blocked folder chooser access.");

const QString kFailedTitle = QStringLiteral("Folder chooser failed");
const QString kFailedFallbackText = QStringLiteral("The system folder chooser did not return a folder.");
const QString kFailedStatus = QStringLiteral("Folder chooser failed.");

const QString kLaunchTitle = QStringLiteral("Unable to open folder picker");
const QString kLaunchText = QStringLiteral("ZorviFtp could not start the system folder chooser. Please check "
                                           "system permissions and try again.");
const QString kLaunchStatus = QStringLiteral("Unable to open local folder picker.");

// Output that is not valid UTF-8 counts as no output at all.
QString decodeUtf8OrEmpty(const QByteArray& bytes) {
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(bytes);
    return decoder.hasError() ? QString() : text;
}

bool containsAnyIgnoringCase(const QString& text, std::initializer_list<const char*> words) {
    for (const char* word : words) {
        if (text.contains(QLatin1String(word), Qt::CaseInsensitive)) {
            return true;
        }
    }
    return false;
}

} // namespace

void ZorviFtpShellController::paneControllerDidRequestOpenPath(ZorviFilePaneController*, const QString& path,
                                                               bool isRemote) {
    if (isRemote) {
        // A link of the open folder is tried as a folder; one that leads to a file stays a file of the
        // folder shown.
        if (const PaneEntry* link = shownRemoteLink(path)) {
            if (!remoteFolderRows(path).ok) {
                presentOutcome(WorkflowOutcome::information(
                    QStringLiteral("\"%1\" is a link to a file; select it and download it to fetch it.")
                        .arg(link->name)));
                return;
            }
        }
        // The remote pane takes the path; listing it there is refreshRemoteDirectory's part of the
        // connection workflow, which follows this step.
        if (remotePane != nullptr) {
            remotePane->setPathValue(path);
        }
        presentOutcome(listRemoteDirectory());
        return;
    }
    if (localPane == nullptr) {
        return;
    }
    localPane->loadLocalDirectory(path);
    persistLastLocalPanePath(localPane->pathValue());
}

const PaneEntry* ZorviFtpShellController::shownRemoteLink(const QString& path) const {
    if (remotePane == nullptr) {
        return nullptr;
    }
    for (const PaneEntry& entry : remotePane->entries()) {
        if (entry.link && !entry.placeholder && entry.path == path) {
            return &entry;
        }
    }
    return nullptr;
}

void ZorviFtpShellController::persistLastLocalPanePath(const QString& path) {
    if (path.isEmpty()) {
        return;
    }
    services_.userDefaults->setString(kLastLocalPanePathKey, path);
}

void ZorviFtpShellController::restoreLastLocalPanePath() {
    const QString remembered = services_.userDefaults->stringForKey(kLastLocalPanePathKey);
    // A folder that went away or became a file is passed over; the stored value stays as it is.
    if (remembered.isEmpty() || !isExistingFolder(remembered) || localPane == nullptr) {
        return;
    }
    localPane->setPathValue(remembered);
}

void ZorviFtpShellController::setShowHiddenFiles(bool shown) {
    showsHiddenFiles_ = shown;
    for (ZorviFilePaneController* pane : {localPane, remotePane}) {
        if (pane != nullptr) {
            pane->setShowsHiddenFiles(shown);
        }
    }
    services_.userDefaults->setString(kShowHiddenFilesKey, shown ? QStringLiteral("1") : QStringLiteral("0"));
}

void ZorviFtpShellController::restoreShowHiddenFiles() {
    showsHiddenFiles_ = services_.userDefaults->stringForKey(kShowHiddenFilesKey) == u"1";
    for (ZorviFilePaneController* pane : {localPane, remotePane}) {
        if (pane != nullptr) {
            pane->setShowsHiddenFiles(showsHiddenFiles_);
        }
    }
}

void ZorviFtpShellController::openLocalFolder() {
    services_.systemLog->writeLine(kTriggeredLine);
    // Shown while the chooser is open: the command waits for it.
    presentOutcome(WorkflowOutcome::information(kOpeningStatus));
    presentOutcome(chooseLocalFolderWorkflow());
}

WorkflowOutcome ZorviFtpShellController::chooseLocalFolderWorkflow() {
    if (!hostWindow.isNull()) {
        hostWindow->raise();
        hostWindow->activateWindow();
    }
    QString startFolder = localPane != nullptr ? localPane->pathValue() : QString();
    if (startFolder.isEmpty()) {
        startFolder = homeFolder();
    }

    // The start folder is the chooser's argument, never part of a command text, so it needs no quoting.
    const FolderChooserRun run = services_.folderChooser->run(startFolder);
    if (!run.started) {
        services_.systemLog->writeLine(kLaunchFailedLine.arg(run.failure));
        services_.dialogs->showWarning(kLaunchTitle, kLaunchText);
        return WorkflowOutcome::error(kLaunchStatus);
    }

    const QString chosenPath = standardizeLocalPath(trimPathText(decodeUtf8OrEmpty(run.standardOutput)));
    const QString errorText = trimPathText(decodeUtf8OrEmpty(run.standardError));
    services_.systemLog->writeLine(kExitLine.arg(run.exitStatus).arg(chosenPath, errorText));

    if (run.exitStatus == 0 && !chosenPath.isEmpty()) {
        if (localPane != nullptr) {
            localPane->loadLocalDirectory(chosenPath);
            persistLastLocalPanePath(localPane->pathValue());
        }
        return WorkflowOutcome::success(
            kOpenedStatus.arg(localPane != nullptr ? localPane->pathValue() : chosenPath));
    }
    // A refusal of access wins over the cancellation that usually comes with it.
    if (containsAnyIgnoringCase(errorText, {"not authorized", "not permitted", "permission"})) {
        services_.dialogs->showWarning(kPermissionTitle, kPermissionText);
        return WorkflowOutcome::error(kPermissionStatus);
    }
    if (run.exitStatus == 0 || containsAnyIgnoringCase(errorText, {"User canceled", "cancel"})) {
        return WorkflowOutcome::information(kCanceledStatus);
    }
    services_.dialogs->showWarning(kFailedTitle, errorText.isEmpty() ? kFailedFallbackText : errorText);
    return WorkflowOutcome::error(kFailedStatus);
}

} // namespace zorviftp::app
