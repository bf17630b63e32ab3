// The entry table of a file pane (see pane_table.h): columns, cells, sizes, sorting and the model.
#include "app/panes/pane_table.h"

#include "app/toolkit/appearance.h"
#include "app/toolkit/size_text.h"

#include <QCollator>
#include <QColor>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QMimeData>
#include <QPainter>
#include <QUrl>

#include <algorithm>
#include <limits>

namespace zorviftp::app {

namespace {

// Presents a pane's entries as a Qt table, from column definitions and sorting to drawn cells and
// drag and drop. Entries enter the model through setEntries; sortPaneEntries works on a plain list
// and signals nothing to a view. Cell text goes from paneCellText through data to the delegate,
// which fetches text, icon and colour by role. Drags leave as mime data built from the real
// entries among the dragged rows, while drops are passed to the handlers given at construction.
constexpr int kCellHeight = 24;
constexpr int kIconSize = 18;
constexpr int kIconLeft = 6;
constexpr int kIconBottom = 2;
constexpr int kLabelLeft = 30;
constexpr int kLabelBottom = 1;
constexpr int kLabelWidth = 560;
constexpr int kLabelHeight = 20;

// Reads like a C "long long" conversion of text: leading blanks, an optional sign, then digits up to
// the first other character; out-of-range values saturate.
qint64 readSignedSize(const QString& text) {
    qsizetype i = 0;
    while (i < text.size() && (text.at(i) == u' ' || text.at(i) == u'\t' || text.at(i) == u'\n')) {
        ++i;
    }
    bool negative = false;
    if (i < text.size() && (text.at(i) == u'+' || text.at(i) == u'-')) {
        negative = text.at(i) == u'-';
        ++i;
    }
    quint64 magnitude = 0;
    bool overflow = false;
    for (; i < text.size() && text.at(i) >= u'0' && text.at(i) <= u'9'; ++i) {
        const unsigned digit = text.at(i).unicode() - u'0';
        // Tested before multiplying, so the arithmetic can't wrap: 1844674407370955161 may still
        // take a 5, giving the largest quint64, but a 6 sets overflow. The flag stays set, so
        // later digits can't bring the value back into range.
        if (magnitude > (std::numeric_limits<quint64>::max() - digit) / 10) {
            overflow = true;
        } else {
            magnitude = magnitude * 10 + digit;
        }
    }
    constexpr quint64 maxPositive = quint64(std::numeric_limits<qint64>::max());
    if (negative) {
        if (overflow || magnitude > maxPositive + 1) {
            return std::numeric_limits<qint64>::min();
        }
        // The negative range reaches one further than the positive one. A magnitude of
        // 9223372036854775808 is the minimum itself and has no positive qint64 to negate, so it is
        // returned directly.
        return magnitude == maxPositive + 1 ? std::numeric_limits<qint64>::min() : -qint64(magnitude);
    }
    if (overflow || magnitude > maxPositive) {
        return std::numeric_limits<qint64>::max();
    }
    return qint64(magnitude);
}

// False orders before true: compareFlags(false, true) gives -1.
int compareFlags(bool a, bool b) {
    return int(a) - int(b);
}

} // namespace

// Both argument values give the same columns. The last text of each is the record key to sort by;
// Size uses the number because as plain text "100" would come before "20".
QList<PaneColumn> paneColumns(bool) {
    return {{"name", "Name", 240, "name"},
            {"permissions", "Permissions", 120, "permissions"},
            {"size", "Size", 90, "sizeValue"},
            {"modifiedAt", "Modified", 180, "modifiedTime"}};
}

// The clicked key leads and the older keys stay behind it as tie-breakers. Starting from name
// ascending, a click on sizeValue gives sizeValue, then name; a second click turns only sizeValue
// to descending; a click on name then puts name first, ascending, with sizeValue still descending
// behind it.
PaneSortKeys sortKeysAfterHeaderClick(const PaneSortKeys& keys, const QString& key) {
    PaneSortKeys result = keys;
    if (!result.isEmpty() && result.first().key == key) {
        result.first().ascending = !result.first().ascending;
        return result;
    }
    result.removeIf([&key](const PaneSortKey& existing) { return existing.key == key; });
    result.prepend({key, true});
    return result;
}

void sortPaneEntries(PaneEntryList& entries, const PaneSortKeys& keys) {
    // Without keys the listing's own order stays, and folders are not moved to the front either.
    if (keys.isEmpty()) {
        return;
    }
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    const auto compare = [&](const PaneEntry& a, const PaneEntry& b, const QString& key) {
        if (key == u"sizeValue") {
            return a.sizeValue < b.sizeValue ? -1 : (a.sizeValue > b.sizeValue ? 1 : 0);
        }
        if (key == u"modifiedTime") {
            if (a.modifiedTime && b.modifiedTime) {
                return *a.modifiedTime < *b.modifiedTime ? -1 : (*a.modifiedTime > *b.modifiedTime ? 1 : 0);
            }
            // entries without a known time go first, in the order of their listed text
            if (a.modifiedTime || b.modifiedTime) {
                // Ranking these by presence alone keeps the order consistent, since a listed text
                // can't be compared with a number of seconds. The sign holds for an ascending key;
                // a descending one puts the entries without a time last within their group.
                return a.modifiedTime ? 1 : -1;
            }
            return collator.compare(a.modifiedAt, b.modifiedAt);
        }
        if (key == u"dir") {
            return compareFlags(a.dir, b.dir);
        }
        if (key == u"placeholder") {
            return compareFlags(a.placeholder, b.placeholder);
        }
        // The remaining keys compare as text. An unknown key gives two empty texts, which tie, so
        // the next key decides.
        return collator.compare(a.value(key).toString(), b.value(key).toString());
    };
    // Stable, so entries that tie on all keys keep their previous order, such as the listing's
    // name order among files of equal size.
    std::stable_sort(entries.begin(), entries.end(), [&](const PaneEntry& a, const PaneEntry& b) {
        // Folders come first whichever way the keys point.
        if (a.dir != b.dir) {
            return a.dir;
        }
        for (const PaneSortKey& sortKey : keys) {
            const int order = compare(a, b, sortKey.key);
            if (order != 0) {
                return sortKey.ascending ? order < 0 : order > 0;
            }
        }
        return false;
    });
}

QString formatPaneSize(const QString& sizeText) {
    // An empty text has no digits and reads as 0, just like a null one. A number above the qint64
    // maximum is shown as that maximum.
    return formatByteCount(quint64(readSignedSize(sizeText.isNull() ? QStringLiteral("0") : sizeText)));
}

// Identifiers other than the three tested ones fall through to the name, so a placeholder's
// message appears in the name column while its other cells stay blank.
QString paneCellText(const PaneEntry& entry, const QString& columnIdentifier) {
    if (columnIdentifier == u"permissions") {
        return entry.placeholder ? QString() : entry.permissions;
    }
    if (columnIdentifier == u"size") {
        return entry.placeholder || entry.dir ? QString() : formatPaneSize(entry.size);
    }
    if (columnIdentifier == u"modifiedAt") {
        if (entry.placeholder) {
            return QString();
        }
        // A known time is shown in the local time zone and the default locale's short form; the
        // listed text is used only when there is none.
        if (entry.modifiedTime) {
            return QLocale().toString(QDateTime::fromSecsSinceEpoch(*entry.modifiedTime).toLocalTime(),
                                      QLocale::ShortFormat);
        }
        return entry.modifiedAt;
    }
    if (entry.link && !entry.linkTarget.isEmpty()) {
        return entry.name + QStringLiteral(" \u2192 ") + entry.linkTarget;
    }
    return entry.name;
}

ZorviPaneTableModel::ZorviPaneTableModel(QList<PaneColumn> columns, PaneIcons icons, PaneDropHandlers drops,
                                         QObject* parent)
    : QAbstractTableModel(parent), drops_(std::move(drops)), columns_(std::move(columns)),
      icons_(std::move(icons)) {}

void ZorviPaneTableModel::setEntries(PaneEntryList entries) {
    // The rows must change between the two reset calls, because views and persistent indexes rely
    // on them to discard what they hold about the old rows.
    beginResetModel();
    entries_ = std::move(entries);
    endResetModel();
}

int ZorviPaneTableModel::rowCount(const QModelIndex& parent) const {
    // Rows have no children, and Qt expects a table model to report zero under a valid parent.
    return parent.isValid() ? 0 : int(entries_.size());
}

int ZorviPaneTableModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(columns_.size());
}

QVariant ZorviPaneTableModel::data(const QModelIndex& index, int role) const {
    // Also turns away indexes of another model and those past the current rows or columns, which
    // keeps the at() calls below in range.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) {
        return {};
    }
    const PaneEntry& entry = entries_.at(index.row());
    const QString& identifier = columns_.at(index.column()).identifier;
    switch (role) {
    case Qt::DisplayRole:
    case Qt::ToolTipRole:
        // The tooltip carries the whole text, which the delegate may have cut short in the cell.
        return paneCellText(entry, identifier);
    case Qt::DecorationRole:
        if (identifier != u"name") {
            return {};
        }
        if (entry.placeholder) {
            return icons_.placeholder;
        }
        return entry.dir ? icons_.folder : icons_.file;
    case Qt::ForegroundRole:
        return grey(0.95);
    case Qt::TextAlignmentRole:
        return QVariant::fromValue(Qt::Alignment(Qt::AlignLeft | Qt::AlignVCenter));
    default:
        return {};
    }
}

QVariant ZorviPaneTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || section < 0 || section >= columns_.size()) {
        return QAbstractTableModel::headerData(section, orientation, role);
    }
    if (role == Qt::DisplayRole) {
        return columns_.at(section).title;
    }
    return {};
}

Qt::ItemFlags ZorviPaneTableModel::flags(const QModelIndex& index) const {
    // Rows and the empty space below them accept drops; whether a drop is taken is the pane's call.
    if (!index.isValid()) {
        return Qt::ItemIsDropEnabled;
    }
    Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDropEnabled;
    // Dragging needs a drag kind as well as a real entry, so a message row such as "<empty
    // directory>" can't be dragged.
    if (drags_.has_value() && index.row() < entries_.size() && entries_.at(index.row()).isRealEntry()) {
        flags |= Qt::ItemIsDragEnabled;
    }
    return flags;
}

QStringList ZorviPaneTableModel::mimeTypes() const {
    return {QStringLiteral("text/uri-list"), remotePaneItemsMimeType()};
}

Qt::DropActions ZorviPaneTableModel::supportedDropActions() const {
    return Qt::CopyAction;
}

Qt::DropActions ZorviPaneTableModel::supportedDragActions() const {
    return drags_.has_value() ? Qt::CopyAction : Qt::IgnoreAction;
}

void ZorviPaneTableModel::setDragKind(std::optional<PaneDragKind> kind) {
    // Flags, supportedDragActions and mimeData read this on each call, so a new kind applies
    // without a model reset.
    drags_ = kind;
}

void ZorviPaneTableModel::setRemoteItemsFetcher(RemoteItemsFetcher fetch) {
    fetchRemoteItems_ = std::move(fetch);
}

QMimeData* ZorviPaneTableModel::mimeData(const QModelIndexList& indexes) const {
    if (!drags_.has_value()) {
        return nullptr;
    }
    QList<int> rows;
    for (const QModelIndex& index : indexes) {
        // A selected row arrives as one index per selected column: with four columns, row 2 can
        // come four times and is kept once.
        if (index.isValid() && index.row() < entries_.size() && !rows.contains(index.row()) &&
            entries_.at(index.row()).isRealEntry()) {
            rows.append(index.row());
        }
    }
    // The indexes may come in selection order; sorting makes the items follow the order on screen.
    std::sort(rows.begin(), rows.end());
    PaneEntryList items;
    for (int row : rows) {
        items.append(entries_.at(row));
    }
    if (items.isEmpty()) {
        // With null data the view starts no drag. Otherwise the caller takes ownership of the
        // returned object.
        return nullptr;
    }
    return *drags_ == PaneDragKind::LocalFiles ? localFilesMimeData(items)
                                               : remoteItemsMimeData(items, fetchRemoteItems_);
}

// Reduces Qt's row and parent to one number: a drop on row 3 and one in the gap above row 3 both
// give 3, and the empty space gives -1. The gap after the last row gives the row count, so the
// result doesn't always name an entry.
int ZorviPaneTableModel::dropRow(int row, const QModelIndex& parent) {
    // On a row the view passes that row as the parent; below the rows it passes no row at all.
    if (parent.isValid()) {
        return parent.row();
    }
    return row < 0 ? -1 : row;
}

QString remotePaneItemsMimeType() {
    return QStringLiteral("application/x-zorviftp-remote-items");
}

QMimeData* localFilesMimeData(const PaneEntryList& items) {
    QList<QUrl> urls;
    for (const PaneEntry& item : items) {
        urls.append(QUrl::fromLocalFile(item.path));
    }
    auto* data = new QMimeData;
    data->setUrls(urls);
    return data;
}

QMimeData* remoteItemsMimeData(const PaneEntryList& items, RemoteItemsFetcher fetch) {
    return new ZorviRemoteDragData(items, std::move(fetch));
}

QList<RemoteDraggedItem> remoteItemsFromMimeData(const QMimeData* data) {
    QList<RemoteDraggedItem> items;
    if (data == nullptr || !data->hasFormat(remotePaneItemsMimeType())) {
        return items;
    }
    // Malformed JSON parses to an empty object, which has no items to return.
    const QJsonObject drag = QJsonDocument::fromJson(data->data(remotePaneItemsMimeType())).object();
    if (drag.value(QStringLiteral("program")).toString() != remoteDragProgramToken()) {
        return items;
    }
    for (const QJsonValue& value : drag.value(QStringLiteral("items")).toArray()) {
        const QJsonObject object = value.toObject();
        const QString path = object.value(QStringLiteral("path")).toString();
        // An entry without a path is skipped, while one without "dir" counts as a file.
        if (!path.isEmpty()) {
            items.append({path, object.value(QStringLiteral("dir")).toBool()});
        }
    }
    return items;
}

bool ZorviPaneTableModel::canDropMimeData(const QMimeData* data, Qt::DropAction action, int row, int,
                                          const QModelIndex& parent) const {
    if (action != Qt::CopyAction) {
        return false;
    }
    // An unset handler refuses the drop, and testing it first keeps it from being called.
    return drops_.validate && drops_.validate(data, dropRow(row, parent));
}

bool ZorviPaneTableModel::dropMimeData(const QMimeData* data, Qt::DropAction action, int row, int,
                                       const QModelIndex& parent) {
    if (action != Qt::CopyAction) {
        return false;
    }
    // Uses the same row calculation as canDropMimeData, so both handlers are given the same target
    // for the same drop.
    return drops_.accept && drops_.accept(data, dropRow(row, parent));
}

ZorviFileCellDelegate::ZorviFileCellDelegate(QObject* parent) : QStyledItemDelegate(parent) {
    setObjectName(QStringLiteral("FileCell"));
}

int ZorviFileCellDelegate::labelOffset() {
    return kLabelLeft;
}

// Draws only the icon and the label and never calls the base class, so a selection or hover
// background has to come from elsewhere.
void ZorviFileCellDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                  const QModelIndex& index) const {
    // The cell sits in the middle of its row; the row's spacing lies above and below it.
    const QRect row = option.rect;
    // In a row of height 30 at top 0, the cell spans 3 to 27, the icon starts at 7 and the label
    // at 6.
    const int cellTop = row.top() + (row.height() - kCellHeight) / 2;
    const int cellBottom = cellTop + kCellHeight;

    // The font and pen set below would otherwise carry over to whatever is painted next.
    painter->save();
    const QIcon icon = index.data(Qt::DecorationRole).value<QIcon>();
    if (!icon.isNull()) {
        const QRect iconRect(row.left() + kIconLeft, cellBottom - kIconBottom - kIconSize, kIconSize,
                             kIconSize);
        icon.paint(painter, iconRect, Qt::AlignCenter, QIcon::Normal, QIcon::Off);
    }
    // A column 200 wide leaves 170 for the label, one 20 wide leaves 0 rather than a negative
    // width, and a very wide one stops at 560.
    const int labelWidth = std::min(kLabelWidth, std::max(0, row.width() - kLabelLeft));
    const QRect labelRect(row.left() + kLabelLeft, cellBottom - kLabelBottom - kLabelHeight, labelWidth,
                          kLabelHeight);
    const QString text = index.data(Qt::DisplayRole).toString();
    painter->setFont(option.font);
    painter->setPen(index.data(Qt::ForegroundRole).value<QColor>());
    painter->drawText(labelRect, Qt::AlignLeft | Qt::AlignVCenter,
                      option.fontMetrics.elidedText(text, Qt::ElideRight, labelRect.width()));
    painter->restore();
}

QSize ZorviFileCellDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const {
    // The hint ignores the cell's content: 30 + 560 + 10 makes it 600 wide for any text.
    return {kLabelLeft + kLabelWidth + 10, kCellHeight};
}

} // namespace zorviftp::app
