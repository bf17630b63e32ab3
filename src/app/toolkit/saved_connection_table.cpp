// The picker's list model, its cell painting and its table view.
#include "app/toolkit/saved_connection_table.h"

#include "app/toolkit/alert_dialog.h"
#include "app/toolkit/appearance.h"

#include <QHeaderView>
#include <QMouseEvent>
#include <QStyledItemDelegate>

namespace zorviftp::app {
namespace {

// The label sits 8 points in from the cell's left edge and 2 from its top; no focus ring is drawn.
class SavedConnectionCellDelegate final : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        QStyleOptionViewItem cell(option);
        // The option is const, so the focus flag is cleared on a copy.
        cell.state &= ~QStyle::State_HasFocus;
        QStyledItemDelegate::paint(painter, cell, index);
    }

protected:
    // The base class calls this while painting, so the shift applies to the text without drawing
    // it here.
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
        QStyledItemDelegate::initStyleOption(option, index);
        option->rect.adjust(4, 0, 0, 0); // with the style's own text margin this makes 8
    }
};

} // namespace

ZorviSavedConnectionListDataSource::ZorviSavedConnectionListDataSource(QStringList items, QObject* parent)
    : QAbstractListModel(parent), items_(std::move(items)) {}

void ZorviSavedConnectionListDataSource::setItems(QStringList items) {
    // The reset calls must enclose the assignment: attached views then drop their old indexes and
    // read the row count again.
    beginResetModel();
    items_ = std::move(items);
    endResetModel();
}

int ZorviSavedConnectionListDataSource::rowCount(const QModelIndex& parent) const {
    // A list has rows only under the invalid root index. A valid parent is one of the items, and
    // items have no children.
    return parent.isValid() ? 0 : static_cast<int>(items_.size());
}

QVariant ZorviSavedConnectionListDataSource::data(const QModelIndex& index, int role) const {
    // Rejects an index that is invalid, out of range, from another model or below an item, so at()
    // further down stays within the list.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) {
        return {};
    }
    switch (role) {
    case Qt::DisplayRole:
    // The view cuts long text off at the right, so the tooltip repeats the full line.
    case Qt::ToolTipRole:
        return items_.at(index.row());
    case Qt::FontRole:
        return systemFont(12, QFont::Medium);
    case Qt::ForegroundRole:
        return systemColor(SystemColor::Label);
    case Qt::TextAlignmentRole:
        return QVariant::fromValue(Qt::Alignment(Qt::AlignLeft | Qt::AlignVCenter));
    default:
        return {};
    }
}

Qt::ItemFlags ZorviSavedConnectionListDataSource::flags(const QModelIndex& index) const {
    if (!index.isValid()) {
        return Qt::NoItemFlags;
    }
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
}

ZorviSavedConnectionTableView::ZorviSavedConnectionTableView(QWidget* parent) : QTableView(parent) {
    // The column's 516 leaves 4 of the 520 for the frame, which matters as there is no horizontal
    // scroll bar. At 24 a row, seven rows take 168 of the 180.
    setFixedSize(520, 180);
    setFrameShape(QFrame::StyledPanel);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    horizontalHeader()->hide();
    horizontalHeader()->setDefaultSectionSize(516);
    // Stretching the last section would override the fixed width of the one column.
    horizontalHeader()->setStretchLastSection(false);
    verticalHeader()->hide();
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setDefaultSectionSize(24);
    setShowGrid(false);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setWordWrap(false);
    setTextElideMode(Qt::ElideRight);
    setAttribute(Qt::WA_MacShowFocusRect, false);
    setItemDelegate(new SavedConnectionCellDelegate(this));
}

// The remembered row starts at 0 and the event handlers store valid rows, so the selection is
// consulted only after a caller has set a negative row. The selection model is null until a model
// is set, and that case also gives -1.
int ZorviSavedConnectionTableView::chosenRow() const {
    if (explicitSelectionRow_ >= 0) {
        return static_cast<int>(explicitSelectionRow_);
    }
    const QModelIndexList selected =
        selectionModel() != nullptr ? selectionModel()->selectedRows() : QModelIndexList();
    return selected.isEmpty() ? -1 : selected.first().row();
}

void ZorviSavedConnectionTableView::openSelectedRow() {
    // Without a hosting alert, or once it has been destroyed, the guarded pointer is null and
    // nothing happens.
    if (modalAlert_ != nullptr) {
        modalAlert_->finishWithButton(0);
    }
}

void ZorviSavedConnectionTableView::mousePressEvent(QMouseEvent* event) {
    const QModelIndex under = indexAt(event->position().toPoint());
    // A press on the empty area below the rows leaves the remembered row as it was.
    if (under.isValid()) {
        explicitSelectionRow_ = under.row();
        selectRow(under.row());
    }
    QTableView::mousePressEvent(event);
}

// Qt delivers the second press as this event and not through mousePressEvent(), so the row is
// recorded here too. Buttons other than the left one keep the base behaviour.
void ZorviSavedConnectionTableView::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        // The second press of a double-click names its row like any other press.
        const QModelIndex under = indexAt(event->position().toPoint());
        if (under.isValid()) {
            explicitSelectionRow_ = under.row();
            selectRow(under.row());
        }
        // The row has to be stored before this call, because ending the alert leads to chosenRow()
        // being read.
        openSelectedRow();
        event->accept();
        return;
    }
    QTableView::mouseDoubleClickEvent(event);
}

void ZorviSavedConnectionTableView::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
    QTableView::currentChanged(current, previous);
    // The current index can become invalid, and the last remembered row then stays.
    if (current.isValid()) {
        explicitSelectionRow_ = current.row();
    }
}

} // namespace zorviftp::app
