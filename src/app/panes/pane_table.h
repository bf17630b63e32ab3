// The entry table of a file pane: its columns, cell texts and icons, size texts, the ordered sort keys
// of the remote pane, and the Qt model and cell painter that present a pane's entries.
#pragma once

#include "app/panes/pane_entry.h"
#include "app/panes/remote_drag_data.h"

#include <QAbstractTableModel>
#include <QIcon>
#include <QList>
#include <QString>
#include <QStyledItemDelegate>

#include <functional>
#include <optional>

class QMimeData;

namespace zorviftp::app {

struct PaneColumn {
    QString identifier; // also the key the cell reads
    QString title;
    int width{0};
    QString sortKey;
};

// The same four columns in both panes: name, permissions, size and modification time.
[[nodiscard]] QList<PaneColumn> paneColumns(bool isRemote);

struct PaneSortKey {
    QString key;
    bool ascending{true};
    friend bool operator==(const PaneSortKey&, const PaneSortKey&) = default;
};
using PaneSortKeys = QList<PaneSortKey>;

// Clicking a header makes its key the first one, ascending; a key that already is first flips its
// direction. Earlier keys stay behind it as tie-breakers.
[[nodiscard]] PaneSortKeys sortKeysAfterHeaderClick(const PaneSortKeys& keys, const QString& key);

// Stable sort with folders before files whichever way the keys point, then by the keys in order: "sizeValue"
// numerically, "modifiedTime" by time (entries without one first, by their listed text), "dir" and
// "placeholder" as flags, every other key as text ignoring case and following the user's locale.
void sortPaneEntries(PaneEntryList& entries, const PaneSortKeys& keys);

// The Size column's text for a "size" value: read as a signed 64-bit number (leading blanks and a
// sign allowed, reading stops at the first other character, "0" when absent), its bits taken as
// unsigned, then written as formatByteCount writes it ("999 bytes", "1.0 kB", "1.5 MB", "1.0 GB").
[[nodiscard]] QString formatPaneSize(const QString& sizeText);

// The text of one cell: the entry's field for the column's identifier, with placeholders showing
// only their message in the Name column and folders no size. A known modification time is shown in
// the user's locale and zone; otherwise the time as the server listed it.
[[nodiscard]] QString paneCellText(const PaneEntry& entry, const QString& columnIdentifier);

struct PaneIcons {
    QIcon placeholder; // "info.circle"
    QIcon folder;      // "folder.fill"
    QIcon file;        // "doc.fill"
};

// How the model's owner decides drops; `row` is the row under the pointer or -1 below the rows. Without
// a handler nothing is dropped.
struct PaneDropHandlers {
    std::function<bool(const QMimeData* data, int row)> validate;
    std::function<bool(const QMimeData* data, int row)> accept;
};

// What rows dragged out of a pane carry: this computer's files as file URLs ("text/uri-list", which file
// managers and the remote pane read), or the server's items in the private remote-items type (and, with
// a fetcher, as file URLs of their downloaded copies for a program outside the window).
enum class PaneDragKind { LocalFiles, RemoteItems };

// The private type of dragged remote rows: a JSON object {"program": remoteDragProgramToken(),
// "items": [{"path": ..., "dir": ...}, ...]}.
[[nodiscard]] QString remotePaneItemsMimeType();
[[nodiscard]] QMimeData* localFilesMimeData(const PaneEntryList& items);
[[nodiscard]] QMimeData* remoteItemsMimeData(const PaneEntryList& items, RemoteItemsFetcher fetch = {});

struct RemoteDraggedItem {
    QString path;
    bool dir{false};
    friend bool operator==(const RemoteDraggedItem&, const RemoteDraggedItem&) = default;
};
// The remote items a drag of this program's remote pane carries; none for any other drag.
[[nodiscard]] QList<RemoteDraggedItem> remoteItemsFromMimeData(const QMimeData* data);

// Presents a pane's entries, one row each. The rows are the pane's entries: the model holds the list
// and the pane reads it back through entries(). Drops are decided by the handlers the pane gives it.
class ZorviPaneTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    ZorviPaneTableModel(QList<PaneColumn> columns, PaneIcons icons, PaneDropHandlers drops = {},
                        QObject* parent = nullptr);

    [[nodiscard]] const PaneEntryList& entries() const { return entries_; }
    // Replaces every row at once (a model reset).
    void setEntries(PaneEntryList entries);
    [[nodiscard]] const QList<PaneColumn>& columns() const { return columns_; }

    [[nodiscard]] int rowCount(const QModelIndex& parent = {}) const override;
    [[nodiscard]] int columnCount(const QModelIndex& parent = {}) const override;
    [[nodiscard]] QVariant data(const QModelIndex& index, int role) const override;
    [[nodiscard]] QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    [[nodiscard]] Qt::ItemFlags flags(const QModelIndex& index) const override;

    [[nodiscard]] QStringList mimeTypes() const override;
    [[nodiscard]] Qt::DropActions supportedDropActions() const override;
    // Real rows are dragged as `kind` says; without a kind nothing is dragged.
    void setDragKind(std::optional<PaneDragKind> kind);
    // Remote rows dragged out of the window are fetched through it (none: they offer no file URLs).
    void setRemoteItemsFetcher(RemoteItemsFetcher fetch);
    [[nodiscard]] Qt::DropActions supportedDragActions() const override;
    // The dragged rows' items in row order, placeholders left out; null when nothing can be dragged.
    [[nodiscard]] QMimeData* mimeData(const QModelIndexList& indexes) const override;
    [[nodiscard]] bool canDropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                                       const QModelIndex& parent) const override;
    bool dropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                      const QModelIndex& parent) override;

private:
    // The row a drop lands on: the item under the pointer, or -1 for the space between or below rows.
    [[nodiscard]] static int dropRow(int row, const QModelIndex& parent);

    PaneDropHandlers drops_;
    std::optional<PaneDragKind> drags_;
    RemoteItemsFetcher fetchRemoteItems_;
    QList<PaneColumn> columns_;
    PaneIcons icons_;
    PaneEntryList entries_;
};

// Paints the "FileCell" content of a row: an 18 x 18 icon 6 points from the left and a near-white,
// left-aligned label from 30 points on. Row backgrounds and the selection belong to the row painting.
class ZorviFileCellDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit ZorviFileCellDelegate(QObject* parent = nullptr);

    // Where the label starts inside its cell, in every column.
    [[nodiscard]] static int labelOffset();

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    [[nodiscard]] QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

} // namespace zorviftp::app
