// Our known-hosts reader on files written by hand and by OpenSSH: which entries name a host, and what
// they say about a key. Against the real server the same reader decides connections (host_key_test).
#include "protocol/curl/known_hosts.h"
#include "protocol/curl/ssh_host_key.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace zorviftp::protocol::curl::detail;

// Each test decodes this one and passes it to the checker as the key the server presented. The
// next constant is a different key of the same type, so a line that names the host but carries it
// must give Mismatch, not Unknown.
constexpr const char* key = "AAAAC3NzaC1lZDI1NTE5AAAAIJzKENf3TQDlytyZCQEy/hvYIWC6bWP3omfMVzIlnAGa";
constexpr const char* otherKey = "AAAAC3NzaC1lZDI1NTE5AAAAIGkTV+9GvUIh8ilbobgokQ1lV6gF+cuNnv6WL9L3MWg7";
// "ssh-keygen -H" turned "[127.0.0.1]:2222 ..." and "example.org ..." into these names.
constexpr const char* hashedLoopback2222 = "|1|IRLHI47nlGSIMXdXcA0pOoz5bn8=|XwsTjw0/S94Dj9bwXNFVQ5f9XLM=";
constexpr const char* hashedExampleOrg = "|1|+ijgKtzAALT5LY56VT5RsWSiSek=|3C54kFjgGfJ4Bk0pgogN7rIO4yM=";

// The hosts text goes in as it is, so it may be a comma list, a pattern or a hashed name. Without
// a second argument the line carries the presented key. The closing line feed lets callers join
// several results into one file.
std::string line(const std::string& hosts, const char* base64 = key) {
    return hosts + " ssh-ed25519 " + base64 + "\n";
}

// `file` is the whole text of a known-hosts file, not a path; `host` and `port` are what the user
// connects to.
struct VerdictCase {
    const char* name;
    std::string file;
    std::string host;
    int port;
    KnownHostVerdict verdict;
};

TEST(KnownHosts, DecidesAsOpenSshReadsTheFile) {
    using enum KnownHostVerdict;
    // When several lines name the host, Revoked beats Match and Match beats Mismatch, wherever the
    // lines stand. A name without brackets counts for port 22 only, so another key under plain
    // "example.org" says nothing about port 2222. For host1.lan on 2222 the second pattern of the
    // list fits, with "?" standing for the 1.
    const VerdictCase cases[] = {
        {"bracketed host and port", line("[127.0.0.1]:2222"), "127.0.0.1", 2222, Match},
        {"bracketed IPv6", line("[::1]:2222"), "::1", 2222, Match},
        {"IPv6 typed in brackets", line("[::1]:2222"), "[::1]", 2222, Match},
        {"plain name is port 22", line("example.org"), "example.org", 22, Match},
        {"plain name is not another port", line("example.org", otherKey), "example.org", 2222, Unknown},
        {"names differ in case only", line("Example.ORG"), "example.org", 22, Match},
        {"one of a comma list", line("a.example,example.org,10.0.0.1"), "example.org", 22, Match},
        {"wildcards", line("*.example.org,[host?.lan]:2222"), "host1.lan", 2222, Match},
        {"a negated pattern rules the line out", line("*.example.org,!bad.example.org"), "bad.example.org",
         22, Unknown},
        {"hashed with a port", line(hashedLoopback2222), "127.0.0.1", 2222, Match},
        {"hashed plain name", line(hashedExampleOrg), "example.org", 22, Match},
        {"hashed name of another host", line(hashedExampleOrg), "example.net", 22, Unknown},
        {"another key of the type", line("example.org", otherKey), "example.org", 22, Mismatch},
        {"another hashed key of the type", line(hashedExampleOrg, otherKey), "example.org", 22, Mismatch},
        {"the right key anywhere wins over another", line("example.org", otherKey) + line("example.org"),
         "example.org", 22, Match},
        {"a key of another type only", "example.org ecdsa-sha2-nistp256 AAAAE2VjZHNhLXNoYTItbmlzdHAyNTY=\n",
         "example.org", 22, Unknown},
        {"revoked, even next to a match", line("example.org") + "@revoked " + line("*"), "example.org", 22,
         Revoked},
        {"a certificate authority is no host key", "@cert-authority " + line("*", otherKey), "example.org",
         22, Unknown},
        {"CRLF line ends", "x bad\r\n" + std::string("example.org ssh-ed25519 ") + key + "\r\n",
         "example.org", 22, Match},
        {"comments and blank lines",
         "# example.org ssh-ed25519 " + std::string(otherKey) + "\n\n  \t\n" + line("  example.org"),
         "example.org", 22, Match},
        {"type field and key disagree", "example.org ssh-rsa " + std::string(otherKey) + "\n", "example.org",
         22, Unknown},
        {"bad base64", "example.org ssh-ed25519 AAAA$$$$\n", "example.org", 22, Unknown},
        {"no line feed at the end", "junk\n" + line("example.org").substr(0, line("example.org").size() - 1),
         "example.org", 22, Match},
    };
    // The checker takes the raw key bytes, while the lines above hold them as base64 text.
    const std::string blob = base64Decode(key).value();
    for (const VerdictCase& c : cases) {
        // The checks in this loop do not stop at a failure, so the trace is what tells which case
        // went wrong.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(checkKnownHosts(c.file, c.host, c.port, blob), c.verdict);
    }
}

TEST(KnownHosts, ReadsOnPastLinesItCannotUse) {
    const std::string blob = base64Decode(key).value();
    // The text starts with a zero byte, so a string built from the pointer alone would be empty.
    // That is why the size is passed along, less one for the terminator.
    constexpr char binary[] = "\x00\xff\xfe|1|\x01 ssh-ed25519 \x80\x81\n";
    const std::string junk[] = {
        "not a known-hosts line at all\n",
        "example.org ssh-ed25519 " + std::string(100 * 1024, 'A') + "\n",
        std::string(binary, sizeof binary - 1),
        "@unknown-marker " + line("example.org", otherKey),
        "example.org\n",
    };
    // Every unusable line stands before a usable one. A reader that gave up at the junk would
    // answer Unknown to both checks below.
    for (const std::string& bad : junk) {
        SCOPED_TRACE(bad.substr(0, 40));
        EXPECT_EQ(checkKnownHosts(bad + line("example.org"), "example.org", 22, blob),
                  KnownHostVerdict::Match);
        // The same junk before the other key must change the answer, which shows that the verdict
        // comes from the line after it.
        EXPECT_EQ(checkKnownHosts(bad + line("example.org", otherKey), "example.org", 22, blob),
                  KnownHostVerdict::Mismatch);
    }
}

TEST(KnownHosts, AMissingFileKnowsNothing) {
    // A file that cannot be found gives the same answer as a file without an entry for the host.
    EXPECT_EQ(checkKnownHostsFile("/nonexistent/known_hosts", "example.org", 22, base64Decode(key).value()),
              KnownHostVerdict::Unknown);
}

} // namespace
