// The transfer queue in the main window: the one-line summary, the clear button's enablement, the
// four-column queue table (file, progress bar, status, time of the last change) and clearing the queue.
#include "app/controller/shell_controller.h"

#include "app/controller/text_conversion.h"
#include "app/toolkit/appearance.h"

#include <QApplication>
#include <QColor>
#include <QFont>
#include <QLabel>
#include <QPainter>
#include <QPen>
#include <QRectF>
#include <QPushButton>
#include <QStyleOptionProgressBar>
#include <QTableView>

#include <cstddef>
#include <filesystem>

namespace zorviftp::app {

namespace {

// The model and the delegate both recognize the progress column by this identifier, not by its
// position.
const QString kProgressColumn = QStringLiteral("progress");
constexpr int kProgressBarWidth = 120;
constexpr int kProgressBarHeight = 16;
constexpr int kTextCellHeight = 22;

// The switch has no default, so a compiler can warn when a new state is not handled. The return
// after it covers a value outside the enumeration.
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
    // A download is named after its remote source; all other job types are named after the local
    // path.
    const std::string& path = item.type == transfer::JobType::Download ? item.remotePath : item.localPath;
    // "/pub/a.txt" gives "a.txt", while "/pub/dir/" has an empty last component and is shown
    // whole.
    std::string name = std::filesystem::path(path).filename().string();
    return name.empty() ? path : name;
}

ZorviQueueRow makeRow(const transfer::TransferQueueItem& item) {
    ZorviQueueRow row;
    row.file = detail::utf8ToQt(fileNameOfJob(item), QStringLiteral("item"));
    row.status = NSStringFromQueueState(item.state);
    row.timestamp = detail::utf8ToQt(item.timestamp, QString());
    row.progressValue = item.progress;
    return row;
}

} // namespace

// ---- ZorviQueueTableDataSource ----------------------------------------------------------------------

ZorviQueueTableDataSource::ZorviQueueTableDataSource(QObject* parent) : QAbstractTableModel(parent) {}

// The order of this list is the order of the columns, and its size is the column count. data()
// treats whatever is not file, progress or status as the time column, so a new identifier needs
// its own branch there.
const QStringList& ZorviQueueTableDataSource::columnIdentifiers() {
    static const QStringList identifiers{QStringLiteral("file"), kProgressColumn, QStringLiteral("status"),
                                         QStringLiteral("timestamp")};
    return identifiers;
}

// Gives -1 for an unknown identifier, which callers must check before using it as a column.
int ZorviQueueTableDataSource::columnForIdentifier(const QString& identifier) {
    return static_cast<int>(columnIdentifiers().indexOf(identifier));
}

// The swap of the list must stay between the begin and end calls, or views would keep indexes into
// the old rows. A reset also drops the view's selection and current cell, even when the new rows
// are the same.
void ZorviQueueTableDataSource::setItems(QList<ZorviQueueRow> items) {
    beginResetModel();
    items_ = std::move(items);
    endResetModel();
}

void ZorviQueueTableDataSource::attachToTable(QTableView* table) {
    if (table == nullptr) {
        return;
    }
    table->setModel(this);
    // A view does not take ownership of its delegate, so the table is made its parent and deletes
    // it. The model is not owned by the table either.
    table->setItemDelegate(new ZorviQueueProgressDelegate(table));
}

int ZorviQueueTableDataSource::rowCount(const QModelIndex& parent) const {
    // The table is flat: only the invalid root index has rows, and a valid parent, being a cell,
    // has none.
    return parent.isValid() ? 0 : static_cast<int>(items_.size());
}

int ZorviQueueTableDataSource::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(columnIdentifiers().size());
}

QVariant ZorviQueueTableDataSource::data(const QModelIndex& index, int role) const {
    // Past this check the row and column lie within the lists, which the at() calls below rely on.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) {
        return {};
    }
    const ZorviQueueRow& row = items_.at(index.row());
    const QString& identifier = columnIdentifiers().at(index.column());
    // The delegate asks for this role to learn which column it is drawing or measuring.
    if (role == ColumnIdentifierRole) {
        return identifier;
    }
    switch (role) {
    case Qt::DisplayRole:
    case Qt::ToolTipRole:
        if (identifier == kProgressColumn) {
            // The display value stays a number, because the delegate reads it back to size the
            // bar; only the tooltip is text, so 42.4 becomes "42%".
            return role == Qt::DisplayRole
                       ? QVariant(row.progressValue)
                       : QVariant(QStringLiteral("%1%").arg(row.progressValue, 0, 'f', 0));
        }
        if (identifier == QLatin1String("file")) {
            return row.file;
        }
        if (identifier == QLatin1String("status")) {
            return row.status;
        }
        return row.timestamp;
    case Qt::ForegroundRole:
        return grey(0.94);
    case Qt::FontRole:
        return systemFont(11, QFont::Medium);
    case Qt::TextAlignmentRole:
        return QVariant::fromValue(Qt::Alignment(Qt::AlignLeft | Qt::AlignVCenter));
    default:
        return {};
    }
}

QVariant ZorviQueueTableDataSource::headerData(int section, Qt::Orientation orientation, int role) const {
    // The identifiers serve as the header texts too, so renaming one changes what the user sees.
    // Vertical headers and other roles go to the base class.
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 &&
        section < columnIdentifiers().size()) {
        return columnIdentifiers().at(section);
    }
    return QAbstractTableModel::headerData(section, orientation, role);
}

Qt::ItemFlags ZorviQueueTableDataSource::flags(const QModelIndex& index) const {
    if (!index.isValid()) {
        return Qt::NoItemFlags;
    }
    // Leaving out the editable flag keeps the view from opening an editor on a cell.
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
}

// ---- ZorviQueueProgressDelegate -------------------------------------------------------------------

void ZorviQueueProgressDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                       const QModelIndex& index) const {
    // The delegate is set for the whole table, so the text columns come through here as well and
    // are handed to the normal painting.
    if (index.data(ZorviQueueTableDataSource::ColumnIdentifierRole).toString() != kProgressColumn) {
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }
    QStyleOptionProgressBar bar;
    // This fills the option from the whole table widget, so the cell's own state, direction, font
    // metrics and rectangle must be set after it.
    bar.initFrom(option.widget);
    bar.state = option.state | QStyle::State_Enabled | QStyle::State_Horizontal;
    bar.direction = option.direction;
    bar.fontMetrics = option.fontMetrics;
    const int height = qMin(kProgressBarHeight, option.rect.height());
    // The bar keeps 4 pixels free on each side and is centered vertically: a cell 120 wide and 22
    // high gets a bar 112 wide and 16 high, 3 pixels below the top. In a column narrower than 8
    // pixels the width stops at 0 instead of going negative.
    bar.rect = QRect(option.rect.left() + 4, option.rect.top() + (option.rect.height() - height) / 2,
                     qMax(0, option.rect.width() - 8), height);
    bar.minimum = 0;
    bar.maximum = 100;
    // The value is rounded and then held between 0 and 100, so 99.5 fills the bar and 0.4 counts
    // as 0.
    bar.progress = qBound(0, qRound(index.data(Qt::DisplayRole).toDouble()), 100);
    bar.textVisible = false;
    // The track is drawn here: a style sheet on the table would otherwise leave it out, and the bar
    // has to read from 0 to 100 on the table's dark background.
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, true);
    painter->setPen(QPen(grey(0.45, 0.6), 1));
    painter->setBrush(grey(0.27));
    // The half-pixel inset puts the middle of the 1-pixel outline on pixel centers, so it stays
    // inside the bar's rectangle and its straight edges stay sharp.
    painter->drawRoundedRect(QRectF(bar.rect).adjusted(0.5, 0.5, -0.5, -0.5), 3, 3);
    // The view uses the same painter for the following cells, so pen, brush and antialiasing must
    // be put back before returning.
    painter->restore();
    if (bar.progress > 0) {
        QStyle* style = option.widget != nullptr ? option.widget->style() : QApplication::style();
        // Only the filled part is left to the style, as the track is already painted and the bar
        // shows no text.
        style->drawControl(QStyle::CE_ProgressBarContents, &bar, painter, option.widget);
    }
}

QSize ZorviQueueProgressDelegate::sizeHint(const QStyleOptionViewItem& option,
                                           const QModelIndex& index) const {
    if (index.data(ZorviQueueTableDataSource::ColumnIdentifierRole).toString() == kProgressColumn) {
        return {kProgressBarWidth, kTextCellHeight};
    }
    const QSize base = QStyledItemDelegate::sizeHint(option, index);
    // The style's height is kept when a larger font needs more than the minimum of 22.
    return {base.width(), qMax(base.height(), kTextCellHeight)};
}

// ---- Controller ------------------------------------------------------------------------------------

void ZorviFtpShellController::reloadQueueSummary() {
    // One snapshot feeds both the counts and the table rows, so the two agree even if jobs change
    // state meanwhile.
    const auto jobs = _transferQueue.queue().snapshot();
    std::size_t running = 0;
    std::size_t completed = 0;
    std::size_t failed = 0;
    // Queued, paused, skipped and canceled jobs appear only in the total, so the three counts need
    // not add up to it: five jobs may read 1 running, 2 completed and 1 failed with one paused.
    for (const auto& job : jobs) {
        running += job.state == transfer::JobState::Running ? 1 : 0;
        completed += job.state == transfer::JobState::Completed ? 1 : 0;
        failed += job.state == transfer::JobState::Failed ? 1 : 0;
    }
    const std::size_t total = jobs.size();

    if (!queueSummary.isNull()) {
        queueSummary->setText(QStringLiteral("Queue: %1 total | Running: %2 | Completed: %3 | Failed: %4")
                                  .arg(total)
                                  .arg(running)
                                  .arg(completed)
                                  .arg(failed));
    }
    if (!clearQueueButton.isNull()) {
        // This is the same condition as the clear flag in queueControlAvailability, and the two
        // must stay alike.
        clearQueueButton->setEnabled(total > 0);
    }
    if (!queueTableDataSource.isNull() && !queueTable.isNull()) {
        QList<ZorviQueueRow> rows;
        rows.reserve(static_cast<qsizetype>(jobs.size()));
        for (const auto& job : jobs) {
            rows.append(makeRow(job));
        }
        // The rows are rebuilt in full on each reload, in the order of the snapshot, and setItems
        // resets the model.
        queueTableDataSource->setItems(std::move(rows));
        queueTable->viewport()->update();
    }
}

void ZorviFtpShellController::clearTransferQueue() {
    // Running jobs stop; jobs of other origins (records of what never ran) go as well.
    transferService_->clear();
    _transferQueue.queue().clear();
    if (!queueTableDataSource.isNull()) {
        // The rows are emptied here directly, so the table no longer shows the old jobs when the
        // outcome is presented.
        queueTableDataSource->setItems({});
    }
    if (!queueTable.isNull()) {
        queueTable->viewport()->update();
    }
    presentOutcome(WorkflowOutcome::success(QStringLiteral("Transfer queue cleared.")).refreshingQueue());
}

} // namespace zorviftp::app
