// The transfer queue in the main window: the overall progress line, the eight-column queue table
// (direction, name, size, progress bar, speed, time left, state, reason), the running job kept in view,
// the speeds measured from the jobs' progress, and clearing the queue.
#include "app/controller/shell_controller.h"

#include "app/controller/job_speed_meter.h"
#include "app/controller/queue_texts.h"
#include "app/controller/text_conversion.h"
#include "app/toolkit/appearance.h"
#include "app/toolkit/icons.h"

#include <QApplication>
#include <QColor>
#include <QFont>
#include <QLabel>
#include <QPainter>
#include <QPen>
#include <QItemSelectionModel>
#include <QPushButton>
#include <QRectF>
#include <QStyleOptionProgressBar>
#include <QTableView>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <filesystem>
#include <set>

namespace zorviftp::app {

namespace {

const QString kProgressColumn = QStringLiteral("progress");
constexpr int kProgressBarWidth = 120;
constexpr int kProgressBarHeight = 16;
constexpr int kTextCellHeight = 22;

QString NSStringFromQueueState(transfer::JobState state) {
    switch (state) {
    case transfer::JobState::Queued:
        return QStringLiteral("Queued");
    case transfer::JobState::Running:
        return QStringLiteral("Running");
    case transfer::JobState::Paused:
        return QStringLiteral("Paused");
    case transfer::JobState::Skipped:
        return QStringLiteral("Skipped");
    case transfer::JobState::Completed:
        return QStringLiteral("Completed");
    case transfer::JobState::Failed:
        return QStringLiteral("Failed");
    case transfer::JobState::Canceled:
        return QStringLiteral("Canceled");
    }
    return QStringLiteral("Unknown");
}

// The last component of the path that names the job's file; the whole path when that is empty.
std::string fileNameOfJob(const transfer::TransferQueueItem& item) {
    const std::string& path = item.type == transfer::JobType::Download ? item.remotePath : item.localPath;
    std::string name = std::filesystem::path(path).filename().string();
    return name.empty() ? path : name;
}

const QColor kFailedText(255, 130, 120);

// Bytes moved and the size, when the size is known; a completed job counts whole.
std::uint64_t doneBytes(const transfer::TransferQueueItem& item) {
    if (item.state == transfer::JobState::Completed) {
        return std::max(item.totalBytes, item.bytesTransferred);
    }
    return item.totalBytes > 0 ? std::min(item.bytesTransferred, item.totalBytes) : item.bytesTransferred;
}

} // namespace

// ---- ZorviQueueTableDataSource ----------------------------------------------------------------------

ZorviQueueTableDataSource::ZorviQueueTableDataSource(QObject* parent) : QAbstractTableModel(parent) {}

const QStringList& ZorviQueueTableDataSource::columnIdentifiers() {
    static const QStringList identifiers{QStringLiteral("direction"), QStringLiteral("file"),
                                         QStringLiteral("size"),      kProgressColumn,
                                         QStringLiteral("speed"),     QStringLiteral("timeLeft"),
                                         QStringLiteral("status"),    QStringLiteral("reason")};
    return identifiers;
}

const QStringList& ZorviQueueTableDataSource::columnTitles() {
    static const QStringList titles{QStringLiteral("Direction"), QStringLiteral("Name"),
                                    QStringLiteral("Size"),      QStringLiteral("Progress"),
                                    QStringLiteral("Speed"),     QStringLiteral("Time left"),
                                    QStringLiteral("State"),     QStringLiteral("Reason")};
    return titles;
}

int ZorviQueueTableDataSource::columnForIdentifier(const QString& identifier) {
    return static_cast<int>(columnIdentifiers().indexOf(identifier));
}

void ZorviQueueTableDataSource::setItems(QList<ZorviQueueRow> items) {
    const bool sameJobs =
        std::equal(items.begin(), items.end(), items_.begin(), items_.end(),
                   [](const ZorviQueueRow& a, const ZorviQueueRow& b) { return a.id == b.id; });
    if (sameJobs && !items_.isEmpty()) {
        items_ = std::move(items);
        Q_EMIT dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1));
        return;
    }
    beginResetModel();
    items_ = std::move(items);
    endResetModel();
}

void ZorviQueueTableDataSource::attachToTable(QTableView* table) {
    if (table == nullptr) {
        return;
    }
    table->setModel(this);
    table->setItemDelegate(new ZorviQueueProgressDelegate(table));
}

int ZorviQueueTableDataSource::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(items_.size());
}

int ZorviQueueTableDataSource::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(columnIdentifiers().size());
}

namespace {

QString cellText(const ZorviQueueRow& row, const QString& identifier) {
    if (identifier == QLatin1String("direction")) {
        return row.direction;
    }
    if (identifier == QLatin1String("file")) {
        return row.file;
    }
    if (identifier == QLatin1String("size")) {
        return row.size;
    }
    if (identifier == QLatin1String("speed")) {
        return row.speed;
    }
    if (identifier == QLatin1String("timeLeft")) {
        return row.timeLeft;
    }
    if (identifier == QLatin1String("status")) {
        return row.status;
    }
    return row.reason;
}

} // namespace

QVariant ZorviQueueTableDataSource::data(const QModelIndex& index, int role) const {
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) {
        return {};
    }
    const ZorviQueueRow& row = items_.at(index.row());
    const QString& identifier = columnIdentifiers().at(index.column());
    const bool failed = row.state == transfer::JobState::Failed;
    switch (role) {
    case ColumnIdentifierRole:
        return identifier;
    case JobIdRole:
        return QVariant::fromValue(static_cast<qulonglong>(row.id));
    case Qt::DisplayRole:
        if (identifier == kProgressColumn) {
            return row.progressValue;
        }
        return cellText(row, identifier);
    case Qt::ToolTipRole:
        if (identifier == kProgressColumn) {
            return QStringLiteral("%1%").arg(row.progressValue, 0, 'f', 0);
        }
        if (identifier == QLatin1String("status") && !row.timestamp.isEmpty()) {
            return QStringLiteral("%1 since %2").arg(row.status, row.timestamp);
        }
        return cellText(row, identifier);
    case Qt::DecorationRole:
        if (failed && identifier == QLatin1String("status")) {
            return tintedIcon(themedIcon(QStringLiteral("exclamationmark.triangle.fill"),
                                         QString::fromLatin1(fallback_image::kCaution)),
                              kFailedText);
        }
        return {};
    case Qt::ForegroundRole:
        if (failed) {
            return kFailedText;
        }
        return isTerminalState(row.state) && row.state != transfer::JobState::Completed ? grey(0.62)
                                                                                        : grey(0.94);
    case Qt::FontRole:
        return systemFont(11, QFont::Medium);
    case Qt::TextAlignmentRole: {
        const bool numeric = identifier == QLatin1String("size");
        return QVariant::fromValue(
            Qt::Alignment((numeric ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter));
    }
    default:
        return {};
    }
}

QVariant ZorviQueueTableDataSource::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation == Qt::Horizontal && section >= 0 && section < columnTitles().size()) {
        if (role == Qt::DisplayRole) {
            return columnTitles().at(section);
        }
        if (role == Qt::TextAlignmentRole) {
            // Titles sit on the side their numbers do.
            const QString& identifier = columnIdentifiers().at(section);
            const bool numeric = identifier == QLatin1String("size");
            return QVariant::fromValue(
                Qt::Alignment((numeric ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter));
        }
    }
    return QAbstractTableModel::headerData(section, orientation, role);
}

Qt::ItemFlags ZorviQueueTableDataSource::flags(const QModelIndex& index) const {
    if (!index.isValid()) {
        return Qt::NoItemFlags;
    }
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
}

// ---- ZorviQueueProgressDelegate -------------------------------------------------------------------

void ZorviQueueProgressDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                       const QModelIndex& index) const {
    if (index.data(ZorviQueueTableDataSource::ColumnIdentifierRole).toString() != kProgressColumn) {
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }
    QStyleOptionProgressBar bar;
    bar.initFrom(option.widget);
    bar.state = option.state | QStyle::State_Enabled | QStyle::State_Horizontal;
    bar.direction = option.direction;
    bar.fontMetrics = option.fontMetrics;
    const int height = qMin(kProgressBarHeight, option.rect.height());
    bar.rect = QRect(option.rect.left() + 4, option.rect.top() + (option.rect.height() - height) / 2,
                     qMax(0, option.rect.width() - 8), height);
    bar.minimum = 0;
    bar.maximum = 100;
    bar.progress = qBound(0, qRound(index.data(Qt::DisplayRole).toDouble()), 100);
    bar.textVisible = false;
    // The track is drawn here: a style sheet on the table would otherwise leave it out, and the bar
    // has to read from 0 to 100 on the table's dark background.
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, true);
    painter->setPen(QPen(grey(0.45, 0.6), 1));
    painter->setBrush(grey(0.27));
    painter->drawRoundedRect(QRectF(bar.rect).adjusted(0.5, 0.5, -0.5, -0.5), 3, 3);
    painter->restore();
    if (bar.progress > 0) {
        QStyle* style = option.widget != nullptr ? option.widget->style() : QApplication::style();
        style->drawControl(QStyle::CE_ProgressBarContents, &bar, painter, option.widget);
    }
}

QSize ZorviQueueProgressDelegate::sizeHint(const QStyleOptionViewItem& option,
                                           const QModelIndex& index) const {
    if (index.data(ZorviQueueTableDataSource::ColumnIdentifierRole).toString() == kProgressColumn) {
        return {kProgressBarWidth, kTextCellHeight};
    }
    const QSize base = QStyledItemDelegate::sizeHint(option, index);
    return {base.width(), qMax(base.height(), kTextCellHeight)};
}

// ---- Controller ------------------------------------------------------------------------------------

namespace {

ZorviQueueRow makeRow(const transfer::TransferQueueItem& item, double bytesPerSecond) {
    ZorviQueueRow row;
    row.id = item.id;
    row.state = item.state;
    row.direction =
        item.type == transfer::JobType::Download ? QStringLiteral("Download") : QStringLiteral("Upload");
    row.file = detail::utf8ToQt(fileNameOfJob(item), QStringLiteral("item"));
    row.size = item.totalBytes > 0 ? detail::byteSizeText(item.totalBytes) : QString();
    row.progressValue = item.progress;
    if (item.state == transfer::JobState::Running) {
        row.speed = detail::speedText(bytesPerSecond);
        if (item.totalBytes > 0) {
            row.timeLeft =
                detail::timeLeftText(static_cast<double>(item.totalBytes - doneBytes(item)), bytesPerSecond);
        }
    }
    row.status = NSStringFromQueueState(item.state);
    if (item.state == transfer::JobState::Failed || item.state == transfer::JobState::Skipped) {
        row.reason = detail::fromCore(item.error);
    }
    row.timestamp = detail::utf8ToQt(item.timestamp, QString());
    return row;
}

std::chrono::milliseconds clockTime(const IClock& clock) {
    return std::chrono::milliseconds(clock.now().toMSecsSinceEpoch());
}

} // namespace

double ZorviFtpShellController::jobSpeed(std::uint64_t id) const {
    if (jobSpeedSource) {
        return jobSpeedSource(id);
    }
    return speedMeter_ != nullptr ? speedMeter_->bytesPerSecond(id, clockTime(*services_.clock)) : 0.0;
}

void ZorviFtpShellController::recordJobSpeeds(const std::vector<transfer::TransferQueueItem>& jobs) {
    if (jobSpeedSource) {
        return;
    }
    if (speedMeter_ == nullptr) {
        speedMeter_ = std::make_unique<JobSpeedMeter>();
    }
    std::set<std::uint64_t> running;
    const auto now = clockTime(*services_.clock);
    for (const auto& job : jobs) {
        if (job.state == transfer::JobState::Running) {
            running.insert(job.id);
            speedMeter_->record(job.id, job.bytesTransferred, now);
        }
    }
    speedMeter_->retainIf([&running](std::uint64_t id) { return running.count(id) > 0; });
}

QString ZorviFtpShellController::overallQueueProgressText(
    const std::vector<transfer::TransferQueueItem>& jobs) const {
    std::size_t files = 0;
    std::size_t completed = 0;
    std::size_t failed = 0;
    std::uint64_t sizeTotal = 0;
    std::uint64_t sizeDone = 0;
    bool sizesKnown = false;
    double speed = 0.0;
    double remaining = 0.0;
    for (const auto& job : jobs) {
        failed += job.state == transfer::JobState::Failed ? 1 : 0;
        // Canceled and skipped jobs are not files to move.
        if (job.state == transfer::JobState::Canceled || job.state == transfer::JobState::Skipped) {
            continue;
        }
        ++files;
        completed += job.state == transfer::JobState::Completed ? 1 : 0;
        if (job.totalBytes > 0) {
            sizesKnown = true;
            sizeTotal += job.totalBytes;
            sizeDone += doneBytes(job);
            if (!isTerminalState(job.state)) {
                remaining += static_cast<double>(job.totalBytes - doneBytes(job));
            }
        }
        if (job.state == transfer::JobState::Running) {
            speed += std::max(0.0, jobSpeed(job.id));
        }
    }
    if (jobs.empty()) {
        return QStringLiteral("No transfers");
    }
    QStringList parts;
    parts << QStringLiteral("%1 of %2 files").arg(completed).arg(files);
    if (sizesKnown) {
        parts << QStringLiteral("%1 of %2")
                     .arg(detail::byteSizeText(sizeDone), detail::byteSizeText(sizeTotal));
    }
    if (speed > 0.0) {
        parts << detail::speedText(speed);
        if (sizesKnown && remaining > 0.0) {
            parts << detail::timeLeftText(remaining, speed) + QStringLiteral(" left");
        }
    }
    if (failed > 0) {
        parts << QStringLiteral("%1 failed").arg(failed);
    }
    return parts.join(QStringLiteral(", "));
}

void ZorviFtpShellController::reloadQueueSummary() {
    const auto jobs = _transferQueue.queue().snapshot();
    recordJobSpeeds(jobs);
    if (!queueSummary.isNull()) {
        queueSummary->setText(overallQueueProgressText(jobs));
    }
    if (!queueTableDataSource.isNull() && !queueTable.isNull()) {
        const std::vector<std::uint64_t> selected = selectedJobIds();
        QList<ZorviQueueRow> rows;
        rows.reserve(static_cast<qsizetype>(jobs.size()));
        for (const auto& job : jobs) {
            rows.append(makeRow(job, job.state == transfer::JobState::Running ? jobSpeed(job.id) : 0.0));
        }
        queueTableDataSource->setItems(std::move(rows));
        selectJobs(selected);
        keepFirstRunningJobInView(jobs);
        queueTable->viewport()->update();
    }
    refreshQueueControlState();
}

void ZorviFtpShellController::selectJobs(const std::vector<std::uint64_t>& ids) {
    QItemSelectionModel* selection = queueTable.isNull() ? nullptr : queueTable->selectionModel();
    if (selection == nullptr || queueTableDataSource.isNull()) {
        return;
    }
    const std::set<std::uint64_t> wanted(ids.begin(), ids.end());
    QItemSelection rows;
    const QList<ZorviQueueRow>& items = queueTableDataSource->items();
    for (int row = 0; row < items.size(); ++row) {
        if (wanted.count(items.at(row).id) > 0) {
            rows.select(queueTableDataSource->index(row, 0),
                        queueTableDataSource->index(row, queueTableDataSource->columnCount() - 1));
        }
    }
    if (rows != selection->selection()) {
        selection->select(rows, QItemSelectionModel::ClearAndSelect);
    }
}

// Only a change of the first running job scrolls; between changes the user may scroll anywhere.
void ZorviFtpShellController::keepFirstRunningJobInView(
    const std::vector<transfer::TransferQueueItem>& jobs) {
    const auto running = std::find_if(jobs.begin(), jobs.end(), [](const transfer::TransferQueueItem& job) {
        return job.state == transfer::JobState::Running;
    });
    const std::uint64_t first = running != jobs.end() ? running->id : 0;
    if (first == firstRunningJobInView_) {
        return;
    }
    firstRunningJobInView_ = first;
    if (first != 0) {
        const auto row = static_cast<int>(running - jobs.begin());
        // The scroll range follows the rows only once the table has laid them out.
        queueTable->doItemsLayout();
        queueTable->scrollTo(queueTableDataSource->index(row, 0), QAbstractItemView::EnsureVisible);
    }
}

void ZorviFtpShellController::clearTransferQueue() {
    if (queueControls.clear) {
        queueControls.clear();
    }
    reloadQueueSummary();
    presentOutcome(WorkflowOutcome::success(QStringLiteral("Transfer queue cleared.")).refreshingQueue());
}

} // namespace zorviftp::app
