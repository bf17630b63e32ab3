// The small views of the file panes and the space between them: the entry table (right-click selection
// rule, painted rows, context menu), the path field (double-click action), the row painter (stripes and
// the rounded selection), the pane split (40-point divider with two dark strips) and the overlay gutter
// that answers only for its buttons, so every other press reaches what lies beneath it.
#pragma once

#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QSplitter>
#include <QSplitterHandle>
#include <QTableView>

#include <functional>

class QAbstractButton;
class QPainter;

namespace zorviftp::app {

class ZorviFilePaneController;

// Paints one table row: its stripe and, when selected, the selection over it. Rows count from 0 at the
// top; even rows are grey 0.24, odd rows black.
class ZorviPaneRowView {
public:
    explicit ZorviPaneRowView(qint64 displayRow = 0) : displayRow_(displayRow) {}

    [[nodiscard]] qint64 displayRow() const { return displayRow_; }
    void setDisplayRow(qint64 row) { displayRow_ = row; }

    [[nodiscard]] QColor stripeColor() const;
    void drawBackgroundInRect(QPainter& painter, const QRectF& rowRect) const;
    // Blue (0.2, 0.46, 0.82) at 55 % in the row inset by 1 point, corner radius 5; nothing when the
    // table's selection highlighting is off.
    void drawSelectionInRect(QPainter& painter, const QRectF& rowRect, bool highlightEnabled) const;

private:
    qint64 displayRow_;
};

class ZorviPaneTableView : public QTableView {
    Q_OBJECT
public:
    explicit ZorviPaneTableView(ZorviFilePaneController* paneController = nullptr, QWidget* parent = nullptr);

    [[nodiscard]] ZorviFilePaneController* paneController() const { return paneController_; }

    // The menu opened by a right-click (its aboutToShow is the moment to update its items); not owned.
    void setContextMenu(QMenu* menu);
    [[nodiscard]] QMenu* contextMenu() const { return contextMenu_; }

    [[nodiscard]] bool selectionHighlightEnabled() const { return selectionHighlightEnabled_; }
    void setSelectionHighlightEnabled(bool enabled);

    // Typed letters find a name: the search runs in the Name column whichever cell is current.
    void keyboardSearch(const QString& search) override;

    // True while a drag of this table's rows runs: from its start until it was dropped or canceled.
    [[nodiscard]] bool dragInProgress() const { return dragInProgress_; }

    // The painter of one row.
    [[nodiscard]] ZorviPaneRowView rowViewForRow(int row) const { return ZorviPaneRowView(row); }

protected:
    // A right press on a row outside the selection makes that row the only selected one; on a selected
    // row or below the last row the selection stays. The context menu follows as a context-menu event.
    void mousePressEvent(QMouseEvent* event) override;
    // The right button is handled entirely here: the view's own handling would clear the selection when
    // the button is released below the last row.
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    // The pane's keys go to its controller first (ZorviFilePaneController::tableKeyPressed).
    void keyPressEvent(QKeyEvent* event) override;
    // Runs the drag (QDrag::exec) with dragInProgress() true.
    void startDrag(Qt::DropActions supportedActions) override;
    // Tab and Shift+Tab move to the other pane when there is one.
    bool focusNextPrevChild(bool next) override;
    // Row stripes and selections first; the cells (without the style's own selection fill) on top.
    void paintEvent(QPaintEvent* event) override;
    // The selection spans whole rows, also past the last column, so a change repaints the rows.
    void selectionChanged(const QItemSelection& selected, const QItemSelection& deselected) override;

private:
    ZorviFilePaneController* paneController_;
    QPointer<QMenu> contextMenu_;
    bool selectionHighlightEnabled_ = true;
    bool dragInProgress_ = false;
};

class ZorviPathField : public QLineEdit {
    Q_OBJECT
public:
    using DoubleClickAction = std::function<void(ZorviPathField* field)>;

    explicit ZorviPathField(QWidget* parent = nullptr);

    [[nodiscard]] QObject* doubleClickTarget() const { return doubleClickTarget_; }
    void setDoubleClickTarget(QObject* target) { doubleClickTarget_ = target; }
    [[nodiscard]] const DoubleClickAction& doubleClickAction() const { return doubleClickAction_; }
    void setDoubleClickAction(DoubleClickAction action) { doubleClickAction_ = std::move(action); }

protected:
    // With both a target and an action, a double-click calls the action and goes no further (no word
    // selection, no editing from it); otherwise the field's default behaviour.
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    QPointer<QObject> doubleClickTarget_;
    DoubleClickAction doubleClickAction_;
};

// The divider of the pane split: transparent but for a 5-point strip in grey 0.02 along each long edge.
class ZorviPaneSplitHandle final : public QSplitterHandle {
    Q_OBJECT
public:
    ZorviPaneSplitHandle(Qt::Orientation orientation, QSplitter* parent);

protected:
    void paintEvent(QPaintEvent* event) override;
};

class ZorviPaneSplitView : public QSplitter {
    Q_OBJECT
public:
    static constexpr int kDividerThickness = 40;

    explicit ZorviPaneSplitView(Qt::Orientation orientation = Qt::Horizontal, QWidget* parent = nullptr);
    [[nodiscard]] int dividerThickness() const { return kDividerThickness; }

protected:
    QSplitterHandle* createHandle() override;
};

// A transparent view that takes only presses on its buttons (or on anything inside a button). Its mask
// is the union of its visible buttons, kept up to date as they move, resize, appear and go.
class ZorviPaneOverlayView : public QWidget {
    Q_OBJECT
public:
    explicit ZorviPaneOverlayView(QWidget* parent = nullptr);

    // The button that a press at the point (in the overlay's coordinates) belongs to, or null.
    [[nodiscard]] QAbstractButton* hitTest(const QPoint& point) const;

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void scheduleMaskUpdate();
    void updatePassThroughMask();

    bool maskUpdateScheduled_ = false;
};

} // namespace zorviftp::app
