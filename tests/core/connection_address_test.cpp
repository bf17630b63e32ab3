// Server addresses on the command line: the table of addresses the program takes and of those it
// refuses, the password that never survives the reading, and what the entry does with an address.
#include "core/bootstrap.h"
#include "core/command_line.h"
#include "core/connection_address.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

using zorviftp::core::ConnectionAddress;
using zorviftp::core::parseConnectionAddress;

struct ValidCase {
    const char* text;
    ConnectionAddress expected;
};

const ValidCase kValid[] = {
    {"sftp://alice@127.0.0.1:2222/upload", {"sftp", "alice", "127.0.0.1", 2222, "/upload", false}},
    {"ftp://127.0.0.1", {"ftp", "", "127.0.0.1", 0, "", false}},
    {"ftp://127.0.0.1/", {"ftp", "", "127.0.0.1", 0, "", false}},
    {"FTPS://files.example.org:990/pub/", {"ftps", "", "files.example.org", 990, "/pub/", false}},
    {"ftp://alice:secret1@localhost/a", {"ftp", "alice", "localhost", 0, "/a", true}},
    {"ftp://alice:@localhost", {"ftp", "alice", "localhost", 0, "", true}},
    {"sftp://a%40b.c@[::1]:22/My%20Photos", {"sftp", "a@b.c", "::1", 22, "/My Photos", false}},
    {"sftp://[fe80::1]", {"sftp", "", "fe80::1", 0, "", false}},
    {"ftp://user@host_name-1:65535", {"ftp", "user", "host_name-1", 65535, "", false}},
};

class ValidAddress : public ::testing::TestWithParam<ValidCase> {};

TEST_P(ValidAddress, ReadsEveryPartAndKeepsNoPassword) {
    std::string problem;
    const auto address = parseConnectionAddress(GetParam().text, problem);
    ASSERT_TRUE(address.has_value()) << GetParam().text << ": " << problem;
    const ConnectionAddress& expected = GetParam().expected;
    EXPECT_EQ(address->protocol, expected.protocol);
    EXPECT_EQ(address->user, expected.user);
    EXPECT_EQ(address->host, expected.host);
    EXPECT_EQ(address->port, expected.port);
    EXPECT_EQ(address->path, expected.path);
    EXPECT_EQ(address->hadPassword, expected.hadPassword);
}

INSTANTIATE_TEST_SUITE_P(Addresses, ValidAddress, ::testing::ValuesIn(kValid));

struct InvalidCase {
    const char* text;
    const char* problem;
};

const InvalidCase kInvalid[] = {
    {"http://example.org", "the address must begin with ftp://, ftps:// or sftp://"},
    {"ftp:/example.org", "the address must begin with ftp://, ftps:// or sftp://"},
    {"ftp://", "the address names no host"},
    {"ftp://alice@", "the address names no host"},
    {"ftp://:21/pub", "the address names no host"},
    {"ftp://@host", "the user name in the address is empty or not readable"},
    {"ftp://host:0", "the port must be a number from 1 to 65535"},
    {"ftp://host:65536", "the port must be a number from 1 to 65535"},
    {"ftp://host:99999999999", "the port must be a number from 1 to 65535"},
    {"ftp://host:2a", "the port must be a number from 1 to 65535"},
    {"ftp://host:", "the port is empty"},
    {"sftp://[::1", "the IPv6 address has no closing bracket"},
    {"sftp://[::1]x", "the host is followed by something that is not a port"},
    {"sftp://[zz]", "the IPv6 address is not readable"},
    {"ftp://ho$t", "the host name holds a character a host name cannot have"},
    {"ftp://host/a b", "the address holds a blank or a control character"},
    {"ftp://host/a%0Ab", "the folder in the address is not readable"},
    {"ftp://host/a%2", "the folder in the address is not readable"},
    {"ftp://host/a%zz", "the folder in the address is not readable"},
    {"ftp://host/a?type=i", "the address may not have a query or a fragment"},
    {"ftp://host/#top", "the address may not have a query or a fragment"},
};

class InvalidAddress : public ::testing::TestWithParam<InvalidCase> {};

TEST_P(InvalidAddress, IsRefusedWithItsReason) {
    std::string problem;
    EXPECT_FALSE(parseConnectionAddress(GetParam().text, problem).has_value()) << GetParam().text;
    EXPECT_EQ(problem, GetParam().problem) << GetParam().text;
}

INSTANTIATE_TEST_SUITE_P(Addresses, InvalidAddress, ::testing::ValuesIn(kInvalid));

// Runs the entry with the arguments; the shell, when it runs, records the command line it was given.
struct EntryRun {
    int status{0};
    std::string out;
    std::string err;
    std::optional<zorviftp::core::CommandLine> shellGot;
};

EntryRun runWith(const std::vector<std::string>& args) {
    std::vector<const char*> argv{"zorviftp"};
    for (const auto& arg : args) {
        argv.push_back(arg.c_str());
    }
    argv.push_back(nullptr);
    std::ostringstream out;
    std::ostringstream err;
    EntryRun run;
    run.status = zorviftp::core::runEntry(static_cast<int>(argv.size() - 1), argv.data(), out, err,
                                          [&run](const zorviftp::core::CommandLine& line) {
                                              run.shellGot = line;
                                              return 0;
                                          });
    run.out = out.str();
    run.err = err.str();
    return run;
}

TEST(AddressArgument, OpensTheWindowWithTheAddress) {
    const EntryRun run = runWith({"sftp://alice@127.0.0.1:2222/upload"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "");
    ASSERT_TRUE(run.shellGot.has_value());
    ASSERT_TRUE(run.shellGot->address.has_value());
    EXPECT_EQ(*run.shellGot->address,
              (ConnectionAddress{"sftp", "alice", "127.0.0.1", 2222, "/upload", false}));
}

TEST(AddressArgument, APasswordIsNeverKeptNorRepeatedAndSaysOnceThatItIsNotUsed) {
    const EntryRun run = runWith({"ftp://alice:secret1@127.0.0.1/"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err,
              "zorviftp: the password in the server address is not used; enter it in the window's password "
              "field\n");
    ASSERT_TRUE(run.shellGot && run.shellGot->address);
    EXPECT_TRUE(run.shellGot->address->hadPassword);
    EXPECT_EQ(run.shellGot->address->user, "alice");
    EXPECT_EQ(run.out.find("secret1"), std::string::npos);

    // Nor does a refusal repeat the address that held it.
    const EntryRun refused = runWith({"ftp://alice:secret1@127.0.0.1:0/"});
    EXPECT_EQ(refused.status, 2);
    EXPECT_FALSE(refused.shellGot.has_value());
    EXPECT_EQ(refused.err.find("secret1"), std::string::npos) << refused.err;
    EXPECT_EQ(refused.err.rfind("zorviftp: the server address cannot be used: the port must be a number", 0),
              0u)
        << refused.err;
}

TEST(AddressArgument, OnlyOneAddressAndNothingElseBesideIt) {
    EXPECT_EQ(runWith({"ftp://a", "ftp://b"}).status, 2);
    EXPECT_EQ(runWith({"ftp://a", "notes.txt"}).status, 2);
    EXPECT_EQ(runWith({"ftp://a", "--help"}).status, 0); // help wins, as it does anywhere
    EXPECT_FALSE(runWith({"ftp://a", "--help"}).shellGot.has_value());
}

} // namespace
