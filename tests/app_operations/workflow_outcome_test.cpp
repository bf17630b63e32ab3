// Outcomes of the workflows as the banner shows them: the mark follows the kind (check mark, information
// mark, warning sign), only errors take the error look, and the presenter's quiet refreshes never
// replace the outcome in the banner.
#include "fake_session.h"
#include "operations_fixture.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <functional>

namespace zorviftp::app::testing {
namespace {

// One row of the table below: `run` drives a window to a single outcome, `text` is the banner's
// text without its mark, and `kind` decides both the mark the loop puts in front and the look it
// expects.
struct MarkCase {
    const char* name;
    std::function<void(ControllerWindow&)> run;
    QString text;
    OutcomeKind kind;
};

TEST(WorkflowOutcomeMark, FollowsTheKindOfEachOutcome) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString file = folder.filePath(QStringLiteral("a.txt"));

    // The lambdas run later, inside the loop, and the rename case captures `file` by reference, so
    // `file` has to outlive the table.
    const MarkCase cases[] = {
        {"a canceled delete is information",
         [](ControllerWindow& w) {
             // The answer must be in place before the workflow starts, because the call on the
             // next line asks for it and the banner is read as soon as `run` returns.
             w.services.dialogs->confirm(false, QStringLiteral("Delete Item"));
             w.controller->deletePanePath(QStringLiteral("/tmp/x"), false, false);
         },
         QStringLiteral("Delete canceled."), OutcomeKind::Information},
        {"a canceled bug report is information",
         [](ControllerWindow& w) {
             w.services.dialogs->pressButton(1, QStringLiteral("Report Bug"));
             w.controller->reportBug();
         },
         QStringLiteral("Bug report canceled."), OutcomeKind::Information},
        {"a listing without a session warns",
         [](ControllerWindow& w) { w.controller->refreshRemoteDirectory(); },
         QStringLiteral("Not connected to remote session. Connect first."), OutcomeKind::Warning},
        {"disconnecting without a session is information",
         [](ControllerWindow& w) { w.controller->disconnectSession(); },
         QStringLiteral("Session already disconnected."), OutcomeKind::Information},
        {"a local rename that worked is a success",
         [&file](ControllerWindow& w) {
             w.services.dialogs->enterText(QStringLiteral("b.txt"), QStringLiteral("Rename Item"));
             w.controller->renamePanePath(file, false, false);
         },
         QStringLiteral("Renamed local item to b.txt"), OutcomeKind::Success},
        {"a canceled save of the connection is information",
         [](ControllerWindow& w) {
             // A filled form carries the save past the host check, which the case after this one
             // fails on purpose, and on to the prompt that gets canceled.
             w.fillForm(QStringLiteral("ftp"), QStringLiteral("example.org"), QStringLiteral("21"),
                        QStringLiteral("u"), QStringLiteral("p"));
             w.services.dialogs->cancelTextPrompt(QStringLiteral("Save Connection"));
             w.controller->saveConnection();
         },
         QStringLiteral("Save connection canceled."), OutcomeKind::Information},
        {"a save without a host is an error", [](ControllerWindow& w) { w.controller->saveConnection(); },
         QStringLiteral("Host is required before saving a connection."), OutcomeKind::Error},
        {"a canceled import is information",
         [](ControllerWindow& w) {
             // An empty file name stands for a chooser closed without a choice.
             w.services.dialogs->chooseFile(QString(), QStringLiteral("Import Connections"));
             w.controller->importConnections();
         },
         QStringLiteral("Import canceled."), OutcomeKind::Information},
        {"a picker without saved connections is information",
         [](ControllerWindow& w) { w.controller->openSavedConnection(); },
         QStringLiteral("No saved connections are available yet."), OutcomeKind::Information},
        {"a cleared queue is a success", [](ControllerWindow& w) { w.controller->clearTransferQueue(); },
         QStringLiteral("Transfer queue cleared."), OutcomeKind::Success},
        {"a delete without a selection is an error",
         [](ControllerWindow& w) { w.controller->deletePanePath(QString(), false, false); },
         QStringLiteral("Select an item to delete."), OutcomeKind::Error},
    };
    for (const MarkCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The rename case moves a.txt away, so each pass creates it again before its window
        // starts.
        QFile created(file);
        ASSERT_TRUE(created.open(QIODevice::WriteOnly));
        created.close();
        // A fresh window per case keeps a banner or a scripted answer from leaking into the next
        // one.
        ControllerWindow w;
        c.run(w);
        // For the canceled delete the label must read the information mark, a space and then
        // "Delete canceled.".
        EXPECT_EQ(w.statusLabel->text(), statusPrefix(c.kind) + c.text);
        // A warning shares the information look: the listing without a session shows a warning
        // sign, yet its `statusLook` is "information".
        EXPECT_EQ(w.banner->property("statusLook").toString(),
                  c.kind == OutcomeKind::Error ? QStringLiteral("error") : QStringLiteral("information"));
        // Clears what the rename left behind. After the other cases there is no b.txt, and the
        // failed removal is ignored.
        QFile::remove(folder.filePath(QStringLiteral("b.txt")));
    }
}

// Pins the literal marks. The table test builds its expectation with `statusPrefix` itself, so it
// would not notice a changed mark. Warning and error share one sign; the banner's look is what
// tells them apart.
TEST(WorkflowOutcomeMark, TheFourMarksDiffer) {
    EXPECT_EQ(statusPrefix(OutcomeKind::Success), QString::fromUtf8("\u2705 "));
    // The second code point is the variation selector that asks for the emoji form. It and the
    // trailing space are part of the comparison.
    EXPECT_EQ(statusPrefix(OutcomeKind::Information), QString::fromUtf8("\u2139\uFE0F "));
    EXPECT_EQ(statusPrefix(OutcomeKind::Warning), QString::fromUtf8("\u26A0\uFE0F "));
    EXPECT_EQ(statusPrefix(OutcomeKind::Error), QString::fromUtf8("\u26A0\uFE0F "));
    // The older callers' flag keeps its two marks.
    EXPECT_EQ(statusPrefix(true), statusPrefix(OutcomeKind::Error));
    // In the flag form, true means error and false means success; information and warning cannot
    // be expressed with it.
    EXPECT_EQ(statusPrefix(false), statusPrefix(OutcomeKind::Success));
}

// The remote item goes, but the folder cannot be listed afterwards: the pane and the status log say so,
// the banner and the pop-up keep the delete's outcome.
TEST(WorkflowOutcomePresenter, AFailedRefreshLeavesTheOutcomeInTheBannerAndItsLineInTheLog) {
    ControllerWindow w;
    // `reset` on the next line hands the session to the controller; the raw pointer stays only to
    // read what the session recorded, and is valid while the controller keeps it.
    auto* session = new FakeSession;
    w.controller->session.reset(session);
    // This is the folder the refresh after the delete lists, as the recorded "/pub" confirms.
    w.remotePane->setPathValue(QStringLiteral("/pub"));
    w.services.dialogs->confirm(true, QStringLiteral("Delete Item"));

    w.controller->deletePanePath(QStringLiteral("/pub/a.txt"), true, false);

    // One removal and one listing: neither the delete nor the failed refresh is tried again.
    EXPECT_EQ(session->removed, std::vector<std::string>{"/pub/a.txt"});
    EXPECT_EQ(session->listed, std::vector<std::string>{"/pub"});
    EXPECT_EQ(w.statusText(), QStringLiteral("Deleted remote item a.txt"));
    EXPECT_FALSE(w.statusIsError());
    // Stops the test here if there is no pop-up, since the next line dereferences it. The pop-up's
    // text ends with a period, the banner's does not.
    ASSERT_FALSE(w.controller->statusPopupMessage.isNull());
    EXPECT_EQ(w.controller->statusPopupMessage->text(), QStringLiteral("Deleted remote item a.txt."));
    EXPECT_EQ(w.logLines(), QStringList{QStringLiteral("Remote list failed: fake list failed: /pub")});
    // The failure takes the place of the listing as a single row, worded "List failed" where the
    // log says "Remote list failed".
    ASSERT_EQ(w.remotePane->entries().size(), 1);
    EXPECT_EQ(w.remotePane->entries().first().name, QStringLiteral("List failed: fake list failed: /pub"));
}

// The presenter also serves outcomes built outside the workflows: the refreshes it is asked for run
// before the banner, and a pop-up already told to close keeps its own last message.
TEST(WorkflowOutcomePresenter, RefreshesFirstAndLeavesAClosingPopUpAlone) {
    ControllerWindow w;
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    // The folder is listed while still empty and the file is added afterwards, so new.txt can only
    // show up through a second listing.
    w.localPane->loadLocalDirectory(folder.path());
    QFile created(folder.filePath(QStringLiteral("new.txt")));
    ASSERT_TRUE(created.open(QIODevice::WriteOnly));
    created.close();

    w.controller->showConnectionPopupWithTitle(QStringLiteral("Working"), QStringLiteral("..."));
    w.controller->closeConnectionPopupWithMessage(QStringLiteral("Earlier step done."), true);
    // The test never refreshes the pane itself; the request travels inside the outcome through
    // `refreshingLocalPane`.
    w.controller->presentOutcome(
        WorkflowOutcome::success(QStringLiteral("Later outcome")).refreshingLocalPane());

    ASSERT_EQ(w.localPane->entries().size(), 1);
    EXPECT_EQ(w.localPane->entries().first().name, QStringLiteral("new.txt"));
    EXPECT_EQ(w.statusText(), QStringLiteral("Later outcome"));
    ASSERT_FALSE(w.controller->statusPopupMessage.isNull());
    // The later outcome reached the banner, but the closing pop-up still holds the message it was
    // closed with.
    EXPECT_EQ(w.controller->statusPopupMessage->text(), QStringLiteral("Earlier step done."));
}

} // namespace
} // namespace zorviftp::app::testing
