// Assembling the controller's window for the tests, and the search for passwords left in files.
#include "operations_fixture.h"

#include "support/status_banner_text.h"
#include "app_controller/controller_test_environment.h"

#include <QUuid>
#include <QVBoxLayout>

namespace zorviftp::app::testing {

// Builds a window with the connection form, status widgets and two file panes around a controller
// that runs on test services, so that a test can act on the controller and read back what a user
// would see. The services are settled first, the controller is created from them, and the widgets
// are then made and handed to it as plain pointers. Two further helpers make a one-off password
// and look for given bytes in files left on disk.
ControllerWindow::ControllerWindow(const std::function<void(ShellControllerServices&)>& adjust) {
    // The pop-up's delayed close waits for the test: its last message stays readable.
    services.clock = std::make_shared<ManualClock>();
    // `adjust` edits this local object, so a dialog or keyring swapped in there reaches the
    // controller while the `services` member keeps its own.
    ShellControllerServices chosen = services.forController();
    if (adjust) {
        adjust(chosen);
    }
    controller = std::make_unique<ZorviFtpShellController>(chosen);
    assemble();
}

ControllerWindow::~ControllerWindow() {
    // The controller goes first, as in the shell: it may still touch the panes while it ends a session.
    controller.reset();
}

void ControllerWindow::assemble() {
    window.resize(1200, 700);
    auto* layout = new QVBoxLayout(&window);
    host = new QLineEdit(&window);
    port = new QLineEdit(QStringLiteral("21"), &window);
    protocol = new QComboBox(&window);
    protocol->addItems({QStringLiteral("ftp"), QStringLiteral("ftps"), QStringLiteral("sftp")});
    user = new QLineEdit(&window);
    secret = new QLineEdit(&window);
    secret->setEchoMode(QLineEdit::Password);
    keyFile = new QLineEdit(&window);
    banner = new QWidget(&window);
    statusLabel = new QLabel(banner);
    statusLog = new QPlainTextEdit(&window);
    for (QWidget* widget :
         {static_cast<QWidget*>(host), static_cast<QWidget*>(port), static_cast<QWidget*>(protocol),
          static_cast<QWidget*>(user), static_cast<QWidget*>(secret), static_cast<QWidget*>(keyFile), banner,
          static_cast<QWidget*>(statusLog)}) {
        layout->addWidget(widget);
    }

    // The controller must exist by now, since both panes take it as their delegate; a button click
    // in a pane reaches it that way.
    localPane = std::make_unique<ZorviFilePaneController>(QStringLiteral("Local"), false);
    remotePane = std::make_unique<ZorviFilePaneController>(QStringLiteral("Remote"), true);
    localPane->setDelegate(controller.get());
    remotePane->setDelegate(controller.get());
    layout->addWidget(localPane->view());
    layout->addWidget(remotePane->view());

    controller->hostField = host;
    controller->portField = port;
    controller->protocolField = protocol;
    controller->userField = user;
    controller->secretField = secret;
    controller->keyFileField = keyFile;
    controller->statusBanner = banner;
    controller->statusLabel = statusLabel;
    controller->queueLog = statusLog;
    controller->localPane = localPane.get();
    controller->remotePane = remotePane.get();
    controller->hostWindow = &window;
}

QString ControllerWindow::statusText() const {
    return statusTextWithoutPrefix(*statusLabel);
}

bool ControllerWindow::statusIsError() const {
    return statusShowsError(*statusLabel);
}

QStringList ControllerWindow::logLines() const {
    return statusLog->toPlainText().split(u'\n', Qt::SkipEmptyParts);
}

void ControllerWindow::fillForm(const QString& protocolName, const QString& hostName, const QString& portText,
                                const QString& userName, const QString& password) {
    // findText() gives -1 for a name not in the list, for example "FTP" in capitals, and the combo
    // box is then left without a selection.
    protocol->setCurrentIndex(protocol->findText(protocolName));
    host->setText(hostName);
    port->setText(portText);
    user->setText(userName);
    secret->setText(password);
}

QStringList filesHoldingInTheClear(const QByteArray& secret) {
    // The search compares bytes, so the caller picks the encoding; an empty result means neither
    // place had a hit.
    QStringList found = filesContaining(testRoot(), secret);
    found += filesContaining(qEnvironmentVariable("ZORVIFTP_TEST_KEYRING_HOME"), secret);
    return found;
}

QString uniquePassword() {
    // Each call gives a new value, nine fixed characters and a 36-character UUID, so keep the
    // result to search for it later.
    return QStringLiteral("pässwörd-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
}

} // namespace zorviftp::app::testing
