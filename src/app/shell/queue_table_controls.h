// The queue table's own controls: its context menu (the queue controls, enabled as the buttons are) and
// its Delete key, which cancels the selected unfinished jobs; finished rows leave by Remove Finished.
#pragma once

class QMenu;
class QTableView;
class QWidget;

namespace zorviftp::app {
class ZorviFtpShellController;
}

namespace zorviftp::app::detail {

// The context menu for the current selection: Cancel, Pause, Resume, Retry, then Remove Finished and
// Clear Queue, each enabled by queueControlAvailability and running the controller's action.
[[nodiscard]] QMenu* buildQueueContextMenu(ZorviFtpShellController& controller, QWidget* parent);

// Gives the table the context menu and the Delete key, and refreshes the control buttons whenever the
// selection changes. The table's model must be in place.
void wireQueueTable(QTableView* table, ZorviFtpShellController& controller);

} // namespace zorviftp::app::detail
