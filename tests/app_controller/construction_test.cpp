// What the controller does before any window exists (data folder, install tracking, the site database,
// which it never takes from the current folder) and how it ends (the session, the pop-up, quitting).
#include "controller_fixture.h"
#include "controller_test_environment.h"

#include "protocol/security_settings_state.h"
#include "storage/persistent_store.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTimer>
#include <QWidget>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace {

using zorviftp::app::ZorviFtpShellController;
using zorviftp::app::testing::expectedDataFolder;
using zorviftp::app::testing::testCurrentFolder;
using zorviftp::app::testing::TestServices;
using zorviftp::storage::SiteProfile;
using zorviftp::storage::Snapshot;

namespace fs = std::filesystem;

// Builds controllers from test services and compares what they leave behind in the data folder,
// the saved connections and the system log. The helpers read and write the database and the
// tracker state without the controller, so a test can check the disk apart from what the
// controller reports. Databases and environment settings must be in place before makeController(),
// because loading and install tracking happen while the controller is built. The later tests end a
// controller or close its window and watch what becomes of the session, the pop-up and the event
// loop.
std::string databasePath() {
    return QDir(expectedDataFolder()).filePath("zorviftp-sites.db").toStdString();
}

SiteProfile site(int id, const std::string& name, const std::string& protocol, const std::string& host,
                 const std::string& user = "alice") {
    SiteProfile profile;
    profile.id = id;
    profile.name = name;
    profile.protocol = protocol;
    profile.host = host;
    // Port 22 for "sftp" and 21 for any other text, including "ftps" and the unsupported "gopher".
    profile.port = protocol == "sftp" ? 22 : 21;
    profile.user = user;
    return profile;
}

// Returns void because GoogleTest's ASSERT macros need that. A failed save is reported with its
// path and ends this helper, but not the test that called it.
void writeDatabase(const std::string& path, const std::vector<SiteProfile>& sites) {
    Snapshot snapshot;
    snapshot.sites = sites;
    ASSERT_TRUE(zorviftp::storage::createFileStore(path)->save(snapshot)) << path;
}

// A file that cannot be loaded gives an empty list, the same as a database without sites.
std::vector<std::string> siteNamesIn(const std::string& path) {
    std::vector<std::string> names;
    if (const auto snapshot = zorviftp::storage::createFileStore(path)->load()) {
        for (const auto& profile : snapshot->sites) {
            names.push_back(profile.name);
        }
    }
    return names;
}

// Keeps the order of list(), which the tests compare along with the names.
std::vector<std::string> managerNames(const ZorviFtpShellController& controller) {
    std::vector<std::string> names;
    for (const auto& profile : controller.savedConnections().list()) {
        names.push_back(profile.name);
    }
    return names;
}

// Read in binary mode, so the comparison sees the bytes as they are on disk. A file that cannot be
// opened gives an empty string.
std::string fileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Reads the tracker's file as lines of the form key=value and returns the first match. A missing
// file, a missing key and an empty value all give an empty string.
std::string stateValue(const std::string& key) {
    std::ifstream in(QDir(expectedDataFolder()).filePath("install-tracker.state").toStdString());
    std::string line;
    while (std::getline(in, line)) {
        // rfind() from position 0 can match only at the start of the line, so this is a prefix
        // test. The "=" keeps a key from matching a longer key that begins with it.
        if (line.rfind(key + "=", 0) == 0) {
            // Skips the key and its "=": for "registered=0" the value starts at position 11 and is
            // "0".
            return line.substr(key.size() + 1);
        }
    }
    return {};
}

TEST(ControllerConstruction, FirstStartPreparesDataFolderAndTrackerStateButWritesNoDatabase) {
    // Asserted first, since a folder left from before would let the checks below pass without the
    // controller having made anything.
    ASSERT_FALSE(QDir(expectedDataFolder()).exists());
    TestServices services;
    auto controller = services.makeController();

    EXPECT_EQ(controller->dataFolder(), expectedDataFolder());
    EXPECT_TRUE(QDir(expectedDataFolder()).exists());
    // Building the controller also points the protocol code's known hosts file into the data
    // folder, a setting held outside the controller.
    EXPECT_EQ(zorviftp::protocol::detail::knownHostsPath(),
              QDir(expectedDataFolder()).filePath("known_hosts").toStdString());
    const std::string installId = stateValue("install_id");
    EXPECT_EQ(installId.size(), 36U);
    EXPECT_EQ(stateValue("registered"), "0"); // nothing configured, nothing sent
    EXPECT_FALSE(fs::exists(databasePath()));
    EXPECT_TRUE(controller->savedConnections().empty());
    EXPECT_EQ(controller->session, nullptr);
    EXPECT_TRUE(controller->_transferQueue.queue().snapshot().empty());
    EXPECT_FALSE(controller->rememberTransferConflictDecision);
    EXPECT_FALSE(controller->replaceOnTransferConflict);
    // Asserted, not just expected, because front() below needs a line to exist.
    ASSERT_EQ(services.systemLog->lines().size(), 1);
    EXPECT_EQ(services.systemLog->lines().front().toStdString(),
              "[ZorviFtp] Install tracking ready (" + installId + ")");
}

TEST(ControllerConstruction, SecondStartKeepsTheInstallIdentifier) {
    TestServices services;
    // The controller is destroyed within this statement, so the second one cannot share anything
    // with it in memory except through the services; the identifier has to come from the state
    // file.
    services.makeController().reset();
    const std::string firstId = stateValue("install_id");
    services.makeController().reset();
    EXPECT_EQ(stateValue("install_id"), firstId);
    ASSERT_EQ(services.systemLog->lines().size(), 2);
    // The logged line contains the identifier, so two equal lines show that both starts worked
    // with the same one. The log belongs to the services and therefore holds the lines of both
    // starts.
    EXPECT_EQ(services.systemLog->lines().at(1), services.systemLog->lines().at(0));
}

// `stored` is written to the database before the start; `loaded` names the rows the controller
// must then offer, in that order.
struct StoredDatabaseCase {
    const char* label;
    std::vector<SiteProfile> stored;
    std::vector<std::string> loaded;
};

void PrintTo(const StoredDatabaseCase& value, std::ostream* out) {
    *out << value.label;
}

class ControllerStoredDatabase : public ::testing::TestWithParam<StoredDatabaseCase> {};

// Rows the manager refuses stay in the file: starting never writes the database.
TEST_P(ControllerStoredDatabase, LoadsValidRowsAndNeverRewritesTheDatabaseAtStart) {
    const StoredDatabaseCase& param = GetParam();
    // No controller has run yet in this test, so the folder has to be made here before a database
    // can be written into it.
    ASSERT_TRUE(QDir().mkpath(expectedDataFolder()));
    writeDatabase(databasePath(), param.stored);
    // An old modification time shows any later write, however fast the test runs.
    const auto oldTime = fs::last_write_time(databasePath()) - std::chrono::hours(24 * 400);
    // Sets the file 400 days back. A rewrite would give it a time near the present, so even one
    // that stored the same bytes would be noticed.
    fs::last_write_time(databasePath(), oldTime);
    const std::string bytesBefore = fileBytes(databasePath());

    TestServices services;
    auto controller = services.makeController();

    EXPECT_EQ(managerNames(*controller), param.loaded);
    // Time and bytes are both compared: the time shows that a write took place, the bytes that the
    // refused rows are still there.
    EXPECT_EQ(fs::last_write_time(databasePath()), oldTime);
    EXPECT_EQ(fileBytes(databasePath()), bytesBefore);
}

// A refused row must not stop the ones after it: "Gopher" is left out while "Mirror" behind it
// loads. Two rows whose hosts differ only in letter case both stay, under their own names.
INSTANTIATE_TEST_SUITE_P(
    Cases, ControllerStoredDatabase,
    ::testing::Values(StoredDatabaseCase{"AllValid",
                                         {site(1, "Work", "sftp", "files.example.org"),
                                          site(2, "Mirror", "ftp", "mirror.test")},
                                         {"Work", "Mirror"}},
                      StoredDatabaseCase{"UnsupportedProtocol",
                                         {site(1, "Work", "sftp", "files.example.org"),
                                          site(2, "Gopher", "gopher", "old.test"),
                                          site(3, "Mirror", "ftps", "mirror.test")},
                                         {"Work", "Mirror"}},
                      StoredDatabaseCase{"OneServerTwice",
                                         {site(4, "Work", "sftp", "files.example.org"),
                                          site(7, "Work again", "SFTP", "FILES.example.org")},
                                         {"Work", "Work again"}},
                      StoredDatabaseCase{"Empty", {}, {}}),
    [](const ::testing::TestParamInfo<StoredDatabaseCase>& info) { return std::string(info.param.label); });

// Whatever folder the program starts in is not where its connections live: nothing is read from it.
TEST(ControllerConstruction, ADatabaseInTheCurrentFolderIsNeitherImportedNorTouched) {
    // The same file name as in the data folder, so only the folder tells the two databases apart.
    const std::string olderPath = QDir(testCurrentFolder()).filePath("zorviftp-sites.db").toStdString();
    writeDatabase(olderPath,
                  {site(3, "Legacy", "ftp", "legacy.test"), site(5, "Backup", "sftp", "backup.test", "bob")});
    const std::string olderBytes = fileBytes(olderPath);

    TestServices services;
    auto controller = services.makeController();
    // Also asks for the last used connection, so that reading the other database at this later
    // point would be noticed as well as at the start.
    controller->loadLastUsedConnectionIntoForm();

    EXPECT_TRUE(managerNames(*controller).empty());
    // No database may appear in the data folder either, which an import would have to create.
    EXPECT_FALSE(fs::exists(databasePath()));
    EXPECT_EQ(fileBytes(olderPath), olderBytes);
}

TEST(ControllerConstruction, TheDataFolderDatabaseWinsOverTheCurrentFolder) {
    ASSERT_TRUE(QDir().mkpath(expectedDataFolder()));
    writeDatabase(databasePath(), {site(1, "Current", "sftp", "current.test")});
    writeDatabase(QDir(testCurrentFolder()).filePath("zorviftp-sites.db").toStdString(),
                  {site(1, "Older", "ftp", "older.test")});

    TestServices services;
    auto controller = services.makeController();

    EXPECT_EQ(managerNames(*controller), std::vector<std::string>{"Current"});
    // The file is read again apart from the manager, to show that the other database was not
    // merged into it on disk.
    EXPECT_EQ(siteNamesIn(databasePath()), std::vector<std::string>{"Current"});
}

// A loopback HTTP server that answers every POST with one status and reports each request on stdout.
class StatusServer {
public:
    // Starts the server as a Python process that binds port 0, so the system picks a free port,
    // and prints that port as its first line. The constructor waits for this line, so the server
    // is already listening when the port is known. The script flushes each line, because output to
    // a pipe would otherwise stay in its buffer.
    explicit StatusServer(int status) {
        const QString script = QStringLiteral(R"(
import http.server, sys
class Handler(http.server.BaseHTTPRequestHandler):
    def do_POST(self):
        self.rfile.read(int(self.headers.get('Content-Length', 0)))
        self.send_response(%1)
        self.send_header('Content-Length', '0')
        self.end_headers()
        print('POST ' + self.path, flush=True)
    def log_message(self, *args):
        pass
server = http.server.HTTPServer(('127.0.0.1', 0), Handler)
print(server.server_address[1], flush=True)
server.serve_forever()
)")
                                   .arg(status);
        process_.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), script});
        // Each wait lasts at most 10 seconds. When either fails, the port stays 0, which the test
        // takes as "did not start".
        if (process_.waitForStarted(10000) && process_.waitForReadyRead(10000)) {
            // Takes just the first line; reports of requests that follow are left for
            // receivedPost().
            port_ = QString::fromUtf8(process_.readLine()).trimmed().toInt();
        }
    }
    ~StatusServer() {
        // The script serves without end, so it has to be killed. Waiting for it to finish keeps
        // the QProcess from being destroyed while its program still runs.
        process_.kill();
        process_.waitForFinished(5000);
    }

    [[nodiscard]] int port() const { return port_; }
    // Whether the server reported a request for the path (it does so right after answering).
    [[nodiscard]] bool receivedPost(const QString& path) {
        const QString expected = QStringLiteral("POST ") + path;
        // Up to 100 waits of 100 ms, about 10 seconds, and none once the report is there. Output
        // is collected in `seen_` because a line may arrive in pieces, and so that a later call
        // still finds earlier requests.
        for (int attempt = 0; attempt < 100 && !seen_.contains(expected); ++attempt) {
            process_.waitForReadyRead(100);
            seen_ += QString::fromUtf8(process_.readAll());
        }
        return seen_.contains(expected);
    }

private:
    QProcess process_;
    int port_ = 0;
    QString seen_;
};

TEST(ControllerConstruction, ATrackingEndpointAnswering404IsLoggedAsSkippedAndStartupGoesOn) {
    StatusServer server(404);
    ASSERT_GT(server.port(), 0) << "the loopback HTTP server did not start";
    const std::string url = "http://127.0.0.1:" + std::to_string(server.port()) + "/events";
    ::setenv("ZORVIFTP_INSTALL_TRACKING_URL", url.c_str(), 1);

    TestServices services;
    // The tracking address has to be set while the controller is built, as the request is made
    // then. It is removed again before the next assertion, so a failure there cannot leave it
    // behind for later tests.
    auto controller = services.makeController();
    ::unsetenv("ZORVIFTP_INSTALL_TRACKING_URL");

    ASSERT_EQ(services.systemLog->lines().size(), 1);
    EXPECT_EQ(services.systemLog->lines().front(),
              QStringLiteral("[ZorviFtp] Install tracking skipped: tracking endpoint returned HTTP 404"));
    // The log shows what the controller made of the answer; this shows that the request really
    // arrived, and at the path from the address.
    EXPECT_TRUE(server.receivedPost(QStringLiteral("/events")));
    // A refused request must not count as a registration.
    EXPECT_EQ(stateValue("registered"), "0");
    EXPECT_TRUE(controller->savedConnections().isOpen());
}

// Counts what the controller does to the session it owns.
struct SessionCounters {
    // Kept outside the session, so the counts can be read after the session has been deleted.
    int disconnects = 0;
    int deletions = 0;
};

// A session that does no network work: connect and disconnect succeed, and the file operations
// fail. It lets the teardown test see how the controller treats a session it owns.
class CountingSession final : public zorviftp::protocol::IRemoteSession {
public:
    explicit CountingSession(SessionCounters& counters) : counters_(counters) {}
    // Counts the deletion but does not disconnect, so a counted disconnect must come from a call
    // made by the session's owner.
    ~CountingSession() override { ++counters_.deletions; }

    zorviftp::protocol::SessionResult connect(const std::string&, int, const std::string&,
                                              const std::string&) override {
        return result(true);
    }
    zorviftp::protocol::SessionResult disconnect() override {
        ++counters_.disconnects;
        connected_ = false;
        return result(true);
    }
    zorviftp::protocol::SessionResult list(const std::string&,
                                           std::vector<zorviftp::protocol::RemoteEntry>&) override {
        return result(false);
    }
    zorviftp::protocol::SessionResult upload(const zorviftp::protocol::TransferParams&,
                                             zorviftp::protocol::TransferCallback) override {
        return result(false);
    }
    zorviftp::protocol::SessionResult download(const zorviftp::protocol::TransferParams&,
                                               zorviftp::protocol::TransferCallback) override {
        return result(false);
    }
    zorviftp::protocol::SessionResult rename(const std::string&, const std::string&) override {
        return result(false);
    }
    zorviftp::protocol::SessionResult remove(const std::string&) override { return result(false); }
    zorviftp::protocol::SessionResult mkdir(const std::string&) override { return result(false); }
    zorviftp::protocol::SessionResult chmod(const std::string&, int) override { return result(false); }
    bool isConnected() const override { return connected_; }

private:
    // Gives code 0 for success and 1 for failure, with the same message for both.
    static zorviftp::protocol::SessionResult result(bool ok) {
        zorviftp::protocol::SessionResult outcome;
        outcome.ok = ok;
        outcome.code = ok ? 0 : 1;
        outcome.message = "ftp test";
        return outcome;
    }

    // A reference, so the counters must outlive the session; the test declares them before the
    // controller that owns it.
    SessionCounters& counters_;
    // Starts as connected, so the controller finds a live session without a call to connect().
    bool connected_ = true;
};

TEST(ControllerTeardown, DisconnectsAndDeletesTheSessionExactlyOnce) {
    SessionCounters counters;
    {
        TestServices services;
        auto controller = services.makeController();
        // Hands the session over to the controller, which from here on has to disconnect and
        // delete it.
        controller->session.reset(new CountingSession(counters));
        controller.reset();
        EXPECT_EQ(counters.disconnects, 1);
        EXPECT_EQ(counters.deletions, 1);
    }
    // Counted again after the services are gone too, so a second disconnect or deletion at that
    // point would show.
    EXPECT_EQ(counters.disconnects, 1);
    EXPECT_EQ(counters.deletions, 1);
}

TEST(ControllerTeardown, ClosesTheOpenPopup) {
    QWidget window;
    window.resize(800, 600);
    window.show();
    TestServices services;
    auto controller = services.makeController();
    controller->hostWindow = &window;
    controller->showConnectionPopupWithTitle(QStringLiteral("Connecting"), QStringLiteral("Resolving..."));
    // Makes sure that a pop-up is there to be closed; otherwise the check after the reset would
    // prove nothing.
    ASSERT_EQ(window.findChildren<QWidget*>(QStringLiteral("ZorviConnectionPopup")).size(), 1);

    // The window is still alive here, so the pop-up cannot have gone along with its parent: the
    // controller has to remove it.
    controller.reset();
    EXPECT_TRUE(window.findChildren<QWidget*>(QStringLiteral("ZorviConnectionPopup")).isEmpty());
}

TEST(ControllerTeardown, APopupThatWentWithItsWindowIsForgotten) {
    TestServices services;
    auto controller = services.makeController();
    {
        QWidget window;
        window.show();
        controller->hostWindow = &window;
        // The pop-up becomes a child of `window`, and Qt deletes children with their parent, so it
        // goes at the end of this block while the controller lives on.
        controller->showConnectionPopupWithTitle(QStringLiteral("Connecting"), QString());
    }
    // These pointers clear themselves when their object is deleted, so the controller is left with
    // nulls and not with the addresses of deleted widgets.
    EXPECT_TRUE(controller->hostWindow.isNull());
    EXPECT_TRUE(controller->statusPopupWindow.isNull());
    EXPECT_TRUE(controller->statusPopupTitle.isNull());
    controller.reset(); // must not touch the pop-up that went with its window
}

TEST(ControllerWindow, ClosingTheMainWindowQuitsTheApplication) {
    TestServices services;
    auto controller = services.makeController();
    EXPECT_TRUE(controller->applicationShouldTerminateAfterLastWindowClosed());
    // Another window stays open and the last-window rule is off, so only the controller can end the loop.
    QApplication::setQuitOnLastWindowClosed(false);
    QWidget other;
    other.show();
    QWidget window;
    window.show();
    controller->hostWindow = &window;
    // The controller learns of the close as an event filter on the window; setting `hostWindow`
    // does not by itself deliver the window's events to it.
    window.installEventFilter(controller.get());

    // Runs once exec() below has started the loop. Closing the window before that would leave no
    // running loop for the controller to quit.
    QTimer::singleShot(0, &window, [&window] { window.close(); });
    // After 20 seconds the loop ends with code 7, which differs from the 0 of a normal quit, so a
    // controller that does not quit fails the test instead of hanging it.
    QTimer::singleShot(20000, [] { QCoreApplication::exit(7); }); // a guard, not a measure
    EXPECT_EQ(QApplication::exec(), 0) << "the event loop ran on until the guard ended it";
    EXPECT_FALSE(window.isVisible());
}

} // namespace
