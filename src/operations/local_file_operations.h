// File operations on the local file system.
#pragma once

#include "operations/file_operations.h"

namespace zorviftp::operations {

// Works on this machine's file system through the common interface; the class has no fields, so
// one object can serve any number of paths and a call leaves nothing behind for the next.
class LocalFileOperations final : public IFileOperations {
public:
    [[nodiscard]] OperationResult createFolder(const std::string& path) override;
    [[nodiscard]] OperationResult rename(const std::string& from, const std::string& to) override;
    [[nodiscard]] OperationResult remove(const std::string& path, bool isFolder) override;
    [[nodiscard]] OperationResult changePermissions(const std::string& path, int mode) override;
    [[nodiscard]] OperationResult changePermissionsRecursively(const std::string& path, int mode) override;
};

} // namespace zorviftp::operations
