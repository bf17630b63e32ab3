// Host-key fingerprints, key type names and known-hosts lines, checked against OpenSSH's own output.
#include "protocol/curl/ssh_host_key.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace zorviftp::protocol::curl::detail;

// "ssh-keygen -l -E sha256" printed SHA256:s4xn39UlPPnIq5vbidkc/l5j2m1PDR/hXeSfxGp2Rrs for this key.
constexpr const char* ed25519Base64 = "AAAAC3NzaC1lZDI1NTE5AAAAIJzKENf3TQDlytyZCQEy/hvYIWC6bWP3omfMVzIlnAGa";

TEST(Base64, EncodesAndDecodesWithAndWithoutPadding) {
    EXPECT_EQ(base64Encode("foobar", true), "Zm9vYmFy");
    EXPECT_EQ(base64Encode("fooba", true), "Zm9vYmE=");
    EXPECT_EQ(base64Encode("foob", true), "Zm9vYg==");
    EXPECT_EQ(base64Encode("foob", false), "Zm9vYg");
    EXPECT_EQ(base64Decode("Zm9vYg=="), "foob");
    EXPECT_EQ(base64Decode("Zm9vYmE"), "fooba");
    EXPECT_FALSE(base64Decode("Zm9v!mE=").has_value());
    EXPECT_FALSE(base64Decode("Zm9vY").has_value());
    const std::string binary("\x00\xff\x10\x80", 4);
    EXPECT_EQ(base64Decode(base64Encode(binary, true)), binary);
}

TEST(HostKey, FingerprintAndTypeMatchOpenSsh) {
    const std::string blob = base64Decode(ed25519Base64).value();
    EXPECT_EQ(sha256Fingerprint(blob), "SHA256:s4xn39UlPPnIq5vbidkc/l5j2m1PDR/hXeSfxGp2Rrs");
    EXPECT_EQ(keyTypeName(blob), "ssh-ed25519");
    EXPECT_EQ(keyTypeName(""), "");
    EXPECT_EQ(keyTypeName(std::string("\x00\x00\x01\x00ssh", 7)), ""); // a length beyond the blob
    EXPECT_EQ(keyTypeName(std::string("\x00\x00\x00\x03a b", 7)), ""); // not a name
}

TEST(HostKey, KnownHostsLinesUseOpenSshHostForms) {
    const std::string blob = base64Decode(ed25519Base64).value();
    EXPECT_EQ(knownHostsLine("example.org", 22, blob),
              std::string("example.org ssh-ed25519 ") + ed25519Base64);
    EXPECT_EQ(knownHostsLine("127.0.0.1", 2222, blob),
              std::string("[127.0.0.1]:2222 ssh-ed25519 ") + ed25519Base64);
    EXPECT_EQ(knownHostsHostField("::1", 2222), "[::1]:2222");
    // An address typed in brackets names the same entry as the bare one.
    EXPECT_EQ(knownHostsHostField("[::1]", 2222), "[::1]:2222");
    EXPECT_EQ(knownHostsHostField("[::1]", 22), "::1");
    EXPECT_EQ(knownHostsHostField("[fe80::1%eth0]", 2222), "[fe80::1%eth0]:2222");
}

} // namespace
