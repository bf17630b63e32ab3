// The queue controls: which the selection allows, what each does to the selected jobs through the
// controls seam, and the question when the window closes while jobs are unfinished.
#include "controller_fixture.h"
#include "controller_test_environment.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QWidget>

#include <memory>
#include <string>
#include <vector>

namespace {

using zorviftp::app::AlertStyle;
using zorviftp::app::QueueControlAvailability;
using zorviftp::app::ZorviFtpShellController;
using zorviftp::app::ZorviQueueTableDataSource;
using zorviftp::app::testing::TestServices;
using zorviftp::transfer::JobState;
using zorviftp::transfer::JobType;

// A queue holding one job in each state the controls care about, shown in a table with the buttons.
class QueueControlsTest : public ::testing::Test {
protected:
    // Runs before each test, so a test can pause, cancel or remove jobs without affecting the next
    // one. The order matters: the table needs its model before rows can be selected, and the
    // controller needs the widgets before the reload near the end fills and updates them.
    void SetUp() override {
        controller = services.makeController();
        // The rows below are the queue's own, not jobs of the transfer service: the controls act on
        // the queue's transitions, as the seam allows.
        controller->queueControls = zorviftp::app::queueControlsOver(queue());
        table = new QTableView(&window);
        table->setSelectionBehavior(QAbstractItemView::SelectRows);
        table->setSelectionMode(QAbstractItemView::ExtendedSelection);
        // The table is the model's parent and the window is the table's, so the window frees both;
        // the controller is handed plain pointers to them.
        auto* model = new ZorviQueueTableDataSource(table);
        model->attachToTable(table);
        controller->queueTable = table;
        controller->queueTableDataSource = model;
        controller->statusBanner = new QWidget(&window);
        controller->statusLabel = new QLabel(controller->statusBanner);
        // Looping over the addresses of the members lets one line create all six buttons and still
        // leave each in its own named pointer, which the assignments below hand to the controller.
        for (QPushButton** button : {&cancel, &pause, &resume, &retry, &removeFinished, &clear}) {
            *button = new QPushButton(&window);
        }
        controller->cancelJobsButton = cancel;
        controller->pauseJobsButton = pause;
        controller->resumeJobsButton = resume;
        controller->retryJobsButton = retry;
        controller->removeFinishedJobsButton = removeFinished;
        controller->clearQueueButton = clear;

        // The order of this list is the row order the tests rely on: the job enqueued at position
        // n has its id in ids[n] and is expected in table row n. A state inserted in the middle
        // would shift the row numbers used in every test.
        for (const JobState state : {JobState::Queued, JobState::Running, JobState::Paused, JobState::Failed,
                                     JobState::Canceled, JobState::Completed}) {
            const auto id = queue().enqueue(JobType::Upload, "sftp", "/home/a/" + std::to_string(int(state)),
                                            "/pub/", 1, 3);
            ids.push_back(id);
            // Each job starts out queued and is moved on by the queue's own transitions, with each
            // result checked, so a refused transition shows up here and not as a puzzling failure
            // later. Queued needs no step and falls to the default.
            switch (state) {
            case JobState::Running:
                EXPECT_TRUE(queue().simulateProgress(id, 1, 10));
                break;
            case JobState::Paused:
                EXPECT_TRUE(queue().pause(id));
                break;
            case JobState::Failed:
                EXPECT_TRUE(queue().complete(id, false, "connection lost"));
                break;
            case JobState::Canceled:
                EXPECT_TRUE(queue().cancel(id));
                break;
            case JobState::Completed:
                EXPECT_TRUE(queue().complete(id, true, ""));
                break;
            default:
                break;
            }
        }
        // The jobs were put straight into the queue, not through the controller, so the table has
        // to be told to show them before a test selects rows by number.
        controller->reloadQueueSummary();
        window.show();
    }

    // The controller's own queue, by reference: a change made here is one the controller sees, and
    // the reference is good only as long as the controller lives.
    zorviftp::transfer::TransferQueue& queue() { return controller->_transferQueue.queue(); }
    // Rows in the order above: 0 queued, 1 running, 2 paused, 3 failed, 4 canceled, 5 completed.
    void select(std::initializer_list<int> rows) {
        // The Select flag below adds to what is already selected, so without this a second call in
        // the same test would act on the rows of both calls.
        table->clearSelection();
        for (const int row : rows) {
            table->selectionModel()->select(table->model()->index(row, 0),
                                            QItemSelectionModel::Select | QItemSelectionModel::Rows);
        }
        // Called directly so that the buttons match the new selection by the time the test looks
        // at them.
        controller->refreshQueueControlState();
    }
    [[nodiscard]] JobState stateOfRow(int row) const {
        // Looks the job up by id, not by table position, so the answer stays right after rows have
        // been removed. A removed job has no state: that is recorded as a failure, and the Queued
        // returned below only lets the test run on.
        const std::optional<JobState> state =
            controller->_transferQueue.queue().stateOf(ids.at(std::size_t(row)));
        if (!state) {
            ADD_FAILURE() << "row " << row << " is gone";
        }
        return state.value_or(JobState::Queued);
    }
    [[nodiscard]] QString status() const { return controller->statusLabel->text(); }

    // Members are destroyed from the last to the first: the window with its child widgets, then
    // the controller, then these services.
    TestServices services;
    std::unique_ptr<ZorviFtpShellController> controller;
    QWidget window;
    QTableView* table = nullptr;
    QPushButton* cancel = nullptr;
    QPushButton* pause = nullptr;
    QPushButton* resume = nullptr;
    QPushButton* retry = nullptr;
    QPushButton* removeFinished = nullptr;
    QPushButton* clear = nullptr;
    std::vector<std::uint64_t> ids;
};

// A control is enabled as soon as one selected job allows it. With rows 2 and 3 the paused job
// gives Cancel and Resume, the failed one gives Retry, and Pause stays off because neither can be
// paused.
TEST_F(QueueControlsTest, TheSelectedStatesEnableTheControls) {
    const struct {
        std::initializer_list<int> rows;
        QueueControlAvailability expected; // cancel, pause, resume, retry, removeFinished, clear
    } cases[] = {
        {{}, {false, false, false, false, true, true}},  {{0}, {true, true, false, false, true, true}},
        {{1}, {true, true, false, false, true, true}},   {{2}, {true, false, true, false, true, true}},
        {{3}, {false, false, false, true, true, true}},  {{4}, {false, false, false, true, true, true}},
        {{5}, {false, false, false, false, true, true}}, {{2, 3}, {true, false, true, true, true, true}},
    };
    for (const auto& c : cases) {
        select(c.rows);
        SCOPED_TRACE(::testing::Message() << "rows selected: " << c.rows.size());
        EXPECT_EQ(controller->queueControlAvailability(), c.expected);
        EXPECT_EQ(cancel->isEnabled(), c.expected.cancel);
        EXPECT_EQ(pause->isEnabled(), c.expected.pause);
        EXPECT_EQ(resume->isEnabled(), c.expected.resume);
        EXPECT_EQ(retry->isEnabled(), c.expected.retry);
        // These two do not depend on the selection: rows 3 to 5 are finished throughout this test,
        // so there is something to remove even with no row selected.
        EXPECT_TRUE(removeFinished->isEnabled());
        EXPECT_TRUE(clear->isEnabled());
    }
}

TEST_F(QueueControlsTest, EachControlChangesTheSelectedJobsOnly) {
    // Row 2 is paused already but not selected, so the message below counts two jobs, not three.
    select({1, 0});
    controller->pauseSelectedJobs();
    EXPECT_EQ(stateOfRow(0), JobState::Paused);
    EXPECT_EQ(stateOfRow(1), JobState::Paused);
    EXPECT_EQ(stateOfRow(2), JobState::Paused);
    EXPECT_EQ(status(), QString::fromUtf8("\u2139\uFE0F Transfers paused: 2."));
    // The selection stays on the same jobs, now paused: Resume is what they allow.
    EXPECT_TRUE(resume->isEnabled());
    EXPECT_FALSE(pause->isEnabled());

    // Resuming leads back to Queued for both jobs, including row 1, which was running before the
    // pause.
    controller->resumeSelectedJobs();
    EXPECT_EQ(stateOfRow(0), JobState::Queued);
    EXPECT_EQ(stateOfRow(1), JobState::Queued);
    EXPECT_EQ(stateOfRow(2), JobState::Paused) << "not selected";

    select({3});
    controller->retrySelectedJobs();
    EXPECT_EQ(stateOfRow(3), JobState::Queued);
    EXPECT_EQ(status(), QString::fromUtf8("\u2139\uFE0F Transfers queued again: 1."));

    select({2});
    controller->cancelSelectedJobs();
    EXPECT_EQ(stateOfRow(2), JobState::Canceled);

    select({5});
    controller->cancelSelectedJobs(); // a completed job stays completed
    EXPECT_EQ(stateOfRow(5), JobState::Completed);
    EXPECT_TRUE(status().endsWith("None of the selected transfers can be canceled."))
        << status().toStdString();
}

// Failed and canceled jobs count as finished along with completed ones, so rows 3 to 5 go. Row 3
// was selected and drops out of the selection, while row 0 stays selected.
TEST_F(QueueControlsTest, RemovingFinishedJobsKeepsTheUnfinishedAndTheirSelection) {
    select({0, 3});
    controller->removeFinishedJobs();
    std::vector<std::uint64_t> left;
    for (const auto& job : queue().snapshot()) {
        left.push_back(job.id);
    }
    EXPECT_EQ(left, (std::vector<std::uint64_t>{ids[0], ids[1], ids[2]}));
    EXPECT_EQ(table->model()->rowCount(), 3);
    EXPECT_EQ(controller->selectedJobIds(), std::vector<std::uint64_t>{ids[0]});
    EXPECT_FALSE(removeFinished->isEnabled());

    // Clearing also takes the unfinished jobs, the running one among them, which Remove Finished
    // had left.
    controller->clearTransferQueue();
    EXPECT_TRUE(queue().snapshot().empty());
    EXPECT_FALSE(clear->isEnabled());
    EXPECT_FALSE(cancel->isEnabled());
}

// The Delete key cancels what can be canceled; finished rows stay for Remove Finished.
TEST_F(QueueControlsTest, TheDeleteKeyCancelsTheSelectedUnfinishedJobs) {
    select({2, 5});
    controller->deleteKeyOnQueueTable();
    EXPECT_EQ(stateOfRow(2), JobState::Canceled);
    EXPECT_EQ(stateOfRow(5), JobState::Completed);
    EXPECT_EQ(table->model()->rowCount(), 6);

    select({5});
    // Cancel on this same selection would report that nothing can be canceled; the key must leave
    // the status text as it was.
    const QString before = status();
    controller->deleteKeyOnQueueTable();
    EXPECT_EQ(status(), before) << "only finished rows: nothing happens";
}

TEST_F(QueueControlsTest, TheControlsGoThroughTheSeam) {
    std::vector<std::string> calls;
    // Only these two functions are replaced. The true returned here reports a successful cancel
    // although no job changes, which is how the last check can tell the seam from the queue.
    controller->queueControls.cancel = [&calls](std::uint64_t id) {
        calls.push_back("cancel " + std::to_string(id));
        return true;
    };
    controller->queueControls.removeFinished = [&calls] { calls.push_back("remove finished"); };
    select({0, 1});
    controller->cancelSelectedJobs();
    controller->removeFinishedJobs();
    // One call for each selected job, in row order, but a single call without an id for removing
    // the finished ones.
    EXPECT_EQ(calls, (std::vector<std::string>{"cancel " + std::to_string(ids[0]),
                                               "cancel " + std::to_string(ids[1]), "remove finished"}));
    EXPECT_EQ(stateOfRow(0), JobState::Queued) << "the queue itself was not touched";
}

// ---- Closing the window while jobs are unfinished -----------------------------------------------------

TEST_F(QueueControlsTest, ClosingWithUnfinishedJobsAsksAndKeepingTheWindowChangesNothing) {
    // The number is the position in the button list checked below: 1 keeps the window open, 0
    // stops the transfers and quits.
    services.dialogs->pressButton(1, QStringLiteral("Transfers are still running"));
    EXPECT_FALSE(controller->shouldCloseWindow());
    ASSERT_EQ(services.dialogs->asked().size(), 1U);
    EXPECT_EQ(services.dialogs->asked()[0].buttons,
              QStringList({"Stop the transfers and quit", "Keep the window open"}));
    EXPECT_EQ(services.dialogs->asked()[0].style, AlertStyle::Warning);
    EXPECT_EQ(stateOfRow(1), JobState::Running);
}

TEST_F(QueueControlsTest, StoppingAndQuittingStopsEveryUnfinishedJob) {
    int stops = 0;
    services.dialogs->pressButton(0, QStringLiteral("Transfers are still running"));
    EXPECT_TRUE(controller->shouldCloseWindow());
    for (const int row : {0, 1, 2}) {
        EXPECT_EQ(stateOfRow(row), JobState::Canceled) << row;
    }
    EXPECT_EQ(stateOfRow(5), JobState::Completed);

    // Nothing unfinished is left: no question; through the seam the service's stop is what runs.
    controller->queueControls.stopAllForQuit = [&stops] { ++stops; };
    EXPECT_TRUE(controller->shouldCloseWindow());
    // The dialogs keep a running list of questions, so a size of one means the second close added
    // none.
    EXPECT_EQ(services.dialogs->asked().size(), 1U);
    EXPECT_EQ(stops, 0);

    // All jobs have ended by now, so the answer is forced to true to bring the question back; the
    // stop function then runs once, after button 0 is pressed.
    controller->queueControls.hasUnfinishedJobs = [] { return true; };
    services.dialogs->pressButton(0);
    EXPECT_TRUE(controller->shouldCloseWindow());
    EXPECT_EQ(stops, 1);
}

} // namespace
