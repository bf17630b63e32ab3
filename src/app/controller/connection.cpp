// The connection workflow: opening, closing and refreshing the remote session, the remote listing shown
// in the remote pane, and the connection controls (Connect button, its pulse, the connection light and
// word) that follow the session's state.
#include "app/controller/shell_controller.h"

#include "app/controller/connection_security.h"
#include "app/controller/remote_paths.h"
#include "app/controller/text_conversion.h"
#include "app/panes/file_pane_controller.h"
#include "app/toolkit/appearance.h"
#include "app/toolkit/button_styles.h"
#include "app/toolkit/icons.h"
#include "protocol/folder_listing.h"
#include "protocol/protocol_factory.h"
#include "protocol/remote_name.h"
#include "protocol/ssh/ssh_session_adapter.h"

#include <QApplication>
#include <QColor>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QEasingCurve>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QSequentialAnimationGroup>
#include <QVariantAnimation>
#include <QWidget>

#include <climits>
#include <vector>

namespace zorviftp::app {

using detail::fromCore;

namespace {

// Runs the remote session from the login form to the remote pane. connectSession() and
// disconnectSession() run a workflow that returns a WorkflowOutcome, and they hand it to
// presentOutcome(). connectWithForm() drops the old session, tries the login with password
// questions in between, then stores the accepted secrets and lists the start folder through
// remoteFolderRows(). The button, status word and light are derived from the session by
// refreshControlState(), so it has to run after each change of the session. While a login runs,
// loginAttempt_ holds its state, and connectRunning_ keeps a second one from starting.
const char* const kBorderPulseKey = "zorviftp.connect.borderPulse";
const char* const kBorderOverlayName = "zorviftp.connect.border";
// Length of one leg of the pulse; a full cycle has two legs and so takes 1700 ms.
constexpr int kBorderPulseMs = 850;
constexpr qreal kBorderWidth = 1.5;
// Has to equal the 8px radius in the style rule of updateConnectButtonAnimationForConnected(), or
// the drawn border and the button's corners part.
constexpr qreal kBorderRadius = 8.0;
// Password questions after refusals before the refusal stands.
constexpr int kPasswordPrompts = 3;

// Cuts blanks at both ends and keeps those inside. For "  ftp " first is 2 and last is 4, so
// substr(2, 3) gives "ftp". Text of blanks alone gives an empty string, which has to be caught
// before last - first is computed.
std::string trim(const std::string& text) {
    const char* const blanks = " \t\n\v\f\r";
    const std::size_t first = text.find_first_not_of(blanks);
    if (first == std::string::npos) {
        return {};
    }
    const std::size_t last = text.find_last_not_of(blanks);
    return text.substr(first, last - first + 1);
}

// Changes only the bytes A to Z, whatever the locale, so the bytes of multi-byte UTF-8 characters
// pass through untouched.
std::string lowerAscii(std::string text) {
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return text;
}

// Expects the lower-case name from currentProtocolName(); a name it does not know gets the FTP
// port 21.
int defaultPortForProtocol(const std::string& protocolName) {
    if (protocolName == "ftps-implicit") {
        return 990; // TLS from the first byte, on a port of its own
    }
    return protocolName == "sftp" ? 22 : 21; // "ftps" is explicit TLS on the FTP port
}

// The integer the text starts with after leading blanks (an optional sign, then digits); 0 when it does
// not start with a number. Values beyond the int range saturate.

// The Connect button's rounded border, drawn over the button so that its colour can pulse without
// restyling the button on every animation step.
class ConnectButtonBorder final : public QWidget {
public:
    explicit ConnectButtonBorder(QWidget* button) : QWidget(button) {
        setObjectName(QLatin1String(kBorderOverlayName));
        // The overlay covers the whole button, so clicks have to pass through it or the button
        // could not be pressed.
        setAttribute(Qt::WA_TransparentForMouseEvents, true);
        setAttribute(Qt::WA_NoSystemBackground, true);
        setFocusPolicy(Qt::NoFocus);
        setGeometry(button->rect());
        // The overlay is in no layout; watching the button's resize events is how it keeps the
        // button's size.
        button->installEventFilter(this);
        // A child created after its parent is already on screen stays hidden until it is shown
        // explicitly.
        show();
    }

    void setColor(const QColor& color) {
        color_ = color;
        update();
    }
    [[nodiscard]] QColor color() const { return color_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == parent() && event->type() == QEvent::Resize) {
            setGeometry(parentWidget()->rect());
        }
        // The base class does not consume the event, so the button still handles its own resize.
        return QWidget::eventFilter(watched, event);
    }

    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(color_, kBorderWidth));
        painter.setBrush(Qt::NoBrush);
        // The pen is centred on the path, so half its width would fall outside the widget and be
        // clipped. Moving the rectangle in by 1.5 / 2 = 0.75 keeps the full stroke visible.
        const qreal inset = kBorderWidth / 2;
        painter.drawRoundedRect(QRectF(rect()).adjusted(inset, inset, -inset, -inset), kBorderRadius,
                                kBorderRadius);
    }

private:
    QColor color_;
};

} // namespace

// ---- State -----------------------------------------------------------------------------------------

bool ZorviFtpShellController::isSessionConnected() const {
    return session != nullptr && session->isConnected();
}

// Turns the selected title into the key that the protocol comparisons and the factory use: " SFTP
// " becomes "sftp". No field, no selection or a blank title all give "ftp", so callers never get
// an empty name.
std::string ZorviFtpShellController::currentProtocolName() const {
    std::string title = "ftp";
    if (!protocolField.isNull() && protocolField->currentIndex() >= 0) {
        title = detail::nsToCpp(protocolField->itemText(protocolField->currentIndex()));
    }
    const std::string name = lowerAscii(trim(title));
    return name.empty() ? std::string("ftp") : name;
}

// ---- Connecting and disconnecting --------------------------------------------------------------------

void ZorviFtpShellController::connectSession() {
    // A question asked during the login runs an event loop of its own, in which another connect
    // request can arrive. Without this guard it would replace the session and the loginAttempt_
    // that the first call is still using.
    if (connectRunning_) {
        return;
    }
    connectRunning_ = true;
    const WorkflowOutcome outcome = connectWithForm();
    connectRunning_ = false;
    presentOutcome(outcome);
}

// Unlike connectSession(), which closes an open session and logs in again, this does nothing while
// one is connected.
void ZorviFtpShellController::connectFromForm() {
    // A password or host-key question is a modal dialog: its own Return belongs to it.
    if (connectRunning_ || isSessionConnected() || QApplication::activeModalWidget() != nullptr) {
        return;
    }
    connectSession();
}

// Does the whole login and returns the outcome without showing it. Each way out after
// loginAttempt_ is set has to reset it, and each failure also has to refresh the controls, since
// the previous session is already gone by then.
WorkflowOutcome ZorviFtpShellController::connectWithForm() {
    const std::string protocolName = currentProtocolName();
    const QString host = hostField.isNull() ? QString() : hostField->text();
    const int port = detail::leadingInteger(portField.isNull() ? QString() : portField->text());
    if (host.isEmpty() || port < 1) {
        return WorkflowOutcome::error(QStringLiteral("Host and port are required to connect."));
    }

    showConnectionPopupWithTitle(
        QStringLiteral("Connecting"),
        QStringLiteral("Resolving %1:%2 via %3...").arg(host, QString::number(port), fromCore(protocolName)));
    // The old session goes before the new login is tried, so a failed or canceled connect leaves
    // the user disconnected and not back on the former server.
    if (session != nullptr) {
        updateConnectionPopupMessage(QStringLiteral("Closing previous session..."));
        releaseSession();
    }

    const QString userText = userField.isNull() ? QString() : userField->text();
    const std::string user = detail::nsToCpp(userText);
    std::string password = detail::nsToCpp(secretField.isNull() ? QString() : secretField->text());
    // The key file counts for SFTP only; the field may still hold a path while it is hidden for
    // another protocol.
    const std::string keyFile = protocolName == "sftp" && !keyFileField.isNull()
                                    ? detail::nsToCpp(keyFileField->text().trimmed())
                                    : std::string();
    // The reference is valid only until loginAttempt_ is reset. The attempt has to outlive
    // connect(), because its canceled flag and passphrase are read after that call returns.
    LoginAttempt& attempt = loginAttempt_.emplace();
    attempt.host = detail::nsToCpp(host);
    attempt.port = port;
    attempt.user = user;
    attempt.site = savedSiteOfForm();
    const auto canceled = [this] {
        loginAttempt_.reset();
        releaseSession();
        refreshControlState();
        return WorkflowOutcome::information(QStringLiteral("Connect canceled."));
    };

    // An empty password is a login of its own (anonymous FTP, a key, the agent) and is tried as it is,
    // unless the saved connection has a password the keyring would not give back: that one is asked for.
    bool savePassword = false;
    if (password.empty() && attempt.site && formSitePasswordUnreadable_) {
        const std::optional<SecretPromptAnswer> answer = askForPassword(
            QStringLiteral("The saved password of \"%1\" could not be read from the system keyring.")
                .arg(detail::utf8ToQt(attempt.site->name, QStringLiteral("Saved Connection"))),
            userText, host, true);
        if (!answer) {
            return canceled();
        }
        password = detail::nsToCpp(answer->secret);
        savePassword = answer->saveInKeyring;
    }

    protocol::SessionResult result;
    // The counter allows one login with the first password and one after each answer. With
    // kPasswordPrompts at 3, asked runs from 0 to 3: up to four logins and three questions, and
    // the fourth refusal ends the loop.
    for (int asked = 0;; ++asked) {
        updateConnectionPopupMessage(QStringLiteral("Preparing protocol adapter..."));
        // Each round needs a new adapter, because the refused one was released at the end of the
        // round before.
        session.reset(protocol::ProtocolFactory::create(protocolName.c_str()));
        if (session == nullptr) {
            loginAttempt_.reset();
            refreshControlState();
            return WorkflowOutcome::error(QStringLiteral("Protocol adapter not available in this build."));
        }
        if (protocolName == "sftp") {
            // The SSH options are set apart from the session and so have to be in place before
            // connect(). They are rebuilt each round because a newly typed password changes
            // whether the agent is used.
            prepareSshLogin(password, keyFile, attempt.site);
        }
        updateConnectionPopupMessage(QStringLiteral("Opening session for %1...").arg(host));
        result = session->connect(detail::nsToCpp(host), port, user, password);
        // Only a refused login leads to another question. Other failures, such as an unreachable
        // host, end the loop at once, since a different password would not help.
        if (result.ok || attempt.canceled || !result.loginRefused || asked == kPasswordPrompts) {
            break;
        }
        // Refused: the server may take another password; the user says which, or ends the attempt.
        releaseSession();
        logMessage("Login to " + attempt.host + " refused: " + result.message);
        const std::optional<SecretPromptAnswer> answer = askForPassword(
            QStringLiteral("The server refused the login."), userText, host, attempt.site.has_value());
        if (!answer) {
            return canceled();
        }
        password = detail::nsToCpp(answer->secret);
        // The latest answer decides: a wish to save given with a refused password does not carry
        // over to the next one.
        savePassword = answer->saveInKeyring;
    }
    // The cancel flag counts only when the login failed; a session that opened all the same is
    // kept.
    if (!result.ok && attempt.canceled) {
        return canceled();
    }
    // Has to be set before refreshControlState(), which picks the status word from it. A failed
    // login sets it to false.
    connectedInClear_ = result.ok && detail::sendsPasswordInClear(protocolName, password);
    if (result.ok) {
        // Takes the password the server accepted, which may differ from the one in the form when
        // the user was asked.
        openTransferSessionsLike(protocolName, detail::nsToCpp(host), port, user, password);
    }
    if (!result.ok) {
        // The remote pane keeps what it showed before the attempt.
        loginAttempt_.reset();
        releaseSession();
        refreshControlState();
        return WorkflowOutcome::error(QStringLiteral("Connect failed: ") + fromCore(result.message));
    }
    // Moved out before the reset, because the site and the passphrase are still needed below and
    // the attempt reference is dead from here on.
    const LoginAttempt finished = std::move(*loginAttempt_);
    loginAttempt_.reset();
    // Reached only after a successful login, so a refused password never gets this far.
    keepLoginSecrets(finished, password, savePassword);
    if (!secretField.isNull() && detail::nsToCpp(secretField->text()) != password) {
        secretField->setText(detail::utf8ToQt(password, QString())); // the password that was taken
    }
    if (protocolName == "sftp" && !finished.passphrase.empty()) {
        // Sessions that connect later (a lost connection, the transfer workers) need not ask again.
        protocol::ssh::SshLoginOptions options;
        options.privateKeyFile = keyFile;
        options.privateKeyPassphrase = finished.passphrase;
        options.useAgent = false;
        protocol::ssh::setSshLoginOptions(options);
    }

    updateConnectionPopupMessage(QStringLiteral("Session opened. Loading remote directory..."));
    refreshControlState();
    // The saved connection's remote folder when one was loaded, else the login folder.
    QString savedFolderNote;
    const QString startFolder = remoteFolderToOpenAfterConnect(savedFolderNote);
    if (remotePane != nullptr) {
        // listRemoteDirectory() below lists whatever path the pane holds, so the start folder has
        // to be set first.
        remotePane->setPathValue(startFolder);
        remotePane->refresh();
    }
    logMessage("Connected to " + detail::nsToCpp(host));
    if (connectedInClear_) {
        logMessage(detail::nsToCpp(detail::notEncryptedNotice(host)));
    }
    WorkflowOutcome listing = listRemoteDirectory();
    // Only one message fits the banner. The note on the saved folder comes first and replaces the
    // listing's outcome; the notice about the unencrypted login comes second.
    if (!savedFolderNote.isEmpty()) {
        listing = WorkflowOutcome::warning(savedFolderNote);
    } else if (connectedInClear_ && !listing.isError()) {
        // The banner says it once, on connect; a failed listing's text matters more there.
        listing = WorkflowOutcome::information(detail::notEncryptedBanner(host));
    }
    // The pop-up tells of the session; the banner of what the session shows.
    return std::move(listing).closingPopupWith(QStringLiteral("Connected to %1.").arg(host), true);
}

// Sets the options for the next SSH login. The agent is a last resort: with a key file or a
// password given it stays off, and with neither it is used only if SSH_AUTH_SOCK is set.
void ZorviFtpShellController::prepareSshLogin(const std::string& password, const std::string& keyFile,
                                              const std::optional<storage::SiteProfile>& site) {
    protocol::ssh::SshLoginOptions options;
    options.privateKeyFile = keyFile;
    // The stored passphrase belongs to the saved connection's own key. If the user picked another
    // key file in the form, it is not looked up.
    if (site && !keyFile.empty() && site->keyFile == keyFile) {
        options.privateKeyPassphrase = savedConnections_.lookUpKeyPassphrase(*site).secret;
    }
    // The agent's keys when the form gives nothing else to log in with.
    options.useAgent = password.empty() && keyFile.empty() && !qEnvironmentVariableIsEmpty("SSH_AUTH_SOCK");
    options.keyboardInteractive = true;
    protocol::ssh::setSshLoginOptions(options);
}

void ZorviFtpShellController::disconnectSession() {
    presentOutcome(disconnectCurrentSession());
}

WorkflowOutcome ZorviFtpShellController::disconnectCurrentSession() {
    // Tests for the session object, not for a live connection, so a session whose connection was
    // lost is still released and cleaned up.
    if (session == nullptr) {
        const QString text = QStringLiteral("Session already disconnected.");
        showConnectionPopupWithTitle(QStringLiteral("Disconnecting"), text);
        return WorkflowOutcome::information(text);
    }
    const QString host = hostField.isNull() ? QString() : hostField->text();
    showConnectionPopupWithTitle(QStringLiteral("Disconnecting"),
                                 QStringLiteral("Disconnecting from %1...").arg(host));
    releaseSession();
    if (!transferService_->hasUnfinishedJobs()) {
        // Idle workers close their sessions too; jobs still unfinished keep theirs until they end.
        transferService_->setSessionOpener({});
    }
    // Has to follow releaseSession(), since the controls take their state from the session.
    refreshControlState();
    if (remotePane != nullptr) {
        remotePane->showPlaceholder(QStringLiteral("Not connected."));
    }
    return WorkflowOutcome::success(QStringLiteral("Disconnected."))
        .refreshingQueue()
        .closingPopupWith(QStringLiteral("Disconnected successfully."), true);
}

// ---- Refreshing --------------------------------------------------------------------------------------

void ZorviFtpShellController::refreshSession() {
    showConnectionPopupWithTitle(QStringLiteral("Refreshing"),
                                 QStringLiteral("Refreshing local and remote panes..."));
    refreshLocalDirectory();
    WorkflowOutcome listing = listRemoteDirectory();
    refreshControlState();
    // The pop-up closes as a success whatever the listing's outcome; the banner tells that outcome.
    presentOutcome(
        std::move(listing).refreshingQueue().closingPopupWith(QStringLiteral("Refresh complete."), true));
}

void ZorviFtpShellController::refreshLocalDirectory() {
    if (localPane != nullptr) {
        localPane->refresh();
    }
}

void ZorviFtpShellController::refreshRemoteDirectory() {
    presentOutcome(listRemoteDirectory());
}

// Lists the folder the pane's path names. Without a connection the pane gets a placeholder in
// place of its rows, so that old entries do not look current.
WorkflowOutcome ZorviFtpShellController::listRemoteDirectory() {
    if (!isSessionConnected() || remotePane == nullptr) {
        if (remotePane != nullptr) {
            remotePane->showPlaceholder(QStringLiteral("Not connected."));
        }
        reloadQueueSummary();
        return WorkflowOutcome::warning(QStringLiteral("Not connected to remote session. Connect first."));
    }
    // The remote pane lists through this controller's session; a pane assigned later gets it too.
    remotePane->setRemoteLister([this](const QString& folder) { return remoteFolderRows(folder); });
    const PaneListing listing = remotePane->listRemoteFolder(remotePane->pathValue());
    if (!listing.ok) {
        logMessage("Remote list failed: " + detail::nsToCpp(listing.failure));
        return WorkflowOutcome::error(QStringLiteral("Remote list failed: %1").arg(listing.failure));
    }
    return WorkflowOutcome::success(QStringLiteral("Remote listing refreshed."));
}

RemoteFolderRows ZorviFtpShellController::remoteFolderRows(const QString& folder) {
    RemoteFolderRows answer;
    if (!isSessionConnected()) {
        answer.failure = QStringLiteral("Not connected.");
        return answer;
    }
    // The listing may come from the login folder when the requested one cannot be listed. The rows
    // and answer.folder are therefore built from listing.folder, not from the folder asked for.
    const protocol::FolderListing listing =
        protocol::listRemoteFolderOrLoginFolder(*session, detail::nsToCpp(folder));
    if (!listing.ok()) {
        answer.failure = fromCore(listing.result.message);
        return answer;
    }
    answer.ok = true;
    // An empty folder name is taken as the root, so basePath is never empty and the root case
    // below applies to it.
    answer.folder = fromCore(listing.folder).isEmpty() ? QStringLiteral("/") : fromCore(listing.folder);
    const std::string basePath = detail::nsToCpp(answer.folder);
    answer.rows.reserve(static_cast<qsizetype>(listing.entries.size()));
    for (const protocol::RemoteEntry& entry : listing.entries) {
        PaneEntry row;
        // The name is shown readably whatever its bytes; the path keeps the bytes themselves, so that
        // commands on the item name it exactly as the server does.
        row.name = QString::fromStdString(protocol::displayNameOf(entry.name));
        std::string path = basePath == "/" ? detail::rootedPath(entry.name)
                                           : detail::appendPathComponent(basePath, entry.name);
        row.path = path.empty() ? QStringLiteral("/") : detail::serverBytesToQt(path);
        row.dir = entry.isDirectory;
        row.placeholder = false;
        row.permissions = detail::utf8ToQt(entry.permissions, QLatin1String(""));
        // Folders show no size, while sizeValue keeps the number the server gave.
        row.size = entry.isDirectory ? QString(QLatin1String("")) : QString::number(entry.size);
        row.sizeValue = entry.size;
        row.modifiedAt = detail::utf8ToQt(entry.modified, QLatin1String(""));
        row.modifiedTime = entry.modifiedTime;
        row.link = entry.isLink;
        row.linkTarget = QString::fromStdString(protocol::displayNameOf(entry.linkTarget));
        answer.rows.append(std::move(row));
    }
    return answer;
}

// ---- Controls ----------------------------------------------------------------------------------------

void ZorviFtpShellController::refreshControlState() {
    const bool connected = isSessionConnected();
    if (!connectButton.isNull()) {
        connectButton->setEnabled(true);
        connectButton->setText(connected ? QStringLiteral("Disconnect") : QStringLiteral("Connect"));
        connectButton->setIcon(
            themedIcon(connected ? QStringLiteral("xmark.octagon") : QStringLiteral("network"),
                       QString::fromLatin1(fallback_image::kGenericAction)));
        stylePrimaryButton(connectButton, systemColor(connected ? SystemColor::Red : SystemColor::Green));
        // Drops the click handler of the previous call. Otherwise handlers would pile up with each
        // refresh, and one click could both connect and disconnect.
        QObject::disconnect(connectButtonAction_);
        connectButtonAction_ =
            connected ? connect(connectButton, &QPushButton::clicked, this, [this] { disconnectSession(); })
                      : connect(connectButton, &QPushButton::clicked, this, [this] { connectSession(); });
    }
    if (!disconnectButton.isNull()) {
        // The Connect button serves both purposes.
        disconnectButton->setEnabled(false);
        disconnectButton->setVisible(false);
    }
    for (QPushButton* button : {refreshButton.data(), uploadButton.data(), downloadButton.data()}) {
        if (button != nullptr) {
            button->setEnabled(connected);
        }
    }
    updateConnectButtonAnimationForConnected(connected);
    showLoginFieldsForProtocol();

    if (!connectionStatusText.isNull()) {
        connectionStatusText->setText(connected ? detail::connectedStateText(connectedInClear_)
                                                : QStringLiteral("Disconnected"));
        const QColor colour = connected ? QColor::fromRgbF(0.56f, 0.95f, 0.63f, 1.0f)
                                        : QColor::fromRgbF(1.0f, 0.53f, 0.53f, 1.0f);
        connectionStatusText->setStyleSheet(QStringLiteral("QLabel { color: %1; }").arg(cssColor(colour)));
    }
    if (!connectionStatusLight.isNull()) {
        const QColor fill = systemColor(connected ? SystemColor::Green : SystemColor::Red);
        connectionStatusLight->setAttribute(Qt::WA_StyledBackground, true);
        connectionStatusLight->setStyleSheet(
            QStringLiteral("background-color: %1; border: 1px solid %2; border-radius: 5px;")
                .arg(cssColor(fill), cssColor(QColor::fromRgbF(1.0f, 1.0f, 1.0f, 0.18f))));
    }
}

void ZorviFtpShellController::updateConnectButtonAnimationForConnected(bool connected) {
    if (connectButton.isNull()) {
        return;
    }
    // The overlay draws the border; the button's own border gives way and takes the same corners.
    const QString borderRule =
        QStringLiteral("QAbstractButton { border-color: transparent; border-radius: 8px; }");
    // Appended only when missing, so repeated calls do not make the style sheet grow.
    if (!connectButton->styleSheet().contains(borderRule)) {
        connectButton->setStyleSheet(connectButton->styleSheet() + borderRule);
    }
    // ConnectButtonBorder has no Q_OBJECT, so this search matches any direct QWidget child and
    // only the object name tells the overlay apart. No other child of the button may carry that
    // name.
    auto* border = connectButton->findChild<ConnectButtonBorder*>(QLatin1String(kBorderOverlayName),
                                                                  Qt::FindDirectChildrenOnly);
    if (border == nullptr) {
        border = new ConnectButtonBorder(connectButton);
    }
    border->raise();

    const QColor base =
        connected ? QColor::fromRgbF(1.0f, 0.28f, 0.28f) : QColor::fromRgbF(0.25f, 0.9f, 0.45f);
    QColor strong = base;
    strong.setAlphaF(0.95f);
    QColor faint = base;
    faint.setAlphaF(0.35f);
    border->setColor(strong);

    // Two pulses on one border would fight over its colour, so the old one goes first. On the
    // first call there is none, and deleting null does nothing.
    delete border->findChild<QAbstractAnimation*>(QLatin1String(kBorderPulseKey), Qt::FindDirectChildrenOnly);
    auto* pulse = new QSequentialAnimationGroup(border);
    pulse->setObjectName(QLatin1String(kBorderPulseKey));
    // The first leg runs from faint to strong and the second back again. Each starts at the colour
    // where the other ends, so the endless loop shows no jump.
    for (const bool forward : {true, false}) {
        auto* leg = new QVariantAnimation(pulse);
        leg->setStartValue(forward ? faint : strong);
        leg->setEndValue(forward ? strong : faint);
        leg->setDuration(kBorderPulseMs);
        leg->setEasingCurve(QEasingCurve::InOutQuad);
        connect(leg, &QVariantAnimation::valueChanged, border,
                [border](const QVariant& value) { border->setColor(value.value<QColor>()); });
        pulse->addAnimation(leg);
    }
    pulse->setLoopCount(-1);
    pulse->start();
}

// Hides the key file controls without clearing them, so a chosen path is still there when the user
// returns to SFTP.
void ZorviFtpShellController::showLoginFieldsForProtocol() {
    const bool sftp = currentProtocolName() == "sftp";
    for (QWidget* widget :
         {static_cast<QWidget*>(keyFileLabel.data()), static_cast<QWidget*>(keyFileField.data()),
          static_cast<QWidget*>(keyFileBrowseButton.data())}) {
        if (widget != nullptr) {
            widget->setVisible(sftp);
        }
    }
}

void ZorviFtpShellController::chooseKeyFile() {
    const QString current = keyFileField.isNull() ? QString() : keyFileField->text().trimmed();
    FileChoiceRequest request;
    request.title = QStringLiteral("Choose Key File");
    // Opens where the current key lies: "/home/u/.ssh/id" gives "/home/u/.ssh". With an empty
    // field it starts in the home folder's .ssh.
    request.startFolder = !current.isEmpty() ? QFileInfo(current).absolutePath()
                                             : QDir::home().filePath(QStringLiteral(".ssh"));
    request.nameFilter = QStringLiteral("All files (*)");
    const std::optional<QString> chosen = services_.dialogs->chooseFileToOpen(request);
    // No choice or an empty one leaves the field as it was.
    if (chosen && !chosen->isEmpty() && !keyFileField.isNull()) {
        keyFileField->setText(*chosen);
    }
}

void ZorviFtpShellController::protocolSelectionDidChange() {
    showLoginFieldsForProtocol();
    const int port = defaultPortForProtocol(currentProtocolName());
    if (!portField.isNull()) {
        // Replaces whatever port was in the field, also one typed by hand, so a custom port has to
        // be entered after choosing the protocol.
        portField->setText(QString::number(port));
    }
    QString shown = QStringLiteral("ftp");
    if (!protocolField.isNull() && protocolField->currentIndex() >= 0) {
        shown = protocolField->itemText(protocolField->currentIndex());
    }
    presentOutcome(WorkflowOutcome::information(
        QStringLiteral("Protocol set to %1, default port %2.").arg(shown, QString::number(port))));
}

} // namespace zorviftp::app
