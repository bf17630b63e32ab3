// The queue presentation: the overall progress line, the rows of the queue table with their titled
// columns, failure looks and painted progress bars, speeds and time left, the selection kept through
// reloads, clearing the queue, and the model's conformance.
#include "controller_fixture.h"
#include "controller_test_environment.h"

#include "app/controller/job_speed_meter.h"
#include "app/controller/queue_texts.h"

#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QHeaderView>
#include <QIcon>
#include <QImage>
#include <QItemSelectionModel>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QWidget>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;
using zorviftp::app::JobSpeedMeter;
using zorviftp::app::ManualClock;
using zorviftp::app::ZorviFtpShellController;
using zorviftp::app::ZorviQueueRow;
using zorviftp::app::ZorviQueueTableDataSource;
using zorviftp::app::testing::TestServices;
using zorviftp::transfer::JobState;
using zorviftp::transfer::JobType;

// The transfer area as the main window builds it, on a clock that moves only when the test says so.
class QueueArea : public ::testing::Test {
protected:
    // Builds each test's widgets and hands them to the controller the way the main window would.
    // The widgets are children of window, which deletes them; the controller is only given
    // pointers, which tests may set to null or swap.
    void SetUp() override {
        // The clock has to be in services before makeController runs, so that the controller is
        // built on the clock the test holds.
        services.clock = clock;
        controller = services.makeController();
        summary = new QLabel(&window);
        clearButton = new QPushButton(&window);
        table = new QTableView(&window);
        // The height matters to the scrolling test: 220 pixels hold fewer than ten rows of 24
        // pixels.
        table->setGeometry(0, 40, 1200, 220);
        table->verticalHeader()->hide();
        table->verticalHeader()->setDefaultSectionSize(24);
        table->setSelectionBehavior(QAbstractItemView::SelectRows);
        auto* model = new ZorviQueueTableDataSource(table);
        model->attachToTable(table);
        table->horizontalHeader()->setStretchLastSection(true);
        controller->queueSummary = summary;
        controller->clearQueueButton = clearButton;
        controller->queueTable = table;
        controller->queueTableDataSource = model;
        window.resize(1210, 280);
        // The window is really shown so that viewport widths, cell rectangles, scrolling and
        // grabbed pixels have real values to check.
        window.show();
    }

    // Returns the new job's id. Ids count up from 1 in each fresh fixture, and later tests rely on
    // that when they name jobs 2 or 35 by number. The protocol and the last two arguments are the
    // same for each job here.
    std::uint64_t enqueue(JobType type, const std::string& local, const std::string& remote) {
        return queue().enqueue(type, "sftp", local, remote, 1, 3);
    }
    // Reaches the controller's own queue, so tests can push jobs from state to state without a
    // transfer. After such changes they call reloadQueueSummary before reading the widgets.
    zorviftp::transfer::TransferQueue& queue() { return controller->_transferQueue.queue(); }
    // Reads the data source directly, not through the table, so it still works when a test has set
    // controller->queueTable to null.
    [[nodiscard]] const QList<ZorviQueueRow>& rows() const {
        return controller->queueTableDataSource->items();
    }
    // Finds the column by its identifier, so the tests that use it don't depend on the order of
    // the columns.
    [[nodiscard]] QVariant cell(int row, const char* column, int role = Qt::DisplayRole) const {
        return table->model()
            ->index(row, ZorviQueueTableDataSource::columnForIdentifier(QString::fromLatin1(column)))
            .data(role);
    }

    // Members are destroyed in reverse order: window with its child widgets first, then the
    // controller, then the services and last the clock.
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    TestServices services;
    std::unique_ptr<ZorviFtpShellController> controller;
    QWidget window;
    QLabel* summary = nullptr;
    QPushButton* clearButton = nullptr;
    QTableView* table = nullptr;
};

TEST_F(QueueArea, AnEmptyQueueSaysSoAndDisablesClearing) {
    // Switched on first, so that the check for a disabled button can only pass if the reload
    // switched it off.
    clearButton->setEnabled(true);
    controller->reloadQueueSummary();
    EXPECT_EQ(summary->text(), QStringLiteral("No transfers"));
    EXPECT_FALSE(clearButton->isEnabled());
    EXPECT_EQ(table->model()->rowCount(), 0);
}

TEST_F(QueueArea, TheColumnsAreTitledAndTheLastOneStretches) {
    const QStringList titles{"Direction", "Name",      "Size",  "Progress",
                             "Speed",     "Time left", "State", "Reason"};
    // The titles are compared by position below, so a missing or extra column stops the test here.
    ASSERT_EQ(table->model()->columnCount(), titles.size());
    for (int column = 0; column < titles.size(); ++column) {
        EXPECT_EQ(table->model()->headerData(column, Qt::Horizontal).toString(), titles.at(column));
    }
    enqueue(JobType::Upload, "/home/a/a.txt", "/pub/a.txt");
    controller->reloadQueueSummary();
    const QHeaderView* header = table->horizontalHeader();
    const int last = int(titles.size()) - 1;
    // The last section's start plus its width is where the row ends. With no sideways scrolling,
    // that must be the viewport's right edge.
    EXPECT_EQ(header->sectionPosition(last) + header->sectionSize(last), table->viewport()->width())
        << "the row stops short of the table's edge";
}

TEST_F(QueueArea, EveryStateBecomesARowWithItsTexts) {
    // The first six fields drive the queue and the last five are the texts expected in the row.
    // The reason does both: it is passed to complete or skip and must come back in its column.
    struct Job {
        JobType type;
        std::string local;
        std::string remote;
        JobState state;
        std::uint64_t transferred;
        // A total of 0 means no progress is reported for the job, and its size cell is then
        // expected to be empty.
        std::uint64_t total;
        QString direction;
        QString file;
        QString size;
        QString status;
        QString reason;
    };
    // Uploads are named after the local path and downloads after the remote one: the download of
    // /pub/x.jpg to y.jpg shows x.jpg. A path that ends in a slash has no last part to show, so it
    // appears whole, as /home/a/folder/ does. Sizes are decimal, so 2048 bytes read 2.0 KB.
    const std::vector<Job> jobs{
        {JobType::Upload, "/home/a/photo.jpg", "/pub/x.jpg", JobState::Completed, 1'500'000, 1'500'000,
         "Upload", "photo.jpg", "1.5 MB", "Completed", ""},
        {JobType::Download, "/home/a/y.jpg", "/pub/x.jpg", JobState::Running, 1024, 2048, "Download", "x.jpg",
         "2.0 KB", "Running", ""},
        {JobType::Upload, "/home/a/folder/", "/pub/folder", JobState::Skipped, 0, 0, "Upload",
         "/home/a/folder/", "", "Skipped", "exists on the server"},
        {JobType::Download, "/tmp/d", "/pub/dir/", JobState::Failed, 819, 2048, "Download", "/pub/dir/",
         "2.0 KB", "Failed", "sftp download: connection lost"},
        {JobType::Upload, "/home/a/notes.txt", "/pub/notes.txt", JobState::Paused, 0, 0, "Upload",
         "notes.txt", "", "Paused", ""},
        {JobType::Download, "/home/a/big.iso", "/pub/big.iso", JobState::Canceled, 0, 0, "Download",
         "big.iso", "", "Canceled", ""},
        {JobType::Upload, "/home/a/report.pdf", "/pub/", JobState::Queued, 0, 0, "Upload", "report.pdf", "",
         "Queued", ""},
    };
    for (const Job& job : jobs) {
        const auto id = enqueue(job.type, job.local, job.remote);
        ASSERT_NE(id, 0U);
        if (job.total > 0) {
            // Reporting progress is also what moves a queued job to Running; no other call does so
            // in this test.
            ASSERT_TRUE(queue().simulateProgress(id, job.transferred, job.total));
        }
        switch (job.state) {
        case JobState::Completed:
            ASSERT_TRUE(queue().complete(id, true, ""));
            break;
        case JobState::Failed:
            ASSERT_TRUE(queue().complete(id, false, job.reason.toStdString()));
            break;
        case JobState::Skipped:
            ASSERT_TRUE(queue().skip(id, job.reason.toStdString()));
            break;
        case JobState::Paused:
            ASSERT_TRUE(queue().pause(id));
            break;
        case JobState::Canceled:
            ASSERT_TRUE(queue().cancel(id));
            break;
        // Running and Queued end up here. The running job got its state from simulateProgress
        // above, and a queued one is left as enqueue made it.
        default:
            break;
        }
    }

    controller->reloadQueueSummary();

    EXPECT_TRUE(clearButton->isEnabled());
    // The snapshot lists the jobs in the order they were enqueued, so index i means the same job
    // in jobs, in items and in the table.
    const auto items = queue().snapshot();
    ASSERT_EQ(table->model()->rowCount(), int(jobs.size()));
    // Row 0 is the completed job, so its text colour serves as the normal one that failed rows
    // must differ from.
    const QVariant normalColour = cell(0, "file", Qt::ForegroundRole);
    for (std::size_t i = 0; i < jobs.size(); ++i) {
        SCOPED_TRACE(jobs[i].local);
        const int row = int(i);
        EXPECT_EQ(cell(row, "direction").toString(), jobs[i].direction);
        EXPECT_EQ(cell(row, "file").toString(), jobs[i].file);
        EXPECT_EQ(cell(row, "size").toString(), jobs[i].size);
        EXPECT_EQ(cell(row, "status").toString(), jobs[i].status);
        EXPECT_EQ(cell(row, "reason").toString(), jobs[i].reason);
        EXPECT_DOUBLE_EQ(cell(row, "progress").toDouble(), items[i].progress);
        // The row carries its job's id under a role of its own, which links a cell back to the
        // queue without reading its text.
        EXPECT_EQ(cell(row, "file", ZorviQueueTableDataSource::JobIdRole).toULongLong(), items[i].id);
        // Speed and time left belong to running jobs only; this one has made no measurable progress yet.
        EXPECT_EQ(cell(row, "speed").toString(), QString());
        EXPECT_EQ(cell(row, "timeLeft").toString(), QString());
        // Only the end of the tooltip is fixed, so the words before the timestamp may change
        // without breaking this test.
        EXPECT_TRUE(cell(row, "status", Qt::ToolTipRole)
                        .toString()
                        .endsWith(QString::fromStdString(items[i].timestamp)));
        const bool failed = jobs[i].state == JobState::Failed;
        // The icon is missing exactly when the job did not fail, so this one line checks both the
        // failed row and the others.
        EXPECT_EQ(cell(row, "status", Qt::DecorationRole).value<QIcon>().isNull(), !failed);
        if (failed) {
            for (const char* column : {"direction", "file", "status", "reason"}) {
                EXPECT_NE(cell(row, column, Qt::ForegroundRole), normalColour) << column;
            }
        }
    }
    // Five of the seven jobs count as files. The few kilobytes of the small jobs vanish in the
    // rounding: 1,500,000 and 1,024 bytes together still read 1.5 MB. No speed or time left
    // appears, since no speed has been measured.
    EXPECT_EQ(summary->text(), QStringLiteral("1 of 5 files, 1.5 MB of 1.5 MB, 1 failed"));
}

TEST_F(QueueArea, ARunningJobShowsItsSpeedAndTimeLeftAndTheOverallLineAddsThemUp) {
    const auto done = enqueue(JobType::Upload, "/home/a/done.bin", "/pub/done.bin");
    const auto running = enqueue(JobType::Download, "/home/a/big.bin", "/pub/big.bin");
    const auto waiting = enqueue(JobType::Upload, "/home/a/later.bin", "/pub/later.bin");
    const auto failed = enqueue(JobType::Upload, "/home/a/bad.bin", "/pub/bad.bin");
    ASSERT_TRUE(queue().simulateProgress(done, 20'000'000, 20'000'000));
    ASSERT_TRUE(queue().complete(done, true, ""));
    ASSERT_TRUE(queue().complete(failed, false, "refused"));
    (void)waiting;

    ASSERT_TRUE(queue().simulateProgress(running, 10'000'000, 100'000'000));
    // This reload takes the first sample, 10 MB at the starting time. A single sample gives no
    // speed, so without it the reload after the clock moves would have nothing to compare with.
    controller->reloadQueueSummary();
    clock->advance(2s);
    ASSERT_TRUE(queue().simulateProgress(running, 34'600'000, 100'000'000));
    controller->reloadQueueSummary();

    // 24.6 MB in 2 s; 65.4 MB left at 12.3 MB/s take 5.3 s.
    EXPECT_EQ(cell(1, "speed").toString(), QStringLiteral("12.3 MB/s"));
    EXPECT_EQ(cell(1, "timeLeft").toString(), QStringLiteral("about 6 s"));
    // From 100 units up the decimal is dropped, so this is not 100.0 MB.
    EXPECT_EQ(cell(1, "size").toString(), QStringLiteral("100 MB"));
    // The bytes are 20 MB done plus 34.6 MB of the running job, out of 20 MB plus 100 MB. The
    // waiting and the failed job have no known size and add nothing to the bytes, yet both count
    // among the 4 files.
    EXPECT_EQ(summary->text(),
              QStringLiteral("1 of 4 files, 54.6 MB of 120 MB, 12.3 MB/s, about 6 s left, 1 failed"));

    // The service's speeds take the meter's place.
    controller->jobSpeedSource = [running](std::uint64_t id) { return id == running ? 654'000.0 : 0.0; };
    // Neither the clock nor the bytes have moved since the last reload, so the new figures can
    // only come from jobSpeedSource.
    controller->reloadQueueSummary();
    EXPECT_EQ(cell(1, "speed").toString(), QStringLiteral("654 KB/s"));
    // 65,400,000 bytes left at 654,000 bytes a second take exactly 100 s.
    EXPECT_EQ(cell(1, "timeLeft").toString(), QStringLiteral("about 1 min 40 s"));
}

TEST_F(QueueArea, TheSelectionSurvivesProgressAndNewJobs) {
    for (const char* name : {"/home/a/1", "/home/a/2", "/home/a/3"}) {
        enqueue(JobType::Upload, name, "/pub/");
    }
    controller->reloadQueueSummary();
    table->selectRow(1);
    // Row 1 holds the second job, whose id is 2. The selection is checked by job id, because row
    // selections don't outlive a model reset by themselves.
    ASSERT_EQ(controller->selectedJobIds(), std::vector<std::uint64_t>{2});

    // The jobs stay the same and only one value changes, so this is the reload that needs no new
    // rows.
    ASSERT_TRUE(queue().simulateProgress(2, 5, 10));
    controller->reloadQueueSummary();
    EXPECT_EQ(controller->selectedJobIds(), std::vector<std::uint64_t>{2});

    enqueue(JobType::Upload, "/home/a/4", "/pub/"); // a new row resets the model
    controller->reloadQueueSummary();
    EXPECT_EQ(controller->selectedJobIds(), std::vector<std::uint64_t>{2});
}

TEST_F(QueueArea, TheFirstRunningJobIsScrolledIntoViewWhenItChanges) {
    // Forty rows of 24 pixels are 960 pixels high. Row 34 starts 816 pixels down, well outside the
    // view until something scrolls to it.
    for (int i = 0; i < 40; ++i) {
        enqueue(JobType::Upload, "/home/a/" + std::to_string(i), "/pub/");
    }
    controller->reloadQueueSummary();
    // Ids start at 1 and rows at 0, so job 35 is in row 34. It is the only job with progress and
    // thus the first running one.
    ASSERT_TRUE(queue().simulateProgress(35, 1, 10));
    controller->reloadQueueSummary();
    // A row counts as visible when the centre of its cell in column 1 lies in the viewport;
    // visualRect already gives viewport coordinates.
    const auto visible = [this](int row) {
        return table->viewport()->rect().contains(table->visualRect(table->model()->index(row, 1)).center());
    };
    EXPECT_TRUE(visible(34));

    // The user scrolls away while the same job runs: the view stays where the user put it.
    table->scrollToTop();
    // More progress on the same job is not a change of the first running job, so this reload must
    // not scroll.
    ASSERT_TRUE(queue().simulateProgress(35, 2, 10));
    controller->reloadQueueSummary();
    EXPECT_FALSE(visible(34));
    EXPECT_TRUE(visible(0));
}

TEST_F(QueueArea, ANameThatIsNotTextShowsItem) {
    // The dot ends the hex escape; a letter from a to f in its place would be read as part of it.
    // 0xE9 opens a three-byte sequence in UTF-8, and the dot cannot continue one, so the name
    // fails to decode.
    enqueue(JobType::Upload, "/home/a/caf\xE9.txt", "/pub/cafe.txt"); // Latin-1 bytes, not UTF-8
    enqueue(JobType::Download, "/home/a/x", "/pub/\xE2\x82\xAC.txt"); // a valid UTF-8 euro sign
    controller->reloadQueueSummary();
    ASSERT_EQ(rows().size(), 2);
    // The whole name gives way to a fixed word, so neither an empty cell nor replacement
    // characters show up.
    EXPECT_EQ(rows().at(0).file, QStringLiteral("item"));
    EXPECT_EQ(rows().at(1).file, QString::fromUtf8("\u20AC.txt"));
}

TEST_F(QueueArea, MissingControlsAreLeftOutAndTheOthersStillFollowTheQueue) {
    enqueue(JobType::Upload, "/home/a/a.txt", "/pub/a.txt");
    controller->queueTable = nullptr; // rows need both the table and its data source
    controller->clearQueueButton = nullptr;
    controller->reloadQueueSummary();
    // The summary follows the queue although the table and the button are gone. The job's size is
    // unknown, so the line has no byte amounts.
    EXPECT_EQ(summary->text(), QStringLiteral("0 of 1 files"));
    // The data source is still set here, but without the table it gets no rows.
    EXPECT_TRUE(rows().isEmpty());

    controller->queueSummary = nullptr;
    // Now the table is back while the label and the button are null, the opposite case of the one
    // above.
    controller->queueTable = table;
    controller->reloadQueueSummary();
    EXPECT_EQ(rows().size(), 1);
}

TEST_F(QueueArea, ClearingEmptiesTheQueueAndTheNextJobKeepsCounting) {
    auto banner = new QWidget(&window);
    auto label = new QLabel(banner);
    // The fixture leaves the banner unset, so it is added here to catch the message that clearing
    // shows.
    controller->statusBanner = banner;
    controller->statusLabel = label;
    for (const char* name : {"/home/a/1", "/home/a/2", "/home/a/3"}) {
        enqueue(JobType::Upload, name, "/pub/");
    }
    controller->reloadQueueSummary();
    ASSERT_TRUE(clearButton->isEnabled());

    // Clearing must refresh the label, the button and the table itself: the checks below run
    // without another reload.
    controller->clearTransferQueue();

    EXPECT_TRUE(queue().snapshot().empty());
    EXPECT_EQ(summary->text(), QStringLiteral("No transfers"));
    EXPECT_FALSE(clearButton->isEnabled());
    EXPECT_EQ(table->model()->rowCount(), 0);
    EXPECT_EQ(label->text(), QString::fromUtf8("\u2705 Transfer queue cleared."));
    EXPECT_EQ(banner->property("statusLook").toString(), QStringLiteral("information"));

    // Jobs 1 to 3 are gone, but the count goes on at 4, so an id kept from before the clearing
    // cannot come to mean a new job.
    EXPECT_EQ(enqueue(JobType::Download, "/home/a/4", "/pub/4.txt"), 4U);
    controller->reloadQueueSummary();
    ASSERT_EQ(rows().size(), 1);
    EXPECT_EQ(rows().at(0).file, QStringLiteral("4.txt"));
}

TEST_F(QueueArea, TheProgressColumnIsPaintedAsABarFilledToTheJobsProgress) {
    const auto full = enqueue(JobType::Upload, "/home/a/full", "/pub/full");
    const auto part = enqueue(JobType::Upload, "/home/a/part", "/pub/part");
    // Never started, so its empty bar is the reference for the unfilled colour.
    enqueue(JobType::Upload, "/home/a/none", "/pub/none");
    // No progress was reported for this job, so completing it has to fill the bar by itself.
    ASSERT_TRUE(queue().complete(full, true, ""));
    ASSERT_TRUE(queue().simulateProgress(part, 40, 100));
    ASSERT_TRUE(queue().complete(part, false, "stopped")); // a failed job keeps its bar where it stopped
    controller->reloadQueueSummary();

    // The viewport is grabbed, not the whole table, because visualRect counts from the viewport's
    // corner. Cell positions then serve as pixel positions, given one image pixel per logical
    // pixel.
    const QImage image = table->viewport()->grab().toImage();
    const int column = ZorviQueueTableDataSource::columnForIdentifier("progress");
    // Picks the colour at a fraction of the cell's width, at half its height. In a cell 100 pixels
    // wide that starts at 300, a fraction of 0.2 reads x = 320.
    const auto sample = [&](int row, double fraction) {
        const QRect cell = table->visualRect(table->model()->index(row, column));
        return image.pixelColor(cell.left() + int(cell.width() * fraction), cell.center().y());
    };
    // Adds up the differences of the three channels, from 0 for equal colours to 765 for black
    // against white. Alpha is left out.
    const auto distance = [](const QColor& a, const QColor& b) {
        return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue());
    };
    // Both reference colours come from the same picture, so the test names no fixed colours and
    // holds under other styles.
    const QColor filled = sample(0, 0.5);
    const QColor empty = sample(2, 0.5);
    // This limit gives the next checks their meaning. With the two colours more than 60 apart, a
    // pixel within 20 of one is more than 40 from the other and cannot pass for both.
    EXPECT_GT(distance(filled, empty), 60) << "a full and an empty bar look alike";
    EXPECT_LT(distance(sample(0, 0.9), filled), 20);
    // The bar stopped at 40 of 100, so 0.2 lies in the filled part and 0.8 beyond it. The failed
    // job's fill must also match that of the completed one.
    EXPECT_LT(distance(sample(1, 0.2), filled), 20);
    EXPECT_LT(distance(sample(1, 0.8), empty), 20);
}

TEST(QueueTableModel, PassesTheItemModelTesterThroughResetsAndCellChanges) {
    ZorviQueueTableDataSource model;
    QStringList warnings;
    // A Qt message handler is a plain function pointer, so the lambda below can't capture the
    // list. It reaches it through this static pointer instead.
    static QStringList* sink = nullptr;
    sink = &warnings;
    const QtMessageHandler previous =
        qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& message) {
            // Debug and info messages may come from anywhere and are dropped; warnings and
            // anything graver are kept and fail the test at the end.
            if (type != QtDebugMsg && type != QtInfoMsg) {
                sink->append(message);
            }
        });
    // Sets just the fields that vary here; the rest of the row keeps its defaults.
    const auto row = [](std::uint64_t id, const char* file, JobState state, double progress) {
        ZorviQueueRow result;
        result.id = id;
        result.file = QString::fromLatin1(file);
        result.state = state;
        result.progressValue = progress;
        return result;
    };
    {
        // In Warning mode the tester reports a broken model rule as a Qt warning, which the
        // handler collects, instead of aborting. The block ends its life before the handler is put
        // back.
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Warning);
        model.setItems({row(1, "a.txt", JobState::Queued, 0.0), row(2, "b.txt", JobState::Running, 42.5)});
        // Same ids and states, with only the progress of job 2 changed: the case of cells changing
        // in place. The other calls change the number of rows.
        model.setItems({row(1, "a.txt", JobState::Queued, 0.0), row(2, "b.txt", JobState::Running, 50.0)});
        model.setItems({});
        model.setItems({row(3, "c.txt", JobState::Failed, 100.0)});
        for (int column = 0; column < model.columnCount(); ++column) {
            EXPECT_TRUE(model.index(0, column).data().isValid());
        }
        // One row is left, so row 1 is just past the end and must give an invalid index.
        EXPECT_FALSE(model.index(1, 0).isValid());
        // The model is flat: a cell has no rows beneath it.
        EXPECT_EQ(model.rowCount(model.index(0, 0)), 0);
    }
    // The handler must not outlive this test, since sink points to a local list. Keep to EXPECT
    // above: a failing ASSERT would return before this line.
    qInstallMessageHandler(previous);
    EXPECT_TRUE(warnings.isEmpty()) << warnings.join('\n').toStdString();
}

// ---- Sizes, speeds and times in words ----------------------------------------------------------------

TEST(QueueTexts, SizesUseDecimalUnitsWithOneDecimalBelowAHundred) {
    // The steps are at 1,000, not 1,024. The edge case is 99,960,000: one decimal would round
    // 99.96 up to 100.0, so it is already written as 100 MB.
    const struct {
        std::uint64_t bytes;
        const char* text;
    } cases[] = {
        {0, "0 B"},
        {999, "999 B"},
        {1'000, "1.0 KB"},
        {1'500, "1.5 KB"},
        {1'500'000, "1.5 MB"},
        {45'200'000, "45.2 MB"},
        {99'960'000, "100 MB"},
        {120'000'000, "120 MB"},
        {3'100'000'000, "3.1 GB"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(zorviftp::app::detail::byteSizeText(c.bytes), QString::fromLatin1(c.text)) << c.bytes;
    }
    EXPECT_EQ(zorviftp::app::detail::speedText(12'300'000.0), QStringLiteral("12.3 MB/s"));
    // A speed of zero gives an empty text, unlike a size of zero, which reads 0 B.
    EXPECT_EQ(zorviftp::app::detail::speedText(0.0), QString());
}

TEST(QueueTexts, TimeLeftRoundsUpAndNeedsASpeed) {
    // 65,400,000 / 12,300,000 is 5.3 s and rounds up to 6. Parts that are zero are left out, so
    // 120 s read 2 min. With a speed of 0 there is no answer and the text is empty, while nothing
    // left to send still reads 0 s.
    const struct {
        double remaining;
        double speed;
        const char* text;
    } cases[] = {
        {65'400'000, 12'300'000, "about 6 s"},
        {100, 100, "about 1 s"},
        {0, 100, "about 0 s"},
        {125, 1, "about 2 min 5 s"},
        {120, 1, "about 2 min"},
        {4'800, 1, "about 1 h 20 min"},
        {7'200, 1, "about 2 h"},
        {1'000, 0, ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(zorviftp::app::detail::timeLeftText(c.remaining, c.speed), QString::fromLatin1(c.text))
            << c.remaining << " / " << c.speed;
    }
}

// ---- The speed meter ----------------------------------------------------------------------------------

TEST(JobSpeedMeterTest, MeasuresOverTheWindowAndFallsToZeroWhenTheBytesStop) {
    // Times are passed in with each call, so the meter needs no clock here.
    JobSpeedMeter meter(3s);
    EXPECT_EQ(meter.bytesPerSecond(1, 0ms), 0.0) << "no samples";
    meter.record(1, 0, 0ms);
    EXPECT_EQ(meter.bytesPerSecond(1, 0ms), 0.0) << "one sample";
    meter.record(1, 1'000, 1'000ms);
    EXPECT_DOUBLE_EQ(meter.bytesPerSecond(1, 1'000ms), 1'000.0);
    meter.record(1, 5'000, 2'000ms);
    EXPECT_DOUBLE_EQ(meter.bytesPerSecond(1, 2'000ms), 2'500.0) << "averaged since the first sample";
    meter.record(1, 9'000, 5'000ms);
    // The same byte count again is still a sample: it tells the meter that time went by without
    // bytes.
    meter.record(1, 9'000, 6'000ms);
    // The oldest sample kept is the last one at or before the window's start (2 s: 5,000 bytes).
    EXPECT_DOUBLE_EQ(meter.bytesPerSecond(1, 6'000ms), 1'000.0);
    // The window now starts at 6 s, where the count was already 9,000, so the difference is 0.
    meter.record(1, 9'000, 9'000ms);
    EXPECT_DOUBLE_EQ(meter.bytesPerSecond(1, 9'000ms), 0.0) << "no bytes for the whole window";
    // The window starts at 17 s, but the last sample is from 9 s.
    EXPECT_EQ(meter.bytesPerSecond(1, 20'000ms), 0.0) << "no sample within the window";
}

TEST(JobSpeedMeterTest, AJobThatStartsOverStartsANewMeasureAndJobsAreApart) {
    JobSpeedMeter meter(3s);
    meter.record(1, 0, 0ms);
    meter.record(1, 8'000, 1'000ms);
    meter.record(2, 0, 0ms);
    meter.record(2, 100, 1'000ms);
    // The count falls from 8,000 to 500, which can only mean a new start. The older samples are
    // dropped, so just one remains and the speed is 0 until the next arrives.
    meter.record(1, 500, 1'500ms); // started over from its beginning
    EXPECT_EQ(meter.bytesPerSecond(1, 1'500ms), 0.0);
    meter.record(1, 1'500, 2'500ms);
    // Measured from the restart alone: 1,000 bytes between 1.5 s and 2.5 s.
    EXPECT_DOUBLE_EQ(meter.bytesPerSecond(1, 2'500ms), 1'000.0);
    EXPECT_DOUBLE_EQ(meter.bytesPerSecond(2, 1'000ms), 100.0);
    // Keeps the jobs for which the function returns true, so job 2 loses its samples and reads 0
    // like a job never seen.
    meter.retainIf([](std::uint64_t id) { return id == 1; });
    EXPECT_EQ(meter.bytesPerSecond(2, 1'000ms), 0.0);
    meter.forget(1);
    EXPECT_EQ(meter.bytesPerSecond(1, 2'500ms), 0.0);
}

} // namespace
