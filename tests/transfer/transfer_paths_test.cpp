// Path rules of the transfer planner and the summary sentence of a finished request, as tables.
#include "transfer/transfer_paths.h"
#include "transfer/transfer_summary.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace zorviftp::transfer;
using namespace std::string_literals;

// One input pair goes through both joins. The expected results differ only for an empty folder:
// "a.txt" becomes "/a.txt" remotely but stays the relative "a.txt" locally.
struct JoinCase {
    std::string folder;
    std::string name;
    std::string remote;
    std::string local;
};

TEST(TransferPaths, JoinsAFolderAndANameWithExactlyOneSlash) {
    // Slashes at the seam collapse to one, as in "/pub//" with "/a.txt" giving "/pub/a.txt". An
    // empty name returns the folder without adding a slash, and blanks at either end of a name are
    // kept.
    const std::vector<JoinCase> cases = {
        {"/", "a.txt", "/a.txt", "/a.txt"},
        {"", "a.txt", "/a.txt", "a.txt"},
        {"//", "a.txt", "/a.txt", "/a.txt"},
        {"/pub", "a.txt", "/pub/a.txt", "/pub/a.txt"},
        {"/pub/", "a.txt", "/pub/a.txt", "/pub/a.txt"},
        {"/pub//", "/a.txt", "/pub/a.txt", "/pub/a.txt"},
        {"/pub", "sub/a.txt", "/pub/sub/a.txt", "/pub/sub/a.txt"},
        {"/pub", "", "/pub", "/pub"},
        {"/", "", "/", "/"},
        {"/pub", " a b ", "/pub/ a b ", "/pub/ a b "},
        {"/home/u/My Files ", "x", "/home/u/My Files /x", "/home/u/My Files /x"},
    };
    for (const JoinCase& c : cases) {
        SCOPED_TRACE("folder '" + c.folder + "' name '" + c.name + "'");
        EXPECT_EQ(joinRemotePath(c.folder, c.name), c.remote);
        EXPECT_EQ(joinLocalPath(c.folder, c.name), c.local);
    }
}

struct NameCase {
    std::string path;
    std::string name;
    std::string parent;
};

TEST(TransferPaths, AnItemKeepsItsLastComponentExactlyAsListed) {
    // Trailing slashes are dropped before the split, so "/pub/site///" gives "site" in "/pub". The
    // root has an empty name and is its own parent, while a bare name has an empty parent.
    const std::vector<NameCase> cases = {
        {"/pub/a.txt", "a.txt", "/pub"},
        {"/pub/site/", "site", "/pub"},
        {"/pub/site///", "site", "/pub"},
        {"/a", "a", "/"},
        {"/", "", "/"},
        {"", "", ""},
        {"a.txt", "a.txt", ""},
        {"/pub/ notes .txt ", " notes .txt ", "/pub"},
        {"/pub/ ", " ", "/pub"},
        {"/pub/..", "..", "/pub"},
    };
    for (const NameCase& c : cases) {
        SCOPED_TRACE("path '" + c.path + "'");
        EXPECT_EQ(itemName(c.path), c.name);
        EXPECT_EQ(parentFolder(c.path), c.parent);
    }
}

TEST(TransferPaths, OnlyNamesThatStayInsideTheFolderAreSafe) {
    // Only the exact names "." and ".." are refused, so "..." and "x.." pass. The s suffix keeps
    // the zero byte: "a\0b"s has three bytes, where a plain literal would end after "a".
    const std::vector<std::pair<std::string, bool>> cases = {
        {"a.txt", true},   {".hidden", true}, {" ", true},    {"...", true},  {"a b ", true},
        {"", false},       {".", false},      {"..", false},  {"a/b", false}, {"/", false},
        {"../etc", false}, {"a\0b"s, false},  {"\0"s, false}, {"x..", true},
    };
    for (const auto& [name, safe] : cases) {
        // The byte count tells names apart whose zero byte does not show in the output.
        SCOPED_TRACE("name of " + std::to_string(name.size()) + " bytes: " + name);
        EXPECT_EQ(isSafeListedName(name), safe);
    }
}

struct SummaryCase {
    JobType direction;
    TransferTally tally;
    std::string text;
};

TEST(TransferSummary, OneSentenceForEveryMixOfOutcomes) {
    // Each tally lists done, failed and skipped, and the total is their sum: {5, 1, 2} reads "5 of
    // 8". The singular follows the total, so {0, 1, 0} gives "0 of 1 item".
    const std::vector<SummaryCase> cases = {
        {JobType::Download, {117, 3, 0}, "117 of 120 items downloaded; 3 failed"},
        {JobType::Upload, {117, 3, 0}, "117 of 120 items uploaded; 3 failed"},
        {JobType::Download, {120, 0, 0}, "All 120 items downloaded"},
        {JobType::Upload, {1, 0, 0}, "1 item uploaded"},
        {JobType::Upload, {0, 0, 0}, "No items uploaded"},
        {JobType::Download, {0, 1, 0}, "0 of 1 item downloaded; 1 failed"},
        {JobType::Download, {5, 0, 2}, "5 of 7 items downloaded; 2 skipped"},
        {JobType::Upload, {5, 1, 2}, "5 of 8 items uploaded; 1 failed; 2 skipped"},
    };
    for (const SummaryCase& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(transferSummaryText(c.direction, c.tally), c.text);
    }
}

TEST(TransferSummary, CountsJobStatesAndTreatsUnfinishedJobsAsFailed) {
    // Canceled and Running join the one Failed job to make three failures. With two done and one
    // skipped the total is six.
    const TransferTally tally = tallyOutcomes({JobState::Completed, JobState::Failed, JobState::Completed,
                                               JobState::Skipped, JobState::Canceled, JobState::Running});
    EXPECT_EQ(tally.done, 2u);
    EXPECT_EQ(tally.failed, 3u);
    EXPECT_EQ(tally.skipped, 1u);
    EXPECT_EQ(transferSummaryText(JobType::Download, tally), "2 of 6 items downloaded; 3 failed; 1 skipped");
}

} // namespace
