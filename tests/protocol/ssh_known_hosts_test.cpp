// The known-hosts lines libssh is given: a malformed line for a host would stop libssh reading the
// file, so only lines it parses are passed on, in their order.
#include "protocol/ssh/ssh_host_keys.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using zorviftp::protocol::ssh::detail::wellFormedKnownHostsLines;

const std::string key = "AAAAC3NzaC1lZDI1NTE5AAAAIIVZEkFRnFXcuL26kmqy9Wa1sO2PpG9QPmEVOARc/u5E";

TEST(SshKnownHosts, OnlyLinesLibsshParsesArePassedOn) {
    const std::string good = "[127.0.0.1]:2222 ssh-ed25519 " + key;
    const std::string hashed =
        "|1|F1E1KeoE/eEWhi10WpGv4OdiO6Y=|3988QV0VE8wmZL7suNrYQLITLCg= ssh-ed25519 " + key;
    const std::string listed = "other,[::1]:2222 ssh-ed25519 " + key + " a comment";
    struct Case {
        std::string content;
        std::string passed;
    };
    const std::vector<Case> cases{
        {good + "\n", good + "\n"},
        {good, good + "\n"},          // no final line feed
        {good + "\r\n", good + "\n"}, // written on another system
        {"[127.0.0.1]:2222 ssh-ed25519 AAAAbroken!!\n" + good + "\n", good + "\n"},
        {"[127.0.0.1]:2222 ssh-ed25519\n" + good + "\n", good + "\n"}, // no key
        {"[127.0.0.1]:2222\n" + good + "\n", good + "\n"},             // host alone
        {"# remembered keys\n\n   \n" + good + "\n", good + "\n"},
        {"@cert-authority *.example ssh-ed25519 " + key + "\n" + good + "\n", good + "\n"},
        {hashed + "\n" + listed + "\n", hashed + "\n" + listed + "\n"},
        {std::string("[h]:1 ssh-ed25519 ") + key + std::string("\0x", 2) + "\n" + good, good + "\n"},
        {"", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(wellFormedKnownHostsLines(c.content), c.passed) << ::testing::PrintToString(c.content);
    }
}

} // namespace
