// The connections from the window's controls and menu items to the controller's actions, and the calls
// start-up makes once every control is in place.
#pragma once

#include "app/shell/main_window_builder.h"

namespace zorviftp::app::detail {

// Points every menu item, button and the protocol pop-up at its controller action, and the local pane's
// open-folder button at the controller's openLocalFolder (the remote pane keeps its own).
void wireWindowActions(ShellWindow& shell, ZorviFtpShellController& controller);

// Before the layout is active: restoreLastLocalPanePath, then loadLastUsedConnectionIntoForm.
void loadInitialState(ZorviFtpShellController& controller);

// Once the layout is active: lists both panes and sets the controls, leaving the banner's greeting as it
// is; then protocolSelectionDidChange.
void refreshInitialControls(ZorviFtpShellController& controller);

} // namespace zorviftp::app::detail
