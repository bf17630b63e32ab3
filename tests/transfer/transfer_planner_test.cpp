// The transfer planner over small trees held in memory: request refusals, depth-first walks with the
// names they pass over, folders that cannot be read, the index of what exists at the destination, and
// conflict answers (asked, remembered, canceled, a skipped folder with its whole subtree).
#include "transfer/transfer_planner.h"

#include <gtest/gtest.h>

#include <deque>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace zorviftp::transfer;
using namespace std::string_literals;

// A tree of one side: adding an item adds it to its folder's listing (folders spring up as needed).
class FakeTree final : public IFolderLister {
public:
    // Returns the tree for chaining. The order of the calls is the order of the listing, and
    // adding a path twice lists it twice.
    FakeTree& file(const std::string& path, std::uint64_t size = 0) {
        return add(path, EntryKind::File, size, false);
    }
    FakeTree& folder(const std::string& path) {
        // A folder that sprang up for an earlier path is already in its parent's listing; adding
        // it again would list it twice.
        if (folders_.count(path) != 0) {
            return *this;
        }
        add(path, EntryKind::Folder, 0, false);
        // add() writes only to the parent's listing, so the folder's own listing is created here.
        // Without it, an empty folder would answer "No such folder".
        folders_[path].ok = true;
        return *this;
    }
    // Has to come before any path below the link, since ensureFolder() would otherwise have added
    // it to the parent as an ordinary folder already.
    FakeTree& folderLink(const std::string& path) {
        add(path, EntryKind::Folder, 0, true);
        folders_[path].ok = true;
        return *this;
    }
    // Gives the item a line in its parent's listing but no listing of its own, which suits pipes,
    // broken links and link loops.
    FakeTree& entry(const std::string& path, EntryKind kind) { return add(path, kind, 0, false); }
    // An entry with a name that no path could carry (a "/" or a zero byte in it).
    FakeTree& rawEntry(const std::string& folder, const std::string& name, EntryKind kind) {
        // Folder and name come separately because split() cuts at the last slash: "../../.bashrc"
        // would land in another folder under the name ".bashrc".
        ensureFolder(folder);
        folders_[folder].entries.push_back(FolderEntry{name, kind, 0, false});
        return *this;
    }
    FakeTree& unreadable(const std::string& path, const std::string& error) {
        // The folder is added first so that its parent lists it as usual; only then is its own
        // listing replaced by the failing one.
        folder(path);
        folders_[path] = FolderListing{false, error, {}};
        return *this;
    }

    FolderListing list(const std::string& folder) override {
        // Recorded before the lookup, so failed listings count too. The lookup is by exact text:
        // "/pub/" would not find "/pub".
        listed.push_back(folder);
        const auto found = folders_.find(folder);
        if (found == folders_.end()) {
            return FolderListing{false, "No such folder", {}};
        }
        return found->second;
    }

    // Folders asked for, in order and with repeats, which lets the tests check what was listed and
    // how often.
    std::vector<std::string> listed;

private:
    // Expects an absolute path without a trailing slash: "/pub/a.txt" gives "/pub" and "a.txt",
    // and "/pub" gives "/" and "pub".
    static std::pair<std::string, std::string> split(const std::string& path) {
        const std::size_t slash = path.rfind('/');
        return {slash == 0 ? "/"s : path.substr(0, slash), path.substr(slash + 1)};
    }
    void ensureFolder(const std::string& path) {
        if (folders_.count(path) != 0) {
            return;
        }
        // Creates the listing, then goes up to the parent until it meets a known folder or "/".
        // For "/pub/docs" on an empty tree this adds "docs" to "/pub" and "pub" to "/".
        folders_[path].ok = true;
        if (path != "/") {
            const auto [parent, name] = split(path);
            ensureFolder(parent);
            folders_[parent].entries.push_back(FolderEntry{name, EntryKind::Folder, 0, false});
        }
    }
    FakeTree& add(const std::string& path, EntryKind kind, std::uint64_t size, bool isLink) {
        const auto [parent, name] = split(path);
        ensureFolder(parent);
        folders_[parent].entries.push_back(FolderEntry{name, kind, size, isLink});
        return *this;
    }

    // Listings by folder path. Apart from "/", the keys carry no trailing slash.
    std::map<std::string, FolderListing> folders_;
};

// Answers conflict questions from a script and records them; a question beyond the script fails.
struct ScriptedAsker {
    // Used up from the front, one per question, so a script has to follow the order in which the
    // planner meets the conflicts.
    std::deque<ConflictAnswer> answers;
    std::vector<std::string> asked; // destination paths, with "/" appended for folders

    ConflictAsker asker() {
        // The callback refers to this object and changes it, so the script has to outlive the plan
        // that uses the callback.
        return [this](const ConflictQuestion& question) {
            asked.push_back(question.destinationPath + (question.isFolder ? "/" : ""));
            if (answers.empty()) {
                // ADD_FAILURE marks the test as failed but lets it run on, so an answer is still
                // needed. Cancel ends the plan instead of inviting more questions.
                ADD_FAILURE() << "unexpected question about " << question.destinationPath;
                return ConflictAnswer{ConflictChoice::Cancel, false};
            }
            // Copied before pop_front(), which destroys the element in the queue.
            const ConflictAnswer answer = answers.front();
            answers.pop_front();
            return answer;
        };
    }
};

// A job as one line: "+" folder step or "=" file, local -> remote, size, "!" when it replaces.
std::vector<std::string> describe(const TransferPlan& plan) {
    // The lines stay in plan order, unsorted, because the order of the jobs is part of what the
    // tests check.
    std::vector<std::string> lines;
    for (const PlannedJob& job : plan.jobs) {
        std::string line = job.createsFolder ? "+ " : "= ";
        line += job.localPath + " -> " + job.remotePath;
        if (!job.createsFolder) {
            line += " " + std::to_string(job.size);
        }
        if (job.replacesExisting) {
            line += " !";
        }
        lines.push_back(line);
    }
    return lines;
}

std::vector<std::string> skippedPaths(const TransferPlan& plan, SkipCause cause) {
    std::vector<std::string> paths;
    for (const PassedOverItem& item : plan.skipped) {
        if (item.cause == cause) {
            // The remote path stands for the item when there is one; the local path is used only
            // if the remote one is empty.
            paths.push_back(item.remotePath.empty() ? item.localPath : item.remotePath);
        }
    }
    return paths;
}

class TransferPlannerTest : public ::testing::Test {
protected:
    TransferPlan plan(JobType direction, std::vector<SourceItem> items, const std::string& destination,
                      ConflictPolicy policy = ConflictPolicy::Ask) {
        // The empty last field means no name of its own at the destination, so each item keeps the
        // name it has.
        const TransferRequest request{direction, std::move(items), destination, policy, {}};
        // Both trees are handed over whatever the direction; the request's direction decides which
        // is the source and which the destination.
        return planTransfer(request, PlannerServices{local, remote, script.asker()});
    }

    // The fixture is built anew for each test, so trees, journals and script start out empty.
    FakeTree local;
    FakeTree remote;
    ScriptedAsker script;
};

// ---- Refusals --------------------------------------------------------------------------------------

struct RefusalCase {
    JobType direction;
    std::vector<SourceItem> items;
    std::string destination;
    std::string refusal;
};

TEST_F(TransferPlannerTest, RefusesARequestThatNamesNothingUsableAndListsNothing) {
    // One unusable item refuses the whole request: the empty path after a valid "/pub/a.txt" still
    // leaves no jobs. "/" is refused because its last component is empty, "." and ".." because
    // they would not name anything inside the destination.
    const std::vector<RefusalCase> cases = {
        {JobType::Upload, {}, "/pub", "Select one or more local files or folders to upload."},
        {JobType::Download, {}, "/home/u", "Select one or more remote files or folders to download."},
        {JobType::Upload, {{"/home/u/a.txt", false}}, "", "Open a remote folder to upload into."},
        {JobType::Download, {{"/pub/a.txt", false}}, "", "Open a local folder to download into."},
        {JobType::Download,
         {{"/pub/a.txt", false}, {"", false}},
         "/home/u",
         "Selected item path is invalid."},
        {JobType::Download,
         {{"/", true}},
         "/home/u",
         "\"/\" has no name of its own; open it and select what is inside."},
        {JobType::Download,
         {{"/pub/..", true}},
         "/home/u",
         "\"..\" cannot be a name inside the destination folder."},
        {JobType::Upload,
         {{"/home/u/.", true}},
         "/pub",
         "\".\" cannot be a name inside the destination folder."},
    };
    for (const RefusalCase& c : cases) {
        SCOPED_TRACE(c.refusal);
        const TransferPlan result = plan(c.direction, c.items, c.destination);
        EXPECT_EQ(result.refusal, c.refusal);
        EXPECT_FALSE(result.runnable());
        EXPECT_TRUE(result.jobs.empty());
    }
    // The cases share both trees, so these checks cover the whole table: each refusal was reached
    // from the request alone, before a folder was listed.
    EXPECT_TRUE(local.listed.empty());
    EXPECT_TRUE(remote.listed.empty());
}

TEST_F(TransferPlannerTest, RefusesADestinationFolderThatCannotBeRead) {
    local.file("/home/u/a.txt", 3);
    // The lister's own error text has to reappear at the end of the refusal, so the user learns
    // the cause.
    remote.unreadable("/pub", "Permission denied");
    const TransferPlan result = plan(JobType::Upload, {{"/home/u/a.txt", false}}, "/pub");
    EXPECT_EQ(result.refusal, "The destination folder could not be read: Permission denied");
    EXPECT_TRUE(result.jobs.empty());
}

// ---- Walks -----------------------------------------------------------------------------------------

TEST_F(TransferPlannerTest, UploadWalksDepthFirstEachFolderBeforeItsContents) {
    // The first call makes "/home/u/site" spring up. Inside it, "index.html" comes before "css"
    // and "z.txt" after "empty", so the expected order mixes files and folders just as they are
    // listed.
    local.file("/home/u/site/index.html", 10)
        .folder("/home/u/site/css")
        .file("/home/u/site/css/main.css", 5)
        .folder("/home/u/site/css/print")
        .file("/home/u/site/css/print/p.css", 1)
        .folder("/home/u/site/empty")
        .file("/home/u/site/z.txt", 7)
        .file("/home/u/notes.txt", 100);
    remote.folder("/pub");

    // The destination is given as "/pub/" while the tree knows only "/pub", so the plan works only
    // if the trailing slash is removed before listing and joining.
    const TransferPlan result =
        plan(JobType::Upload, {{"/home/u/site", true}, {"/home/u/notes.txt", false}}, "/pub/");
    ASSERT_TRUE(result.runnable()) << result.refusal;
    const std::vector<std::string> expected = {
        "+ /home/u/site -> /pub/site",
        "= /home/u/site/index.html -> /pub/site/index.html 10",
        "+ /home/u/site/css -> /pub/site/css",
        "= /home/u/site/css/main.css -> /pub/site/css/main.css 5",
        "+ /home/u/site/css/print -> /pub/site/css/print",
        "= /home/u/site/css/print/p.css -> /pub/site/css/print/p.css 1",
        "+ /home/u/site/empty -> /pub/site/empty",
        "= /home/u/site/z.txt -> /pub/site/z.txt 7",
        "= /home/u/notes.txt -> /pub/notes.txt 100",
    };
    EXPECT_EQ(describe(result), expected);
    // 10 + 5 + 1 + 7 + 100 = 123 bytes in five files; the four folder steps add to neither number.
    EXPECT_EQ(result.totalBytes(), 123u);
    EXPECT_EQ(result.fileJobCount(), 5u);
    // Each item points at the folder step it lies in, so a failed folder can take its contents along.
    EXPECT_EQ(result.jobs[0].folderStep, kNoFolderStep);
    // folderStep is an index into jobs. "main.css" points at "css" (2) and "p.css" at "print" (4),
    // while "z.txt", planned after both subfolders, points back at "site" (0).
    EXPECT_EQ(result.jobs[3].folderStep, 2u);
    EXPECT_EQ(result.jobs[5].folderStep, 4u);
    EXPECT_EQ(result.jobs[7].folderStep, 0u);
    EXPECT_EQ(result.jobs[8].folderStep, kNoFolderStep);
    for (const PlannedJob& job : result.jobs) {
        EXPECT_EQ(job.type, JobType::Upload);
    }
}

TEST_F(TransferPlannerTest, DownloadKeepsNamesAsListedAndPassesOverUnsafeOnes) {
    // Five raw entries carry names that must not be joined to a local path: the two dot names, an
    // empty one, one with slashes and one with a zero byte. The names with blanks or a leading dot
    // around them are ordinary and have to arrive unchanged.
    remote.file("/pub/docs/ notes .txt ", 4)
        .rawEntry("/pub/docs", "..", EntryKind::Folder)
        .rawEntry("/pub/docs", ".", EntryKind::Folder)
        .rawEntry("/pub/docs", "", EntryKind::File)
        .rawEntry("/pub/docs", "../../.bashrc", EntryKind::File)
        .rawEntry("/pub/docs", "evil\0name"s, EntryKind::File)
        .file("/pub/docs/.profile", 2)
        .folder("/pub/docs/ sub ")
        .file("/pub/docs/ sub /a", 1);
    local.folder("/home/u/Downloads");

    const TransferPlan result = plan(JobType::Download, {{"/pub/docs", true}}, "/home/u/Downloads");
    ASSERT_TRUE(result.runnable()) << result.refusal;
    const std::vector<std::string> expected = {
        "+ /home/u/Downloads/docs -> /pub/docs",
        "= /home/u/Downloads/docs/ notes .txt  -> /pub/docs/ notes .txt  4",
        "= /home/u/Downloads/docs/.profile -> /pub/docs/.profile 2",
        "+ /home/u/Downloads/docs/ sub  -> /pub/docs/ sub ",
        "= /home/u/Downloads/docs/ sub /a -> /pub/docs/ sub /a 1",
    };
    EXPECT_EQ(describe(result), expected);
    ASSERT_EQ(skippedPaths(result, SkipCause::UnsafeName).size(), 5u);
    for (const PassedOverItem& item : result.skipped) {
        // The local path stays empty because joining such a name could lead out of the download
        // folder, as "../../.bashrc" would.
        EXPECT_TRUE(item.localPath.empty()) << "an unsafe name became the local path " << item.localPath;
        EXPECT_FALSE(item.reason.empty());
    }
}

TEST_F(TransferPlannerTest, AFolderThatCannotBeReadFailsAloneAndTheWalkGoesOn) {
    // The locked folder sits between readable items, so the jobs for "open" and "z.txt" show that
    // the walk continued past it.
    remote.file("/pub/a.txt", 1)
        .unreadable("/pub/locked", "550 Permission denied")
        .folder("/pub/open")
        .file("/pub/open/b.txt", 2)
        .file("/pub/z.txt", 3);
    local.folder("/home/u");

    const TransferPlan result = plan(JobType::Download, {{"/pub", true}}, "/home/u");
    ASSERT_TRUE(result.runnable());
    const std::vector<std::string> expected = {
        "+ /home/u/pub -> /pub",
        "= /home/u/pub/a.txt -> /pub/a.txt 1",
        "+ /home/u/pub/open -> /pub/open",
        "= /home/u/pub/open/b.txt -> /pub/open/b.txt 2",
        "= /home/u/pub/z.txt -> /pub/z.txt 3",
    };
    EXPECT_EQ(describe(result), expected);
    // The locked folder appears only here and gets no folder step among the jobs. The failure
    // names both sides, although nothing was planned for it.
    ASSERT_EQ(result.failures.size(), 1u);
    EXPECT_EQ(result.failures[0].remotePath, "/pub/locked");
    EXPECT_EQ(result.failures[0].localPath, "/home/u/pub/locked");
    EXPECT_EQ(result.failures[0].reason, "The folder could not be read: 550 Permission denied");
}

TEST_F(TransferPlannerTest, PassesOverWhatIsNeitherFileNorFolderAndRemoteFolderLinksInsideATree) {
    // Three entries that cannot be transferred, under two causes: the pipe and the broken link
    // count as neither file nor folder, while a link loop has a cause of its own.
    local.file("/home/u/box/a", 1)
        .entry("/home/u/box/pipe", EntryKind::Special)
        .entry("/home/u/box/gone", EntryKind::BrokenLink)
        .entry("/home/u/box/up", EntryKind::LinkLoop);
    remote.folder("/pub");
    const TransferPlan upload = plan(JobType::Upload, {{"/home/u/box", true}}, "/pub");
    EXPECT_EQ(describe(upload),
              (std::vector<std::string>{"+ /home/u/box -> /pub/box", "= /home/u/box/a -> /pub/box/a 1"}));
    EXPECT_EQ(skippedPaths(upload, SkipCause::NotFileOrFolder),
              (std::vector<std::string>{"/pub/box/pipe", "/pub/box/gone"}));
    EXPECT_EQ(skippedPaths(upload, SkipCause::LinkLoop), std::vector<std::string>{"/pub/box/up"});

    // A remote folder link inside a tree is not followed; one the user selected is.
    remote.folderLink("/srv/link").file("/srv/link/x", 1).folderLink("/srv/link/back");
    local.folder("/home/u/in");
    // "/srv/link" is a link too, but being selected it is walked like a folder. Only "back", found
    // during the walk, is passed over.
    const TransferPlan download = plan(JobType::Download, {{"/srv/link", true}}, "/home/u/in");
    EXPECT_EQ(describe(download), (std::vector<std::string>{"+ /home/u/in/link -> /srv/link",
                                                            "= /home/u/in/link/x -> /srv/link/x 1"}));
    EXPECT_EQ(skippedPaths(download, SkipCause::LinkNotFollowed), std::vector<std::string>{"/srv/link/back"});
}

TEST_F(TransferPlannerTest, ASelectedItemIsTakenAsItsFolderListsIt) {
    local.file("/home/u/a.bin", 4096).entry("/home/u/fifo", EntryKind::Special).folder("/home/u/d");
    remote.folder("/pub");
    // The window's flags are wrong on purpose: the listing decides.
    const TransferPlan result = plan(
        JobType::Upload, {{"/home/u/a.bin", true}, {"/home/u/fifo", false}, {"/home/u/d", false}}, "/pub");
    // "a.bin" becomes a file job although it was flagged as a folder, and "d" a folder step
    // although it was not. The size 4096 also comes from the listing, as the request gives none.
    EXPECT_EQ(describe(result),
              (std::vector<std::string>{"= /home/u/a.bin -> /pub/a.bin 4096", "+ /home/u/d -> /pub/d"}));
    EXPECT_EQ(skippedPaths(result, SkipCause::NotFileOrFolder), std::vector<std::string>{"/pub/fifo"});
    // The open folder of the selection is listed once for all three items.
    EXPECT_EQ(local.listed, (std::vector<std::string>{"/home/u", "/home/u/d"}));
}

// A server that answers every listing with one more folder inside.
class BottomlessTree final : public IFolderLister {
public:
    // Ignores the path, so "/a" contains "/a/a", which contains "/a/a/a", and so on without end.
    FolderListing list(const std::string&) override {
        return FolderListing{true, {}, {FolderEntry{"a", EntryKind::Folder, 0, false}}};
    }
};

TEST_F(TransferPlannerTest, AServerThatListsEverDeeperFoldersDoesNotKeepThePlanGoing) {
    BottomlessTree bottomless;
    local.folder("/home/u");
    const TransferRequest request{JobType::Download, {{"/a", true}}, "/home/u", ConflictPolicy::Ask, {}};
    // Calls the planner directly, since plan() would pass the fixture's own remote tree.
    const TransferPlan result = planTransfer(request, PlannerServices{local, bottomless, script.asker()});
    // There is a single chain of folders, so the depth limit is met once and gives one failure.
    // The folders above it stay planned.
    ASSERT_EQ(result.failures.size(), 1u);
    EXPECT_EQ(result.failures[0].reason, "Folders are nested too deeply.");
    // A loose upper bound: it shows that the walk ends without tying the test to the exact depth
    // limit.
    EXPECT_LT(result.jobs.size(), 1000u);
    EXPECT_FALSE(result.jobs.empty());
}

// ---- Destination index ------------------------------------------------------------------------------

TEST_F(TransferPlannerTest, ListsEachExistingDestinationFolderOnceAndNeverOneItCreates) {
    local.file("/home/u/site/a", 1)
        .file("/home/u/site/b", 1)
        .file("/home/u/site/css/c", 1)
        .file("/home/u/site/css/d", 1)
        .file("/home/u/site/new/e", 1)
        .file("/home/u/site/new/f", 1);
    // "site" and "css" exist at the destination but "new" does not. "other" matches no source
    // name, so it must not raise a question.
    remote.folder("/pub").folder("/pub/site").folder("/pub/site/css").file("/pub/site/other", 9);

    // Replace for a folder means going on into the existing one, so its contents are still
    // planned, each checked against what is already there.
    script.answers = {{ConflictChoice::Replace, false}, {ConflictChoice::Replace, false}};
    const TransferPlan result = plan(JobType::Upload, {{"/home/u/site", true}}, "/pub");
    ASSERT_TRUE(result.runnable());
    EXPECT_EQ(script.asked, (std::vector<std::string>{"/pub/site/", "/pub/site/css/"}));
    // "/pub/site/new" is missing from this list because the plan creates it, so there is nothing
    // in it to look up. Two files in each folder show that one listing serves them both.
    EXPECT_EQ(remote.listed, (std::vector<std::string>{"/pub", "/pub/site", "/pub/site/css"}));
    // Three folder steps and six files.
    EXPECT_EQ(describe(result).size(), 9u);
    EXPECT_TRUE(result.jobs[0].replacesExisting);
    EXPECT_FALSE(result.jobs[1].replacesExisting);
}

TEST_F(TransferPlannerTest, WhatThePlanCreatesCountsAsExistingForTheItemsAfterIt) {
    // Two sources with the same name, and "/pub" is empty at the start. The conflict arises only
    // because the first file is already planned when the second is checked.
    local.file("/home/u/a/report.txt", 1).file("/home/u/b/report.txt", 2);
    remote.folder("/pub");
    script.answers = {{ConflictChoice::Skip, false}};
    const TransferPlan result =
        plan(JobType::Upload, {{"/home/u/a/report.txt", false}, {"/home/u/b/report.txt", false}}, "/pub");
    EXPECT_EQ(script.asked, std::vector<std::string>{"/pub/report.txt"});
    EXPECT_EQ(describe(result), std::vector<std::string>{"= /home/u/a/report.txt -> /pub/report.txt 1"});
    EXPECT_EQ(skippedPaths(result, SkipCause::ByUser), std::vector<std::string>{"/pub/report.txt"});
}

TEST_F(TransferPlannerTest, AnItemOfTheOtherKindInTheWayFailsWithoutAQuestion) {
    local.file("/home/u/site/a", 1).file("/home/u/notes", 2);
    // Each item meets its opposite: a file where the folder "site" should go, and a folder where
    // the file "notes" should go. Replace could not settle either case, so the script has no
    // answers and a question would fail the test.
    remote.file("/pub/site", 5).folder("/pub/notes");
    const TransferPlan result =
        plan(JobType::Upload, {{"/home/u/site", true}, {"/home/u/notes", false}}, "/pub");
    EXPECT_TRUE(script.asked.empty());
    // The file inside "site" is not planned either, since its folder has nowhere to go.
    EXPECT_TRUE(result.jobs.empty());
    ASSERT_EQ(result.failures.size(), 2u);
    EXPECT_EQ(result.failures[0].remotePath, "/pub/site");
    EXPECT_EQ(result.failures[0].reason, "A file of that name is in the way.");
    EXPECT_EQ(result.failures[1].reason, "A folder of that name is in the way.");
}

// ---- Conflicts -----------------------------------------------------------------------------------------

class TransferConflictTest : public TransferPlannerTest {
protected:
    void SetUp() override {
        // The local files have size 0 and the remote ones 10, 20 and 30, so the sizes in the job
        // lines show that they come from the source.
        local.folder("/home/u/in")
            .file("/home/u/in/docs/1.txt", 0)
            .file("/home/u/in/docs/2.txt", 0)
            .file("/home/u/in/docs/3.txt", 0);
        remote.file("/pub/docs/1.txt", 10).file("/pub/docs/2.txt", 20).file("/pub/docs/3.txt", 30);
    }
    // Meets up to four conflicts in a fixed order: the folder "docs" first, then its three files.
    // The scripts below are written for that order.
    TransferPlan downloadDocs() { return plan(JobType::Download, {{"/pub/docs", true}}, "/home/u/in"); }
};

TEST_F(TransferConflictTest, AsksPerItemAndFollowsEachAnswer) {
    // The answers go to "docs", "1.txt", "2.txt" and "3.txt" in turn, so the Skip falls on
    // "2.txt".
    script.answers = {{ConflictChoice::Replace, false},
                      {ConflictChoice::Replace, false},
                      {ConflictChoice::Skip, false},
                      {ConflictChoice::Replace, false}};
    const TransferPlan result = downloadDocs();
    ASSERT_TRUE(result.runnable());
    EXPECT_EQ(script.asked, (std::vector<std::string>{"/home/u/in/docs/", "/home/u/in/docs/1.txt",
                                                      "/home/u/in/docs/2.txt", "/home/u/in/docs/3.txt"}));
    EXPECT_EQ(describe(result),
              (std::vector<std::string>{"+ /home/u/in/docs -> /pub/docs !",
                                        "= /home/u/in/docs/1.txt -> /pub/docs/1.txt 10 !",
                                        "= /home/u/in/docs/3.txt -> /pub/docs/3.txt 30 !"}));
    ASSERT_EQ(result.skipped.size(), 1u);
    EXPECT_EQ(result.skipped[0].localPath, "/home/u/in/docs/2.txt");
    EXPECT_EQ(result.skipped[0].remotePath, "/pub/docs/2.txt");
    EXPECT_EQ(result.skipped[0].reason, kSkippedByUser);
}

TEST_F(TransferConflictTest, ARememberedReplaceAnswersTheRestOfTheRequestOnly) {
    // The Replace for "docs" is not remembered, so "1.txt" is asked about as well. That answer is
    // remembered and covers "2.txt" and "3.txt": two questions for four conflicts.
    script.answers = {{ConflictChoice::Replace, false}, {ConflictChoice::Replace, true}};
    const TransferPlan first = downloadDocs();
    EXPECT_EQ(script.asked.size(), 2u);
    EXPECT_EQ(first.fileJobCount(), 3u);
    EXPECT_TRUE(first.skipped.empty());

    // The next request asks again.
    script.asked.clear();
    // Planning leaves the trees as they were, so the same conflicts come up again. The remembered
    // Skip at "1.txt" covers all three files, after "docs" itself was accepted.
    script.answers = {{ConflictChoice::Replace, false}, {ConflictChoice::Skip, true}};
    const TransferPlan second = downloadDocs();
    EXPECT_EQ(script.asked.size(), 2u);
    EXPECT_EQ(second.fileJobCount(), 0u);
    EXPECT_EQ(skippedPaths(second, SkipCause::ByUser).size(), 3u);
}

TEST_F(TransferConflictTest, ARememberedCancelIsNotRememberedAndEndsThePlan) {
    // The third answer belongs to "2.txt". Its remember flag is set, yet the result has to be the
    // same as for a plain Cancel: "3.txt" is not asked about.
    script.answers = {
        {ConflictChoice::Replace, false}, {ConflictChoice::Replace, false}, {ConflictChoice::Cancel, true}};
    const TransferPlan result = downloadDocs();
    EXPECT_TRUE(result.canceled);
    EXPECT_FALSE(result.runnable());
    EXPECT_EQ(script.asked.size(), 3u); // nothing asked after the cancel
    ASSERT_TRUE(result.canceledItem.has_value());
    // The plan names the item whose question was canceled, with both of its paths, so the point
    // where it stopped can be shown.
    EXPECT_EQ(result.canceledItem->localPath, "/home/u/in/docs/2.txt");
    EXPECT_EQ(result.canceledItem->remotePath, "/pub/docs/2.txt");
    EXPECT_EQ(result.canceledItem->reason, kCanceledByUser);
}

TEST_F(TransferConflictTest, CancelAtTheFirstOfSeveralItemsPlansNoneOfTheOthers) {
    // "later.txt" has no counterpart in the destination, so a walk that went on after the Cancel
    // would plan it without a question and leave a job behind.
    remote.file("/pub/later.txt", 1);
    script.answers = {{ConflictChoice::Cancel, false}};
    const TransferPlan result =
        plan(JobType::Download, {{"/pub/docs", true}, {"/pub/later.txt", false}}, "/home/u/in");
    EXPECT_TRUE(result.canceled);
    EXPECT_TRUE(result.jobs.empty());
    EXPECT_EQ(script.asked, std::vector<std::string>{"/home/u/in/docs/"});
}

TEST_F(TransferConflictTest, SkippingAFolderSkipsItsWholeSubtreeWithoutWalkingIt) {
    remote.file("/pub/docs/deep/x.txt", 1);
    script.answers = {{ConflictChoice::Skip, false}};
    const TransferPlan result = downloadDocs();
    // A plan with nothing left to do still counts as runnable; a refusal or a Cancel is what makes
    // it not so.
    EXPECT_TRUE(result.runnable());
    EXPECT_TRUE(result.jobs.empty());
    // The skipped folder stands for its whole subtree: one entry, none for the files below it.
    EXPECT_EQ(skippedPaths(result, SkipCause::ByUser), std::vector<std::string>{"/pub/docs"});
    EXPECT_EQ(script.asked.size(), 1u);
    for (const std::string& folder : remote.listed) {
        // rfind() with position 0 matches only at the start of the text, so this tests for a
        // prefix. "/pub" itself may be listed, as the selected folder is looked up there.
        EXPECT_NE(folder.rfind("/pub/docs", 0), 0u) << "walked into the skipped folder: " << folder;
    }
}

TEST_F(TransferConflictTest, APolicyOfTheRequestAnswersWithoutAsking) {
    // ReplaceAll answers for the folder as well as for the files, so all three files are planned.
    const TransferPlan replaced =
        plan(JobType::Download, {{"/pub/docs", true}}, "/home/u/in", ConflictPolicy::ReplaceAll);
    EXPECT_EQ(replaced.fileJobCount(), 3u);
    // SkipAll already applies to "docs" itself, so the files are never reached and the result
    // holds one skipped path instead of three.
    const TransferPlan skipped =
        plan(JobType::Download, {{"/pub/docs", true}}, "/home/u/in", ConflictPolicy::SkipAll);
    EXPECT_TRUE(skipped.jobs.empty());
    EXPECT_EQ(skippedPaths(skipped, SkipCause::ByUser), std::vector<std::string>{"/pub/docs"});
    EXPECT_TRUE(script.asked.empty());
}

TEST_F(TransferConflictTest, WithoutSomeoneToAskAConflictCancels) {
    const TransferRequest request{
        JobType::Download, {{"/pub/docs", true}}, "/home/u/in", ConflictPolicy::Ask, {}};
    // The asker is default-constructed, with nothing to call behind it. The first conflict, the
    // folder "docs", then has to end the plan just as a Cancel would.
    const TransferPlan result = planTransfer(request, PlannerServices{local, remote, ConflictAsker()});
    EXPECT_TRUE(result.canceled);
}

} // namespace

// ---- A name of its own at the destination ------------------------------------------------------------

TEST_F(TransferPlannerTest, ASingleItemCanTakeAnotherNameAndMeetsConflictsUnderIt) {
    local.file("/home/u/notes.txt", 5).folder("/home/u/tree").file("/home/u/tree/a.txt", 1);
    remote.folder("/pub").file("/pub/new.txt", 9);
    // Builds the request itself because plan() leaves the destination name empty.
    const auto named = [this](std::vector<SourceItem> items, const std::string& name) {
        TransferRequest request{JobType::Upload, std::move(items), "/pub", ConflictPolicy::Ask, name};
        return planTransfer(request, PlannerServices{local, remote, script.asker()});
    };

    // The only answer is for "new.txt". "/pub" has no "notes.txt", so a question arises only if
    // the conflict is looked up under the new name.
    script.answers = {ConflictAnswer{ConflictChoice::Replace, false}};
    const TransferPlan file = named({{"/home/u/notes.txt", false}}, "new.txt");
    EXPECT_EQ(describe(file), std::vector<std::string>{"= /home/u/notes.txt -> /pub/new.txt 5 !"});
    EXPECT_EQ(script.asked, std::vector<std::string>{"/pub/new.txt"});

    // The script has no answers left, and none is needed as "/pub/copy" does not exist. Only the
    // selected folder changes its name; "a.txt" inside keeps its own and follows it into "copy".
    const TransferPlan folder = named({{"/home/u/tree", true}}, "copy");
    EXPECT_EQ(describe(folder), (std::vector<std::string>{"+ /home/u/tree -> /pub/copy",
                                                          "= /home/u/tree/a.txt -> /pub/copy/a.txt 1"}));

    EXPECT_EQ(named({{"/home/u/notes.txt", false}, {"/home/u/tree", true}}, "x").refusal,
              "Only a single item can get a name of its own at the destination.");
    // A chosen name is held to the same rule as an item's own name, with the same refusal text.
    EXPECT_EQ(named({{"/home/u/notes.txt", false}}, "..").refusal,
              "\"..\" cannot be a name inside the destination folder.");
}
