// Local path helpers of the file panes: path standardisation, parent folders and reading a folder's
// item names with the system's error text on failure.
#pragma once

#include <QString>
#include <QStringList>

namespace zorviftp::app {

// The user's home folder.
[[nodiscard]] QString homeFolder();

// Expands a leading "~" (alone or before a separator) to the home folder, resolves "." and ".."
// components ("/.." stays "/"), and removes repeated and trailing separators. An empty text stays
// empty; a relative path stays relative.
[[nodiscard]] QString standardizeLocalPath(const QString& path);

// The same for a path on the server: "~" is left to the server, everything else as above.
[[nodiscard]] QString standardizeRemotePath(const QString& path);

// `path` without its last component ("/a/b" gives "/a", "/a" gives "/"), or "/" when nothing is left.
[[nodiscard]] QString parentFolderPath(const QString& path);

// `folder` and `name` joined by exactly one separator.
[[nodiscard]] QString joinLocalPath(const QString& folder, const QString& name);

// Trims spaces, tabs and line breaks from both ends.
[[nodiscard]] QString trimPathText(const QString& text);

// True when `path` names an existing folder (links followed).
[[nodiscard]] bool isExistingFolder(const QString& path);

struct FolderNames {
    bool ok{false};
    QString error;     // the system's description of the failure when !ok
    QStringList names; // every item, hidden ones included, without "." and ".."; directory order
};

// What the panes show of a local item besides its name. The permissions are those of the item itself
// (a link reads "lrwxrwxrwx"); size and time are those of what a link leads to, or of the link when it
// leads nowhere.
struct LocalItemFacts {
    bool ok{false};      // the item could be examined
    QString permissions; // "drwxr-xr-x", as a listing writes them
    quint64 size{0};
    qint64 modifiedTime{0}; // seconds since the epoch
};

// Examines one local item with lstat and stat.
[[nodiscard]] LocalItemFacts readLocalItemFacts(const QString& path);

// The ten-character permission text of a file mode ("-rw-r--r--", with s, S, t and T for the set-id
// and sticky bits).
[[nodiscard]] QString permissionText(unsigned mode);

// Reads the item names of a local folder.
[[nodiscard]] FolderNames readFolderNames(const QString& folder);

} // namespace zorviftp::app
