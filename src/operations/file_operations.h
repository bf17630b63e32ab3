// The file operations both panes offer (create a folder, rename, delete, change permissions) behind one
// interface, with one implementation for the local file system and one for the remote session, so the
// window asks the same way on either side and each side is tested on its own.
#pragma once

#include <string>
#include <utility>

namespace zorviftp::operations {

struct OperationResult {
    bool ok{false};
    std::string error; // why it failed, in the words of the file system or the server; empty when ok

    [[nodiscard]] static OperationResult success() { return {true, {}}; }
    [[nodiscard]] static OperationResult failure(std::string why) { return {false, std::move(why)}; }
};

class IFileOperations {
public:
    virtual ~IFileOperations() = default;

    // The folder itself, no missing parents; an item of that name is a failure.
    [[nodiscard]] virtual OperationResult createFolder(const std::string& path) = 0;
    // Moves the item; an item already at the destination is never replaced.
    [[nodiscard]] virtual OperationResult rename(const std::string& from, const std::string& to) = 0;
    // Removes the item, a folder with everything in it; a link is removed itself, never followed.
    [[nodiscard]] virtual OperationResult remove(const std::string& path, bool isFolder) = 0;
    // Sets the twelve permission bits.
    [[nodiscard]] virtual OperationResult changePermissions(const std::string& path, int mode) = 0;
    // The same bits on a folder and everything inside it at every depth, the contents before the folder
    // that holds them (a folder's new bits may shut it); on a file, the file alone. Links are passed
    // over, never followed. The first failure stops it and names the item.
    [[nodiscard]] virtual OperationResult changePermissionsRecursively(const std::string& path, int mode) = 0;

protected:
    IFileOperations() = default;
    IFileOperations(const IFileOperations&) = default;
    IFileOperations& operator=(const IFileOperations&) = default;
};

} // namespace zorviftp::operations
