// The connection and transfer workflows where a real server cannot be made to answer as needed: form
// input refused before any request, listings that fail in a chosen way, progress in chosen steps, a
// hostile listing, and the queue presentation's reload count. The controller, the panes and the window's
// controls are the real ones; only the session is a stand-in.
#include "transfer_fixture.h"

#include "app/controller/text_conversion.h"
#include "support/status_banner_text.h"

#include <gtest/gtest.h>

#include <QAbstractAnimation>
#include <QCoreApplication>
#include <QSequentialAnimationGroup>
#include <QSignalSpy>
#include <QVariantAnimation>

#include <chrono>
#include <thread>

namespace zorviftp::app::testing {
namespace {

using namespace std::chrono_literals;
using protocol::SessionResult;
using protocol::TransferEventType;
using protocol::TransferProgress;
using transfer::JobState;
using transfer::JobType;

// The tests drive the real controller and shell through a session whose listing and transfer
// answers are scripted as callbacks, then read back what the banner, pop-up, panes, queue model
// and jobs show. StandInTest puts the session in place on demand; StandInTransferTest does so in
// SetUp with an empty listing and adds a helper that uploads one file and waits. The session
// writes disconnects, listings and transfers to a journal shared with the fixture, so they can be
// read after the session is gone. A callback must be assigned before the action that triggers it,
// and several callbacks check the window while the transfer is still in the middle of its work.
class StandInTest : public ShellTest {
protected:
    // Puts a stand-in in place of a connected session, as a successful connect would.
    StandInSession& useStandIn() {
        // The controller takes ownership through the reset below, so the returned reference is
        // good until the controller drops or replaces its session.
        auto* session = new StandInSession(journal_);
        controller_->session.reset(session);
        // Setting the pointer directly bypasses connectSession, so the controls have to be told
        // about the new session. The connect button test relies on this to find "Disconnect" and
        // enabled transfer buttons.
        controller_->refreshControlState();
        useBrowsingSessionForTransfers();
        return *session;
    }

    // Shared with the session rather than owned by it: tests read disconnects and destroyed after
    // the controller has deleted the session.
    std::shared_ptr<StandInSession::Journal> journal_ = std::make_shared<StandInSession::Journal>();
};

// ---- Connecting ---------------------------------------------------------------------------------------

TEST_F(StandInTest, FormsWithoutHostOrUsablePortAreRefusedWithoutAPopUp) {
    struct Case {
        QString host;
        QString port;
    };
    // Each row breaks one condition. The first has a good port but no host; the others have a host
    // with a port that is no number, zero, negative behind a leading blank, or empty. All of them
    // must end in the same message.
    for (const Case& c : {Case{"", "21"}, Case{"127.0.0.1", "abc"}, Case{"127.0.0.1", "0"},
                          Case{"127.0.0.1", " -21"}, Case{"127.0.0.1", ""}}) {
        shell_->host->setText(c.host);
        shell_->port->setText(c.port);
        controller_->connectSession();
        EXPECT_EQ(shell_->status(), "Host and port are required to connect.") << c.host << ":" << c.port;
        EXPECT_TRUE(shell_->statusIsError());
        // A refused form writes to the banner alone, while the unknown protocol in the next test
        // also raises a pop-up.
        EXPECT_TRUE(controller_->statusPopupWindow.isNull()) << "no pop-up for " << c.port;
        EXPECT_EQ(controller_->session, nullptr);
    }
}

TEST_F(StandInTest, AnUnknownProtocolHasNoAdapter) {
    // The form itself is complete, with a host and port 70, so it passes the host and port check
    // and the refusal can come from the protocol alone.
    shell_->protocol->addItem(QStringLiteral("gopher"));
    shell_->fillForm("gopher", "127.0.0.1", 70, "alice", "secret1");
    controller_->connectSession();
    EXPECT_EQ(shell_->status(), "Protocol adapter not available in this build.");
    EXPECT_TRUE(shell_->statusIsError());
    EXPECT_EQ(shell_->popupMessage(), "Protocol adapter not available in this build.");
    EXPECT_EQ(controller_->session, nullptr);
    EXPECT_EQ(shell_->connectButton->text(), "Connect");
}

TEST_F(StandInTest, ChoosingAProtocolPutsItsDefaultPortIntoTheForm) {
    struct Case {
        QString title;
        int port;
    };
    // An extra entry with blanks and capitals: its port must still be found as 22, while the
    // status line repeats the title exactly as listed, blanks included.
    shell_->protocol->addItem(QStringLiteral("  SFTP "));
    for (const Case& c : {Case{"sftp", 22}, Case{"ftps", 21}, Case{"ftp", 21}, Case{"ftps-implicit", 990},
                          Case{"  SFTP ", 22}}) {
        // 2121 is none of the expected ports, so each pass has to overwrite it. Without the reset,
        // "ftp" would pass on the 21 left behind by "ftps" even if nothing were written.
        shell_->port->setText(QStringLiteral("2121"));
        shell_->protocol->setCurrentIndex(shell_->protocol->findText(c.title));
        // Called directly because setCurrentIndex emits no change signal when the row is already
        // the current one, which would leave 2121 in the field for the protocol the form starts
        // with.
        controller_->protocolSelectionDidChange();
        EXPECT_EQ(shell_->port->text(), QString::number(c.port)) << c.title;
        EXPECT_EQ(shell_->status(),
                  QStringLiteral("Protocol set to %1, default port %2.").arg(c.title).arg(c.port));
        EXPECT_FALSE(shell_->statusIsError());
    }
}

TEST_F(StandInTest, ConnectingAgainClosesTheOldSessionFirstAndAFailureLeavesNone) {
    // This reference is dead once connectSession has replaced the session; from there on the test
    // reads the journal instead.
    StandInSession& old = useStandIn();
    old.onList = [](const std::string&, std::vector<protocol::RemoteEntry>& entries) {
        entries = {fileEntry("kept.txt", 3)};
        return SessionResult{true, 0, "stand-in list"};
    };
    // Gives the pane a row to keep, so that the last check can tell a pane left alone from one
    // that was emptied.
    controller_->refreshRemoteDirectory();
    ASSERT_EQ(remoteRows(*shell_->remotePane), QStringList{"kept.txt|/kept.txt|file"});

    // Nothing listens on port 1 of the loopback address: the new connect fails at once.
    shell_->fillForm("ftp", "127.0.0.1", 1, "alice", "secret1");
    controller_->connectSession();
    // The old session is closed although the new connect fails, so a failed attempt ends with no
    // session at all and never falls back to the earlier one.
    EXPECT_EQ(journal_->disconnects, 1);
    EXPECT_TRUE(journal_->destroyed);
    EXPECT_EQ(controller_->session, nullptr);
    EXPECT_TRUE(shell_->status().startsWith("Connect failed: ftp")) << shell_->status();
    EXPECT_TRUE(shell_->statusIsError());
    // Compared with the banner and not with a literal: whatever follows the checked prefix must be
    // the same in both places.
    EXPECT_EQ(shell_->popupMessage(), shell_->status());
    EXPECT_EQ(shell_->connectButton->text(), "Connect");
    EXPECT_EQ(shell_->connectionText->text(), "Disconnected");
    EXPECT_FALSE(shell_->refreshButton->isEnabled());
    EXPECT_EQ(remoteRows(*shell_->remotePane), QStringList{"kept.txt|/kept.txt|file"})
        << "the remote pane keeps what it showed";
}

TEST_F(StandInTest, TheConnectButtonServesBothWaysAndPulsesInTheStateColour) {
    // Looks the animation up by object name on each call, because a change of connection state
    // replaces it and a kept pointer would go stale. The pair is the first leg's start and end
    // colour, faint first and strong second.
    const auto pulseColours = [this] {
        auto* pulse =
            shell_->connectButton->findChild<QSequentialAnimationGroup*>("zorviftp.connect.borderPulse");
        EXPECT_NE(pulse, nullptr);
        // EXPECT_NE records a failure but does not leave the lambda, so the null case has to
        // return by itself. It yields two invalid colours, which then fail the comparisons as
        // well.
        if (pulse == nullptr) {
            return std::pair<QColor, QColor>{};
        }
        EXPECT_EQ(pulse->state(), QAbstractAnimation::Running);
        // In Qt a loop count of -1 means that the animation repeats until it is stopped.
        EXPECT_EQ(pulse->loopCount(), -1);
        auto* firstLeg = qobject_cast<QVariantAnimation*>(pulse->animationAt(0));
        return std::pair{firstLeg->startValue().value<QColor>(), firstLeg->endValue().value<QColor>()};
    };

    EXPECT_EQ(shell_->connectButton->text(), "Connect");
    EXPECT_TRUE(shell_->disconnectButton->isHidden());
    EXPECT_FALSE(shell_->uploadButton->isEnabled());
    EXPECT_EQ(shell_->connectionText->text(), "Disconnected");
    auto [faint, strong] = pulseColours();
    // Both ends of the pulse are the same green and differ in opacity, 0.95 against 0.35, so the
    // border fades without changing its hue.
    EXPECT_EQ(strong, QColor::fromRgbF(0.25f, 0.9f, 0.45f, 0.95f));
    EXPECT_EQ(faint, QColor::fromRgbF(0.25f, 0.9f, 0.45f, 0.35f));
    // Disconnected, the button connects (here: the empty form is refused).
    shell_->connectButton->click();
    EXPECT_EQ(shell_->status(), "Host and port are required to connect.");

    useStandIn();
    EXPECT_EQ(shell_->connectButton->text(), "Disconnect");
    EXPECT_TRUE(shell_->refreshButton->isEnabled());
    EXPECT_TRUE(shell_->uploadButton->isEnabled());
    EXPECT_TRUE(shell_->downloadButton->isEnabled());
    EXPECT_EQ(shell_->connectionText->text(), "Connected");
    // Refills the two names from the pulse that belongs to the connected state; the strong end
    // must have turned from green to red.
    std::tie(faint, strong) = pulseColours();
    EXPECT_EQ(strong, QColor::fromRgbF(1.0f, 0.28f, 0.28f, 0.95f));
    // findChild would be satisfied with one match even if two pulses existed, hence the count. A
    // pulse merely handed to deleteLater would still be counted here, as it stays a child until
    // the event loop deletes it.
    EXPECT_EQ(shell_->connectButton->findChildren<QSequentialAnimationGroup*>().size(), 1)
        << "the old pulse is replaced, not kept beside the new one";
    // Connected, the same button disconnects.
    shell_->connectButton->click();
    EXPECT_EQ(journal_->disconnects, 1);
    EXPECT_EQ(shell_->status(), "Disconnected.");
    EXPECT_EQ(shell_->connectButton->text(), "Connect");
}

// ---- Listing -----------------------------------------------------------------------------------------

TEST_F(StandInTest, TheTopFolderFallsBackToTheSpellingTheServerAnswers) {
    struct Case {
        QString shownPath;     // the remote pane's folder before the refresh
        std::string answering; // the one listing path that succeeds
        QString pathAfter;     // the pane's folder after it
    };
    StandInSession& session = useStandIn();
    // In the first row "/" is refused and the empty path answers, yet the pane must go on showing
    // "/". In the other two the pane starts at "." or at nothing, "/" answers, and the pane must
    // take that spelling. The entries are joined to "/" in each case, giving /pub and /a.txt.
    for (const Case& c : {Case{"/", "", "/"}, Case{".", "/", "/"}, Case{"", "/", "/"}}) {
        // The callback holds the loop's case by reference, so it is valid for this pass only; the
        // next pass assigns a new one before it lists again.
        session.onList = [&c](const std::string& path, std::vector<protocol::RemoteEntry>& entries) {
            if (path != c.answering) {
                return SessionResult{false, 1, "stand-in list: refused"};
            }
            entries = {folderEntry("pub"), fileEntry("a.txt", 12)};
            return SessionResult{true, 0, "stand-in list"};
        };
        shell_->remotePane->setPathValue(c.shownPath);
        controller_->refreshRemoteDirectory();
        EXPECT_EQ(shell_->status(), "Remote listing refreshed.") << c.shownPath;
        EXPECT_EQ(shell_->remotePane->pathValue(), c.pathAfter) << c.shownPath;
        EXPECT_EQ(remoteRows(*shell_->remotePane), (QStringList{"a.txt|/a.txt|file", "pub|/pub|dir"}));
    }
    // Finds the file without relying on the order of the two rows: if row 0 is the folder, the
    // file is row 1.
    const PaneEntry& file = shell_->remotePane->entries().at(shell_->remotePane->entries().at(0).dir ? 1 : 0);
    EXPECT_EQ(file.size, "12");
    EXPECT_EQ(file.sizeValue, 12U);
    EXPECT_EQ(file.permissions, "-rw-r--r--");
}

TEST_F(StandInTest, ListedNamesThatAreNotUtf8ShowReadablyAndPathsKeepTheirBytes) {
    StandInSession& session = useStandIn();
    session.onList = [](const std::string&, std::vector<protocol::RemoteEntry>& entries) {
        // C3 A9 is the UTF-8 form of one accented letter, whereas the byte FF cannot occur in
        // UTF-8 at all, so the second name has to take the fallback.
        entries = {fileEntry("caf\xC3\xA9.txt"), fileEntry("bad\xFF")};
        return SessionResult{true, 0, "stand-in list"};
    };
    // The doubled slash at the end must be reduced before names are joined to the folder: the
    // expected path is /pub/ and the name, with a single slash.
    shell_->remotePane->setPathValue(QStringLiteral("/pub//"));
    controller_->refreshRemoteDirectory();
    const PaneEntryList& rows = shell_->remotePane->entries(); // sorted by name
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[1].name, QStringLiteral("caf\u00e9.txt"));
    EXPECT_EQ(rows[1].path, QStringLiteral("/pub/caf\u00e9.txt"));
    // shown as Latin-1, while the path gives the server's bytes back to later commands
    EXPECT_EQ(rows[0].name, QStringLiteral("bad\u00ff"));
    // Checked after conversion back to bytes, since that is what a later command would send. Had
    // the readable text been put into the path, FF would come back as the two bytes C3 BF and name
    // a different file.
    EXPECT_EQ(detail::nsToCpp(rows[0].path), "/pub/bad\xFF");
    EXPECT_FALSE(rows[0].dir);
}

// ---- Progress and the queue presentation --------------------------------------------------------------

class StandInTransferTest : public StandInTest {
protected:
    void SetUp() override {
        // Must run first, as the session is placed into the controller that the base fixture
        // provides.
        StandInTest::SetUp();
        session_ = &useStandIn();
        // An empty server: nothing conflicts.
        session_->onList = [](const std::string&, std::vector<protocol::RemoteEntry>&) {
            return SessionResult{true, 0, "stand-in list"};
        };
    }

    // Uploads a local file of `size` bytes, selected in the local pane, into the remote pane's "/"
    // through the Transfer menu's action.
    void uploadFile(std::size_t size) {
        // The order matters: the file has to exist before the pane loads the folder, and the pane
        // has to be loaded before its row can be selected. The final wait keeps the caller's
        // locals alive while a callback that captured them may still run.
        zorviftp::testing::writeFile(localRoot_ / "up.bin", std::string(size, 'x'));
        shell_->localPane->loadLocalDirectory(QString::fromStdString(localRoot_.string()));
        selectRows(*shell_->localPane, {"up.bin"});
        controller_->enqueueUpload();
        waitForTransfers();
    }

    // Not owned: the controller holds the session, so this pointer is good only while that session
    // stays connected.
    StandInSession* session_{nullptr};
};

TEST_F(StandInTransferTest, ProgressReachesThePopUpAndTheQueueWhileTheTransferRuns) {
    QStringList popupDuring;
    QList<ZorviQueueRow> rowsDuring;
    std::size_t listingsBeforeCompletion = 0;
    session_->onUpload = [&](const protocol::TransferParams& params, protocol::TransferCallback callback) {
        // Two limits on two clocks have to be passed for a step to show. The sleep of 110 ms
        // passes the worker's, which runs in real time; advancing clock_ by 60 ms passes the
        // window's, which no sleep would move.
        const auto step = [&](TransferEventType type, std::uint64_t done) {
            // The worker hands progress over about ten times a second: each step is due for it.
            std::this_thread::sleep_for(110ms);
            callback(type, TransferProgress{params.localPath, done, 2048});
            // The window shows the step once it has run the worker's event.
            runEventsUntil([&] { return jobsOf(*controller_).back().bytesTransferred == done; });
            // Pop-up and queue row are captured while the upload has not yet returned, so they
            // prove what the user sees during the transfer and not just its end state.
            popupDuring << shell_->popupMessage();
            rowsDuring << shell_->queueModel->items().back();
            clock_->advance(60ms); // the next step is due for the window
        };
        step(TransferEventType::Started, 0);
        step(TransferEventType::Progress, 1024);
        step(TransferEventType::Progress, 2048);
        // Taken before the completion is reported, so listings made ahead of the upload are
        // already in the number and a larger count afterwards must come from the refresh that
        // follows the arrival.
        listingsBeforeCompletion = journal_->listed.size();
        callback(TransferEventType::Completed, TransferProgress{params.localPath, 2048, 2048});
        return SessionResult{true, 0, "stand-in upload"};
    };
    uploadFile(2048);
    // The job has ended before the remote pane is listed (before, the session's completion listed it).
    EXPECT_GT(journal_->listed.size(), listingsBeforeCompletion)
        << "the remote pane is listed once it arrived";

    // 1024 of 2048 bytes gives the 50%. The start has its own wording, and the last step reads
    // 100% before the completion has been reported.
    EXPECT_EQ(popupDuring,
              (QStringList{"Uploading started: 0% of 2048 bytes", "Uploading 50% (1024 / 2048 bytes)",
                           "Uploading 100% (2048 / 2048 bytes)"}));
    // Stops the test here if a step is missing, because the lines below index into the list.
    ASSERT_EQ(rowsDuring.size(), 3);
    EXPECT_EQ(rowsDuring[1].status, "Running");
    EXPECT_EQ(rowsDuring[1].progressValue, 50.0);
    EXPECT_EQ(rowsDuring[1].file, "up.bin");

    const auto jobs = jobsOf(*controller_);
    ASSERT_EQ(jobs.size(), 1U);
    EXPECT_EQ(jobs[0].state, JobState::Completed);
    EXPECT_EQ(jobs[0].progress, 100.0);
    EXPECT_EQ(jobs[0].bytesTransferred, 2048U);
    EXPECT_EQ(jobs[0].totalBytes, 2048U);
    EXPECT_EQ(jobs[0].remotePath, "/up.bin");
    // This test leaves the transfer settings alone, so these are the values a plain upload gets.
    EXPECT_EQ(jobs[0].priority, 1);
    EXPECT_EQ(jobs[0].maxRetries, 3);
    EXPECT_EQ(shell_->queueModel->items().back().status, "Completed");
    EXPECT_EQ(shell_->status(), "Transfer completed.");
    EXPECT_EQ(shell_->popupMessage(), "Transfer completed.");
    EXPECT_TRUE(shell_->logLines().contains("Transfer completed."));
}

// Every reload of the presentation either resets the model (other jobs) or changes its cells (the same
// jobs); either one counts once.
qsizetype reloadsSeen(const QSignalSpy& resets, const QSignalSpy& changes) {
    return resets.count() + changes.count();
}

// With several files the pop-up tells how far the whole request is, then the file that moves now.
TEST_F(StandInTransferTest, ThePopUpOfSeveralFilesTellsHowManyAreDone) {
    storage::AppSettings oneAtATime;
    oneAtATime.concurrentTransfers = 1; // the files move in their order
    // Has to be applied before the upload is queued. With more than one file moving at a time, the
    // counts "0 of 3", "1 of 3" and "2 of 3" would not belong to a fixed file.
    controller_->applyTransferSettings(oneAtATime);
    for (const char* name : {"a.txt", "b.txt", "c.txt"}) {
        zorviftp::testing::writeFile(localRoot_ / name, "xx");
    }
    QStringList popupDuring;
    session_->onUpload = [&](const protocol::TransferParams& params, protocol::TransferCallback callback) {
        std::this_thread::sleep_for(110ms); // due for the worker's hand-over
        callback(TransferEventType::Progress, TransferProgress{params.localPath, 1, 2});
        runEventsUntil([&] {
            const auto jobs = jobsOf(*controller_);
            // The job is found by its local path, not as the last one: three jobs may be queued,
            // and the one moving now can be the first or the middle one.
            return std::any_of(jobs.begin(), jobs.end(), [&](const transfer::TransferQueueItem& job) {
                return job.localPath == params.localPath && job.bytesTransferred == 1;
            });
        });
        popupDuring << shell_->popupMessage();
        clock_->advance(60ms); // the next step is due for the window
        // Reported after the pop-up was read, so each file is counted from the next one on: a.txt
        // sees 0 done, b.txt sees 1 and c.txt sees 2.
        callback(TransferEventType::Completed, TransferProgress{params.localPath, 2, 2});
        return SessionResult{true, 0, "stand-in upload"};
    };
    shell_->localPane->loadLocalDirectory(QString::fromStdString(localRoot_.string()));
    selectRows(*shell_->localPane, {"a.txt", "b.txt", "c.txt"});
    controller_->enqueueUpload();
    waitForTransfers();

    // The file's own progress follows each line as for a single file.
    ASSERT_EQ(popupDuring.size(), 3) << popupDuring;
    const QStringList starts{"0 of 3 files done. a.txt: Uploading", "1 of 3 files done. b.txt: Uploading",
                             "2 of 3 files done. c.txt: Uploading"};
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(popupDuring[i].startsWith(starts[i])) << popupDuring[i];
    }
}

TEST_F(StandInTransferTest, ReloadsDuringATransferAreCoalescedAndTheLastStateIsShown) {
    // Both signals are watched because a reload may show itself as either one; counting one kind
    // alone would miss some.
    QSignalSpy resets(shell_->queueModel, &QAbstractItemModel::modelReset);
    QSignalSpy changes(shell_->queueModel, &QAbstractItemModel::dataChanged);
    QString statusDuring;
    session_->onUpload = [&](const protocol::TransferParams& params, protocol::TransferCallback callback) {
        callback(TransferEventType::Started, TransferProgress{params.localPath, 0, 1000});
        // The clock stands still: all of these fall within one interval of the window's updates.
        for (std::uint64_t done = 1; done <= 1000; ++done) {
            callback(TransferEventType::Progress, TransferProgress{params.localPath, done, 1000});
        }
        // Delivers what is waiting without moving clock_, so the row must read "Running" although
        // the interval has not passed.
        QCoreApplication::processEvents();
        statusDuring = shell_->queueModel->items().back().status;
        callback(TransferEventType::Completed, TransferProgress{params.localPath, 1000, 1000});
        return SessionResult{true, 0, "stand-in upload"};
    };
    const qsizetype before = reloadsSeen(resets, changes);
    uploadFile(1000);

    EXPECT_EQ(statusDuring, "Running") << "the window was shown the transfer while it ran";
    // Queued, running, completed and the request's end: a thousand changes are not a thousand reloads.
    EXPECT_LE(reloadsSeen(resets, changes) - before, 6);
    ASSERT_FALSE(shell_->queueModel->items().isEmpty());
    EXPECT_EQ(shell_->queueModel->items().back().status, "Completed");
    EXPECT_EQ(shell_->queueModel->items().back().progressValue, 100.0);
    EXPECT_EQ(shell_->queueSummary->text(), "1 of 1 files, 1.0 KB of 1.0 KB");
}

TEST_F(StandInTransferTest, AfterManyTransfersOneQueueChangeReloadsThePresentationOnce) {
    session_->onUpload = [](const protocol::TransferParams& params, protocol::TransferCallback callback) {
        callback(TransferEventType::Completed, TransferProgress{params.localPath, 1, 1});
        return SessionResult{true, 0, "stand-in upload"};
    };
    for (int i = 0; i < 5; ++i) {
        // Bypasses the panes and their conflict check. The local paths need no real file, as the
        // scripted upload reports completion without opening one.
        ASSERT_TRUE(controller_->executeQueuedTransfer(JobType::Upload, "/l/" + std::to_string(i),
                                                       "/r/" + std::to_string(i), "ftp"));
        waitForTransfers();
    }
    // The counting starts after the five transfers. If each of them left a subscription to the
    // queue behind, a single enqueue would show up as six reloads where one is expected.
    QSignalSpy resets(shell_->queueModel, &QAbstractItemModel::modelReset);
    QSignalSpy changes(shell_->queueModel, &QAbstractItemModel::dataChanged);
    // Put straight into the queue, outside any request. The count is checked with no event
    // processing in between, so the reload has to happen within the call itself.
    const std::uint64_t id =
        controller_->_transferQueue.enqueue(JobType::Download, "ftp", "/l/x", "/r/x", 1, 3);
    EXPECT_EQ(reloadsSeen(resets, changes), 1);
    ASSERT_TRUE(controller_->_transferQueue.queue().skip(id, "later"));
    // The count is cumulative: one for the enqueue and one more for the skip.
    EXPECT_EQ(reloadsSeen(resets, changes), 2);
    EXPECT_EQ(shell_->queueModel->items().back().status, "Skipped");
}

TEST_F(StandInTransferTest, AnEmptyFileStartsAtZeroOfZeroBytes) {
    QString started;
    session_->onUpload = [&](const protocol::TransferParams& params, protocol::TransferCallback callback) {
        // With a total of zero there is nothing to divide by, so the percentage has to be settled
        // separately; the message must say 0% and the job must still complete.
        callback(TransferEventType::Started, TransferProgress{params.localPath, 0, 0});
        started = shell_->popupMessage();
        callback(TransferEventType::Completed, TransferProgress{params.localPath, 0, 0});
        return SessionResult{true, 0, "stand-in upload"};
    };
    uploadFile(0);
    EXPECT_EQ(started, "Uploading started: 0% of 0 bytes");
    ASSERT_EQ(jobsOf(*controller_).size(), 1U);
    EXPECT_EQ(jobsOf(*controller_)[0].state, JobState::Completed);
}

TEST_F(StandInTransferTest, AFailedDownloadKeepsTheSessionsMessage) {
    session_->onDownload = [](const protocol::TransferParams& params, protocol::TransferCallback callback) {
        callback(TransferEventType::Progress, TransferProgress{params.localPath, 10, 100});
        // The progress record carries no text, so the reason that ends up in the job, the banner
        // and the log can come only from the result returned below.
        callback(TransferEventType::Failed, TransferProgress{params.localPath, 10, 100});
        return SessionResult{false, 5, "stand-in download: 451 aborted"};
    };
    // Replaces the empty listing of SetUp, because a download starts from a selected remote row
    // and the refresh below needs something to list.
    session_->onList = [](const std::string&, std::vector<protocol::RemoteEntry>& entries) {
        entries = {fileEntry("got.bin", 100)};
        return SessionResult{true, 0, "stand-in list"};
    };
    controller_->refreshRemoteDirectory();
    shell_->localPane->loadLocalDirectory(QString::fromStdString(localRoot_.string()));
    selectRows(*shell_->remotePane, {"got.bin"});
    controller_->enqueueDownload();
    waitForTransfers();

    const auto jobs = jobsOf(*controller_);
    ASSERT_EQ(jobs.size(), 1U);
    EXPECT_EQ(jobs[0].localPath, (localRoot_ / "got.bin").string());
    EXPECT_EQ(jobs[0].remotePath, "/got.bin");
    EXPECT_EQ(jobs[0].state, JobState::Failed);
    EXPECT_EQ(jobs[0].error, "stand-in download: 451 aborted");
    // 10 of 100 bytes had arrived, hence 10.0; the failure neither clears the bar nor fills it.
    EXPECT_EQ(jobs[0].progress, 10.0) << "a failed job keeps the bar where it stopped";
    EXPECT_EQ(shell_->status(), "Transfer failed: stand-in download: 451 aborted");
    EXPECT_TRUE(shell_->statusIsError());
    // The pop-up stays short, while the banner and the log give the session's full message.
    EXPECT_EQ(shell_->popupMessage(), "Transfer failed.");
    EXPECT_TRUE(shell_->logLines().contains("Transfer failed: stand-in download: 451 aborted"));
}

TEST_F(StandInTransferTest, AFolderUploadKeepsLocalNamesThatStartWithTwoDots) {
    session_->onUpload = [](const protocol::TransferParams& params, protocol::TransferCallback callback) {
        callback(TransferEventType::Completed, TransferProgress{params.localPath, 1, 1});
        return SessionResult{true, 0, "stand-in upload"};
    };
    // Both names begin with two dots without being "..", so a check that looked at the first two
    // characters alone would drop them. The whole name has to be compared.
    fs::create_directories(localRoot_ / "tree" / "..more");
    zorviftp::testing::writeFile(localRoot_ / "tree" / "..more" / "..notes", "n");

    // The first flag tells whether the path is a remote one and the second whether it is a folder;
    // here it is a local folder.
    controller_->startTransferFromPanePath(QString::fromStdString((localRoot_ / "tree").string()), false,
                                           true);
    waitForTransfers();

    EXPECT_EQ(shell_->status(), "Folder upload completed.");
    ASSERT_EQ(journal_->transfers.size(), 1U);
    // The uploaded folder keeps its own name below the pane's "/", followed by the path inside it,
    // with the dots unchanged.
    EXPECT_EQ(journal_->transfers[0].remotePath, "/tree/..more/..notes");
}

// ---- One outcome per request ------------------------------------------------------------------------

// While a request runs, the banner keeps what it showed before: neither a file that arrived nor the
// remote listing that follows it (here one that fails) writes there; the request's outcome comes last.
TEST_F(StandInTransferTest, TheBannerShowsOnlyTheOutcomeOfTheWholeRequest) {
    struct Case {
        const char* name;
        QStringList files;
        QString outcome;
    };
    const Case cases[] = {
        {"one file", {"up.bin"}, "Transfer completed."},
        {"two files", {"a.bin", "b.bin"}, "All 2 items uploaded"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts as false in each pass, so the listings made before the upload succeed and the
        // request can begin.
        bool arrived = false; // the remote folder cannot be listed once a file has arrived
        session_->onList = [&arrived](const std::string&, std::vector<protocol::RemoteEntry>&) {
            return arrived ? SessionResult{false, 550, "stand-in list refused"}
                           : SessionResult{true, 0, "stand-in list"};
        };
        QStringList bannerDuring;
        session_->onUpload = [&](const protocol::TransferParams& params,
                                 protocol::TransferCallback callback) {
            arrived = true;
            callback(TransferEventType::Completed, TransferProgress{params.localPath, 1, 1});
            // Read right after a file is reported as complete, the moment at which a message per
            // file would have replaced the earlier text.
            bannerDuring << shell_->status();
            return SessionResult{true, 0, "stand-in upload"};
        };
        for (const QString& file : c.files) {
            zorviftp::testing::writeFile(localRoot_ / file.toStdString(), "x");
        }
        shell_->localPane->loadLocalDirectory(QString::fromStdString(localRoot_.string()));
        selectRows(*shell_->localPane, c.files);
        // A known text set just before the request makes any write in between visible, whatever
        // the previous pass left in the banner.
        controller_->presentOutcome(WorkflowOutcome::information(QStringLiteral("Before the request.")));

        controller_->enqueueUpload();
        waitForTransfers();

        // One copy of the marker per file: one for the first case, two for the second.
        EXPECT_EQ(bannerDuring, QStringList(c.files.size(), QStringLiteral("Before the request.")));
        EXPECT_EQ(shell_->status(), c.outcome);
        // The refused listing after the arrival must not turn the finished request into an error.
        EXPECT_EQ(statusKindShown(*shell_->statusLabel).toStdString(), "success");
        // Cleans up so that the next case finds nothing but its own files in the local pane.
        for (const QString& file : c.files) {
            fs::remove(localRoot_ / file.toStdString());
        }
    }
}

// Completions are successes, failures errors, and what the user skipped or canceled is information.
TEST_F(StandInTransferTest, EachEndOfASingleUploadHasItsKind) {
    struct Case {
        ConflictDecision decision;
        bool uploadWorks;
        QString outcome;
        OutcomeKind kind;
    };
    // The second field matters for Replace. It is true for Skip and Cancel so that their outcome
    // can come from the decision and not from a failing upload.
    const Case cases[] = {
        {ConflictDecision::Replace, true, "Transfer completed.", OutcomeKind::Success},
        {ConflictDecision::Replace, false, "Transfer failed: stand-in upload: 553 refused",
         OutcomeKind::Error},
        {ConflictDecision::Skip, true, "Upload skipped.", OutcomeKind::Information},
        {ConflictDecision::Cancel, true, "Upload canceled.", OutcomeKind::Information},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.outcome.toStdString());
        // Lists the very name that uploadFile sends, so each pass runs into a conflict.
        session_->onList = [](const std::string&, std::vector<protocol::RemoteEntry>& entries) {
            entries = {fileEntry("up.bin", 1)};
            return SessionResult{true, 0, "stand-in list"};
        };
        const bool works = c.uploadWorks;
        session_->onUpload = [works](const protocol::TransferParams& params,
                                     protocol::TransferCallback callback) {
            if (!works) {
                return SessionResult{false, 553, "stand-in upload: 553 refused"};
            }
            callback(TransferEventType::Completed, TransferProgress{params.localPath, 1, 1});
            return SessionResult{true, 0, "stand-in upload"};
        };
        controller_->refreshRemoteDirectory();
        // Set up beforehand, because uploadFile does not return until the request has ended and
        // leaves no later moment to answer the dialog.
        dialogs_->resolveConflict(c.decision, false, QStringLiteral("Replace Existing Item?"));

        uploadFile(1);

        EXPECT_EQ(shell_->status(), c.outcome);
        EXPECT_EQ(statusKindShown(*shell_->statusLabel).toStdString(), outcomeKindName(c.kind).toStdString());
    }
}

// ---- The queue controls while a job runs --------------------------------------------------------------

// The job runs on a worker: the window's thread is free to cancel it, and the request ends as canceled.
TEST_F(StandInTransferTest, CancelingTheRunningJobEndsItsRequestAsCanceled) {
    int calls = 0;
    session_->onUpload = [&](const protocol::TransferParams& params, protocol::TransferCallback callback) {
        ++calls;
        callback(TransferEventType::Started, TransferProgress{params.localPath, 0, 10});
        // Cancels from inside the upload, while the job is certain to be running. The flag must be
        // up as soon as the call returns, since a session learns about the cancel by looking at
        // it.
        EXPECT_TRUE(controller_->queueControls.cancel(jobsOf(*controller_).back().id));
        EXPECT_TRUE(params.stopRequested && params.stopRequested->load()) << "Cancel raises the stop flag";
        // The pause test returns the very same result, so it is the control that was used, and not
        // the session's answer, that makes a stopped job canceled or paused.
        return SessionResult{false, 0, "stand-in upload: stopped", true, false};
    };
    controller_->presentOutcome(WorkflowOutcome::information(QStringLiteral("Before the request.")));
    uploadFile(10);

    EXPECT_EQ(calls, 1);
    ASSERT_EQ(jobsOf(*controller_).size(), 1U);
    EXPECT_EQ(jobsOf(*controller_)[0].state, JobState::Canceled);
    EXPECT_EQ(shell_->status(), "Upload canceled.");
    // A canceled job counts as finished, unlike a paused one, although both can be continued.
    EXPECT_FALSE(controller_->transferService().hasUnfinishedJobs());
    // A canceled job can be tried again; it continues its partial file.
    session_->onUpload = [&](const protocol::TransferParams& params, protocol::TransferCallback callback) {
        ++calls;
        EXPECT_TRUE(params.resume);
        callback(TransferEventType::Completed, TransferProgress{params.localPath, 10, 10});
        return SessionResult{true, 0, "stand-in upload"};
    };
    // Retry takes up the same job: it is the entry at index 0 that completes afterwards, on the
    // second call.
    EXPECT_TRUE(controller_->queueControls.retry(jobsOf(*controller_)[0].id));
    waitForTransfers();
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(jobsOf(*controller_)[0].state, JobState::Completed);
    ASSERT_EQ(journal_->transfers.size(), 2U);
    // Both attempts have to name the same partial file, or the second could not find the bytes of
    // the first. It lies in the target's folder under the target's name with a leading dot and a
    // suffix.
    EXPECT_EQ(journal_->transfers[0].partialPath, journal_->transfers[1].partialPath);
    EXPECT_EQ(journal_->transfers[0].partialPath, "/.up.bin.zorviftp-part");
}

// A paused job keeps its request open; once resumed it continues, and the request ends with its outcome.
TEST_F(StandInTransferTest, APausedJobResumesAndThenEndsItsRequest) {
    session_->onUpload = [&](const protocol::TransferParams& params, protocol::TransferCallback callback) {
        // The resume flag tells the attempts apart: the first one comes without it and pauses
        // itself, the second comes with it and completes.
        if (!params.resume) {
            EXPECT_TRUE(controller_->queueControls.pause(jobsOf(*controller_).back().id));
            return SessionResult{false, 0, "stand-in upload: stopped", true, false};
        }
        callback(TransferEventType::Completed, TransferProgress{params.localPath, 5, 5});
        return SessionResult{true, 0, "stand-in upload"};
    };
    controller_->presentOutcome(WorkflowOutcome::information(QStringLiteral("Before the request.")));
    // Spelled out instead of calling uploadFile, which waits for the end of the request; here the
    // request stays open until the job is resumed further down.
    zorviftp::testing::writeFile(localRoot_ / "up.bin", "12345");
    shell_->localPane->loadLocalDirectory(QString::fromStdString(localRoot_.string()));
    selectRows(*shell_->localPane, {"up.bin"});
    controller_->enqueueUpload();
    // The list can still be empty at the first look, so that is tested before index 0 is read.
    // Then both the state and the recorded transfer must be there.
    runEventsUntil([&] {
        return !jobsOf(*controller_).empty() && jobsOf(*controller_)[0].state == JobState::Paused &&
               journal_->transfers.size() == 1;
    });
    // Lets waiting events run first, so that an outcome reported too early would already stand in
    // the banner when it is checked.
    QCoreApplication::processEvents();
    EXPECT_TRUE(controller_->transferService().hasUnfinishedJobs());
    EXPECT_TRUE(controller_->transfersInProgress());
    EXPECT_EQ(shell_->status(), "Before the request.") << "a paused job has not ended its request";

    EXPECT_TRUE(controller_->queueControls.resume(jobsOf(*controller_)[0].id));
    waitForTransfers();
    ASSERT_EQ(journal_->transfers.size(), 2U);
    EXPECT_TRUE(journal_->transfers[1].resume);
    EXPECT_EQ(jobsOf(*controller_)[0].state, JobState::Completed);
    EXPECT_EQ(shell_->status(), "Transfer completed.");
}

// The Preferences' transfer settings reach the service, held to the range it accepts.
TEST_F(StandInTest, TransferSettingsReachTheServiceWithinTheirRange) {
    struct Case {
        std::int32_t concurrent;
        std::int32_t retries;
        bool reconnect;
        std::int32_t concurrentApplied;
        std::int32_t retriesApplied;
    };
    // The second row lifts 0 concurrent transfers to 1 and -2 retries to 0; the third cuts 25 down
    // to 10. The first lies within the range and passes unchanged, which shows that valid values
    // are not altered.
    for (const Case& c : {Case{4, 5, false, 4, 5}, Case{0, -2, true, 1, 0}, Case{25, 3, false, 10, 3}}) {
        storage::AppSettings settings;
        settings.concurrentTransfers = c.concurrent;
        settings.retryLimit = c.retries;
        settings.autoReconnect = c.reconnect;
        controller_->applyTransferSettings(settings);
        const transfer::TransferServiceSettings& applied = controller_->transferService().settings();
        EXPECT_EQ(applied.concurrentTransfers, c.concurrentApplied) << c.concurrent;
        EXPECT_EQ(applied.retryLimit, c.retriesApplied) << c.retries;
        EXPECT_EQ(applied.autoReconnect, c.reconnect);
    }
}

// ---- A hostile server ---------------------------------------------------------------------------------

TEST_F(StandInTransferTest, AHostileListingCannotMakeAFolderDownloadWriteOutsideItsFolder) {
    session_->onList = [](const std::string& path, std::vector<protocol::RemoteEntry>& entries) {
        if (path.empty()) {
            entries = {folderEntry("evil")};
        } else if (path == "/evil") {
            // Seven of these nine names are unusable as a single local name: those with a slash,
            // the two dot names, the empty one and the one with a NUL byte. The explicit length of
            // 5 keeps that NUL inside the string; without it the name would end as plain "nul" and
            // be accepted.
            entries = {fileEntry("../escape.txt"), folderEntry(".."),
                       folderEntry("."),           fileEntry(""),
                       fileEntry("a/b"),           fileEntry(std::string("nul\0x", 5)),
                       fileEntry("ok.txt"),        folderEntry("sub"),
                       folderEntry("../up")};
        } else if (path == "/evil/sub") {
            entries = {fileEntry("../../x.txt"), fileEntry("inner.txt")};
        } else if (path == "/odd") {
            entries = {fileEntry("..")};
        }
        return SessionResult{true, 0, "stand-in list"};
    };
    session_->onDownload = [](const protocol::TransferParams& params, protocol::TransferCallback callback) {
        // Writes to whatever local path it is given, so a path that left the folder would show up
        // as a real file in the tree compared below.
        zorviftp::testing::writeFile(params.localPath, "from " + params.remotePath);
        callback(TransferEventType::Completed, TransferProgress{params.localPath, 1, 1});
        return SessionResult{true, 0, "stand-in download"};
    };
    // One level below the root on purpose: "../escape.txt" seen from downloads/evil and
    // "../../x.txt" seen from downloads/evil/sub would both land in downloads, which
    // treeOf(localRoot_) covers.
    const fs::path downloads = localRoot_ / "downloads";
    fs::create_directories(downloads);
    shell_->localPane->loadLocalDirectory(QString::fromStdString(downloads.string()));

    controller_->startTransferFromPanePath(QStringLiteral("/evil"), true, true);
    waitForTransfers();

    EXPECT_EQ(shell_->status(), "Folder download completed.");
    const std::map<std::string, std::string> expected = {
        {"downloads", "<dir>"},
        {"downloads/evil", "<dir>"},
        {"downloads/evil/ok.txt", "from /evil/ok.txt"},
        {"downloads/evil/sub", "<dir>"},
        {"downloads/evil/sub/inner.txt", "from /evil/sub/inner.txt"},
    };
    EXPECT_EQ(treeOf(localRoot_), expected);
    for (const protocol::TransferParams& transfer : journal_->transfers) {
        // A search from the end limited to position 0 tests for a prefix. The added slash keeps a
        // sibling whose name merely begins with "evil" from passing.
        EXPECT_EQ(transfer.localPath.rfind((downloads / "evil").string() + "/", 0), 0U) << transfer.localPath;
    }
    int skippedLines = 0;
    for (const QString& line : shell_->logLines()) {
        skippedLines += line.startsWith("Skipped the remote item") ? 1 : 0;
    }
    // Seven names from /evil and one from /evil/sub. Each refused name gets its own log line, and
    // the request still ends as completed.
    EXPECT_EQ(skippedLines, 8);
    const auto jobs = jobsOf(*controller_);
    // ok.txt and inner.txt are the two files left; folders do not become jobs.
    ASSERT_EQ(jobs.size(), 2U);
    EXPECT_EQ(jobs[0].state, JobState::Completed);
    EXPECT_EQ(jobs[1].state, JobState::Completed);

    // A remote pane row named ".." does not become a local name either.
    controller_->startTransferFromPanePath(QStringLiteral("/odd/.."), true, false);
    waitForTransfers();
    EXPECT_EQ(shell_->status(), "Select a remote file before downloading.");
    EXPECT_EQ(treeOf(localRoot_), expected);
    EXPECT_EQ(jobsOf(*controller_).size(), 2U);
}

} // namespace
} // namespace zorviftp::app::testing
