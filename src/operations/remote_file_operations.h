// File operations on the server, through the remote session.
#pragma once

#include "operations/file_operations.h"
#include "protocol/remote_session.h"

#include <functional>
#include <string>

namespace zorviftp::operations {

class RemoteFileOperations final : public IFileOperations {
public:
    // `log` receives one line for each step of a folder removal that failed or was passed over.
    explicit RemoteFileOperations(protocol::IRemoteSession& session,
                                  std::function<void(const std::string&)> log = {});

    [[nodiscard]] OperationResult createFolder(const std::string& path) override;
    [[nodiscard]] OperationResult rename(const std::string& from, const std::string& to) override;
    [[nodiscard]] OperationResult remove(const std::string& path, bool isFolder) override;
    [[nodiscard]] OperationResult changePermissions(const std::string& path, int mode) override;
    [[nodiscard]] OperationResult changePermissionsRecursively(const std::string& path, int mode) override;

    // A folder with everything in it, children first, depth first; the first failure stops it. Names
    // of the listing that could reach outside the folder are passed over and logged.
    [[nodiscard]] bool removeFolderTree(const std::string& path);

private:
    void note(const std::string& line) const;

    protocol::IRemoteSession& session_;
    std::function<void(const std::string&)> log_;
};

} // namespace zorviftp::operations
