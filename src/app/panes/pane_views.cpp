// Behaviour and painting of the pane views.
#include "app/panes/pane_views.h"

#include "app/panes/file_pane_controller.h"
#include "app/toolkit/appearance.h"

#include <QAbstractButton>
#include <QChildEvent>
#include <QContextMenuEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStyledItemDelegate>

namespace zorviftp::app {
namespace {

// Cells are drawn without the style's selection fill and focus frame: the row view paints the selection.
class PaneCellDelegate final : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        QStyleOptionViewItem cell(option);
        // The option arrives const, so the flags are cleared on a copy. Other state bits, such as
        // enabled, still reach the base painting.
        cell.state &= ~(QStyle::State_Selected | QStyle::State_HasFocus);
        QStyledItemDelegate::paint(painter, cell, index);
    }
};

} // namespace

QColor ZorviPaneRowView::stripeColor() const {
    return rowStripeColor(displayRow_);
}

void ZorviPaneRowView::drawBackgroundInRect(QPainter& painter, const QRectF& rowRect) const {
    painter.fillRect(rowRect, stripeColor());
}

// Runs after drawBackgroundInRect for the same row, so the rounded shape lies over the stripe.
// With the highlight off, a selected row looks like any other while its selection stays as it is.
void ZorviPaneRowView::drawSelectionInRect(QPainter& painter, const QRectF& rowRect,
                                           bool highlightEnabled) const {
    if (!highlightEnabled) {
        return;
    }
    QPainterPath rounded;
    // The inset of 1 leaves the stripe visible around the shape and keeps the outline inside the
    // row: a row from y 56 to 84 gets a shape from 57 to 83, and its 1-wide pen reaches half a
    // unit beyond that.
    rounded.addRoundedRect(rowRect.adjusted(1, 1, -1, -1), 5, 5);
    // The same painter goes on to paint the rows below, so the pen and antialiasing set here must
    // not carry over.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(rounded, selectionFillColor());
    painter.setPen(QPen(selectionEdgeColor(), 1.0));
    painter.drawPath(rounded);
    painter.restore();
}

ZorviPaneTableView::ZorviPaneTableView(ZorviFilePaneController* paneController, QWidget* parent)
    : QTableView(parent), paneController_(paneController) {
    setShowGrid(false);
    setAlternatingRowColors(false);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    // A view does not own its delegate, hence the view as parent. buildViews later installs
    // ZorviFileCellDelegate in its place; this one then lives on unused until the view is
    // destroyed.
    setItemDelegate(new PaneCellDelegate(this));
    // Delegates that draw the style's selection fill draw nothing with a transparent highlight.
    QPalette colours = palette();
    // A palette keeps separate colours for each group, so all three are set; otherwise the fill
    // would return when the window loses focus or the table is disabled.
    for (const auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        colours.setColor(group, QPalette::Highlight, Qt::transparent);
        colours.setColor(group, QPalette::HighlightedText, colours.color(group, QPalette::Text));
    }
    setPalette(colours);
}

void ZorviPaneTableView::setContextMenu(QMenu* menu) {
    contextMenu_ = menu;
}

void ZorviPaneTableView::setSelectionHighlightEnabled(bool enabled) {
    selectionHighlightEnabled_ = enabled;
    viewport()->update();
}

// Right presses never reach the base class, so they cannot reduce a multiple selection. With rows
// 2, 3 and 4 selected, a right press on 3 keeps all three for the menu, one on 7 selects 7 alone,
// and one on the empty area changes nothing.
void ZorviPaneTableView::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::RightButton) {
        QTableView::mousePressEvent(event);
        return;
    }
    setFocus(Qt::MouseFocusReason);
    const QModelIndex under = indexAt(event->position().toPoint());
    if (under.isValid() && selectionModel() != nullptr &&
        !selectionModel()->isRowSelected(under.row(), under.parent())) {
        selectionModel()->setCurrentIndex(under,
                                          QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    }
    event->accept();
}

// The base class never saw the right press, so it must not see the release either.
void ZorviPaneTableView::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::RightButton) {
        event->accept();
        return;
    }
    QTableView::mouseReleaseEvent(event);
}

// Qt delivers the second press of a quick pair as a double click. For the right button it is
// handled as another press, so it does not emit doubleClicked, which the pane treats as opening a
// row.
void ZorviPaneTableView::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() == Qt::RightButton) {
        mousePressEvent(event);
        return;
    }
    QTableView::mouseDoubleClickEvent(event);
}

void ZorviPaneTableView::contextMenuEvent(QContextMenuEvent* event) {
    if (contextMenu_ == nullptr) {
        QTableView::contextMenuEvent(event);
        return;
    }
    // popup returns at once, so the chosen action runs later, from the event loop.
    contextMenu_->popup(event->globalPos());
    event->accept();
}

// The pane sees each key first, and a true result ends the handling. Only keys it declines reach
// the table's own navigation and type-ahead search.
void ZorviPaneTableView::keyPressEvent(QKeyEvent* event) {
    if (paneController_ != nullptr && paneController_->tableKeyPressed(event->keyCombination())) {
        event->accept();
        return;
    }
    QTableView::keyPressEvent(event);
}

// Reached for Tab because buildViews turns off cell-to-cell tabbing. When the pane does not move
// the focus, the usual focus order applies.
bool ZorviPaneTableView::focusNextPrevChild(bool next) {
    if (paneController_ != nullptr && paneController_->focusOtherPane(next)) {
        return true;
    }
    return QTableView::focusNextPrevChild(next);
}

// The base call returns only when the drag has ended, while events keep being processed. The flag
// is therefore set for the whole drag, and the fetcher installed in buildViews answers false
// during that time.
void ZorviPaneTableView::startDrag(Qt::DropActions supportedActions) {
    dragInProgress_ = true;
    QTableView::startDrag(supportedActions);
    dragInProgress_ = false;
}

void ZorviPaneTableView::keyboardSearch(const QString& search) {
    const QModelIndex current = currentIndex();
    if (current.isValid() && current.column() != 0 && selectionModel() != nullptr) {
        // The base search looks in the current cell's column, so the current cell moves to the
        // Name column first. NoUpdate keeps the selected rows unchanged by this move.
        selectionModel()->setCurrentIndex(current.siblingAtColumn(0), QItemSelectionModel::NoUpdate);
    }
    QTableView::keyboardSearch(search);
}

// Stripes and selection are painted first, and the base class then draws the cells over them. The
// inner block matters: its painter must be gone before the base class opens its own on the same
// viewport.
void ZorviPaneTableView::paintEvent(QPaintEvent* event) {
    if (model() != nullptr && selectionModel() != nullptr) {
        QPainter painter(viewport());
        painter.setClipRegion(event->region());
        const int rows = model()->rowCount(rootIndex());
        const int left = -horizontalOffset();
        // Reaches the viewport's right edge even when scrolled or when the columns are narrower:
        // at offset 40 in a viewport 500 wide, left is -40 and the width at least 540.
        const int width = qMax(viewport()->width() - left, horizontalHeader()->length());
        // rowAt is -1 below the last row: an update of the empty area below the rows paints no row.
        const int firstRow = rowAt(event->rect().top());
        for (int row = firstRow < 0 ? rows : firstRow; row < rows; ++row) {
            if (isRowHidden(row)) {
                continue;
            }
            const int top = rowViewportPosition(row);
            // Later rows lie further down, so the first one past the update area ends the loop.
            if (top > event->rect().bottom()) {
                break;
            }
            const QRectF rowRect(left, top, width, rowHeight(row));
            const ZorviPaneRowView rowView = rowViewForRow(row);
            rowView.drawBackgroundInRect(painter, rowRect);
            if (selectionModel()->isRowSelected(row, rootIndex())) {
                rowView.drawSelectionInRect(painter, rowRect, selectionHighlightEnabled_);
            }
        }
    }
    QTableView::paintEvent(event);
}

void ZorviPaneTableView::selectionChanged(const QItemSelection& selected, const QItemSelection& deselected) {
    QTableView::selectionChanged(selected, deselected);
    // Row shapes extend beyond the cells, so repainting only the changed cells could leave parts
    // of an old selection.
    viewport()->update();
}

ZorviPathField::ZorviPathField(QWidget* parent) : QLineEdit(parent) {}

void ZorviPathField::mouseDoubleClickEvent(QMouseEvent* event) {
    // The target is only checked for null; the action receives the field itself. Without both, a
    // double click selects a word as usual.
    if (event->button() == Qt::LeftButton && doubleClickTarget_ != nullptr && doubleClickAction_) {
        event->accept();
        doubleClickAction_(this);
        return;
    }
    QLineEdit::mouseDoubleClickEvent(event);
}

ZorviPaneSplitHandle::ZorviPaneSplitHandle(Qt::Orientation orientation, QSplitter* parent)
    : QSplitterHandle(orientation, parent) {
    setAutoFillBackground(false); // whatever lies behind the divider shows through its middle
}

void ZorviPaneSplitHandle::paintEvent(QPaintEvent*) {
    constexpr int kStrip = 5;
    QPainter painter(this);
    const QColor strip = grey(0.02);
    // Horizontal means panes side by side, so the strips run down the left and right edges. A
    // handle 16 wide would get strips at 0 to 4 and 11 to 15, leaving 6 unpainted between them.
    if (orientation() == Qt::Horizontal) {
        painter.fillRect(QRect(0, 0, kStrip, height()), strip);
        painter.fillRect(QRect(width() - kStrip, 0, kStrip, height()), strip);
    } else {
        painter.fillRect(QRect(0, 0, width(), kStrip), strip);
        painter.fillRect(QRect(0, height() - kStrip, width(), kStrip), strip);
    }
}

ZorviPaneSplitView::ZorviPaneSplitView(Qt::Orientation orientation, QWidget* parent)
    : QSplitter(orientation, parent) {
    setHandleWidth(kDividerThickness);
    setChildrenCollapsible(false);
}

QSplitterHandle* ZorviPaneSplitView::createHandle() {
    return new ZorviPaneSplitHandle(orientation(), this);
}

ZorviPaneOverlayView::ZorviPaneOverlayView(QWidget* parent) : QWidget(parent) {
    setAutoFillBackground(false);
    setAttribute(Qt::WA_TransparentForMouseEvents, true); // until it holds a button
}

QAbstractButton* ZorviPaneOverlayView::hitTest(const QPoint& point) const {
    // Climbs from the deepest child, so a point on a label inside a button still yields the
    // button.
    for (QWidget* hit = childAt(point); hit != nullptr && hit != this; hit = hit->parentWidget()) {
        if (auto* button = qobject_cast<QAbstractButton*>(hit)) {
            return button;
        }
    }
    return nullptr;
}

bool ZorviPaneOverlayView::event(QEvent* event) {
    switch (event->type()) {
    case QEvent::ChildAdded:
    case QEvent::ChildPolished:
    case QEvent::ChildRemoved:
    case QEvent::LayoutRequest:
        scheduleMaskUpdate();
        break;
    default:
        break;
    }
    return QWidget::event(event);
}

// Installed on every descendant by updatePassThroughMask, because a button nested in a container
// can move or hide without the overlay itself getting an event. It only observes; the events go on
// to their receiver.
bool ZorviPaneOverlayView::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::Show:
    case QEvent::Hide:
    case QEvent::ChildAdded:
    case QEvent::ChildRemoved:
    case QEvent::ParentChange:
        scheduleMaskUpdate();
        break;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

void ZorviPaneOverlayView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    updatePassThroughMask();
}

void ZorviPaneOverlayView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    updatePassThroughMask();
}

// Children are announced before they are fully built, so the mask is recomputed on the next loop turn.
void ZorviPaneOverlayView::scheduleMaskUpdate() {
    // One change often raises several events; they share a single queued update.
    if (maskUpdateScheduled_) {
        return;
    }
    maskUpdateScheduled_ = true;
    QMetaObject::invokeMethod(
        this, [this] { updatePassThroughMask(); }, Qt::QueuedConnection);
}

void ZorviPaneOverlayView::updatePassThroughMask() {
    // Cleared first, so a change arriving from here on queues a fresh update.
    maskUpdateScheduled_ = false;
    QRegion buttons;
    for (QWidget* descendant : findChildren<QWidget*>()) {
        descendant->installEventFilter(this); // installing again only moves the filter to the front
        auto* button = qobject_cast<QAbstractButton*>(descendant);
        // Visibility is judged relative to the overlay, so the mask is right even while the
        // overlay itself is hidden.
        if (button != nullptr && button->isVisibleTo(this)) {
            // Maps nested buttons into overlay coordinates: one at (10, 5) in a container at (100,
            // 20) adds a rectangle at (110, 25).
            buttons += QRect(button->mapTo(this, QPoint(0, 0)), button->size());
        }
    }
    // An empty mask would mean no mask at all, so an overlay without buttons lets every press through.
    setAttribute(Qt::WA_TransparentForMouseEvents, buttons.isEmpty());
    if (buttons.isEmpty()) {
        clearMask();
    } else {
        // A mask limits painting as well as mouse input, so overlay content outside the button
        // rectangles is not shown.
        setMask(buttons);
    }
}

} // namespace zorviftp::app
