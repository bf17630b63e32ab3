// PaneEntry: one row of a file pane, either an item (local or remote) or a message placeholder.
#pragma once

#include <QList>
#include <QString>
#include <QStringView>
#include <QVariant>
#include <QtGlobal>

#include <optional>

namespace zorviftp::app {

// A keyed record. The field names double as the record's keys ("name", "path", "dir", "placeholder",
// "permissions", "size", "sizeValue", "modifiedAt", "modifiedTime"), which is how sort keys and column
// identifiers refer to them. Local rows read permissions, size and time from the file system and leave
// "modifiedAt" and the link fields empty.
struct PaneEntry {
    QString name;    // shown in the Name column; a placeholder's message
    QString path;    // full path of the item; a placeholder carries the pane's folder
    bool dir{false}; // the item is a folder
    bool placeholder{false};
    QString permissions;                // permission text ("drwxr-xr-x"), as listed by the server
    QString size;                       // size in bytes as a decimal number ("" for folders)
    quint64 sizeValue{0};               // the same size as a number
    QString modifiedAt;                 // remote: modification time as listed by the server
    std::optional<qint64> modifiedTime; // modification time in seconds since the epoch, when known
    bool link{false};                   // remote: a symbolic link; opening it tries it as a folder first
    QString linkTarget;                 // remote: where the link points, when the listing says

    // The value stored under `key`; an unknown key gives an invalid QVariant.
    [[nodiscard]] QVariant value(QStringView key) const {
        if (key == u"name") {
            return name;
        }
        if (key == u"path") {
            return path;
        }
        if (key == u"dir") {
            return dir;
        }
        if (key == u"placeholder") {
            return placeholder;
        }
        if (key == u"permissions") {
            return permissions;
        }
        if (key == u"size") {
            return size;
        }
        if (key == u"sizeValue") {
            return QVariant::fromValue(sizeValue);
        }
        if (key == u"modifiedAt") {
            return modifiedAt;
        }
        if (key == u"modifiedTime") {
            return modifiedTime ? QVariant::fromValue(*modifiedTime) : QVariant();
        }
        return {};
    }

    // A real entry is an item, not a message row.
    [[nodiscard]] bool isRealEntry() const { return !placeholder; }

    [[nodiscard]] static PaneEntry makePlaceholder(const QString& message, const QString& folder) {
        PaneEntry entry;
        entry.name = message;
        entry.path = folder;
        entry.placeholder = true;
        return entry;
    }

    friend bool operator==(const PaneEntry&, const PaneEntry&) = default;
};

using PaneEntryList = QList<PaneEntry>;

} // namespace zorviftp::app
