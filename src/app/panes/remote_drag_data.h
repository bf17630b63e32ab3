// What rows dragged out of the remote pane carry. Inside the window: the items in the private
// remote-items type, which the local pane takes as a download into the folder under the pointer.
// Outside it (a file manager, the desktop): file URLs of copies in a new private folder under the cache
// location. The copies are downloaded only once the drop has happened; a program that asks for the
// URLs while the pointer still drags (to choose its drop action) is told where they will be.
#pragma once

#include "app/panes/pane_entry.h"

#include <QList>
#include <QMimeData>
#include <QString>
#include <QUrl>

#include <functional>

namespace zorviftp::app {

// Downloads the dragged items into `folder` (made already); runs on the window's thread while the drop
// waits, and returns true once the items arrived or failed. False, fetching nothing, while the drag
// still runs (the pointer has not let go of the rows yet).
using RemoteItemsFetcher = std::function<bool(const PaneEntryList& items, const QString& folder)>;

// Names this running program in its drags: remote items dragged from another window of the program
// belong to that window's server, so they count only as the files it offers.
[[nodiscard]] QString remoteDragProgramToken();

// Where dragged items are fetched to: one folder per drag, only this user's, in this root.
[[nodiscard]] QString draggedItemsRoot();

class ZorviRemoteDragData final : public QMimeData {
    Q_OBJECT
public:
    ZorviRemoteDragData(const PaneEntryList& items, RemoteItemsFetcher fetch);

    // The remote-items type, and file URLs when there is a fetcher.
    [[nodiscard]] QStringList formats() const override;

protected:
    // File URLs: where the copies are (fetched once, on the first request after the drop), or while
    // the drag still runs, where they will be.
    [[nodiscard]] QVariant retrieveData(const QString& mimeType, QMetaType type) const override;

private:
    [[nodiscard]] QList<QUrl> copies() const;

    PaneEntryList items_;
    RemoteItemsFetcher fetch_;
    mutable QString folder_;
    mutable bool fetched_{false};
};

} // namespace zorviftp::app
