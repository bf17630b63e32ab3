// The queue presentation: the summary line, the clear button, the rows of the queue table with their
// painted progress bars, clearing the queue, and the model's conformance.
#include "controller_fixture.h"
#include "controller_test_environment.h"

#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QWidget>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

using zorviftp::app::ZorviFtpShellController;
using zorviftp::app::ZorviQueueRow;
using zorviftp::app::ZorviQueueTableDataSource;
using zorviftp::app::testing::TestServices;
using zorviftp::transfer::JobState;
using zorviftp::transfer::JobType;

// The transfer area as the main window builds it.
class QueueArea : public ::testing::Test {
protected:
    void SetUp() override {
        controller = services.makeController();
        summary = new QLabel(&window);
        clearButton = new QPushButton(&window);
        table = new QTableView(&window);
        table->setGeometry(0, 40, 830, 220);
        table->horizontalHeader()->hide();
        table->verticalHeader()->hide();
        table->verticalHeader()->setDefaultSectionSize(24);
        auto* model = new ZorviQueueTableDataSource(table);
        model->attachToTable(table);
        const int widths[] = {360, 160, 120, 170};
        for (int column = 0; column < 4; ++column) {
            table->setColumnWidth(column, widths[column]);
        }
        controller->queueSummary = summary;
        controller->clearQueueButton = clearButton;
        controller->queueTable = table;
        controller->queueTableDataSource = model;
        window.resize(840, 280);
        window.show();
    }

    std::uint64_t enqueue(JobType type, const std::string& local, const std::string& remote) {
        return queue().enqueue(type, "sftp", local, remote, 1, 3);
    }
    zorviftp::transfer::TransferQueue& queue() { return controller->_transferQueue.queue(); }
    [[nodiscard]] const QList<ZorviQueueRow>& rows() const {
        return controller->queueTableDataSource->items();
    }

    TestServices services;
    std::unique_ptr<ZorviFtpShellController> controller;
    QWidget window;
    QLabel* summary = nullptr;
    QPushButton* clearButton = nullptr;
    QTableView* table = nullptr;
};

TEST_F(QueueArea, AnEmptyQueueReadsZeroAndDisablesClearing) {
    clearButton->setEnabled(true);
    controller->reloadQueueSummary();
    EXPECT_EQ(summary->text(), QStringLiteral("Queue: 0 total | Running: 0 | Completed: 0 | Failed: 0"));
    EXPECT_FALSE(clearButton->isEnabled());
    EXPECT_EQ(table->model()->rowCount(), 0);
}

TEST_F(QueueArea, MixedStatesAreCountedAndEveryJobBecomesARow) {
    struct Job {
        JobType type;
        std::string local;
        std::string remote;
        JobState state;
        std::uint64_t transferred;
        QString file;
        QString status;
        double progress;
    };
    const std::vector<Job> jobs{
        {JobType::Upload, "/home/a/photo.jpg", "/pub/x.jpg", JobState::Completed, 0, "photo.jpg", "Completed",
         100},
        {JobType::Download, "/home/a/y.jpg", "/pub/x.jpg", JobState::Running, 1024, "x.jpg", "Running", 50},
        {JobType::Upload, "/home/a/folder/", "/pub/folder", JobState::Skipped, 0, "/home/a/folder/",
         "Skipped", 0},
        {JobType::Download, "/tmp/d", "/pub/dir/", JobState::Failed, 819, "/pub/dir/", "Failed",
         819 * 100.0 / 2048},
        {JobType::Upload, "/home/a/notes.txt", "/pub/notes.txt", JobState::Paused, 0, "notes.txt", "Paused",
         0},
        {JobType::Download, "/home/a/big.iso", "/pub/big.iso", JobState::Canceled, 0, "big.iso", "Canceled",
         0},
        {JobType::Upload, "/home/a/report.pdf", "/pub/", JobState::Queued, 0, "report.pdf", "Queued", 0},
    };
    for (const Job& job : jobs) {
        const auto id = enqueue(job.type, job.local, job.remote);
        ASSERT_NE(id, 0U);
        if (job.transferred > 0) {
            ASSERT_TRUE(queue().simulateProgress(id, job.transferred, 2048));
        }
        switch (job.state) {
        case JobState::Completed:
            ASSERT_TRUE(queue().complete(id, true, ""));
            break;
        case JobState::Failed:
            ASSERT_TRUE(queue().complete(id, false, "sftp download: connection lost"));
            break;
        case JobState::Skipped:
            ASSERT_TRUE(queue().skip(id, "skipped by user"));
            break;
        case JobState::Paused:
            ASSERT_TRUE(queue().pause(id));
            break;
        case JobState::Canceled:
            ASSERT_TRUE(queue().cancel(id));
            break;
        default:
            break;
        }
    }

    controller->reloadQueueSummary();

    EXPECT_EQ(summary->text(), QStringLiteral("Queue: 7 total | Running: 1 | Completed: 1 | Failed: 1"));
    EXPECT_TRUE(clearButton->isEnabled());
    const auto items = queue().snapshot();
    ASSERT_EQ(rows().size(), qsizetype(jobs.size()));
    ASSERT_EQ(table->model()->rowCount(), int(jobs.size()));
    for (std::size_t i = 0; i < jobs.size(); ++i) {
        SCOPED_TRACE(jobs[i].local);
        const ZorviQueueRow& row = rows().at(qsizetype(i));
        EXPECT_EQ(row.file, jobs[i].file);
        EXPECT_EQ(row.status, jobs[i].status);
        EXPECT_DOUBLE_EQ(row.progressValue, jobs[i].progress);
        EXPECT_EQ(row.timestamp, QString::fromStdString(items[i].timestamp));
        EXPECT_EQ(row.timestamp.size(), 19);
        // The table shows the same row under the column identifiers.
        const auto cell = [this, i](const char* column) {
            return table->model()
                ->index(int(i), ZorviQueueTableDataSource::columnForIdentifier(column))
                .data();
        };
        EXPECT_EQ(cell("file").toString(), jobs[i].file);
        EXPECT_EQ(cell("status").toString(), jobs[i].status);
        EXPECT_EQ(cell("timestamp").toString(), row.timestamp);
        EXPECT_DOUBLE_EQ(cell("progress").toDouble(), jobs[i].progress);
    }
}

TEST_F(QueueArea, SkippedJobsRaiseOnlyTheTotal) {
    for (const char* name : {"/home/a/one.txt", "/home/a/two.txt"}) {
        ASSERT_TRUE(queue().skip(enqueue(JobType::Upload, name, "/pub/"), "skipped by user"));
    }
    controller->reloadQueueSummary();
    EXPECT_EQ(summary->text(), QStringLiteral("Queue: 2 total | Running: 0 | Completed: 0 | Failed: 0"));
}

TEST_F(QueueArea, ANameThatIsNotTextShowsItem) {
    enqueue(JobType::Upload, "/home/a/caf\xE9.txt", "/pub/cafe.txt"); // Latin-1 bytes, not UTF-8
    enqueue(JobType::Download, "/home/a/x", "/pub/\xE2\x82\xAC.txt"); // a valid UTF-8 euro sign
    controller->reloadQueueSummary();
    ASSERT_EQ(rows().size(), 2);
    EXPECT_EQ(rows().at(0).file, QStringLiteral("item"));
    EXPECT_EQ(rows().at(1).file, QString::fromUtf8("\u20AC.txt"));
}

TEST_F(QueueArea, MissingControlsAreLeftOutAndTheOthersStillFollowTheQueue) {
    enqueue(JobType::Upload, "/home/a/a.txt", "/pub/a.txt");
    controller->queueTable = nullptr; // rows need both the table and its data source
    controller->clearQueueButton = nullptr;
    controller->reloadQueueSummary();
    EXPECT_EQ(summary->text(), QStringLiteral("Queue: 1 total | Running: 0 | Completed: 0 | Failed: 0"));
    EXPECT_TRUE(rows().isEmpty());

    controller->queueSummary = nullptr;
    controller->queueTable = table;
    controller->reloadQueueSummary();
    EXPECT_EQ(rows().size(), 1);
}

TEST_F(QueueArea, ClearingEmptiesTheQueueAndTheNextJobKeepsCounting) {
    auto banner = new QWidget(&window);
    auto label = new QLabel(banner);
    controller->statusBanner = banner;
    controller->statusLabel = label;
    for (const char* name : {"/home/a/1", "/home/a/2", "/home/a/3"}) {
        enqueue(JobType::Upload, name, "/pub/");
    }
    controller->reloadQueueSummary();
    ASSERT_TRUE(clearButton->isEnabled());

    controller->clearTransferQueue();

    EXPECT_TRUE(queue().snapshot().empty());
    EXPECT_EQ(summary->text(), QStringLiteral("Queue: 0 total | Running: 0 | Completed: 0 | Failed: 0"));
    EXPECT_FALSE(clearButton->isEnabled());
    EXPECT_EQ(table->model()->rowCount(), 0);
    EXPECT_EQ(label->text(), QString::fromUtf8("\u2705 Transfer queue cleared."));
    EXPECT_EQ(banner->property("statusLook").toString(), QStringLiteral("information"));

    EXPECT_EQ(enqueue(JobType::Download, "/home/a/4", "/pub/4.txt"), 4U);
    controller->reloadQueueSummary();
    ASSERT_EQ(rows().size(), 1);
    EXPECT_EQ(rows().at(0).file, QStringLiteral("4.txt"));
}

TEST_F(QueueArea, TheProgressColumnIsPaintedAsABarFilledToTheJobsProgress) {
    const auto full = enqueue(JobType::Upload, "/home/a/full", "/pub/full");
    const auto part = enqueue(JobType::Upload, "/home/a/part", "/pub/part");
    enqueue(JobType::Upload, "/home/a/none", "/pub/none");
    ASSERT_TRUE(queue().complete(full, true, ""));
    ASSERT_TRUE(queue().simulateProgress(part, 40, 100));
    ASSERT_TRUE(queue().complete(part, false, "stopped")); // a failed job keeps its bar where it stopped
    controller->reloadQueueSummary();

    const QImage image = table->viewport()->grab().toImage();
    const int column = ZorviQueueTableDataSource::columnForIdentifier("progress");
    const auto sample = [&](int row, double fraction) {
        const QRect cell = table->visualRect(table->model()->index(row, column));
        return image.pixelColor(cell.left() + int(cell.width() * fraction), cell.center().y());
    };
    const auto distance = [](const QColor& a, const QColor& b) {
        return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue());
    };
    const QColor filled = sample(0, 0.5);
    const QColor empty = sample(2, 0.5);
    EXPECT_GT(distance(filled, empty), 60) << "a full and an empty bar look alike";
    EXPECT_LT(distance(sample(0, 0.9), filled), 20);
    EXPECT_LT(distance(sample(1, 0.2), filled), 20);
    EXPECT_LT(distance(sample(1, 0.8), empty), 20);
}

TEST(QueueTableModel, PassesTheItemModelTesterThroughResets) {
    ZorviQueueTableDataSource model;
    QStringList warnings;
    static QStringList* sink = nullptr;
    sink = &warnings;
    const QtMessageHandler previous =
        qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& message) {
            if (type != QtDebugMsg && type != QtInfoMsg) {
                sink->append(message);
            }
        });
    {
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Warning);
        model.setItems({{"a.txt", "Queued", "2024-05-17 09:30:00", 0.0}, {"b.txt", "Running", "", 42.5}});
        model.setItems({});
        model.setItems({{"c.txt", "Completed", "2024-05-17 09:31:00", 100.0}});
        for (int column = 0; column < model.columnCount(); ++column) {
            EXPECT_TRUE(model.index(0, column).data().isValid());
            EXPECT_EQ(model.headerData(column, Qt::Horizontal).toString(),
                      ZorviQueueTableDataSource::columnIdentifiers().at(column));
        }
        EXPECT_FALSE(model.index(1, 0).isValid());
        EXPECT_EQ(model.rowCount(model.index(0, 0)), 0);
    }
    qInstallMessageHandler(previous);
    EXPECT_TRUE(warnings.isEmpty()) << warnings.join('\n').toStdString();
    EXPECT_EQ(ZorviQueueTableDataSource::columnIdentifiers(),
              QStringList({"file", "progress", "status", "timestamp"}));
}

} // namespace
