// The trusted-certificates file: which line pins a key for an endpoint, and how a new pin replaces an
// old one without touching the other lines.
#include "protocol/curl/trusted_certificates.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <unistd.h>

namespace zorviftp::protocol::curl::detail {
namespace {

// One lookup: the whole text of a pin file, the endpoint asked for, and the key expected back. An
// empty `expected` means that the endpoint has no pin.
struct PinCase {
    const char* name;
    std::string text;
    std::string host;
    int port;
    std::string expected;
};

TEST(TrustedCertificates, FindsThePinOfExactlyThatHostAndPort) {
    const PinCase cases[] = {
        {"plain", "[h.test]:990 sha256//AAA=\n", "h.test", 990, "AAA="},
        {"another port", "[h.test]:990 sha256//AAA=\n", "h.test", 21, ""},
        {"another host", "[h.test]:21 sha256//AAA=\n", "g.test", 21, ""},
        {"IPv6", "[::1]:2990 sha256//BBB=\n", "::1", 2990, "BBB="},
        {"comments, blanks, junk and CRLF", "# x\n\n junk\n[h]:1 md5//C\n\t[h]:1   sha256//DDD=\r\n", "h", 1,
         "DDD="},
        {"the last line wins", "[h]:1 sha256//OLD=\n[h]:1 sha256//NEW=", "h", 1, "NEW="},
        {"an empty pin pins nothing", "[h]:1 sha256//\n", "h", 1, ""},
    };
    for (const PinCase& c : cases) {
        // Names the row in a failure message, since all rows share one expectation line.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(pinnedPublicKey(c.text, c.host, c.port), c.expected);
    }
    // A file that cannot be opened gives the same answer as a file without a matching line.
    EXPECT_EQ(pinnedPublicKeyInFile("/nonexistent/trusted_certificates", "h", 1), "");
}

TEST(TrustedCertificates, PinningReplacesTheEndpointsLineAndKeepsTheOthers) {
    // The process id keeps test programs that run at the same time out of each other's folder.
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("zorviftp-pins-" + std::to_string(::getpid()));
    // A leftover folder from an earlier process with the same id would add its old lines to the
    // exact text compared below.
    std::filesystem::remove_all(folder);
    const std::string path = (folder / "sub" / "trusted_certificates").string();

    // Neither the folder nor "sub" exists yet, so the first pin also has to create the path to its
    // file.
    ASSERT_TRUE(pinPublicKeyInFile(path, "h", 21, "ONE="));
    ASSERT_TRUE(pinPublicKeyInFile(path, "g", 21, "TWO="));
    // The second pin for h:21 drops the old line and adds the new one at the end, which is why "g"
    // comes first in the expected text.
    ASSERT_TRUE(pinPublicKeyInFile(path, "h", 21, "THREE="));
    std::ifstream in(path);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text, "[g]:21 sha256//TWO=\n[h]:21 sha256//THREE=\n");
    EXPECT_EQ(pinnedPublicKeyInFile(path, "h", 21), "THREE=");
    std::filesystem::remove_all(folder);
}

} // namespace
} // namespace zorviftp::protocol::curl::detail
