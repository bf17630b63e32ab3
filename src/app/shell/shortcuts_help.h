// Help > Keyboard Shortcuts: one dialog listing the keys of the panes and the shortcut of every menu
// item, so an item added to a menu appears in the list by itself.
#pragma once

#include <QString>

#include <utility>
#include <vector>

class QMenuBar;

namespace zorviftp::app {
class IDialogs;
}

namespace zorviftp::app::detail {

// One row of the list: the keys as the user presses them and what they do.
using ShortcutRow = std::pair<QString, QString>;

// The keys of the file panes, then every menu item of the bar that has a shortcut, in menu order
// ("Menu > Item" for those).
[[nodiscard]] std::vector<ShortcutRow> keyboardShortcutRows(const QMenuBar* bar);

// Shows the list in an informational alert with a single "Close" button.
void showKeyboardShortcuts(IDialogs& dialogs, const QMenuBar* bar);

} // namespace zorviftp::app::detail
