// The fall back of listRemoteFolderOrLoginFolder, decided against a session that answers from prepared
// listings: which spellings are asked for, in which order, and what the caller is told.
#include "protocol/folder_listing.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace zorviftp::protocol;

// Answers list() from `answers` (a folder without an answer fails) and records every request.
class ListingSession final : public IRemoteSession {
public:
    // Keyed by the exact spelling: "/" and "." are separate keys, so the test decides for each one
    // whether it answers.
    std::map<std::string, std::vector<RemoteEntry>> answers;
    // Kept in call order with repeats, so asking twice for the same folder shows up as a
    // difference.
    std::vector<std::string> asked;

    SessionResult connect(const std::string&, int, const std::string&, const std::string&) override {
        return {true, 0, {}};
    }
    SessionResult disconnect() override { return {true, 0, {}}; }
    SessionResult list(const std::string& path, std::vector<RemoteEntry>& entries) override {
        // Recorded before the lookup, so that failed requests count too.
        asked.push_back(path);
        const auto found = answers.find(path);
        if (found == answers.end()) {
            // Leaves an entry behind although the listing fails. The function under test has to
            // discard it, both when it gives up and when a later spelling answers.
            entries.push_back({"debris of a failed listing", false, 0, "", ""});
            // The path in the message shows which of several failed requests the caller was
            // finally told about.
            return {false, 2, "no listing of '" + path + "'"};
        }
        entries = found->second;
        return {true, 0, "listed '" + path + "'"};
    }
    // Choosing a folder needs list() alone; the operations from here on just report failure.
    SessionResult upload(const TransferParams&, TransferCallback) override { return {false, 1, {}}; }
    SessionResult download(const TransferParams&, TransferCallback) override { return {false, 1, {}}; }
    SessionResult rename(const std::string&, const std::string&) override { return {false, 1, {}}; }
    SessionResult remove(const std::string&) override { return {false, 1, {}}; }
    SessionResult mkdir(const std::string&) override { return {false, 1, {}}; }
    SessionResult chmod(const std::string&, int) override { return {false, 1, {}}; }
    [[nodiscard]] bool isConnected() const override { return true; }
};

// One row of the table: what the server answers, what is asked for, and the complete outcome
// expected from the function.
struct DecisionCase {
    const char* name;
    std::vector<std::string> answering; // the spellings the server answers
    std::string request;
    // The exact sequence of requests expected, the successful one last.
    std::vector<std::string> asked;
    bool ok;
    // The folder reported to the caller, which need not be the spelling that answered: a request
    // for "/" answered by the login folder still reports "/".
    std::string folder;
    // True when a spelling other than the requested one answered; it stays false when nothing did.
    bool fellBack;
    std::string message;
};

// GoogleTest finds this overload through the type's namespace and prints the case name on failure;
// without it the struct would appear as raw bytes.
void PrintTo(const DecisionCase& c, std::ostream* out) {
    *out << c.name;
}

class FolderListingDecision : public ::testing::TestWithParam<DecisionCase> {};

TEST_P(FolderListingDecision, AsksEachSpellingOnceAndNamesTheFolderThatAnswered) {
    const DecisionCase& c = GetParam();
    ListingSession session;
    for (const std::string& spelling : c.answering) {
        // Each answering spelling gets a single entry named after it, such as "from /pub", so the
        // result shows which listing was handed over.
        session.answers[spelling] = {{"from " + spelling, false, 1, "", ""}};
    }

    const FolderListing listing = listRemoteFolderOrLoginFolder(session, c.request);

    EXPECT_EQ(session.asked, c.asked);
    EXPECT_EQ(listing.ok(), c.ok);
    EXPECT_EQ(listing.folder, c.folder);
    EXPECT_EQ(listing.fellBack, c.fellBack);
    EXPECT_EQ(listing.result.message, c.message);
    if (c.ok) {
        ASSERT_EQ(listing.entries.size(), 1U);
        // The search stops at the first success, so the last spelling asked is the one that
        // answered. Exactly one entry also means that nothing of an earlier failed listing is
        // left.
        EXPECT_EQ(listing.entries[0].name, "from " + session.asked.back());
    } else {
        EXPECT_TRUE(listing.entries.empty()) << "a failed listing hands over no entries";
    }
}

// Only requests for the top have other spellings to try; "/gone" fails after one request even
// though "/" would answer. The longest path starts at ".": it fails, "/" fails, the login folder
// answers, and the caller gets folder "/", fellBack true and the last listing's message. If
// everything fails, the message is that of the first request, not of the last attempt.
INSTANTIATE_TEST_SUITE_P(
    Cases, FolderListingDecision,
    ::testing::Values(
        DecisionCase{
            "a folder that answers", {"/pub"}, "/pub", {"/pub"}, true, "/pub", false, "listed '/pub'"},
        DecisionCase{"a folder that fails never falls back",
                     {"/", ""},
                     "/gone",
                     {"/gone"},
                     false,
                     "/gone",
                     false,
                     "no listing of '/gone'"},
        DecisionCase{"the root that answers", {"/"}, "/", {"/"}, true, "/", false, "listed '/'"},
        DecisionCase{
            "the root refused, the login folder answers", {""}, "/", {"/", ""}, true, "/", true, "listed ''"},
        DecisionCase{
            "the login folder refused, the root answers", {"/"}, "", {"", "/"}, true, "", true, "listed '/'"},
        DecisionCase{"a dot becomes the root", {"/"}, ".", {".", "/"}, true, "/", true, "listed '/'"},
        DecisionCase{
            "a dot falls to the login folder last", {""}, ".", {".", "/", ""}, true, "/", true, "listed ''"},
        DecisionCase{"nothing answers: the request's own failure",
                     {},
                     "/",
                     {"/", ""},
                     false,
                     "/",
                     false,
                     "no listing of '/'"}),
    [](const ::testing::TestParamInfo<DecisionCase>& info) { return "case" + std::to_string(info.index); });

} // namespace
