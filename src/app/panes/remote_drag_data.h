// What rows dragged out of the remote pane carry. Inside the window: the items in the private
// remote-items type, which the local pane takes as a download into the folder under the pointer.
// Outside it (a file manager, the desktop): file URLs, asked for only when the drop happens, for which
// the items are first downloaded into a folder of this program's own.
#pragma once

#include "app/panes/pane_entry.h"

#include <QList>
#include <QMimeData>
#include <QUrl>

#include <functional>
#include <optional>

namespace zorviftp::app {

// Downloads the dragged items into a local folder and hands back the file URLs of those that arrived
// (none when nothing could be fetched). Runs on the window's thread while the drop waits.
using RemoteItemsFetcher = std::function<QList<QUrl>(const PaneEntryList& items)>;

// Names this running program in its drags: remote items dragged from another window of the program
// belong to that window's server, so they count only as the files it offers.
[[nodiscard]] QString remoteDragProgramToken();

class ZorviRemoteDragData final : public QMimeData {
    Q_OBJECT
public:
    ZorviRemoteDragData(const PaneEntryList& items, RemoteItemsFetcher fetch);

    // The remote-items type, and file URLs when there is a fetcher.
    [[nodiscard]] QStringList formats() const override;

protected:
    // File URLs are fetched once, on the first request for them.
    [[nodiscard]] QVariant retrieveData(const QString& mimeType, QMetaType type) const override;

private:
    PaneEntryList items_;
    RemoteItemsFetcher fetch_;
    mutable std::optional<QList<QUrl>> fetched_;
};

} // namespace zorviftp::app
