// Install tracker against a real HTTP endpoint on loopback: registration, heartbeat due and not due,
// error answers and a closed port, the exact event body and its escaping, the state file (missing,
// damaged, not writable) and what reaches the log.
#include "platform/install_tracker.h"

#include "logging/logger.h"
#include "support/temp_folder.h"
#include "tracking_server.h"

#include <curl/curl.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

namespace fs = std::filesystem;
using zorviftp::logging::EventLevel;
using zorviftp::logging::Logger;
using zorviftp::platform::InstallTracker;
using zorviftp::platform::InstallTrackerConfig;
using zorviftp::platform::TrackerHours;
using zorviftp::testing::ClosedPort;
using zorviftp::testing::readFile;
using zorviftp::testing::RecordedRequest;
using zorviftp::testing::TrackingServer;
using zorviftp::testing::writeFile;

// Runs the install tracker with a loopback server and checks the state file, the recorded requests
// and the log after a sync. Files are seeded with stateText() and read back with parseStateFile(),
// so the stored format is tested along with the behaviour. TrackerFolderTest supplies the state
// path and configuration, InstallTrackerTest adds the server, and StateFileTest leaves the network
// out and calls loadState() directly. A new identifier is saved before anything is sent, and an
// accepted answer updates the file again. The log is process-wide, so tests that compare it depend
// on the reset in SetUp().
constexpr std::int64_t kHour = 3600;

// A string literal with every byte it holds, zero bytes included.
template <std::size_t N> std::string bytes(const char (&literal)[N]) {
    // N counts the terminating zero of the literal, which is left out. Passing the length matters,
    // since construction from a plain pointer would stop at the first zero byte: bytes("\x00\x01")
    // has two bytes, not none.
    return std::string(literal, N - 1);
}

// Whole seconds since the epoch, the unit of both times in the state file and of the heartbeat
// rule.
std::int64_t now() {
    return static_cast<std::int64_t>(std::time(nullptr));
}

// Builds a complete file in the line order that parseStateFile() demands. The identifier goes in
// as given, so a newline in it would start another line.
std::string stateText(const std::string& id, std::int64_t firstSeen, std::int64_t lastHeartbeat,
                      bool registered) {
    return "install_id=" + id + "\nfirst_seen_at=" + std::to_string(firstSeen) +
           "\nlast_heartbeat_at=" + std::to_string(lastHeartbeat) +
           "\nregistered=" + (registered ? "1" : "0") + "\n";
}

// The body is compared as one string, so member order and the absence of blanks count. Times are
// bare numbers, while id and source are inserted unescaped; use it only with text that needs no
// JSON escaping.
std::string expectedBody(const std::string& event, const std::string& id, const std::string& source,
                         std::int64_t firstSeen, std::int64_t sentAt) {
    return "{\"event_type\":\"" + event + "\",\"install_id\":\"" + id +
           "\",\"app_version\":\"0.1.0\",\"platform\":\"linux\",\"install_source\":\"" + source +
           "\",\"first_seen_at\":" + std::to_string(firstSeen) + ",\"sent_at\":" + std::to_string(sentAt) +
           "}";
}

// The four values of a state file as written by the tracker, in its fixed line order.
struct StateLines {
    std::string id;
    std::int64_t firstSeen{0};
    std::int64_t lastHeartbeat{0};
    // Kept as text, so that the stored form, 0 or 1, can be checked itself.
    std::string registered;
};

// Reports a bad file with EXPECT because ASSERT cannot be used in a function that returns a value;
// the caller then goes on with an empty result.
StateLines parseStateFile(const std::string& text) {
    // regex_match has to cover the whole text, so an extra line, another order or a missing last
    // newline is a failure. The pattern is compiled once and reused.
    static const std::regex shape(
        "install_id=([^\n]*)\nfirst_seen_at=(-?[0-9]+)\nlast_heartbeat_at=(-?[0-9]+)\nregistered=([01])\n");
    std::smatch match;
    EXPECT_TRUE(std::regex_match(text, match, shape)) << "state file:\n" << text;
    // After a failed match there are no groups, and stoll() on an empty one would throw.
    if (match.empty()) {
        return {};
    }
    return {match[1], std::stoll(match[2]), std::stoll(match[3]), match[4]};
}

// Accepts 36 characters: lower-case hex digits in groups of 8, 4, 4, 4 and 12 with hyphens
// between. Version and variant digits are not checked.
bool isInstallId(const std::string& id) {
    return std::regex_match(id, std::regex("[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}"));
}

// Picks one exact level, unlike history(n), which also lets higher levels through. The order of
// the events is kept.
std::vector<std::string> logLines(EventLevel level) {
    std::vector<std::string> lines;
    for (const auto& event : Logger::global().history()) {
        if (event.level == level) {
            lines.push_back(event.message);
        }
    }
    return lines;
}

// Returns the first member of that name. The marker for an absent one differs from an empty value,
// so the two cannot be confused in a comparison. Numbers arrive with a type prefix, such as
// "int:1234".
std::string decodedMember(const RecordedRequest& request, const std::string& name) {
    for (const auto& [member, value] : request.decoded) {
        if (member == name) {
            return value;
        }
    }
    return "<missing>";
}

// A temporary folder holding the state file's data folder.
class TrackerFolderTest : public ::testing::Test {
protected:
    void SetUp() override {
        // As the log outlives a tracker, old lines are dropped by the limit of 0 before 2500 lets
        // new ones be stored.
        Logger::global().setHistoryLimit(0);
        Logger::global().setHistoryLimit(2500);
        ASSERT_FALSE(folder_.path().empty());
        root_ = folder_.path();
        // The two folders above the file are not created here, so a first run has to make them
        // itself.
        statePath_ = root_ / "data" / "ZorviFtp" / "install-tracker.state";
    }

    // Version and platform repeat what expectedBody() has built in, so they must change together.
    // The 72 hours here are the basis of the times in the heartbeat tests.
    InstallTrackerConfig config(std::string url, std::string source = "deb") const {
        InstallTrackerConfig config;
        config.stateFilePath = statePath_.string();
        config.endpointUrl = std::move(url);
        config.appVersion = "0.1.0";
        config.platform = "linux";
        config.installSource = std::move(source);
        config.heartbeatInterval = TrackerHours{72};
        return config;
    }

    zorviftp::testing::TempFolder folder_{"zorviftp-tracker"};
    fs::path root_;
    fs::path statePath_;
};

// Plus the loopback tracking endpoint, started for each test and stopped after it.
class InstallTrackerTest : public TrackerFolderTest {
protected:
    void SetUp() override {
        // The base has to run first because root_ is empty until then, and the request folder is
        // made from it before the server is given its path.
        TrackerFolderTest::SetUp();
        fs::create_directories(root_ / "requests");
        std::string error;
        ASSERT_TRUE(server_.start(root_ / "requests", error)) << error;
    }

    void TearDown() override {
        // GoogleTest calls TearDown() even after a fatal failure in SetUp(), so this may follow a
        // start that did not succeed. It comes before the temporary folder is destroyed with the
        // fixture.
        server_.stop();
        TrackerFolderTest::TearDown();
    }

    TrackingServer server_;
};

TEST_F(InstallTrackerTest, FirstRunRegistersAndRecordsTheState) {
    InstallTracker tracker(config(server_.urlAnswering(200)));
    const std::int64_t before = now();
    ASSERT_TRUE(tracker.sync()) << tracker.lastError();
    const std::int64_t after = now();
    EXPECT_TRUE(tracker.lastError().empty());

    const StateLines state = parseStateFile(readFile(statePath_));
    EXPECT_TRUE(isInstallId(state.id)) << state.id;
    EXPECT_EQ(tracker.installId(), state.id);
    EXPECT_EQ(state.registered, "1");
    EXPECT_GE(state.firstSeen, before);
    // With the checks around it this forms a chain: before <= first seen <= last heartbeat <=
    // after. No clock has to be faked for it.
    EXPECT_LE(state.firstSeen, state.lastHeartbeat);
    EXPECT_LE(state.lastHeartbeat, after);

    const std::vector<RecordedRequest> requests = server_.requests();
    ASSERT_EQ(requests.size(), 1u);
    const RecordedRequest& request = requests[0];
    EXPECT_EQ(request.requestLine, "POST /status/200");
    EXPECT_EQ(request.headers.at("content-type"), "application/json");
    // The stored last heartbeat serves as the expected sent_at: an accepted registration also sets
    // that time, so the next 72 hours count from it.
    EXPECT_EQ(request.body,
              expectedBody("install_registered", state.id, "deb", state.firstSeen, state.lastHeartbeat));
    EXPECT_EQ(decodedMember(request, "event_type"), "install_registered") << "the body is valid JSON";

    EXPECT_EQ(logLines(EventLevel::Info), std::vector<std::string>{"Install tracking: install registered"});
    EXPECT_TRUE(logLines(EventLevel::Warning).empty());
}

TEST_F(InstallTrackerTest, StatusOutsideTwoHundredsFailsAndKeepsTheRegistrationPending) {
    struct Case {
        int status;
        bool accepted;
    };
    // The cases sit at the edges of the accepted range: 299 is the last success and 301 already a
    // failure.
    for (const Case c :
         {Case{201, true}, Case{299, true}, Case{301, false}, Case{404, false}, Case{500, false}}) {
        SCOPED_TRACE("HTTP " + std::to_string(c.status));
        // Makes each case a first run. If the file of the accepted 201 stayed, the next tracker
        // would find a fresh registration and send nothing.
        fs::remove(statePath_);
        // Clears the lines of the previous case, so the warning list below can be compared whole.
        Logger::global().setHistoryLimit(0);
        Logger::global().setHistoryLimit(2500);

        InstallTracker tracker(config(server_.urlAnswering(c.status)));
        EXPECT_EQ(tracker.sync(), c.accepted);
        const StateLines state = parseStateFile(readFile(statePath_));
        EXPECT_TRUE(isInstallId(state.id));
        if (c.accepted) {
            EXPECT_TRUE(tracker.lastError().empty());
            EXPECT_EQ(state.registered, "1");
            continue;
        }
        const std::string error = "tracking endpoint returned HTTP " + std::to_string(c.status);
        EXPECT_EQ(tracker.lastError(), error);
        EXPECT_EQ(state.registered, "0");
        // A failed attempt leaves the time at 0 and so does not count as contact.
        EXPECT_EQ(state.lastHeartbeat, 0);
        EXPECT_EQ(logLines(EventLevel::Warning),
                  std::vector<std::string>{"Install tracking register failed: " + error});
    }
    // Five cases, five requests: a refused answer is not tried again within the same sync.
    EXPECT_EQ(server_.requests().size(), 5u);
}

TEST_F(InstallTrackerTest, AFailedRegistrationIsRetriedWithTheSameIdentifier) {
    InstallTracker failing(config(server_.urlAnswering(500)));
    ASSERT_FALSE(failing.sync());
    const std::string id = failing.installId();
    // Read from the file rather than from the tracker, since the file is what the next start has
    // to go by.
    const std::string firstSeen = std::to_string(parseStateFile(readFile(statePath_)).firstSeen);

    // A second object stands for the next program start; it shares nothing with the first but the
    // state file.
    InstallTracker nextStart(config(server_.urlAnswering(200)));
    ASSERT_TRUE(nextStart.sync()) << nextStart.lastError();
    EXPECT_EQ(nextStart.installId(), id);
    const std::vector<RecordedRequest> requests = server_.requests();
    ASSERT_EQ(requests.size(), 2u);
    for (const RecordedRequest& request : requests) {
        EXPECT_EQ(decodedMember(request, "event_type"), "install_registered");
        EXPECT_EQ(decodedMember(request, "install_id"), id);
        // Both requests must carry the first-seen time of the failed run, as a JSON number rather
        // than a string.
        EXPECT_EQ(decodedMember(request, "first_seen_at"), "int:" + firstSeen);
    }
}

TEST_F(InstallTrackerTest, UnreachableOrUnsupportedEndpointIsAFailureValue) {
    ClosedPort closed;
    ASSERT_GT(closed.port(), 0);
    struct Case {
        std::string url;
        CURLcode expected;
    };
    const std::vector<Case> cases = {
        {"http://127.0.0.1:" + std::to_string(closed.port()) + "/", CURLE_COULDNT_CONNECT},
        // Only HTTP and HTTPS may be spoken to the configured address.
        {"file://" + (root_ / "requests").string(), CURLE_UNSUPPORTED_PROTOCOL},
        {"ftp://127.0.0.1:" + std::to_string(server_.port()) + "/", CURLE_UNSUPPORTED_PROTOCOL},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        fs::remove(statePath_);
        InstallTracker tracker(config(c.url));
        EXPECT_FALSE(tracker.sync());
        // The message is the text libcurl has for the error code, so it differs by cause and does
        // not contain the address.
        EXPECT_EQ(tracker.lastError(), curl_easy_strerror(c.expected));
        EXPECT_EQ(parseStateFile(readFile(statePath_)).registered, "0");
    }
    EXPECT_TRUE(server_.requests().empty());
    // The log is not cleared in this loop, so it must hold one warning for each address.
    EXPECT_EQ(logLines(EventLevel::Warning).size(), cases.size());
}

TEST_F(InstallTrackerTest, HeartbeatIsSentOnlyWhenItIsDue) {
    const std::string id = "0123abcd-4567-89ef-0123-456789abcdef";
    // 400 hours lie well apart from the last heartbeat, so a mix-up of the two times would show.
    const std::int64_t firstSeen = now() - 400 * kHour;

    // Not due: one minute short of 72 hours. Nothing is sent, the file stays as it was, nothing is logged.
    const std::string notDue = stateText(id, firstSeen, now() - 72 * kHour + 60, true);
    // The age is 72 * 3600 - 60 = 259140 seconds. The missing minute is the margin for the time
    // that passes before sync() reads the clock.
    writeFile(statePath_, notDue);
    InstallTracker early(config(server_.urlAnswering(200)));
    EXPECT_TRUE(early.sync());
    EXPECT_TRUE(server_.requests().empty());
    // Equality of the whole text shows that a run with nothing to send does not change the file's
    // content.
    EXPECT_EQ(readFile(statePath_), notDue);
    EXPECT_TRUE(Logger::global().history().empty());

    // Due: exactly 72 hours since the last heartbeat.
    writeFile(statePath_, stateText(id, firstSeen, now() - 72 * kHour, true));
    // The clock can only add to the 259200 seconds already stored, so this side of the limit needs
    // no margin.
    InstallTracker due(config(server_.urlAnswering(200)));
    const std::int64_t before = now();
    ASSERT_TRUE(due.sync()) << due.lastError();
    const StateLines state = parseStateFile(readFile(statePath_));
    EXPECT_EQ(state.id, id);
    EXPECT_EQ(state.firstSeen, firstSeen);
    // The time moves on to the send while the first-seen time above stays as seeded.
    EXPECT_GE(state.lastHeartbeat, before);
    EXPECT_EQ(state.registered, "1");
    const std::vector<RecordedRequest> requests = server_.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].body, expectedBody("install_heartbeat", id, "deb", firstSeen, state.lastHeartbeat));
    EXPECT_EQ(logLines(EventLevel::Info), std::vector<std::string>{"Install tracking: heartbeat sent"});
}

TEST_F(InstallTrackerTest, FailedHeartbeatLeavesTheStateFileAlone) {
    // Last contact at second 2000 is decades past, so a heartbeat is certainly due.
    const std::string before = stateText("0123abcd-4567-89ef-0123-456789abcdef", 1000, 2000, true);
    writeFile(statePath_, before);
    InstallTracker tracker(config(server_.urlAnswering(500)));
    EXPECT_FALSE(tracker.sync());
    EXPECT_EQ(tracker.lastError(), "tracking endpoint returned HTTP 500");
    // The stored time remains 2000, so the heartbeat is still due at the next sync instead of
    // waiting another 72 hours.
    EXPECT_EQ(readFile(statePath_), before);
    EXPECT_EQ(
        logLines(EventLevel::Warning),
        std::vector<std::string>{"Install tracking heartbeat failed: tracking endpoint returned HTTP 500"});
    ASSERT_EQ(server_.requests().size(), 1u);
    EXPECT_EQ(decodedMember(server_.requests()[0], "event_type"), "install_heartbeat");
}

TEST_F(InstallTrackerTest, RegisteredStateWithoutIdentifierGetsANewOneAndSendsAHeartbeat) {
    // The last heartbeat is absent and reads as 0, which makes one due. As registered is 1, the
    // new identifier is announced by a heartbeat and not by a second registration.
    writeFile(statePath_, "registered=1\nfirst_seen_at=1234\n");
    InstallTracker tracker(config(server_.urlAnswering(200)));
    ASSERT_TRUE(tracker.sync()) << tracker.lastError();
    const StateLines state = parseStateFile(readFile(statePath_));
    EXPECT_TRUE(isInstallId(state.id));
    EXPECT_EQ(state.firstSeen, 1234) << "a known first-seen time is kept";
    ASSERT_EQ(server_.requests().size(), 1u);
    EXPECT_EQ(server_.requests()[0].body,
              expectedBody("install_heartbeat", state.id, "deb", 1234, state.lastHeartbeat));
}

TEST_F(InstallTrackerTest, EmptyEndpointPreparesTheStateAndSendsNothing) {
    InstallTracker tracker(config(""));
    // Having no endpoint is a success for sync(), because preparing the state was all there was to
    // do.
    ASSERT_TRUE(tracker.sync());
    const StateLines state = parseStateFile(readFile(statePath_));
    EXPECT_TRUE(isInstallId(state.id));
    // The registration stays pending, so it can still be sent once an endpoint is configured.
    EXPECT_EQ(state.registered, "0");
    EXPECT_EQ(logLines(EventLevel::Info),
              std::vector<std::string>{"Install tracking: endpoint not configured, state prepared only"});

    // A direct send has nothing else to achieve, so the same missing endpoint is a failure here.
    EXPECT_FALSE(tracker.sendEvent("install_registered", now()));
    EXPECT_EQ(tracker.lastError(), "tracking endpoint not configured");

    // A later run keeps the identifier.
    InstallTracker again(config(""));
    // The identifier comes from the saved file, which shows that the first run stored it without
    // any network.
    ASSERT_TRUE(again.sync());
    EXPECT_EQ(again.installId(), state.id);
    EXPECT_TRUE(server_.requests().empty());
}

TEST_F(InstallTrackerTest, StateThatCannotBeWrittenFailsBeforeAnythingIsSent) {
    // A regular file where a parent folder is needed; creating a folder beneath it must fail
    // whatever the user's rights.
    writeFile(root_ / "a-file", "not a folder");
    // Creates a folder at the state path itself, so the parent is fine and the file cannot be
    // written over it.
    fs::create_directories(root_ / "a-folder" / "install-tracker.state");
    const std::vector<fs::path> unwritable = {
        root_ / "a-file" / "ZorviFtp" / "install-tracker.state", // its folder cannot be created
        root_ / "a-folder" / "install-tracker.state",            // the path is a folder
    };
    for (const fs::path& path : unwritable) {
        SCOPED_TRACE(path.string());
        InstallTrackerConfig settings = config(server_.urlAnswering(200));
        settings.stateFilePath = path.string();
        InstallTracker tracker(std::move(settings));
        EXPECT_FALSE(tracker.sync());
        EXPECT_EQ(tracker.lastError(), "unable to persist install tracker state");
    }
    // Sending first would register an identifier that the next start could not find again.
    EXPECT_TRUE(server_.requests().empty());
    // Two copies of the line, one for each path, and no warning about a failed registration, since
    // none was attempted.
    EXPECT_EQ(logLines(EventLevel::Warning),
              std::vector<std::string>(2, "Install tracking: failed to save initial state"));
}

TEST_F(InstallTrackerTest, OutsideTextCannotBreakTheEventBody) {
    // The install source comes from the environment and the identifier from a file anyone may edit.
    const std::string source = bytes("q\"b\\s/\tt\nn\rr\x01\x1f\x7f e\xc3\xa9 \xff\xc3");
    // Inserted unescaped, the quote and comma would close the identifier and add a second platform
    // member. The file holds it on one line, so the reader accepts it.
    const std::string id = "x\",\"platform\":\"evil";
    // The last heartbeat is 0, so a request is sent and there is a body to look at.
    writeFile(statePath_, stateText(id, 10, 0, true));
    InstallTracker tracker(config(server_.urlAnswering(200), source));
    ASSERT_TRUE(tracker.sync()) << tracker.lastError();

    const std::vector<RecordedRequest> requests = server_.requests();
    ASSERT_EQ(requests.size(), 1u);
    const RecordedRequest& request = requests[0];
    // Seven members means none was added or lost. When the body does not parse, the message prints
    // the entry named "invalid".
    ASSERT_EQ(request.decoded.size(), 7u) << "parsed: " << decodedMember(request, "invalid");
    const std::vector<std::string> names = {"event_type",     "install_id",    "app_version", "platform",
                                            "install_source", "first_seen_at", "sent_at"};
    for (std::size_t i = 0; i < names.size(); ++i) {
        EXPECT_EQ(request.decoded[i].first, names[i]);
    }
    EXPECT_EQ(decodedMember(request, "install_id"), id);
    EXPECT_EQ(decodedMember(request, "platform"), "linux");
    // Bytes that are not UTF-8 arrive as U+FFFD; everything else arrives as it was.
    const std::string replacement = "\xef\xbf\xbd";
    // The last two bytes are cut off and expected as one replacement each: 0xff never occurs in
    // UTF-8, and 0xc3 needs a second byte that does not follow.
    EXPECT_EQ(decodedMember(request, "install_source"),
              source.substr(0, source.size() - 2) + replacement + replacement);
    EXPECT_NE(request.body.find(R"("install_source":"q\"b\\s/\tt\nn\rr\u0001\u001f)"), std::string::npos)
        << request.body;
}

TEST_F(InstallTrackerTest, EndpointCredentialsStayOutOfTheLog) {
    const std::string secret = "s3cr3t-t0ken";
    // Status 200 exercises the success message and 500 the error text, the two places where the
    // address could slip in.
    for (const int status : {200, 500}) {
        // Without this the second round would find a fresh registration, send nothing and never
        // reach its error path.
        fs::remove(statePath_);
        // The secret appears twice, as the password before the host and as a query value, so
        // hiding just one of them is not enough.
        const std::string url = "http://tracker:" + secret + "@127.0.0.1:" + std::to_string(server_.port()) +
                                "/status/" + std::to_string(status) + "?key=" + secret;
        InstallTracker tracker(config(url));
        EXPECT_EQ(tracker.sync(), status == 200);
        EXPECT_EQ(tracker.lastError().find(secret), std::string::npos);
    }
    // Both addresses must have worked, or the absence of the secret from the log would prove
    // little.
    ASSERT_EQ(server_.requests().size(), 2u);
    for (const auto& event : Logger::global().history()) {
        EXPECT_EQ(event.message.find(secret), std::string::npos) << event.message;
    }
}

// The state file reader, without a network.
class StateFileTest : public TrackerFolderTest {
protected:
    // Expects loadState() to succeed for whatever content it is given; damage shows up as default
    // values, not as a failure. No request is possible because the endpoint is empty.
    InstallTracker::State load(const std::string& content) {
        writeFile(statePath_, content);
        InstallTracker tracker(config(""));
        EXPECT_TRUE(tracker.loadState());
        return tracker.state();
    }
};

TEST_F(StateFileTest, ReadsTrimmedPairsAndIgnoresTheRest) {
    struct Case {
        const char* what;
        std::string content;
        std::string id;
        std::int64_t firstSeen;
        std::int64_t lastHeartbeat;
        bool registered;
    };
    // A line splits at its first '=', so "a=b" can be a value, and blanks around key and value are
    // dropped, including the CR of a CR LF ending. Numbers stop at the first character that does
    // not fit: "+77seconds" gives 77, "-5x" gives -5 and "abc" gives 0. In the garbage case the
    // last line begins with '=', so its key is empty and the "registered=1" behind it is just part
    // of a value.
    const std::vector<Case> cases = {
        {"blanks, a line without '=', another key",
         "  install_id \t=  abc-1  \nno pair here\n\tfirst_seen_at= 12 \ncolour=blue\n registered = true \n",
         "abc-1", 12, 0, true},
        {"registered=yes is not registered", "install_id=a\nregistered=yes\n", "a", 0, 0, false},
        {"numbers read from their start", "first_seen_at=+77seconds\nlast_heartbeat_at=-5x\n", "", 77, -5,
         false},
        {"no digits", "first_seen_at=abc\nlast_heartbeat_at=\n", "", 0, 0, false},
        {"out of range is clamped",
         "last_heartbeat_at=99999999999999999999999\nfirst_seen_at=-99999999999999999999\n", "", INT64_MIN,
         INT64_MAX, false},
        {"CR LF lines, a repeated key overwrites", "install_id=a\r\ninstall_id=b\r\nregistered=1\r\n", "b", 0,
         0, true},
        {"value holding '='", "install_id=a=b\n", "a=b", 0, 0, false},
        {"binary garbage", bytes("\x00\xff\xfe=\x01\n==\n\n=\x02registered=1"), "", 0, 0, false},
        {"empty file", "", "", 0, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const InstallTracker::State state = load(c.content);
        EXPECT_EQ(state.installId, c.id);
        EXPECT_EQ(state.firstSeenAt, c.firstSeen);
        EXPECT_EQ(state.lastHeartbeatAt, c.lastHeartbeat);
        EXPECT_EQ(state.registered, c.registered);
    }
}

TEST_F(StateFileTest, MissingFileGivesTheInitialStateAndReplacesTheOldOne) {
    InstallTracker tracker(config(""));
    writeFile(statePath_, stateText("old", 5, 6, true));
    // The same tracker loads twice, so the old values are in memory when the file disappears.
    ASSERT_TRUE(tracker.loadState());
    EXPECT_EQ(tracker.installId(), "old");
    fs::remove(statePath_);
    // A missing file counts as a normal load that resets all four values; keeping the old ones
    // would mix two installations.
    ASSERT_TRUE(tracker.loadState());
    EXPECT_EQ(tracker.installId(), "");
    EXPECT_EQ(tracker.state().firstSeenAt, 0);
    EXPECT_EQ(tracker.state().lastHeartbeatAt, 0);
    EXPECT_FALSE(tracker.state().registered);
}

TEST_F(StateFileTest, HeartbeatRuleCopesWithAnyStoredTime) {
    // A fixed time is passed in, so the limits can be tested to the second without depending on
    // the clock.
    const std::int64_t t = 1'700'000'000;
    struct Case {
        std::string content;
        std::int64_t now;
        bool due;
    };
    // Unregistered or never contacted is due at any of these times; otherwise the age decides, at
    // exactly 259200 seconds and not one earlier. A stored time in the future gives a negative age
    // and is not due. The huge values are clamped on loading: t minus INT64_MIN does not fit in 64
    // bits but must still come out as due, while INT64_MIN compared with itself has age 0 and is
    // not.
    const std::vector<Case> cases = {
        {"registered=0\nlast_heartbeat_at=" + std::to_string(t), t, true},
        {"registered=1\nlast_heartbeat_at=0", t, true},
        {"registered=1\nlast_heartbeat_at=" + std::to_string(t), t + 72 * kHour - 1, false},
        {"registered=1\nlast_heartbeat_at=" + std::to_string(t), t + 72 * kHour, true},
        {"registered=1\nlast_heartbeat_at=" + std::to_string(t + 10 * kHour), t, false}, // clock went back
        {"registered=1\nlast_heartbeat_at=99999999999999999999", t, false},
        {"registered=1\nlast_heartbeat_at=-99999999999999999999", t, true},
        {"registered=1\nlast_heartbeat_at=-99999999999999999999", INT64_MIN, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.content + " at " + std::to_string(c.now));
        writeFile(statePath_, c.content);
        InstallTracker tracker(config(""));
        ASSERT_TRUE(tracker.loadState());
        EXPECT_EQ(tracker.shouldSendHeartbeat(c.now), c.due);
    }
}

TEST(JsonEscape, EscapesWhatJsonForbidsAndKeepsValidText) {
    using zorviftp::platform::detail::jsonEscape;
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"plain 0.1.0 / text", "plain 0.1.0 / text"},
        {"\"quoted\" \\path\\", "\\\"quoted\\\" \\\\path\\\\"},
        {"\t\n\r", "\\t\\n\\r"},
        {bytes("\x00\x01\x08\x0c\x1b\x1f\x7f"), "\\u0000\\u0001\\u0008\\u000c\\u001b\\u001f\x7f"},
        {"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80", "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80"},
        // Lone, truncated, overlong, surrogate and out-of-range sequences.
        {"\x80|\xc3|\xe2\x82|\xc0\xaf|\xed\xa0\x80|\xf4\x90\x80\x80",
         "\\ufffd|\\ufffd|\\ufffd\\ufffd|\\ufffd\\ufffd|\\ufffd\\ufffd\\ufffd|\\ufffd\\ufffd\\ufffd\\ufffd"},
        {"", ""},
    };
    for (const auto& [input, expected] : cases) {
        // PrintToString makes control and non-UTF-8 bytes readable in the failure text.
        EXPECT_EQ(jsonEscape(input), expected) << "input: " << ::testing::PrintToString(input);
    }
}

TEST(InstallIdentifier, IsRandomPerInstallation) {
    // The process number keeps test processes that run at the same time out of each other's
    // folder.
    const fs::path folder = fs::temp_directory_path() / ("zorviftp-ids-" + std::to_string(getpid()));
    std::vector<std::string> ids;
    for (int i = 0; i < 2; ++i) {
        InstallTrackerConfig settings;
        // Each round has its own subfolder; with a shared path the second tracker could load the
        // first identifier and the two would match.
        settings.stateFilePath = (folder / std::to_string(i) / "install-tracker.state").string();
        InstallTracker tracker(std::move(settings));
        // Called without sync(), so an identifier is made even though no endpoint, version or
        // platform is set.
        ASSERT_TRUE(tracker.ensureInstallId());
        ASSERT_TRUE(isInstallId(tracker.installId())) << tracker.installId();
        ids.push_back(tracker.installId());
    }
    fs::remove_all(folder);
    // Both were made in one process moments apart, so identifiers built just from the process
    // number and the current second would be equal.
    EXPECT_NE(ids[0], ids[1]);
}

} // namespace
