// The transfer queue in the real window: its buttons, its context menu and Delete key acting on the
// selected jobs, Edit > Preferences from its shortcut, and closing the window while jobs are unfinished.
#include "shell_window_fixture.h"

#include "app/shell/queue_table_controls.h"

#include <QAction>
#include <QImage>
#include <QCheckBox>
#include <QMenu>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>

#include <memory>
#include <string>
#include <vector>

namespace zorviftp::app::testing {
namespace {

using transfer::JobState;
using transfer::JobType;

// Sets up a queue whose rows are known by number. ids[row] is the job put in as that row and stays
// so for the whole test: after finished jobs are removed the table's rows move up, but
// stateOfRow() still counts as at the start.
class QueueWindowTest : public ShellWindowTest {
protected:
    // One job in each of these states, in this order, shown in the window's table.
    void fillQueue() {
        // These rows are the queue's own, not jobs of the transfer service: the controls act on the
        // queue's transitions, as the seam allows.
        controller->queueControls = queueControlsOver(queue());
        // The tests use the positions as plain numbers: 0 queued, 1 running, 2 paused, 3 failed, 4
        // completed. Changing the order here changes what every test below selects.
        const JobState states[] = {JobState::Queued, JobState::Running, JobState::Paused, JobState::Failed,
                                   JobState::Completed};
        for (const JobState state : states) {
            // The state's number goes into the remote path, so the five jobs have five different
            // names.
            const auto id = queue().enqueue(JobType::Download, "sftp", "/home/a/x",
                                            "/pub/file-" + std::to_string(int(state)) + ".bin", 1, 3);
            ids.push_back(id);
            if (state == JobState::Running) {
                // ASSERT only leaves this helper, not the test that called it, and it needs a
                // function that returns nothing.
                ASSERT_TRUE(queue().simulateProgress(id, 400'000, 1'000'000));
            } else if (state == JobState::Paused) {
                ASSERT_TRUE(queue().pause(id));
            } else if (state == JobState::Failed) {
                ASSERT_TRUE(queue().complete(id, false, "The server closed the connection."));
            } else if (state == JobState::Completed) {
                // The bytes are set before the job is completed, so the finished job counts in the
                // totals of the summary.
                ASSERT_TRUE(queue().simulateProgress(id, 2'000'000, 2'000'000));
                ASSERT_TRUE(queue().complete(id, true, ""));
            }
        }
        // The jobs went straight into the queue, so the window is told once at the end to read
        // them.
        controller->reloadQueueSummary();
    }
    transfer::TransferQueue& queue() { return controller->_transferQueue.queue(); }
    [[nodiscard]] JobState stateOfRow(int row) const {
        // No value means that the job is no longer in the queue. ASSERT can't be used in a
        // function that returns something, so the failure is added by hand and a stand-by value is
        // returned. at() throws for a row that was never filled.
        const std::optional<JobState> state =
            controller->_transferQueue.queue().stateOf(ids.at(std::size_t(row)));
        if (!state) {
            ADD_FAILURE() << "row " << row << " is gone";
        }
        return state.value_or(JobState::Queued);
    }
    // The first click is a plain one and replaces the old selection, the later ones hold Ctrl and
    // add to it. Don't name a row twice: a second Ctrl click would take it out again. The clicks
    // go to the viewport, which is where a table receives the mouse.
    void clickRows(std::initializer_list<int> rows) {
        QTableView* table = controller->queueTable;
        bool first = true;
        for (const int row : rows) {
            QTest::mouseClick(table->viewport(), Qt::LeftButton, first ? Qt::NoModifier : Qt::ControlModifier,
                              rowCentre(*table, row));
            first = false;
        }
    }
    // Finds an action by object name, first among the menu's children. An action can be in a menu
    // without being its child, so the menu's own list is searched next. Returns nullptr if neither
    // has it.
    [[nodiscard]] QAction* menuItem(QMenu* menu, const char* name) const {
        QAction* item = menu->findChild<QAction*>(QString::fromLatin1(name));
        if (item == nullptr) {
            for (QAction* action : menu->actions()) {
                if (action->objectName() == QLatin1String(name)) {
                    return action;
                }
            }
        }
        return item;
    }

    std::vector<std::uint64_t> ids;
};

TEST_F(QueueWindowTest, TheButtonsFollowTheClickedRowsAndChangeTheirJobs) {
    buildAndShow();
    fillQueue();
    // One job of five is completed. The bytes are 0.4 MB of 1 MB from the running job and 2 MB of
    // 2 MB from the completed one, which makes 2.4 of 3.0; the other three were given no progress.
    EXPECT_EQ(controller->queueSummary->text(), "1 of 5 files, 2.4 MB of 3.0 MB, 1 failed");
    EXPECT_TRUE(controller->removeFinishedJobsButton->isEnabled());
    EXPECT_FALSE(controller->cancelJobsButton->isEnabled()) << "nothing selected";

    clickRows({1});
    EXPECT_TRUE(controller->pauseJobsButton->isEnabled());
    EXPECT_FALSE(controller->resumeJobsButton->isEnabled());
    QTest::mouseClick(controller->pauseJobsButton, Qt::LeftButton);
    EXPECT_EQ(stateOfRow(1), JobState::Paused);
    // No row is clicked again between the two presses, so this also shows that the selection
    // outlives the table's update and the buttons follow the new state.
    EXPECT_TRUE(controller->resumeJobsButton->isEnabled());
    QTest::mouseClick(controller->resumeJobsButton, Qt::LeftButton);
    // Resuming puts the job back in line and not straight into the running state.
    EXPECT_EQ(stateOfRow(1), JobState::Queued);

    clickRows({3});
    EXPECT_TRUE(controller->retryJobsButton->isEnabled());
    EXPECT_FALSE(controller->cancelJobsButton->isEnabled());
    QTest::mouseClick(controller->retryJobsButton, Qt::LeftButton);
    EXPECT_EQ(stateOfRow(3), JobState::Queued);

    // A queued and a paused job together: Cancel has to act on the whole selection and not just on
    // the row clicked last.
    clickRows({0, 2});
    QTest::mouseClick(controller->cancelJobsButton, Qt::LeftButton);
    EXPECT_EQ(stateOfRow(0), JobState::Canceled);
    EXPECT_EQ(stateOfRow(2), JobState::Canceled);

    QTest::mouseClick(controller->removeFinishedJobsButton, Qt::LeftButton);
    // Rows 0 and 2 were canceled and row 4 was completed, so three of the five go.
    EXPECT_EQ(controller->queueTable->model()->rowCount(), 2); // rows 1 and 3, queued again
    EXPECT_FALSE(controller->removeFinishedJobsButton->isEnabled());
}

// The painted window: the failed row's texts are in the error colour, the others are not. With
// ZORVIFTP_QUEUE_PICTURE set, the picture is also written there for a look by eye.
TEST_F(QueueWindowTest, AFailedRowIsPaintedInTheErrorColour) {
    buildAndShow();
    // Set before the queue is filled, because filling ends with the update that shows the speeds.
    // The function looks at ids only when it is called, and at(1) would throw before the second
    // job is in.
    controller->jobSpeedSource = [this](std::uint64_t id) { return id == ids.at(1) ? 250'000.0 : 0.0; };
    fillQueue();
    settle();
    const QAbstractItemModel* model = controller->queueTable->model();
    const auto text = [model](int row, const char* column) {
        return model->index(row, ZorviQueueTableDataSource::columnForIdentifier(QString::fromLatin1(column)))
            .data()
            .toString();
    };
    EXPECT_EQ(text(1, "speed"), "250 KB/s");
    // 600 000 bytes remain at 250 000 a second, which is 2.4 seconds and is rounded up to 3. The
    // summary below says the same, as only this job has a speed.
    EXPECT_EQ(text(1, "timeLeft"), "about 3 s");
    EXPECT_EQ(controller->queueSummary->text(),
              "1 of 5 files, 2.4 MB of 3.0 MB, 250 KB/s, about 3 s left, 1 failed");
    const QImage picture = window()->grab().toImage();
    if (const QString path = qEnvironmentVariable("ZORVIFTP_QUEUE_PICTURE"); !path.isEmpty()) {
        EXPECT_TRUE(picture.save(path, "PNG")) << path.toStdString();
    }
    QTableView* table = controller->queueTable;
    // Despite the variable's name this is the "file" column, so the colour is looked for in the
    // job's name.
    const int reason = ZorviQueueTableDataSource::columnForIdentifier(QStringLiteral("file"));
    const auto reddishPixels = [&](int row) {
        QRect cell = table->visualRect(table->model()->index(row, reason));
        // visualRect() is relative to the viewport while the picture covers the whole window, so
        // the cell is moved into window coordinates first. One pixel of the picture is taken as
        // one point of the window.
        cell.moveTopLeft(table->viewport()->mapTo(window(), cell.topLeft()));
        int count = 0;
        for (int y = cell.top(); y <= cell.bottom(); ++y) {
            for (int x = cell.left(); x <= cell.right(); ++x) {
                const QColor colour = picture.pixelColor(x, y);
                // Red must exceed both green and blue by more than 60. A pixel of 230, 90, 80
                // counts, while a grey of 200, 200, 200 doesn't, so ordinary text and the stripes
                // add nothing.
                count += colour.red() > colour.green() + 60 && colour.red() > colour.blue() + 60 ? 1 : 0;
            }
        }
        return count;
    };
    // More than ten pixels are asked for, so a few stray ones can't pass for a text. The other
    // rows must have none at all.
    EXPECT_GT(reddishPixels(3), 10) << "the failed row's name is not in the error colour";
    for (const int row : {0, 1, 2, 4}) {
        EXPECT_EQ(reddishPixels(row), 0) << row;
    }
}

TEST_F(QueueWindowTest, TheDeleteKeyCancelsTheSelectedUnfinishedJobsAndLeavesFinishedOnes) {
    buildAndShow();
    fillQueue();
    // One running and one completed job, so the same key press must act on the first and pass over
    // the second.
    clickRows({1, 4});
    QTableView* table = controller->queueTable;
    table->setFocus();
    QTest::keyClick(table, Qt::Key_Delete);
    EXPECT_EQ(stateOfRow(1), JobState::Canceled);
    EXPECT_EQ(stateOfRow(4), JobState::Completed);
    EXPECT_EQ(stateOfRow(0), JobState::Queued) << "not selected";
    // Canceling changes a job's state but keeps its row. Removing rows is left to a command of its
    // own.
    EXPECT_EQ(table->model()->rowCount(), 5);
}

TEST_F(QueueWindowTest, TheContextMenuOffersWhatTheSelectionAllows) {
    buildAndShow();
    fillQueue();
    clickRows({2});
    // The menu is built but never opened, so its items can be checked and triggered without a
    // popup. The pointer deletes it when the test ends.
    std::unique_ptr<QMenu> menu(detail::buildQueueContextMenu(*controller, window()));
    const struct {
        const char* name;
        // The expected values are for the paused row 2. Removing finished jobs and clearing are
        // enabled as well, since they go by what the queue holds and not by the selected row.
        bool enabled;
    } items[] = {{"cancelJobsItem", true}, {"pauseJobsItem", false},         {"resumeJobsItem", true},
                 {"retryJobsItem", false}, {"removeFinishedJobsItem", true}, {"clearQueueItem", true}};
    for (const auto& item : items) {
        QAction* action = menuItem(menu.get(), item.name);
        ASSERT_NE(action, nullptr) << item.name;
        EXPECT_EQ(action->isEnabled(), item.enabled) << item.name;
    }
    menuItem(menu.get(), "resumeJobsItem")->trigger();
    EXPECT_EQ(stateOfRow(2), JobState::Queued);

    // A right click on a row opens the same menu over the table.
    QTableView* table = controller->queueTable;
    ASSERT_EQ(table->contextMenuPolicy(), Qt::CustomContextMenu);
    clickRows({3});
    // The signal is sent by hand, with a position in viewport coordinates. The lines below need it
    // to return while the menu is still open, so a handler that waits for the menu to close would
    // block the test here.
    Q_EMIT table->customContextMenuRequested(rowCentre(*table, 3));
    auto* shown = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    ASSERT_NE(shown, nullptr) << "no menu opened";
    QAction* retryItem = menuItem(shown, "retryJobsItem");
    ASSERT_NE(retryItem, nullptr);
    EXPECT_TRUE(retryItem->isEnabled());
    retryItem->trigger();
    // Triggering an action from code doesn't close its menu, so the popup is closed explicitly
    // before the result is checked.
    shown->close();
    EXPECT_EQ(stateOfRow(3), JobState::Queued);
}

TEST_F(QueueWindowTest, PreferencesOpenFromTheirShortcutAndSaveTheTransferSettings) {
    buildAndShow();
    std::vector<storage::AppSettings> heard;
    controller->transferSettingsDidChange = [&heard](const storage::AppSettings& settings) {
        heard.push_back(settings);
    };
    const storage::AppSettings before = controller->appSettings();
    // The answer must be ready before the key is pressed, because the dialog is answered from the
    // script while the shortcut is being handled.
    ScriptedAnswer answer;
    answer.expectedTitle = QStringLiteral("Preferences");
    answer.button = 0;
    answer.onAccessory = [&before](QWidget* form) {
        auto* concurrent = form->findChild<QSpinBox*>(QStringLiteral("concurrentTransfersField"));
        ASSERT_NE(concurrent, nullptr);
        // Picks a number that surely differs from the current one, 5 if it is 4 and otherwise 4,
        // so that saving always has a change to report.
        concurrent->setValue(before.concurrentTransfers == 4 ? 5 : 4);
    };
    dialogs->answer(answer);
    window()->activateWindow();
    // Shortcuts work only in the active window, so the key must not be sent before the window is
    // active.
    ASSERT_TRUE(QTest::qWaitForWindowActive(window()));
    QTest::keyClick(window(), Qt::Key_Comma, Qt::ControlModifier);
    EXPECT_EQ(dialogs->pendingAnswerCount(), 0U) << "Ctrl+, did not open the preferences";
    // Exactly one notice for one save. ASSERT also protects the heard[0] that follows.
    ASSERT_EQ(heard.size(), 1U);
    EXPECT_EQ(heard[0].concurrentTransfers, before.concurrentTransfers == 4 ? 5 : 4);
    EXPECT_EQ(controller->appSettings(), heard[0]);
}

TEST_F(QueueWindowTest, ClosingWhileJobsRunAsksAndKeepingTheWindowOpenKeepsIt) {
    buildAndShow();
    fillQueue();
    // Button 1 keeps the window open and button 0, used in the next test, stops the transfers.
    dialogs->pressButton(1, QStringLiteral("Transfers are still running"));
    // close() returns false when the window refuses its close event, so the refusal shows in the
    // result as well as in the window staying visible.
    EXPECT_FALSE(window()->close());
    EXPECT_TRUE(window()->isVisible());
    EXPECT_EQ(stateOfRow(1), JobState::Running);
    EXPECT_EQ(dialogs->asked().size(), 1U);
}

// Passes when the event loop returns; a loop that never ends fails it by the test's time-out.
TEST_F(QueueWindowTest, StoppingTheTransfersAndQuittingEndsTheEventLoop) {
    buildAndShow();
    fillQueue();
    QApplication::setQuitOnLastWindowClosed(false);
    dialogs->pressButton(0, QStringLiteral("Transfers are still running"));
    // The command must run inside the event loop, as quitting before exec() does nothing. The
    // scripted answer above is already waiting by then.
    QTimer::singleShot(0, window(), [this] { shell.menu.quit->trigger(); });
    EXPECT_EQ(QApplication::exec(), 0);
    EXPECT_FALSE(window()->isVisible());
    // Only the queued, running and paused jobs had something left to stop. The failed and the
    // completed one were already finished and aren't checked.
    for (const int row : {0, 1, 2}) {
        EXPECT_EQ(stateOfRow(row), JobState::Canceled) << row;
    }
}

} // namespace
} // namespace zorviftp::app::testing
