// The registry and what a session answers before it is connected or when its endpoint is unusable;
// none of this reaches the network.
#include "protocol/curl/curl_session_adapter.h"
#include "protocol/protocol_factory.h"
#include "protocol/remote_session.h"

#include <curl/curl.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using namespace zorviftp::protocol;

// Wraps the raw pointer from the factory, so each test owns its session and frees it even when an
// ASSERT returns early. A null from the factory becomes an empty unique_ptr, and a null name is
// handed on unchanged.
std::unique_ptr<IRemoteSession> create(const char* name) {
    return std::unique_ptr<IRemoteSession>(ProtocolFactory::create(name));
}

// The parameter is the protocol name, which is also the prefix expected in the result messages.
// The fixture holds no state: each test creates its own session, so none inherits a connection.
class Fresh : public ::testing::TestWithParam<std::string> {};

TEST_P(Fresh, EveryOperationNeedsAConnection) {
    const std::string p = GetParam();
    const auto session = create(p.c_str());
    ASSERT_NE(session, nullptr);
    EXPECT_FALSE(session->isConnected());

    int events = 0;
    const TransferCallback count = [&](TransferEventType, const TransferProgress&) { ++events; };
    // One entry is put in beforehand so the test can tell an untouched list from one that was
    // cleared or refilled by the failing call.
    std::vector<RemoteEntry> entries{RemoteEntry{"sentinel", false, 1, "", ""}};
    // The operations run here, while the list is being built, and in the order written. They share
    // one session, so a refused call must not change what the next one answers; the loop below
    // only compares stored results.
    const std::vector<std::pair<SessionResult, std::string>> cases{
        {session->list("/", entries), " list: not connected"},
        {session->upload({"/etc/hostname", "/x"}, count), " upload: not connected"},
        {session->download({"/tmp/x", "/x"}, count), " download: not connected"},
        {session->rename("/a", "/b"), " rename: not connected"},
        {session->remove("/a"), " delete: not connected"},
        {session->mkdir("/a"), " mkdir: not connected"},
        {session->chmod("/a", 0644), " chmod: not connected"},
    };
    for (const auto& [outcome, phrase] : cases) {
        EXPECT_FALSE(outcome.ok) << phrase;
        EXPECT_EQ(outcome.code, 1) << phrase;
        EXPECT_EQ(outcome.message, p + phrase);
    }
    // Checked after the calls are done: a refused transfer must not report even a start or an end
    // to its callback.
    EXPECT_EQ(events, 0);
    ASSERT_EQ(entries.size(), 1U);
    EXPECT_EQ(entries[0].name, "sentinel");

    // Disconnecting a session that was never connected counts as success, so callers may do it
    // without asking isConnected() first.
    const SessionResult bye = session->disconnect();
    EXPECT_TRUE(bye.ok);
    EXPECT_EQ(bye.code, 0);
    EXPECT_EQ(bye.message, p + " disconnect");
}

struct Endpoint {
    const char* host;
    int port;
    const char* user;
    const char* password;
};

// The cases cover an empty host, port 0 and a negative port, a host carrying a path or a user
// part, and line breaks in host, user or password. A line break could end a command line early and
// start another one, as the user with DELE in it shows. One session takes all cases in turn, so a
// refusal must leave it ready for the next connect.
TEST_P(Fresh, UnusableEndpointsAreRefusedBeforeAnyRequest) {
    const std::string p = GetParam();
    const auto session = create(p.c_str());
    for (const Endpoint& e :
         {Endpoint{"", 21, "u", "p"}, Endpoint{"127.0.0.1", 0, "u", "p"}, Endpoint{"127.0.0.1", -5, "u", "p"},
          Endpoint{"evil.example/x", 21, "u", "p"}, Endpoint{"u@127.0.0.1", 21, "u", "p"},
          Endpoint{"127.0.0.1\r\n", 21, "u", "p"}, Endpoint{"127.0.0.1", 21, "u\r\nDELE x", "p"},
          Endpoint{"127.0.0.1", 21, "u", "p\n"}}) {
        const SessionResult r = session->connect(e.host, e.port, e.user, e.password);
        EXPECT_FALSE(r.ok) << e.host << " " << e.port;
        EXPECT_EQ(r.code, 1);
        // The exact text matters: a network error would also have ok false, and only this message
        // shows that the check on the arguments stopped the call.
        EXPECT_EQ(r.message, p + " connect: invalid endpoint");
        EXPECT_FALSE(session->isConnected());
    }
}

TEST_P(Fresh, PortAboveTheRangeGetsTheLibrarysRefusal) {
    const std::string p = GetParam();
    const auto session = create(p.c_str());
    // 70000 is positive and so differs from the bad ports of the test above; taken modulo 65536 it
    // would become 4464, a valid port.
    const SessionResult r = session->connect("127.0.0.1", 70000, "u", "p");
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.code, 1);
    // libssh would take the port modulo 65536 and reach another port: the SFTP session refuses it itself.
    EXPECT_EQ(r.message, p == "sftp" ? std::string("sftp connect: invalid endpoint")
                                     : p + " connect: The server address or port is not valid.");
    EXPECT_FALSE(session->isConnected());
}

INSTANTIATE_TEST_SUITE_P(Protocols, Fresh, ::testing::Values("ftp", "ftps", "sftp", "ftps-implicit"),
                         [](const auto& info) {
                             // A test name may hold only letters, digits and underscores, so the
                             // hyphen is replaced in the name alone; GetParam() still gives
                             // "ftps-implicit".
                             return info.param == "ftps-implicit" ? std::string("ftps_implicit") : info.param;
                         });

TEST(ProtocolFactory, CreatesANewSessionPerCallForTheExactName) {
    const auto a = create("sftp");
    const auto b = create("sftp");
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    // Both sessions are still alive here, so different addresses prove two objects and not one
    // address used again.
    EXPECT_NE(a.get(), b.get());
    // The lookup neither folds case nor trims blanks, and an empty or null name gives null instead
    // of failing. The cast gives the list one element type, without which it could not be deduced.
    for (const char* unknown : {"FTP", " ftp", "ftp ", "scp", "", static_cast<const char*>(nullptr)}) {
        EXPECT_EQ(create(unknown), nullptr) << (unknown ? unknown : "(null)");
    }
}

IRemoteSession* firstCustom() {
    return nullptr;
}

int customCreations = 0;
// Asks for "ftps", since asking for "ftp" while registered under that name would call this
// function again without end. The different protocol also makes the replacement visible in the
// session's messages.
IRemoteSession* countingFtp() {
    ++customCreations;
    return ProtocolFactory::create("ftps");
}

TEST(ProtocolFactory, RegisteredCreatorsServeNewNamesAndReplaceDefaults) {
    // The defaults go in first, so that registering "ftp" below replaces an existing entry
    // whichever tests ran before.
    ensureDefaultProtocolAdapters();
    ProtocolFactory::registerProtocol("custom", &firstCustom);
    EXPECT_EQ(create("custom"), nullptr); // the creator ran and gave its null

    ProtocolFactory::registerProtocol("ftp", &countingFtp);
    const auto replaced = create("ftp");
    EXPECT_EQ(customCreations, 1);
    ASSERT_NE(replaced, nullptr);
    EXPECT_EQ(replaced->disconnect().message, "ftps disconnect");

    curl::registerCurlProtocolAdapters(); // the defaults again, for whatever runs next in this process
    EXPECT_EQ(create("ftp")->disconnect().message, "ftp disconnect");
    // The count staying at 1 shows that the last create("ftp") no longer went through countingFtp.
    EXPECT_EQ(customCreations, 1);
}

} // namespace
