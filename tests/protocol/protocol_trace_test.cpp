// The FTP conversation as log lines: commands and replies, a secret argument masked, line ends and
// control characters of the server's text left out.
#include "protocol/curl/protocol_trace.h"

#include <gtest/gtest.h>

namespace {

using zorviftp::protocol::curl::detail::protocolTraceLine;

TEST(ProtocolTraceLine, CommandsAndRepliesWithSecretsMasked) {
    const struct {
        bool outgoing;
        const char* text;
        const char* line;
    } cases[] = {
        {true, "USER alice\r\n", "> USER alice"},
        {true, "PASS secret1\r\n", "> PASS ****"},
        {true, "pass secret1\r\n", "> PASS ****"},
        {true, "ACCT billing-7\r\n", "> ACCT ****"},
        {true, "PASS\r\n", "> PASS ****"},
        {true, "PASSIVE\r\n", "> PASSIVE"}, // not the PASS command
        {true, "CWD /pub\r\n", "> CWD /pub"},
        {false, "230 User alice logged in\r\n", "< 230 User alice logged in"},
        {false, "PASS secret1 echoed\r\n", "< PASS secret1 echoed"}, // the server's words are its own
        {false, "220 hello\x1b[31m\r\n", "< 220 hello?[31m"},
        {false, "\r\n", ""},
        {true, "", ""},
    };
    for (const auto& each : cases) {
        EXPECT_EQ(protocolTraceLine(each.outgoing, each.text), each.line) << each.text;
    }
}

} // namespace
