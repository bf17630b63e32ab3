// The Back and Forward folders of a pane (see pane_history.h).
#include "app/panes/pane_history.h"

namespace zorviftp::app {

// Keeps the visited folders in one list with position_ as a cursor: visit cuts the list after the
// cursor and appends, while back and forward only move the cursor.
void PaneHistory::visit(const QString& folder) {
    if (folder.isEmpty() || (position_ >= 0 && folders_.at(position_) == folder)) {
        return;
    }
    // Standing on index 1 of four folders, this keeps the first two before the new one is added.
    folders_.resize(position_ + 1);
    folders_.append(folder);
    if (folders_.size() > kLimit) {
        folders_.removeFirst();
    }
    position_ = folders_.size() - 1;
}

std::optional<QString> PaneHistory::back() {
    if (!canGoBack()) {
        return std::nullopt;
    }
    --position_;
    return folders_.at(position_);
}

std::optional<QString> PaneHistory::forward() {
    if (!canGoForward()) {
        return std::nullopt;
    }
    ++position_;
    return folders_.at(position_);
}

QString PaneHistory::current() const {
    return position_ >= 0 ? folders_.at(position_) : QString();
}

} // namespace zorviftp::app
