// The contract between the application and a remote server: IRemoteSession and the records its
// operations take and return.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zorviftp::protocol {

// Outcome of a session operation. The message always starts with the session's protocol name
// ("ftp", "ftps", "ftps-implicit" or "sftp") followed by the operation phrase, for example "sftp connect".
struct SessionResult {
    bool ok{false};
    std::int32_t code{0}; // 0 on success, otherwise a coarse failure class
    std::string message;
    // A transfer ended because its stop flag was raised (cancel or pause), not because it failed.
    bool stopped{false};
    // The failure may pass when tried again: the connection was lost or timed out, the server was
    // busy. Refusals (login, permissions, missing files, a full disk) are not transient.
    bool transient{false};
    // A connect the server refused for its user name or credentials (not for the network or a key).
    bool loginRefused{false};
};

// One item of a remote directory listing.
struct RemoteEntry {
    std::string name;
    bool isDirectory{false};
    std::uint64_t size{0};    // bytes; 0 when unknown
    std::string permissions;  // first column of a long-format line, else empty
    std::string modified;     // the date columns of a listing line joined by blanks, else empty
    bool isLink{false};       // a symbolic link (or a Windows junction)
    std::string linkTarget{}; // where the link points, when the listing says; else empty
    // Seconds since the epoch (UTC): exact from machine listings, the server's wall clock read in
    // this machine's zone from other listings; nullopt when the listing gives no date.
    std::optional<std::int64_t> modifiedTime{};
};

// Raised by another thread to stop a running upload or download; the session reads it at least once
// a second while the transfer runs.
using StopFlag = std::shared_ptr<std::atomic<bool>>;

struct TransferParams {
    std::string localPath;
    std::string remotePath;
    // Where the bytes collect before the finished file takes the target's place: a local file beside
    // the target for a download, a remote file in the target's folder for an upload. Empty: the
    // session picks a fresh name and removes that file whenever the transfer does not finish. Given:
    // the file is kept when the transfer stops or fails, so that a later transfer can continue it.
    std::string partialPath{};
    // Continue the bytes already in `partialPath`: a download appends from the local partial's size,
    // an upload from the remote partial's size when the server allows it (else it starts again).
    bool resume{false};
    StopFlag stopRequested{};
    // The file's size when the caller knows it (from a listing): a session may skip asking the server
    // for it. Only a hint: a file that changed since still moves whole.
    std::optional<std::uint64_t> expectedSize{};
};

enum class TransferEventType : std::int32_t { Started = 0, Progress = 1, Completed = 2, Failed = 3 };

struct TransferProgress {
    std::string path; // the transfer's local path
    std::uint64_t transferredBytes{0};
    std::uint64_t totalBytes{0}; // 0 when unknown
};

// Called synchronously inside upload and download. An empty callback receives nothing.
using TransferCallback = std::function<void(TransferEventType, const TransferProgress&)>;

class IRemoteSession {
public:
    IRemoteSession() = default;
    virtual ~IRemoteSession() = default;
    IRemoteSession(const IRemoteSession&) = delete;
    IRemoteSession& operator=(const IRemoteSession&) = delete;

    [[nodiscard]] virtual SessionResult connect(const std::string& host, int port, const std::string& user,
                                                const std::string& password) = 0;
    virtual SessionResult disconnect() = 0;
    [[nodiscard]] virtual SessionResult list(const std::string& path, std::vector<RemoteEntry>& entries) = 0;
    [[nodiscard]] virtual SessionResult upload(const TransferParams& params, TransferCallback callback) = 0;
    [[nodiscard]] virtual SessionResult download(const TransferParams& params, TransferCallback callback) = 0;
    [[nodiscard]] virtual SessionResult rename(const std::string& from, const std::string& to) = 0;
    [[nodiscard]] virtual SessionResult remove(const std::string& path) = 0;
    [[nodiscard]] virtual SessionResult mkdir(const std::string& path) = 0;
    [[nodiscard]] virtual SessionResult chmod(const std::string& path, int mode) = 0;
    [[nodiscard]] virtual bool isConnected() const = 0;
};

// Makes a new, unconnected session; the caller owns it.
using SessionCreator = IRemoteSession* (*)();

} // namespace zorviftp::protocol
