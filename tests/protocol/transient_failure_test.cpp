// Which failed requests are worth trying again: lost or refused connections and busy servers are,
// refusals of the login, the file or the space, local file errors and stops are not.
#include "protocol/curl/failure_text.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using zorviftp::protocol::curl::detail::isTransientFailure;

// One row of the table. The text in `what` serves twice, as the message of a failed expectation
// and as the source of the generated test name, so each row needs its own text made of letters,
// digits and spaces.
struct TransientCase {
    const char* what;
    CURLcode code;
    // The server's reply code handed over together with the curl code. It is 0 in the rows where
    // no reply plays a part.
    long reply;
    bool transient;
};

class TransientFailure : public ::testing::TestWithParam<TransientCase> {};

// Neither argument decides alone. CURLE_UPLOAD_FAILED is worth another try with reply 426 but not
// with 452 or 553, and CURLE_PARTIAL_FILE is with 150 but not with 552. CURLE_LOGIN_DENIED stays
// final even beside 421, a reply that makes CURLE_WEIRD_SERVER_REPLY transient.
TEST_P(TransientFailure, FollowsTheCodeAndTheServersReply) {
    const TransientCase& c = GetParam();
    EXPECT_EQ(isTransientFailure(c.code, c.reply), c.transient) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TransientFailure,
    ::testing::Values(TransientCase{"connection refused", CURLE_COULDNT_CONNECT, 0, true},
                      TransientCase{"timed out", CURLE_OPERATION_TIMEDOUT, 0, true},
                      TransientCase{"send failed", CURLE_SEND_ERROR, 0, true},
                      TransientCase{"receive failed", CURLE_RECV_ERROR, 226, true},
                      TransientCase{"closed in the middle", CURLE_PARTIAL_FILE, 150, true},
                      TransientCase{"nothing came", CURLE_GOT_NOTHING, 0, true},
                      TransientCase{"service closing", CURLE_WEIRD_SERVER_REPLY, 421, true},
                      TransientCase{"no data connection", CURLE_FTP_COULDNT_RETR_FILE, 425, true},
                      TransientCase{"transfer aborted", CURLE_UPLOAD_FAILED, 426, true},
                      TransientCase{"file busy", CURLE_FTP_COULDNT_RETR_FILE, 450, true},
                      TransientCase{"login refused", CURLE_LOGIN_DENIED, 530, false},
                      TransientCase{"login refused after a lost reply", CURLE_LOGIN_DENIED, 421, false},
                      TransientCase{"missing file", CURLE_REMOTE_FILE_NOT_FOUND, 550, false},
                      TransientCase{"refused name", CURLE_UPLOAD_FAILED, 553, false},
                      TransientCase{"disk full", CURLE_UPLOAD_FAILED, 452, false},
                      TransientCase{"quota full", CURLE_PARTIAL_FILE, 552, false},
                      TransientCase{"local disk", CURLE_WRITE_ERROR, 0, false},
                      TransientCase{"local file", CURLE_READ_ERROR, 0, false},
                      TransientCase{"stopped", CURLE_ABORTED_BY_CALLBACK, 0, false},
                      TransientCase{"bad certificate", CURLE_PEER_FAILED_VERIFICATION, 0, false}),
    [](const ::testing::TestParamInfo<TransientCase>& info) {
        // GoogleTest accepts only letters, digits and underscores in a parameterised test's name,
        // so the spaces must go. "no data connection" becomes "NoDataConnection".
        std::string name;
        bool upper = true;
        for (const char* c = info.param.what; *c != '\0'; ++c) {
            if (*c == ' ') {
                upper = true;
            } else {
                // Only a lower-case letter at the start of a word is shifted to upper case; other
                // characters pass through, so "quota full" gives "QuotaFull".
                name += upper && *c >= 'a' && *c <= 'z' ? static_cast<char>(*c - 'a' + 'A') : *c;
                upper = false;
            }
        }
        return name;
    });

} // namespace
