// The window's controls for the controller, the per-test server folder and the stand-in sessions.
#include "transfer_fixture.h"

#include "support/status_banner_text.h"
#include "app/controller/text_conversion.h"
#include "app/panes/pane_views.h"
#include "app/toolkit/clock.h"
#include "protocol/security_settings.h"

#include "controller_test_environment.h"

#include <QDir>
#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QVBoxLayout>

#include <QCoreApplication>
#include <QThread>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <fstream>

namespace zorviftp::app::testing {

// ---- The window -----------------------------------------------------------------------------------------

ShellWindow::ShellWindow(ZorviFtpShellController& owner)
    : controller(owner), window(std::make_unique<QWidget>()) {
    window->setWindowTitle(QStringLiteral("ZorviFtp"));
    window->resize(1200, 760);
    auto* column = new QVBoxLayout(window.get());

    auto* form = new QHBoxLayout();
    protocol = new QComboBox(window.get());
    // fillForm looks these texts up again, so a protocol name passed by a test has to match one of
    // them exactly.
    protocol->addItems({QStringLiteral("ftp"), QStringLiteral("ftps"), QStringLiteral("sftp"),
                        QStringLiteral("ftps-implicit")});
    host = new QLineEdit(window.get());
    port = new QLineEdit(window.get());
    user = new QLineEdit(window.get());
    secret = new QLineEdit(window.get());
    secret->setEchoMode(QLineEdit::Password);
    keyFile = new QLineEdit(window.get());
    connectButton = new QPushButton(QStringLiteral("Connect"), window.get());
    disconnectButton = new QPushButton(QStringLiteral("Disconnect"), window.get());
    refreshButton = new QPushButton(QStringLiteral("Refresh"), window.get());
    connectionLight = new QWidget(window.get());
    connectionLight->setFixedSize(10, 10);
    connectionText = new QLabel(window.get());
    // The list type is spelled out because the controls have different pointer types, from which a
    // plain braced list could not deduce a common QWidget*.
    for (QWidget* widget :
         std::initializer_list<QWidget*>{protocol, host, port, user, secret, keyFile, connectButton,
                                         disconnectButton, refreshButton, connectionLight, connectionText}) {
        form->addWidget(widget);
    }
    column->addLayout(form);

    statusBanner = new QWidget(window.get());
    statusLabel = new QLabel(statusBanner);
    auto* bannerLayout = new QHBoxLayout(statusBanner);
    bannerLayout->addWidget(statusLabel);
    column->addWidget(statusBanner);

    localPane = std::make_unique<ZorviFilePaneController>(QStringLiteral("Local"), false);
    remotePane = std::make_unique<ZorviFilePaneController>(QStringLiteral("Remote"), true);
    auto* panes = new QHBoxLayout();
    panes->addWidget(localPane->view(), 1);
    panes->addWidget(remotePane->view(), 1);
    // The stretch factors share out spare height 3 to 1 between the panes and the queue table
    // added below; the two panes split the width evenly.
    column->addLayout(panes, 3);

    queueSummary = new QLabel(window.get());
    clearQueueButton = new QPushButton(QStringLiteral("Clear"), window.get());
    auto* queueHeader = new QHBoxLayout();
    queueHeader->addWidget(queueSummary, 1);
    queueHeader->addWidget(clearQueueButton);
    column->addLayout(queueHeader);
    queueTable = new QTableView(window.get());
    queueModel = new ZorviQueueTableDataSource(queueTable);
    queueModel->attachToTable(queueTable);
    column->addWidget(queueTable, 1);
    queueLog = new QPlainTextEdit(window.get());
    queueLog->setReadOnly(true);
    queueLog->setMaximumHeight(90);
    column->addWidget(queueLog);

    // Not placed in the window, as in the shell.
    uploadButton = new QPushButton(QStringLiteral("Upload"));
    // Neither button gets a parent, so no widget deletes them; the destructor has to.
    downloadButton = new QPushButton(QStringLiteral("Download"));

    // The controller receives plain pointers, while this struct and its window keep the ownership.
    // The controller must therefore already exist here and still be alive when the destructor
    // runs.
    controller.hostWindow = window.get();
    controller.hostField = host;
    controller.portField = port;
    controller.protocolField = protocol;
    controller.userField = user;
    controller.secretField = secret;
    controller.keyFileField = keyFile;
    controller.localPane = localPane.get();
    controller.remotePane = remotePane.get();
    controller.uploadButton = uploadButton;
    controller.downloadButton = downloadButton;
    controller.queueSummary = queueSummary;
    controller.queueLog = queueLog;
    controller.queueTable = queueTable;
    controller.queueTableDataSource = queueModel;
    controller.clearQueueButton = clearQueueButton;
    controller.statusLabel = statusLabel;
    controller.statusBanner = statusBanner;
    controller.connectionStatusLight = connectionLight;
    controller.connectionStatusText = connectionText;
    controller.connectButton = connectButton;
    controller.disconnectButton = disconnectButton;
    controller.refreshButton = refreshButton;

    // The destructor resets the panes in its body, before the members are destroyed, so this
    // delegate outlives both panes that point to it.
    paneRequests = std::make_unique<PaneRequestsToController>(controller);
    localPane->setDelegate(paneRequests.get());
    remotePane->setDelegate(paneRequests.get());
    // These two calls come last because they work on the controls assigned above.
    controller.refreshControlState();
    controller.reloadQueueSummary();
}

ShellWindow::~ShellWindow() {
    // The controller lives on after this window in ShellTest::TearDown, so it must not keep
    // pointers to panes that are about to be destroyed.
    controller.localPane = nullptr;
    controller.remotePane = nullptr;
    delete uploadButton;
    delete downloadButton;
    // The panes go first: a pane watches its table's events, and a table dying under a live pane would
    // report to it half destroyed. The panes' views stay with the window, which deletes them.
    localPane.reset();
    remotePane.reset();
    // Deleting the top-level widget deletes its child controls too, so the raw control pointers of
    // this struct are dangling from here on.
    window.reset();
}

void ShellWindow::fillForm(const QString& protocolName, const QString& hostName, int portNumber,
                           const QString& userName, const QString& password) {
    // findText is case sensitive and gives -1 for an unknown name, which leaves the box with no
    // protocol chosen: "sftp" selects the third item, "SFTP" selects none. The key file field is
    // not touched here, so a test sets it separately.
    protocol->setCurrentIndex(protocol->findText(protocolName));
    host->setText(hostName);
    port->setText(QString::number(portNumber));
    user->setText(userName);
    secret->setText(password);
}

QString ShellWindow::status() const {
    return statusTextWithoutPrefix(*statusLabel);
}

bool ShellWindow::statusIsError() const {
    return statusShowsError(*statusLabel);
}

QString ShellWindow::popupMessage() const {
    // There may be no pop-up, and so no label to read; the placeholder text then shows up in a
    // failed comparison instead of a crash.
    return controller.statusPopupMessage.isNull() ? QStringLiteral("(no pop-up)")
                                                  : controller.statusPopupMessage->text();
}

QString ShellWindow::popupTitle() const {
    return controller.statusPopupTitle.isNull() ? QStringLiteral("(no pop-up)")
                                                : controller.statusPopupTitle->text();
}

QStringList ShellWindow::logLines() const {
    // Skipping empty parts makes an empty log an empty list rather than a list with one empty
    // text; "a\n\nb" gives "a" and "b".
    return queueLog->toPlainText().split(u'\n', Qt::SkipEmptyParts);
}

std::vector<transfer::TransferQueueItem> jobsOf(const ZorviFtpShellController& controller) {
    return controller._transferQueue.queue().snapshot();
}

void selectRows(ZorviFilePaneController& pane, const QStringList& names) {
    QTableView* table = pane.tableView();
    // Clearing first makes the names the whole selection rather than an addition to the old one. A
    // name without a row is passed over silently, so the selection can end up smaller than the
    // list.
    table->clearSelection();
    for (int row = 0; row < pane.entries().size(); ++row) {
        if (names.contains(pane.entries().at(row).name)) {
            // The position in entries() is used as the model's row, so both must keep the same
            // order. Select without a clearing flag adds each match to those before it, and Rows
            // widens the single index to the full row.
            table->selectionModel()->select(table->model()->index(row, 0),
                                            QItemSelectionModel::Select | QItemSelectionModel::Rows);
        }
    }
}

QStringList remoteRows(const ZorviFilePaneController& pane) {
    QStringList rows;
    for (const PaneEntry& entry : pane.entries()) {
        // A file a.txt in /t_X becomes "a.txt|/t_X/a.txt|file". The three texts are filled in by
        // one arg call, so a name that itself contains "%2" is not replaced a second time.
        rows << QStringLiteral("%1|%2|%3").arg(entry.name, entry.path, entry.dir ? "dir" : "file");
    }
    // Sorted so that the result does not depend on the order of the listing; an expected list must
    // be in sorted order as well.
    rows.sort();
    return rows;
}

std::map<std::string, std::string> treeOf(const fs::path& folder) {
    std::map<std::string, std::string> tree;
    std::error_code error;
    // With the error code versions, a folder that does not exist gives an empty map instead of an
    // exception, and an error on the way ends the walk with what was collected so far.
    for (auto it = fs::recursive_directory_iterator(folder, error);
         !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
        // For the folder /data/x, the file /data/x/a/b.txt gets the key "a/b.txt", with forward
        // slashes on every platform.
        const std::string relative = it->path().lexically_relative(folder).generic_string();
        tree[relative] = it->is_directory() ? std::string("<dir>") : zorviftp::testing::readFile(it->path());
    }
    return tree;
}

// ---- Fixtures ------------------------------------------------------------------------------------------

void ShellTest::SetUp() {
    dialogs_ = std::make_shared<ScriptedDialogs>();
    // A failure reported by the scripted dialogs becomes a test failure but does not stop the
    // test, which runs on to its end.
    dialogs_->setFailureHandler([](const QString& message) { ADD_FAILURE() << message.toStdString(); });
    clock_ = std::make_shared<ManualClock>();
    ShellControllerServices services;
    services.dialogs = dialogs_;
    services.credentialStore = std::make_shared<MemoryCredentialStore>();
    services.folderChooser = std::make_shared<ScriptedFolderChooser>();
    services.systemLog = std::make_shared<CapturingSystemLog>();
    services.userDefaults = std::make_shared<MemoryUserDefaults>();
    services.clock = clock_;
    controller_ = std::make_unique<ZorviFtpShellController>(services);
    shell_ = std::make_unique<ShellWindow>(*controller_);
    // Needs controller_, and has to come before a test starts a transfer, since it decides which
    // sessions the workers get.
    useBrowsingSessionForTransfers();

    // The test's name is part of the path, so tests with different names do not share files. What
    // an earlier failed run left there is removed before the test starts.
    localRoot_ = fs::path(detail::nsToCpp(testRoot())) / ("local_" + zorviftp::testing::currentTestName());
    fs::remove_all(localRoot_);
    fs::create_directories(localRoot_);
}

void ShellTest::TearDown() {
    // Raised before anything is torn down: this thread stops running events now, so a worker
    // waiting in onWindowThread would otherwise get no answer.
    testEnded_->store(true);
    // The window goes before the controller because its destructor still writes to the controller.
    shell_.reset();
    controller_.reset();
    // Checked before the folder is removed, so an unused scripted answer also counts as a failure
    // and keeps the files.
    EXPECT_EQ(dialogs_->pendingAnswerCount(), 0U) << "scripted answers were not asked for";
    // The files of a failed test stay on disk for a look; an error while deleting those of a
    // passed one is ignored.
    if (!HasFailure()) {
        std::error_code ignored;
        fs::remove_all(localRoot_, ignored);
    }
}

void ShellTest::waitForTransfers() {
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    while (controller_->transfersInProgress() && std::chrono::steady_clock::now() < giveUp) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(1);
    }
    // One more round handles what was posted around the moment the last transfer ended, so that
    // the test sees the window up to date.
    QCoreApplication::processEvents();
    // The loop also ends when its time is up, so the state is asked for once more to tell the two
    // cases apart.
    EXPECT_FALSE(controller_->transfersInProgress()) << "the transfers did not end";
}

// The condition is called once a round and again for the final check, so it must give the same
// answer when repeated and have no side effects.
void ShellTest::runEventsUntil(const std::function<bool()>& done) {
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    QCoreApplication::processEvents(); // what was posted before the call, even when `done` holds already
    while (!done() && std::chrono::steady_clock::now() < giveUp) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(1);
    }
    EXPECT_TRUE(done()) << "the window's events did not bring the awaited state";
}

namespace {

// A transfer worker's session that runs each call on the window's thread with the controller's browsing
// session, and waits for it: the stand-in tests script one session, and their handlers may look at the
// window while they run.
class BrowsingSessionOnWindowThread final : public protocol::IRemoteSession {
public:
    BrowsingSessionOnWindowThread(ZorviFtpShellController& controller,
                                  std::shared_ptr<std::atomic<bool>> ended)
        : controller_(controller), ended_(std::move(ended)) {}

    // Succeeds without using its arguments or the browsing session, which a test has put in place
    // itself.
    protocol::SessionResult connect(const std::string&, int, const std::string&,
                                    const std::string&) override {
        return {true, 0, "worker connect"};
    }
    protocol::SessionResult disconnect() override {
        connected_ = false; // the browsing session stays connected
        return {true, 0, "worker disconnect"};
    }
    protocol::SessionResult list(const std::string& path,
                                 std::vector<protocol::RemoteEntry>& entries) override {
        // The list is shared with the queued call, and the path is copied into it, because this
        // call can give up and return before the event runs; a reference to the worker's stack
        // would then dangle.
        auto listed = std::make_shared<std::vector<protocol::RemoteEntry>>();
        const protocol::SessionResult result = onWindowThread(
            [path, listed](protocol::IRemoteSession& session) { return session.list(path, *listed); });
        // Replaces the caller's entries even when the listing failed; with no session or an ended
        // test they become empty.
        entries = *listed;
        return result;
    }
    protocol::SessionResult upload(const protocol::TransferParams& params,
                                   protocol::TransferCallback callback) override {
        // Parameters and callback are copied for the same reason as in list. Progress that the
        // browsing session reports during the upload arrives on the window's thread, not on the
        // worker's.
        return onWindowThread([params, callback](protocol::IRemoteSession& session) {
            return session.upload(params, callback);
        });
    }
    protocol::SessionResult download(const protocol::TransferParams& params,
                                     protocol::TransferCallback callback) override {
        return onWindowThread([params, callback](protocol::IRemoteSession& session) {
            return session.download(params, callback);
        });
    }
    protocol::SessionResult rename(const std::string& from, const std::string& to) override {
        return onWindowThread(
            [from, to](protocol::IRemoteSession& session) { return session.rename(from, to); });
    }
    protocol::SessionResult remove(const std::string& path) override {
        return onWindowThread([path](protocol::IRemoteSession& session) { return session.remove(path); });
    }
    protocol::SessionResult mkdir(const std::string& path) override {
        return onWindowThread([path](protocol::IRemoteSession& session) { return session.mkdir(path); });
    }
    protocol::SessionResult chmod(const std::string& path, int mode) override {
        return onWindowThread(
            [path, mode](protocol::IRemoteSession& session) { return session.chmod(path, mode); });
    }
    [[nodiscard]] bool isConnected() const override { return connected_; }

private:
    // The hand-over between one waiting worker and one queued event. Both hold it through a shared
    // pointer, so it lives until the later of them is done. The mutex guards the two flags and the
    // result.
    struct Call {
        std::mutex mutex;
        std::condition_variable done;
        bool finished{false};
        bool gaveUp{false};
        protocol::SessionResult result;
    };

    // Queues the work as an event and blocks until it has run or the test has ended. It must be
    // called from a worker: on the window's own thread the wait would keep the event from running.
    protocol::SessionResult
    onWindowThread(std::function<protocol::SessionResult(protocol::IRemoteSession&)> work) {
        auto call = std::make_shared<Call>();
        // Copied out so that the lambda does not capture this; the event may run after the session
        // object is gone.
        ZorviFtpShellController* controller = &controller_;
        QMetaObject::invokeMethod(
            qApp,
            [call, controller, ended = ended_, work = std::move(work)] {
                {
                    // The lock covers only this check. Held during the work, it would keep the
                    // waiting worker from waking every 50 ms to see whether the test has ended.
                    std::lock_guard lock(call->mutex);
                    // A call that was given up must not run late, and once the test has ended the
                    // controller pointer may no longer be valid, so both are checked before it is
                    // used.
                    if (call->gaveUp || ended->load()) {
                        return;
                    }
                }
                // The session is looked up when the event runs, not when the call was made, so a
                // session the test swaps in meanwhile is the one used. Without one the worker gets
                // an ordinary failure.
                protocol::SessionResult result = controller->session != nullptr
                                                     ? work(*controller->session)
                                                     : protocol::SessionResult{false, 1, "no remote session"};
                // Result and flag are set under one lock, so a worker that sees finished also sees
                // the complete result.
                std::lock_guard lock(call->mutex);
                call->result = std::move(result);
                call->finished = true;
                call->done.notify_all();
            },
            Qt::QueuedConnection);
        std::unique_lock lock(call->mutex);
        // Nothing notifies the worker when the test ends, so it wakes every 50 ms to look. The
        // predicate covers both a call that finished before the wait began and a wake-up without
        // cause.
        while (!call->done.wait_for(lock, std::chrono::milliseconds(50), [&] { return call->finished; })) {
            if (ended_->load()) {
                // Set while the lock is held, so an event that starts later sees it and returns
                // without doing the work.
                call->gaveUp = true;
                return {false, 1, "the test ended"};
            }
        }
        return call->result;
    }

    ZorviFtpShellController& controller_;
    // Shared with the fixture and the queued events, so the flag can still be read after any one
    // of them is gone.
    std::shared_ptr<std::atomic<bool>> ended_;
    std::atomic<bool> connected_{true};
};

} // namespace

void ShellTest::useBrowsingSessionForTransfers() {
    ZorviFtpShellController* controller = controller_.get();
    // Each opening makes a new wrapper, yet all of them lead to the controller's one session, and
    // their calls take turns on the window's thread. The controller is captured as a plain
    // pointer, the flag as a shared one.
    controller_->transferService().setSessionOpener([controller, ended = testEnded_] {
        return transfer::OpenedSession{
            transfer::WorkerSession(new BrowsingSessionOnWindowThread(*controller, ended)), "", false};
    });
}

void ServerShellTest::SetUp() {
    std::string error;
    std::optional<TestServers> servers = zorviftp::testing::loadTestServers(error);
    // A fatal failure leaves SetUp here, so the optional is read below only when it holds servers.
    ASSERT_TRUE(servers.has_value()) << error;
    servers_ = *servers;
    protocol::setExtraCaFile(servers_.caFile);
    // Builds the controller, whose data folder trustServerHostKey needs, so it has to run before
    // that call.
    ShellTest::SetUp();
    folder_ = "t_" + zorviftp::testing::currentTestName();
    fs::remove_all(serverFolder());
    makeServerFolder(serverFolder());
    trustServerHostKey();
}

void ServerShellTest::TearDown() {
    // The controller and its window are gone before the server's files are removed. The base
    // checks can also fail the test, and then the server folder is kept as well.
    ShellTest::TearDown();
    if (!HasFailure()) {
        std::error_code ignored;
        fs::remove_all(serverFolder(), ignored);
    }
}

void ServerShellTest::trustServerHostKey() {
    const fs::path knownHosts = fs::path(detail::nsToCpp(controller_->dataFolder())) / "known_hosts";
    // One known_hosts line with the host in brackets and the port after it: host "localhost" and
    // port 2222 give "[localhost]:2222 ecdsa-sha2-nistp256" followed by the key.
    zorviftp::testing::writeFile(knownHosts, "[" + servers_.host + "]:" + std::to_string(servers_.sftpPort) +
                                                 " ecdsa-sha2-nistp256 " + servers_.sftpEcdsaKey + "\n");
}

bool ServerShellTest::connectAs(const std::string& protocol, const QString& user, const QString& password) {
    shell_->fillForm(QString::fromStdString(protocol), QString::fromStdString(servers_.host),
                     servers_.portFor(protocol), user, password);
    controller_->connectSession();
    // A failed connect can leave the controller without a session, so the pointer is tested first.
    // The state is read straight after connectSession, with no events run in between here.
    return controller_->session != nullptr && controller_->session->isConnected();
}

void ServerShellTest::openRemote(const std::string& relative) {
    // Calls the controller method that the pane delegate forwards open requests to, with the
    // remote pane as the sender.
    controller_->paneControllerDidRequestOpenPath(shell_->remotePane.get(),
                                                  QString::fromStdString(remote(relative)), true);
}

std::string ServerShellTest::remote(const std::string& name) const {
    // With folder_ "t_Up", an empty name gives "/t_Up" and "a/b.txt" gives "/t_Up/a/b.txt". The
    // separate case avoids a trailing slash.
    return name.empty() ? "/" + folder_ : "/" + folder_ + "/" + name;
}

fs::path ServerShellTest::serverFolder(const std::string& name) const {
    // The same place as remote(), seen on the server's disk. The name must be relative, because
    // joining an absolute path would drop the root and the folder before it.
    return name.empty() ? servers_.rootDir / folder_ : servers_.rootDir / folder_ / name;
}

// ---- Stand-in sessions -------------------------------------------------------------------------------

protocol::SessionResult StandInSession::connect(const std::string&, int, const std::string&,
                                                const std::string&) {
    connected_ = true;
    return {true, 0, "stand-in connect"};
}

protocol::SessionResult StandInSession::disconnect() {
    // The journal is shared with the test, so the count can be read even after the session has
    // been destroyed. Repeated disconnects are counted too.
    ++journal_->disconnects;
    connected_ = false;
    return {true, 0, "stand-in disconnect"};
}

protocol::SessionResult StandInSession::list(const std::string& path,
                                             std::vector<protocol::RemoteEntry>& entries) {
    // Recorded before the handler runs, so a handler finds its own request in the journal and
    // failed listings are kept as well.
    journal_->listed.push_back(path);
    if (onList) {
        return onList(path, entries);
    }
    // Without a handler the listing succeeds and leaves the caller's entries as they were.
    return {true, 0, "stand-in list"};
}

protocol::SessionResult StandInSession::upload(const protocol::TransferParams& params,
                                               protocol::TransferCallback callback) {
    // Uploads and downloads go into the same list, in the order they were asked for.
    journal_->transfers.push_back(params);
    if (onUpload) {
        return onUpload(params, std::move(callback));
    }
    // Unlike a listing, a transfer without a handler fails, so a test has to script each direction
    // it wants to succeed.
    return {false, 5, "stand-in upload: not scripted"};
}

protocol::SessionResult StandInSession::download(const protocol::TransferParams& params,
                                                 protocol::TransferCallback callback) {
    journal_->transfers.push_back(params);
    if (onDownload) {
        return onDownload(params, std::move(callback));
    }
    return {false, 5, "stand-in download: not scripted"};
}

protocol::SessionResult StandInSession::rename(const std::string&, const std::string&) {
    return {false, 1, "stand-in rename: not supported"};
}

protocol::SessionResult StandInSession::remove(const std::string&) {
    return {false, 1, "stand-in delete: not supported"};
}

protocol::SessionResult StandInSession::mkdir(const std::string&) {
    // Reports success but records nothing, so the new folder appears in a later listing only if
    // onList supplies it.
    return {true, 0, "stand-in mkdir"};
}

protocol::SessionResult StandInSession::chmod(const std::string&, int) {
    return {false, 1, "stand-in chmod: not supported"};
}

CountingSession::~CountingSession() {
    // The wrapper owns the session it was given as a plain pointer, so nobody else may delete it.
    delete inner_;
}

protocol::RemoteEntry fileEntry(const std::string& name, std::uint64_t size) {
    protocol::RemoteEntry entry;
    entry.name = name;
    entry.size = size;
    // The leading "-" marks a plain file in the Unix style; folderEntry uses "d" there.
    entry.permissions = "-rw-r--r--";
    return entry;
}

protocol::RemoteEntry folderEntry(const std::string& name) {
    protocol::RemoteEntry entry;
    entry.name = name;
    // The flag and the "d" of the permissions text are set together so that the entry says the
    // same thing both ways.
    entry.isDirectory = true;
    entry.permissions = "drwxr-xr-x";
    return entry;
}

} // namespace zorviftp::app::testing
