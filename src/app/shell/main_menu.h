// The menu bar: "File", "Edit", "View", "Connection", "Transfer" and "Help" with their items and
// shortcuts. Ctrl plays the part of the Command key. The Edit items go to the focused control, the way
// the standard editing commands travel to whatever has the keyboard focus.
#pragma once

#include "app/shell/main_window_builder.h"

class QMenuBar;
class QWidget;

namespace zorviftp::app::detail {

// Creates the menus and items in the bar; the controller's items are wired by wireMainMenu.
[[nodiscard]] MainMenuItems buildMainMenu(QMenuBar* bar);

// The Edit items: each asks the focused widget, then its parents in turn, to run the slot of that name
// ("undo", "redo", "cut", "copy", "paste", "selectAll"); the first that has one runs it. True when one ran.
bool sendEditCommand(const char* slotName);

} // namespace zorviftp::app::detail
