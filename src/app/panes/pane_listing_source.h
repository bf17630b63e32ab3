// Where a pane's rows come from. A listing source keeps the folder the pane shows and lists folders into
// rows: the local source reads this computer's file system, the remote source asks an injected lister
// (the shell controller's, over its session), so that a pane never sees a session. The pane shows what
// its source reports; what else differs between the sides is the pane's side policy
// (pane_side_policy.h).
#pragma once

#include "app/panes/pane_entry.h"

#include <QString>

#include <functional>
#include <memory>

namespace zorviftp::app {

// What a source reports after listing: the rows to show (a placeholder row for an empty, unreadable or
// unlisted folder), the folder they belong to, and for a failure its reason.
struct PaneListing {
    PaneEntryList rows;
    QString folder;
    bool ok{true};
    QString failure; // the lister's or the system's reason when !ok
};

class IPaneListingSource {
public:
    virtual ~IPaneListingSource() = default;

    [[nodiscard]] virtual bool isRemote() const = 0;
    // The folder the pane shows.
    [[nodiscard]] virtual const QString& folder() const = 0;
    // Takes a folder without listing it.
    virtual void setFolder(const QString& folder) = 0;
    // Lists `folder`, which becomes the source's folder (or the folder it falls back to).
    [[nodiscard]] virtual PaneListing list(const QString& folder) = 0;
};

// This computer's folders: standardised, a missing folder falls back to the home folder, names sorted
// without regard to case.
class LocalListingSource final : public IPaneListingSource {
public:
    LocalListingSource();

    [[nodiscard]] bool isRemote() const override { return false; }
    [[nodiscard]] const QString& folder() const override { return folder_; }
    void setFolder(const QString& folder) override { folder_ = folder; }
    [[nodiscard]] PaneListing list(const QString& folder) override;

private:
    QString folder_;
};

// The answer of a remote lister: rows for a folder, or why it could not be listed. `folder` is the folder
// the rows belong to (a top folder that fell back to another spelling names the one that answered).
struct RemoteFolderRows {
    bool ok{false};
    PaneEntryList rows;
    QString folder;
    QString failure;
};
using RemoteFolderLister = std::function<RemoteFolderRows(const QString& folder)>;

// The server's folders, through the lister; the remote path lives here. Without a lister nothing can be
// listed and the pane shows "Not connected.".
class RemoteListingSource final : public IPaneListingSource {
public:
    RemoteListingSource() = default;

    void setLister(RemoteFolderLister lister) { lister_ = std::move(lister); }
    [[nodiscard]] bool hasLister() const { return static_cast<bool>(lister_); }

    [[nodiscard]] bool isRemote() const override { return true; }
    [[nodiscard]] const QString& folder() const override { return folder_; }
    void setFolder(const QString& folder) override { folder_ = folder; }
    [[nodiscard]] PaneListing list(const QString& folder) override;

private:
    QString folder_{QStringLiteral("/")};
    RemoteFolderLister lister_;
};

[[nodiscard]] std::unique_ptr<IPaneListingSource> makeListingSource(bool isRemote);

// The texts of the rows a pane shows instead of items.
[[nodiscard]] QString notConnectedText();
[[nodiscard]] QString emptyDirectoryText();

} // namespace zorviftp::app
