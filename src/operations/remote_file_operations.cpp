// Remote file operations: each is one session request, but for removing a folder, which lists and
// removes what it holds first.
#include "operations/remote_file_operations.h"

#include "transfer/transfer_paths.h"

#include <utility>
#include <vector>

namespace zorviftp::operations {
namespace {

// Maps the file operations onto requests of one remote session, which is held by reference and so
// must outlive the object. Single requests go through resultOf, which passes the session's message
// on when they fail. The two recursive methods list a folder, pass over names unfit for building a
// path, handle the children and finish with the folder itself. Each level has its own list of
// entries, while the session and the log are shared by all levels.
OperationResult resultOf(const protocol::SessionResult& result) {
    return result.ok ? OperationResult::success() : OperationResult::failure(result.message);
}

} // namespace

RemoteFileOperations::RemoteFileOperations(protocol::IRemoteSession& session,
                                           std::function<void(const std::string&)> log)
    : session_(session), log_(std::move(log)) {}

// Calling an empty std::function throws std::bad_function_call, and the log is optional, so it is
// tested first.
void RemoteFileOperations::note(const std::string& line) const {
    if (log_) {
        log_(line);
    }
}

OperationResult RemoteFileOperations::createFolder(const std::string& path) {
    return resultOf(session_.mkdir(path));
}

OperationResult RemoteFileOperations::rename(const std::string& from, const std::string& to) {
    return resultOf(session_.rename(from, to));
}

OperationResult RemoteFileOperations::remove(const std::string& path, bool isFolder) {
    // The caller's flag alone decides: with false one request is sent, without looking at what the
    // path is.
    if (!isFolder) {
        return resultOf(session_.remove(path));
    }
    if (removeFolderTree(path)) {
        return OperationResult::success();
    }
    // The caller gets this fixed text; the session's message for the step that failed goes to the
    // log.
    return OperationResult::failure("recursive remote delete failed");
}

OperationResult RemoteFileOperations::changePermissions(const std::string& path, int mode) {
    return resultOf(session_.chmod(path, mode));
}

OperationResult RemoteFileOperations::changePermissionsRecursively(const std::string& path, int mode) {
    std::vector<protocol::RemoteEntry> entries;
    const protocol::SessionResult listed = session_.list(path, entries);
    // The listing comes before any change, so when it fails this folder and its contents still
    // have their old bits.
    if (!listed.ok) {
        return OperationResult::failure(path + ": " + listed.message);
    }
    for (const protocol::RemoteEntry& entry : entries) {
        if (entry.isLink) {
            continue;
        }
        if (!transfer::isSafeListedName(entry.name)) {
            note("Remote permission change skipped a listed name that is not a plain item name in " + path);
            continue;
        }
        const std::string child = transfer::joinRemotePath(path, entry.name);
        const OperationResult changed =
            entry.isDirectory ? changePermissionsRecursively(child, mode) : changePermissions(child, mode);
        if (!changed.ok) {
            // A recursive call has already put the path into its error, while changePermissions
            // returns the bare message. So the path is added once, for a file: "/a/b.txt: " and
            // the message, which the outer levels pass on as it is.
            return OperationResult::failure(entry.isDirectory ? changed.error : child + ": " + changed.error);
        }
    }
    const OperationResult changed = changePermissions(path, mode);
    return changed.ok ? changed : OperationResult::failure(path + ": " + changed.error);
}

// For a folder "/a/b" holding one file, the requests are: list "/a/b", remove the file, remove
// "/a/b/". A path given as "/a/b/" ends with the same last request.
bool RemoteFileOperations::removeFolderTree(const std::string& path) {
    // Tested at each level, so a connection lost midway ends the descent before another listing is
    // asked for.
    if (!session_.isConnected()) {
        return false;
    }
    std::vector<protocol::RemoteEntry> entries;
    const protocol::SessionResult listed = session_.list(path, entries);
    if (!listed.ok) {
        note("Remote recursive delete list failed: " + listed.message);
        return false;
    }
    for (const protocol::RemoteEntry& entry : entries) {
        // A hostile or broken listing must not steer the delete outside the folder.
        if (!transfer::isSafeListedName(entry.name)) {
            note("Remote recursive delete skipped a listed name that is not a plain item name in " + path);
            // The item stays on the server, and the folder's own removal is still requested at the
            // end.
            continue;
        }
        const std::string child = transfer::joinRemotePath(path, entry.name);
        if (entry.isDirectory) {
            if (!removeFolderTree(child)) {
                return false;
            }
            continue;
        }
        const protocol::SessionResult removed = session_.remove(child);
        // What was removed before this point stays removed; a failure leaves the folder partly
        // emptied.
        if (!removed.ok) {
            note("Remote nested file delete failed: " + removed.message);
            return false;
        }
    }
    // The trailing "/" makes the session remove a folder rather than a file.
    const protocol::SessionResult removed = session_.remove(path.ends_with('/') ? path : path + "/");
    if (!removed.ok) {
        note("Remote folder delete failed: " + removed.message);
        return false;
    }
    return true;
}

} // namespace zorviftp::operations
