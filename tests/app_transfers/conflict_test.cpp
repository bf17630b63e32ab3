// The conflict prompt against the real servers: replace, skip and cancel for single files both ways,
// and in folder uploads and downloads into existing trees, with and without "remember"; the queue keeps
// a record of every skipped and canceled item.
#include "transfer_fixture.h"

#include <gtest/gtest.h>

namespace zorviftp::app::testing {
namespace {

using transfer::JobState;
using transfer::JobType;
using zorviftp::testing::readFile;
using zorviftp::testing::writeFile;

const QString kConflictTitle = QStringLiteral("Replace Existing Item?");

class ConflictTest : public ServerShellTest {
protected:
    void connectWith(const std::string& protocol) {
        // A failed ASSERT leaves only this helper, which keeps the panes from being loaded without
        // a connection.
        ASSERT_TRUE(connectAs(protocol));
        openRemote();
        shell_->localPane->loadLocalDirectory(QString::fromStdString(localRoot_.string()));
    }

    // Selects the item of that name in the source pane (both panes listed afresh) and runs the
    // Transfer menu's command: the item goes into the other pane's open folder.
    void transferSelected(JobType direction, const QString& name) {
        // The tests write files behind the panes' backs, so a stale listing might not contain the
        // row to select.
        shell_->localPane->loadLocalDirectory(QString::fromStdString(localRoot_.string()));
        openRemote();
        if (direction == JobType::Upload) {
            // The command works on the current selection, so the row has to be selected before the
            // upload is enqueued.
            selectRows(*shell_->localPane, {name});
            controller_->enqueueUpload();
            waitForTransfers();
        } else {
            selectRows(*shell_->remotePane, {name});
            controller_->enqueueDownload();
            waitForTransfers();
        }
    }

    // The messages of the conflict questions asked since `from`.
    [[nodiscard]] QStringList conflictMessagesFrom(std::size_t from) const {
        // Callers note the number of questions before they act and pass it as `from`. The kind and
        // the three buttons are checked here, so each caller gets those checks along with the
        // messages.
        QStringList messages;
        const auto& asked = dialogs_->asked();
        for (std::size_t i = from; i < asked.size(); ++i) {
            EXPECT_EQ(asked[i].kind, QuestionKind::TransferConflict);
            EXPECT_EQ(asked[i].buttons, (QStringList{"Replace", "Skip", "Cancel"}));
            messages << asked[i].message;
        }
        return messages;
    }

    // The jobs enqueued since `from`, by remote path.
    [[nodiscard]] std::map<std::string, transfer::TransferQueueItem> jobsFrom(std::size_t from) const {
        std::map<std::string, transfer::TransferQueueItem> jobs;
        const auto all = jobsOf(*controller_);
        for (std::size_t i = from; i < all.size(); ++i) {
            // Two jobs for the same remote path would collapse into the later one, so the size of
            // the map counts distinct paths.
            jobs[all[i].remotePath] = all[i];
        }
        return jobs;
    }
};

struct SingleCase {
    ConflictDecision decision;
    QString outcome; // banner and pop-up
    // Whether the destination holds the source's content afterwards.
    bool replaced;
    JobState state;
    std::string error;
};

TEST_F(ConflictTest, ASingleFileIsReplacedSkippedOrCanceledBothWays) {
    connectWith("ftp");
    // Both directions share the banner for a replaced file; the skip and cancel texts name the
    // direction. All six cases run one after another over the same connection.
    const std::vector<std::pair<JobType, std::vector<SingleCase>>> directions = {
        {JobType::Upload,
         {{ConflictDecision::Replace, "Transfer completed.", true, JobState::Completed, ""},
          {ConflictDecision::Skip, "Upload skipped.", false, JobState::Skipped, "skipped by user"},
          {ConflictDecision::Cancel, "Upload canceled.", false, JobState::Canceled, ""}}},
        {JobType::Download,
         {{ConflictDecision::Replace, "Transfer completed.", true, JobState::Completed, ""},
          {ConflictDecision::Skip, "Download skipped.", false, JobState::Skipped, "skipped by user"},
          {ConflictDecision::Cancel, "Download canceled.", false, JobState::Canceled, ""}}},
    };
    for (const auto& [direction, cases] : directions) {
        const bool upload = direction == JobType::Upload;
        for (const SingleCase& c : cases) {
            SCOPED_TRACE((upload ? "upload " : "download ") + c.outcome.toStdString());
            // The source side always holds "new" and the destination "old", so an upload puts
            // "old" on the server and a download puts "new" there. Both are rewritten for every
            // case, since a replace leaves them equal.
            putOnServer(serverFolder("c.txt"), upload ? "old" : "new");
            writeFile(localRoot_ / "c.txt", upload ? "new" : "old");
            const std::size_t asked = dialogs_->asked().size();
            // Queued before the transfer starts, because the question comes up inside
            // transferSelected.
            dialogs_->resolveConflict(c.decision, false, kConflictTitle);

            transferSelected(direction, "c.txt");

            EXPECT_EQ(conflictMessagesFrom(asked),
                      QStringList{"File \"c.txt\" already exists at the destination."});
            EXPECT_EQ(shell_->status(), c.outcome);
            EXPECT_FALSE(shell_->statusIsError());
            EXPECT_EQ(shell_->popupMessage(), c.outcome);
            const fs::path destination = upload ? serverFolder("c.txt") : localRoot_ / "c.txt";
            EXPECT_EQ(readFile(destination), c.replaced ? "new" : "old");
            // Jobs of earlier cases stay in the list, so the last one belongs to this case.
            const transfer::TransferQueueItem job = jobsOf(*controller_).back();
            EXPECT_EQ(job.type, direction);
            EXPECT_EQ(job.state, c.state);
            EXPECT_EQ(job.error, c.error);
            EXPECT_EQ(job.localPath, (localRoot_ / "c.txt").string());
            EXPECT_EQ(job.remotePath, remote("c.txt"));
            if (!c.replaced) {
                EXPECT_EQ(job.progress, 0.0);
            }
        }
    }
    // Six jobs were recorded, but the skipped and canceled ones are left out of the totals. The
    // two replaced files hold "new", 3 bytes each, which makes 6 B.
    EXPECT_EQ(shell_->queueSummary->text(), "2 of 2 files, 6 B of 6 B");
}

// A local tree top/{new.txt, sub/{b.txt, c.txt}} and the same tree on the other side without new.txt,
// so that the order in which the folder lists its items decides nothing.
class FolderConflicts : public ConflictTest, public ::testing::WithParamInterface<std::string> {
protected:
    void makeLocalTree(const std::string& content) {
        // Starts from nothing, so results of an earlier pass cannot remain. The content is a
        // prefix: "old" puts "old b" into b.txt, which tells the two sides apart when the files
        // are read later.
        fs::remove_all(localRoot_ / "top");
        fs::create_directories(localRoot_ / "top" / "sub");
        writeFile(localRoot_ / "top" / "new.txt", "new");
        writeFile(localRoot_ / "top" / "sub" / "b.txt", content + " b");
        writeFile(localRoot_ / "top" / "sub" / "c.txt", content + " c");
    }
    void makeServerTree(const std::string& content, bool withNew) {
        fs::remove_all(serverFolder("top"));
        putOnServer(serverFolder("top/sub/b.txt"), content + " b");
        putOnServer(serverFolder("top/sub/c.txt"), content + " c");
        // An upload test leaves new.txt out, so that exactly one file has no counterpart and
        // causes no question. A download test needs it on the server as the source.
        if (withNew) {
            putOnServer(serverFolder("top/new.txt"), "new");
        }
    }
    // In the order asked: a folder's question comes before those for its contents.
    const QStringList kFolderQuestions = {"Folder \"top\" already exists at the destination.",
                                          "Folder \"sub\" already exists at the destination."};
};

TEST_P(FolderConflicts, AFolderUploadIntoAnExistingTreeAsksPerItemAndRemembersADecision) {
    connectWith(GetParam());
    makeLocalTree("new");
    // Skip comes first and is remembered, so the second pass also shows that a new request starts
    // without the old answer. If the Skip survived, the three questions expected below would not
    // be asked again.
    for (const ConflictDecision decision : {ConflictDecision::Skip, ConflictDecision::Replace}) {
        const bool replace = decision == ConflictDecision::Replace;
        SCOPED_TRACE(replace ? "replace remembered" : "skip remembered");
        // Rebuilt for each pass, so that "old" is there to be kept or replaced.
        makeServerTree("old", false);
        openRemote();
        const std::size_t asked = dialogs_->asked().size();
        // Baselines for this pass: both the questions and the jobs accumulate over the test.
        const std::size_t jobs = jobsOf(*controller_).size();
        // The root, then its existing subfolder, then the first file of it, remembered for the second.
        dialogs_->resolveConflict(ConflictDecision::Replace, false, kConflictTitle)
            .resolveConflict(ConflictDecision::Replace, false, kConflictTitle)
            .resolveConflict(decision, true, kConflictTitle);

        // The first flag is false with a local path, and true with the remote path in the download
        // test. The second is true in both, where the path is a folder.
        controller_->startTransferFromPanePath(QString::fromStdString((localRoot_ / "top").string()), false,
                                               true);
        waitForTransfers();

        const QStringList messages = conflictMessagesFrom(asked);
        // Four items conflict: top, sub, b.txt and c.txt. The third answer is remembered and
        // settles the fourth, so only three questions appear. Fatal, because the messages are
        // indexed below.
        ASSERT_EQ(messages.size(), 3);
        EXPECT_EQ(messages.mid(0, 2), kFolderQuestions);
        // The folder listing decides which of the two files comes first, so either may be the one
        // asked about.
        EXPECT_TRUE(messages[2] == "File \"b.txt\" already exists at the destination." ||
                    messages[2] == "File \"c.txt\" already exists at the destination.")
            << messages[2].toStdString();
        // Skipping files inside the folder still counts as a completed upload; only a skip of the
        // root is reported as skipped.
        EXPECT_EQ(shell_->status(), "Folder upload completed.");
        EXPECT_EQ(shell_->popupMessage(), "Folder upload completed.");
        // The remembered answer applies to conflicts only, so a file without a counterpart is
        // transferred even when Skip was remembered.
        EXPECT_EQ(readFile(serverFolder("top/new.txt")), "new");
        EXPECT_EQ(readFile(serverFolder("top/sub/b.txt")), replace ? "new b" : "old b");
        EXPECT_EQ(readFile(serverFolder("top/sub/c.txt")), replace ? "new c" : "old c");

        const auto run = jobsFrom(jobs);
        ASSERT_EQ(run.size(), 3U) << "one job per file, none for the folders";
        EXPECT_EQ(run.at(remote("top/new.txt")).state, JobState::Completed);
        for (const std::string name : {"top/sub/b.txt", "top/sub/c.txt"}) {
            // at() throws for a missing path, so a job that was never recorded cannot pass as an
            // empty item.
            const transfer::TransferQueueItem& job = run.at(remote(name));
            EXPECT_EQ(job.state, replace ? JobState::Completed : JobState::Skipped) << name;
            EXPECT_EQ(job.error, replace ? "" : "skipped by user") << name;
            EXPECT_EQ(job.localPath, (localRoot_ / name).string());
        }
    }
}

TEST_P(FolderConflicts, AFolderDownloadIntoAnExistingTreeAsksAndRemembersTheSameWay) {
    connectWith(GetParam());
    makeServerTree("new", true);
    makeLocalTree("old");
    // Leaves new.txt as the one item without a local counterpart, mirroring the upload test.
    fs::remove(localRoot_ / "top" / "new.txt");
    openRemote();
    dialogs_->resolveConflict(ConflictDecision::Replace, false, kConflictTitle)
        .resolveConflict(ConflictDecision::Replace, false, kConflictTitle)
        .resolveConflict(ConflictDecision::Skip, true, kConflictTitle);

    controller_->startTransferFromPanePath(QString::fromStdString(remote("top")), true, true);
    waitForTransfers();

    // Counting from zero works because this is the first transfer of a fresh fixture.
    const QStringList messages = conflictMessagesFrom(0);
    ASSERT_EQ(messages.size(), 3);
    EXPECT_EQ(messages.mid(0, 2), kFolderQuestions);
    EXPECT_EQ(shell_->status(), "Folder download completed.");
    EXPECT_EQ(shell_->popupMessage(), "Folder download completed.");
    EXPECT_TRUE(controller_->rememberTransferConflictDecision) << "the ticked Skip lasts for the request";
    EXPECT_FALSE(controller_->replaceOnTransferConflict);
    // Only new.txt arrives: b.txt and c.txt keep "old b" and "old c" although their folders were
    // answered with Replace. That answer lets the transfer enter an existing folder and does not
    // clear it out.
    const std::map<std::string, std::string> expected = {
        {"new.txt", "new"}, {"sub", "<dir>"}, {"sub/b.txt", "old b"}, {"sub/c.txt", "old c"}};
    EXPECT_EQ(treeOf(localRoot_ / "top"), expected);
    const auto run = jobsFrom(0);
    ASSERT_EQ(run.size(), 3U);
    EXPECT_EQ(run.at(remote("top/new.txt")).state, JobState::Completed);
    EXPECT_EQ(run.at(remote("top/new.txt")).type, JobType::Download);
    EXPECT_EQ(run.at(remote("top/sub/b.txt")).state, JobState::Skipped);
    EXPECT_EQ(run.at(remote("top/sub/c.txt")).state, JobState::Skipped);
    EXPECT_EQ(run.at(remote("top/sub/c.txt")).localPath, (localRoot_ / "top/sub/c.txt").string());

    // Skipping or canceling the root itself touches nothing and keeps a record.
    struct RootCase {
        ConflictDecision decision;
        QString outcome;
        JobState state;
    };
    for (const RootCase& c :
         {RootCase{ConflictDecision::Skip, "Folder download skipped.", JobState::Skipped},
          RootCase{ConflictDecision::Cancel, "Folder download canceled.", JobState::Canceled}}) {
        // The Skip remembered by the first request is still set when this loop begins. It has to
        // be dropped before the root is examined, or the queued answer would never be used.
        dialogs_->resolveConflict(c.decision, false, kConflictTitle);
        controller_->startTransferFromPanePath(QString::fromStdString(remote("top")), true, true);
        waitForTransfers();
        EXPECT_FALSE(controller_->rememberTransferConflictDecision) << "a new request forgets the answer";
        EXPECT_EQ(shell_->status(), c.outcome);
        EXPECT_FALSE(shell_->statusIsError());
        EXPECT_EQ(shell_->popupMessage(), c.outcome);
        EXPECT_EQ(jobsOf(*controller_).back().state, c.state);
        // The record names the folder itself, whereas a folder that is entered gets no job of its
        // own.
        EXPECT_EQ(jobsOf(*controller_).back().localPath, (localRoot_ / "top").string());
    }
    // Compared after both cases, so neither the skip nor the cancel may have changed the local
    // tree.
    EXPECT_EQ(treeOf(localRoot_ / "top"), expected);
}

// Runs both parameterized tests once per protocol, six runs in all.
INSTANTIATE_TEST_SUITE_P(Protocols, FolderConflicts, ::testing::Values("ftp", "ftps", "sftp"),
                         zorviftp::testing::protocolName);

// Every question is asked before anything moves: a cancel at any of them runs nothing.
TEST_F(ConflictTest, CancelInsideAFolderUploadRunsNothingAndIsNeverRemembered) {
    connectWith("ftp");
    fs::create_directories(localRoot_ / "top" / "sub");
    writeFile(localRoot_ / "top" / "sub" / "b.txt", "new b");
    putOnServer(serverFolder("top/sub/b.txt"), "old b");
    openRemote();
    // Replace lets the run enter top; the cancel then comes at sub, with the remember box ticked.
    // b.txt is never asked about.
    dialogs_->resolveConflict(ConflictDecision::Replace, false, kConflictTitle)
        .resolveConflict(ConflictDecision::Cancel, true, kConflictTitle);

    controller_->startTransferFromPanePath(QString::fromStdString((localRoot_ / "top").string()), false,
                                           true);
    waitForTransfers();

    EXPECT_EQ(shell_->status(), "Folder upload canceled.");
    EXPECT_FALSE(shell_->statusIsError());
    EXPECT_EQ(shell_->popupMessage(), "Folder upload canceled.");
    // The tick is ignored for a cancel, so a later request cannot be canceled without a question.
    EXPECT_FALSE(controller_->rememberTransferConflictDecision);
    EXPECT_EQ(readFile(serverFolder("top/sub/b.txt")), "old b");
    const auto jobs = jobsOf(*controller_);
    // The answered root leaves no job and b.txt was never reached, so the only record is for sub,
    // where the cancel happened.
    ASSERT_EQ(jobs.size(), 1U);
    EXPECT_EQ(jobs[0].state, JobState::Canceled);
    EXPECT_EQ(jobs[0].error, "");
    EXPECT_EQ(jobs[0].localPath, (localRoot_ / "top" / "sub").string());
    EXPECT_EQ(jobs[0].remotePath, remote("top/sub"));

    // The root itself: skip and cancel end the run at once. The cancel above was not remembered: the
    // root is asked about again.
    dialogs_->resolveConflict(ConflictDecision::Skip, true, kConflictTitle);
    controller_->startTransferFromPanePath(QString::fromStdString((localRoot_ / "top").string()), false,
                                           true);
    waitForTransfers();
    EXPECT_EQ(shell_->status(), "Folder upload skipped.");
    EXPECT_EQ(shell_->popupMessage(), "Folder upload skipped.");
    EXPECT_EQ(jobsOf(*controller_).back().state, JobState::Skipped);
    EXPECT_EQ(jobsOf(*controller_).back().remotePath, remote("top"));
    // The Skip before this was ticked as remembered. Had it carried over, the root would be
    // skipped without a question and the job below would end as Skipped instead of Canceled.
    dialogs_->resolveConflict(ConflictDecision::Cancel, false, kConflictTitle);
    controller_->startTransferFromPanePath(QString::fromStdString((localRoot_ / "top").string()), false,
                                           true);
    waitForTransfers();
    EXPECT_EQ(shell_->status(), "Folder upload canceled.");
    EXPECT_EQ(shell_->popupMessage(), "Folder upload canceled.");
    EXPECT_EQ(jobsOf(*controller_).back().state, JobState::Canceled);
}

} // namespace
} // namespace zorviftp::app::testing
