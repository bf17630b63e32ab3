// Building the shell controller before any window exists (data folder, install tracking, the site
// database and the saved connections) and tearing it down again.
#include "app/controller/shell_controller.h"

#include "app/controller/job_speed_meter.h"
#include "app/controller/text_conversion.h"
#include "app/toolkit/credential_secret_store.h"
#include "app/toolkit/data_folder.h"
#include "app/toolkit/qt_dialogs.h"
#include "app/toolkit/keychain_credential_store.h"
#include "platform/install_tracker.h"
#include "platform/tracking_environment.h"
#include "protocol/security_settings.h"

#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QWidget>

#include <memory>
#include <utility>

namespace zorviftp::app {

namespace {

const char* const kSiteDatabaseName = "zorviftp-sites.db";

ShellControllerServices withRealDefaults(ShellControllerServices services) {
    if (!services.dialogs) {
        services.dialogs = std::make_shared<QtDialogs>();
    }
    if (!services.credentialStore) {
        services.credentialStore = std::make_shared<KeychainCredentialStore>();
    }
    if (!services.folderChooser) {
        services.folderChooser = std::make_shared<ProcessFolderChooser>();
    }
    if (!services.systemLog) {
        services.systemLog = std::make_shared<SyslogSystemLog>();
    }
    if (!services.userDefaults) {
        services.userDefaults = std::make_shared<SettingsUserDefaults>();
    }
    if (!services.clock) {
        services.clock = std::make_shared<SystemClock>();
    }
    return services;
}

} // namespace

ZorviFtpShellController::ZorviFtpShellController(ShellControllerServices services, QObject* parent)
    : QObject(parent), services_(withRealDefaults(std::move(services))),
      savedConnections_(std::make_shared<CredentialSecretStore>(services_.credentialStore),
                        [this](const std::string& line) { logMessage(line); }) {
    _transferQueue = transfer::TransferQueueService(transfer::TransferQueue());
    makeTransferService();
    queueControls = transferServiceQueueControls();
    prepareDataFolder();
    runInstallTracking();
    openSiteDatabase();
    // The Preferences' transfer settings as stored; the Preferences apply later changes.
    applyTransferSettings(appSettings());
}

ZorviFtpShellController::~ZorviFtpShellController() {
    // The workers and preparations end (and are joined) while everything they report to still exists.
    closing_->store(true);
    transferService_.reset();
    releaseSession();
    if (!statusPopupWindow.isNull()) {
        dismissOpenPopup();
    }
}

void ZorviFtpShellController::prepareDataFolder() {
    dataFolder_ = dataFolderPath();
    // A folder that cannot be created shows up later: the tracker cannot save its state and saving
    // connections fails with its own message.
    (void)QDir().mkpath(dataFolder_);
    protocol::setKnownHostsPath(detail::nsToCpp(QDir(dataFolder_).filePath(QStringLiteral("known_hosts"))));
    protocol::setTrustedCertificatesPath(
        detail::nsToCpp(QDir(dataFolder_).filePath(QStringLiteral("trusted_certificates"))));
}

void ZorviFtpShellController::runInstallTracking() {
    // The state file in the data folder, the endpoint and install source from the environment (the
    // endpoint built into the program when the variable is unset or empty), "linux", 72 hours.
    platform::InstallTrackerConfig config = platform::installTrackerConfigFor(detail::nsToCpp(dataFolder_));
    platform::InstallTracker tracker(std::move(config));
    const bool synced = tracker.sync();
    const std::string line = synced ? "Install tracking ready (" + tracker.installId() + ")"
                                    : "Install tracking skipped: " + tracker.lastError();
    services_.systemLog->writeLine(QStringLiteral("[ZorviFtp] %1").arg(QString::fromStdString(line)));
}

// The database lives in the data folder only: a file of that name in whatever folder the program starts
// in is someone else's business (File > Import Connections... reads one on request). Older databases'
// passwords move into the keyring as it opens.
void ZorviFtpShellController::openSiteDatabase() {
    const QString stamp = services_.clock->now().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    const storage::OpenReport report =
        savedConnections_.open(storage::createFileStore(detail::nsToCpp(
                                   QDir(dataFolder_).filePath(QString::fromLatin1(kSiteDatabaseName)))),
                               detail::nsToCpp(stamp));
    reportUnreadableSiteDatabase(report);
}

void ZorviFtpShellController::reportUnreadableSiteDatabase(const storage::OpenReport& report) {
    const QString path = QString::fromStdString(report.path);
    const QString reason = QString::fromStdString(report.reason);
    QString message;
    if (report.status == storage::LoadStatus::Busy) {
        message = QStringLiteral("The saved connections could not be read: %1 is locked by another program "
                                 "(%2). New connections are added to it; restart to see the others.")
                      .arg(path, reason);
    } else if (report.status == storage::LoadStatus::Unreadable) {
        message = report.aside.ok()
                      ? QStringLiteral("The saved connections could not be read from %1 (%2). The file was "
                                       "kept as %3; new connections go into a new database.")
                            .arg(path, reason, QString::fromStdString(report.aside.copyPath))
                      : QStringLiteral("The saved connections could not be read from %1 (%2), and the file "
                                       "could not be copied aside (%3). It is left as it is; connections "
                                       "cannot be saved until it is moved away.")
                            .arg(path, reason, QString::fromStdString(report.aside.error));
    } else {
        return; // loaded, or nothing stored yet
    }
    services_.systemLog->writeLine(QStringLiteral("[ZorviFtp] %1").arg(message));
    services_.dialogs->showWarning(QStringLiteral("Saved Connections Unreadable"), message);
}

void RemoteSessionCloser::operator()(protocol::IRemoteSession* ending) const noexcept {
    (void)ending->disconnect();
    delete ending;
}

void ZorviFtpShellController::releaseSession() {
    // The member is null before the session disconnects, so nothing reached meanwhile sees a closing one.
    session.reset();
}

void ZorviFtpShellController::windowWillClose() {
    QCoreApplication::quit();
}

bool ZorviFtpShellController::applicationShouldTerminateAfterLastWindowClosed() const {
    return true;
}

bool ZorviFtpShellController::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Close && watched != nullptr && watched == hostWindow.data()) {
        if (!shouldCloseWindow()) {
            event->ignore();
            return true;
        }
        windowWillClose();
    }
    return QObject::eventFilter(watched, event);
}

} // namespace zorviftp::app
