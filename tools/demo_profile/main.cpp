// zorviftp-demo-profile: prepares and clears the throw-away profile of the demo (scripts/run.sh --demo).
// It works on the profile that $XDG_DATA_HOME and $XDG_CONFIG_HOME point at, through the program's own
// code, so the saved connection is exactly what "Save Connection" would have written.
//
//   zorviftp-demo-profile save NAME PROTOCOL HOST PORT USER LOCAL_FOLDER REMOTE_FOLDER
//       reads the password from the first line of standard input and saves the connection, with the
//       password in the system keyring. Exit status 0: saved with the password; 3: saved, but the
//       keyring took no password (the user types it); 1: not saved.
//   zorviftp-demo-profile forget
//       removes the passwords of the profile's saved connections from the system keyring.
#include "app/controller/shell_controller.h"
#include "app/panes/file_pane_controller.h"
#include "app/toolkit/data_folder.h"
#include "app/toolkit/keychain_credential_store.h"
#include "app/toolkit/scripted_dialogs.h"
#include "storage/persistent_store.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QStringList>
#include <QTextStream>

#include <cstdio>
#include <memory>

namespace {

using zorviftp::app::ZorviFtpShellController;

constexpr int kSavedWithPassword = 0;
constexpr int kFailed = 1;
constexpr int kUsage = 2;
constexpr int kSavedWithoutPassword = 3;

int usage() {
    std::fputs("usage: zorviftp-demo-profile save NAME PROTOCOL HOST PORT USER LOCAL_FOLDER REMOTE_FOLDER\n"
               "       zorviftp-demo-profile forget\n",
               stderr);
    return kUsage;
}

QString readPassword() {
    QTextStream input(stdin);
    return input.readLine();
}

int save(const QStringList& values) {
    const QString& name = values.at(0);
    auto dialogs = std::make_shared<zorviftp::app::ScriptedDialogs>();
    dialogs->enterText(name, QStringLiteral("Save Connection"));
    QString failure;
    dialogs->setFailureHandler([&failure](const QString& message) { failure = message; });
    zorviftp::app::ShellControllerServices services;
    services.dialogs = dialogs;
    ZorviFtpShellController controller(services);

    // The form and the panes as the user would have left them.
    QLineEdit host(values.at(2)), port(values.at(3)), user(values.at(4)), secret(readPassword());
    QComboBox protocol;
    protocol.addItems({QStringLiteral("ftp"), QStringLiteral("ftps"), QStringLiteral("sftp")});
    protocol.setCurrentText(values.at(1));
    QLabel status;
    zorviftp::app::ZorviFilePaneController localPane(QStringLiteral("Local"), false);
    zorviftp::app::ZorviFilePaneController remotePane(QStringLiteral("Remote"), true);
    localPane.setPathValue(values.at(5));
    remotePane.setPathValue(values.at(6));
    controller.hostField = &host;
    controller.portField = &port;
    controller.userField = &user;
    controller.secretField = &secret;
    controller.protocolField = &protocol;
    controller.statusLabel = &status;
    controller.localPane = &localPane;
    controller.remotePane = &remotePane;

    controller.saveConnection();
    controller.localPane = nullptr;
    controller.remotePane = nullptr;

    std::fprintf(stderr, "%s\n", qPrintable(status.text()));
    if (!failure.isEmpty()) {
        std::fprintf(stderr, "%s\n", qPrintable(failure));
    }
    for (const zorviftp::storage::SiteProfile& site : controller.savedConnections().list()) {
        if (site.name == name.toStdString()) {
            return site.secretRef.empty() ? kSavedWithoutPassword : kSavedWithPassword;
        }
    }
    return kFailed;
}

int forget() {
    const QString database =
        QDir(zorviftp::app::dataFolderPath()).filePath(QStringLiteral("zorviftp-sites.db"));
    const auto snapshot =
        zorviftp::storage::createFileStore(QFile::encodeName(database).toStdString())->load();
    if (!snapshot) {
        return 0;
    }
    zorviftp::app::KeychainCredentialStore keyring;
    int status = 0;
    for (const zorviftp::storage::SiteProfile& site : snapshot->sites) {
        if (site.secretRef.empty()) {
            continue;
        }
        const auto removed = keyring.removeSecret(QString::fromStdString(site.secretRef));
        if (removed.status == zorviftp::app::CredentialStatus::Failed) {
            std::fprintf(stderr, "could not remove a password from the keyring: %s\n",
                         qPrintable(removed.error));
            status = kFailed;
        }
    }
    return status;
}

} // namespace

int main(int argc, char** argv) {
    // Nothing is shown: the form and the panes only carry values.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication application(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("ZorviFtp"));
    QApplication::setApplicationName(QStringLiteral("ZorviFtp"));
    QStringList arguments = QApplication::arguments();
    arguments.removeFirst();
    if (arguments.isEmpty()) {
        return usage();
    }
    const QString mode = arguments.takeFirst();
    if (mode == QLatin1String("save") && arguments.size() == 7) {
        return save(arguments);
    }
    if (mode == QLatin1String("forget") && arguments.isEmpty()) {
        return forget();
    }
    return usage();
}
