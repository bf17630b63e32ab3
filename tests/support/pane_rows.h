// Finds a pane's row by the name it shows, as the tests point at rows.
#pragma once

#include "app/panes/file_pane_controller.h"

#include <QString>

namespace zorviftp::app::testing {

// The row of the entry with that name, or -1.
[[nodiscard]] inline int rowNamed(const ZorviFilePaneController& pane, const QString& name) {
    const PaneEntryList& entries = pane.entries();
    for (int row = 0; row < entries.size(); ++row) {
        if (entries.at(row).name == name) {
            return row;
        }
    }
    return -1;
}

} // namespace zorviftp::app::testing
