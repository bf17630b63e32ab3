// Shared pieces of the pane tests: a delegate that records every message as one readable line, a
// scripted folder open panel, and small builders for remote rows and local folder trees.
#pragma once

#include "app/panes/file_pane_controller.h"
#include "app/panes/file_pane_delegate.h"
#include "app/panes/folder_open_panel.h"
#include "support/qt_files.h"

#include <QDir>
#include <QFile>
#include <QString>
#include <QStringList>

#include <deque>
#include <optional>

namespace zorviftp::app::testing {

// Each message becomes one line such as "open /srv remote" or "delete /a/b local file".
class RecordingPaneDelegate final : public ZorviFilePaneControllerDelegate {
public:
    // Lines pile up in the order the messages arrive until take() empties the list, so a test that
    // does not take after one step still sees that step's lines in the next.
    QStringList calls;
    // What a message list carried, for the messages that carry entries.
    PaneEntryList lastItems;

    // The sending controller is left out of the line, as in every other message here. When one
    // delegate serves two panes, only the word "remote" or "local" tells them apart.
    void paneControllerDidRequestOpenPath(ZorviFilePaneController*, const QString& path,
                                          bool isRemote) override {
        calls << QString("open %1 %2").arg(path, side(isRemote));
    }
    void paneControllerDidChangeSelectionPath(ZorviFilePaneController*, const QString& path,
                                              bool isRemote) override {
        // An empty path gets a format of its own, so the line reads "selection local". The
        // two-part format would leave two spaces in a row.
        calls << (path.isEmpty() ? QString("selection %1").arg(side(isRemote))
                                 : QString("selection %1 %2").arg(path, side(isRemote)));
    }
    void paneControllerDidDropPaths(ZorviFilePaneController*, const QStringList& paths, const QString& target,
                                    bool isRemote) override {
        // Paths are joined by a bare comma: "/a" and "/b" dropped on "/srv" of the remote pane
        // give "drop [/a,/b] -> /srv remote". All values go into one arg() call, which fills the
        // places in a single pass, so a path that itself contains "%2" stays as it is.
        calls << QString("drop [%1] -> %2 %3").arg(paths.join(","), target, side(isRemote));
    }
    void paneControllerDidDropRemoteItems(ZorviFilePaneController*, const PaneEntryList& items,
                                          const QString& target, bool isRemote) override {
        // The line keeps only the paths. The whole entries are kept here for tests that look at
        // sizes or permissions, until the next message that stores its items.
        lastItems = items;
        calls << QString("dropRemote [%1] -> %2 %3").arg(pathsOf(items), target, side(isRemote));
    }
    // Fetches by writing the first item's copy into the folder, as a download would.
    void paneControllerDidRequestFetchOfDraggedItems(ZorviFilePaneController*, const PaneEntryList& items,
                                                     const QString& folder) override {
        calls << QString("fetch [%1]").arg(pathsOf(items));
        // The last part of the remote path names the copy: "/srv/a.txt" becomes "a.txt" in the
        // folder. value(0) gives a default entry when the list is empty, where an index would be
        // out of range. Opening for writing is enough to create the file, which stays empty and is
        // closed when the QFile goes out of scope.
        QFile copy(QDir(folder).filePath(items.value(0).path.section('/', -1)));
        (void)copy.open(QIODevice::WriteOnly);
    }
    void paneControllerDidRequestContextTransferForPath(ZorviFilePaneController*, const QString& path,
                                                        bool isRemote, bool isDirectory) override {
        calls << QString("transfer %1 %2 %3").arg(path, side(isRemote), kind(isDirectory));
    }
    void paneControllerDidRequestCreateFolder(ZorviFilePaneController*, bool isRemote) override {
        calls << QString("create %1").arg(side(isRemote));
    }
    void paneControllerDidRequestRenamePath(ZorviFilePaneController*, const QString& path, bool isRemote,
                                            bool isDirectory) override {
        calls << QString("rename %1 %2 %3").arg(path, side(isRemote), kind(isDirectory));
    }
    void paneControllerDidRequestDeletePath(ZorviFilePaneController*, const QString& path, bool isRemote,
                                            bool isDirectory) override {
        calls << QString("delete %1 %2 %3").arg(path, side(isRemote), kind(isDirectory));
    }
    void paneControllerDidRequestDeletePaths(ZorviFilePaneController*, const PaneEntryList& items,
                                             bool isRemote) override {
        lastItems = items;
        calls << QString("deleteMany [%1] %2").arg(pathsOf(items), side(isRemote));
    }
    void paneControllerDidRequestChangePermissions(ZorviFilePaneController*, const PaneEntryList& items,
                                                   bool isRemote) override {
        lastItems = items;
        calls << QString("permissions [%1] %2").arg(pathsOf(items), side(isRemote));
    }

    // The recorded lines since the last take, then forgets them.
    QStringList take() {
        // Only the lines are taken. lastItems keeps its entries, so it can still be read after the
        // lines were compared.
        QStringList taken = calls;
        calls.clear();
        return taken;
    }

private:
    static QString side(bool isRemote) { return isRemote ? "remote" : "local"; }
    static QString kind(bool isDirectory) { return isDirectory ? "dir" : "file"; }
    // Joins the full paths in list order. An empty list gives an empty text, which shows as "[]"
    // in the recorded line.
    static QString pathsOf(const PaneEntryList& items) {
        QStringList paths;
        for (const PaneEntry& item : items) {
            paths << item.path;
        }
        return paths.join(",");
    }
};

// Answers the open panel from a queue and records the start folders it was shown.
class ScriptedOpenPanel final : public IFolderOpenPanel {
public:
    // Used from the front, one for each call. An entry without a value stands for a panel closed
    // with no folder chosen.
    std::deque<std::optional<QString>> answers;
    QStringList startFolders;

    // The start folder is noted before the queue is looked at, so a call nobody prepared for is
    // recorded too. Such a call gets the same result as one with no folder chosen, and only the
    // length of startFolders tells them apart.
    std::optional<QString> chooseFolder(QWidget*, const QString& startFolder) override {
        startFolders << startFolder;
        if (answers.empty()) {
            return std::nullopt;
        }
        std::optional<QString> answer = answers.front();
        answers.pop_front();
        return answer;
    }
};

// The default permissions are those of a plain file, also when dir is true, so a test that looks
// at a folder's permissions has to pass them.
inline PaneEntry remoteEntry(const QString& folder, const QString& name, bool dir, quint64 size,
                             const QString& permissions = "-rw-r--r--",
                             const QString& modified = "Jan 01 10:00") {
    PaneEntry entry;
    entry.name = name;
    // The root already ends in a slash: "/" and "a" give "/a", while "/srv" and "a" give "/srv/a".
    // Other folders must come without a slash at the end, or the path gets two.
    entry.path = folder == "/" ? "/" + name : folder + "/" + name;
    entry.dir = dir;
    entry.permissions = permissions;
    // A folder shows no size text, but sizeValue keeps the number passed in: a folder made with
    // 4096 has an empty size and a sizeValue of 4096.
    entry.size = dir ? QString() : QString::number(size);
    entry.sizeValue = size;
    entry.modifiedAt = modified;
    return entry;
}

using zorviftp::testing::writeFile;

// Keeps the order of the entries, so one comparison with a list of names checks both which rows
// are there and how they are sorted.
inline QStringList namesOf(const PaneEntryList& entries) {
    QStringList names;
    for (const PaneEntry& entry : entries) {
        names << entry.name;
    }
    return names;
}

} // namespace zorviftp::app::testing
