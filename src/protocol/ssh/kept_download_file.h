// The local partial file of a download that names one: the bytes collect there, stay when the
// download stops or fails (a later download continues them), and the finished file is renamed over
// the target. It is locked while open, so that no other download (nor a sweep of stale temporary
// files) takes it.
#pragma once

#include "protocol/curl/local_files.h"
#include "protocol/ssh/sftp_transfers.h"

#include <cstdint>
#include <string>

namespace zorviftp::protocol::ssh::detail {

class KeptDownloadFile final : public DownloadSink {
public:
    KeptDownloadFile() = default;
    ~KeptDownloadFile() override { close(); }
    KeptDownloadFile(const KeptDownloadFile&) = delete;
    KeptDownloadFile& operator=(const KeptDownloadFile&) = delete;

    // Creates missing parent folders and opens `partialPath`: with `resume` its bytes stay and
    // keptBytes() tells how many, else it is emptied. False when the target or the partial file is a
    // folder or the partial file cannot be opened.
    [[nodiscard]] bool open(const std::string& targetPath, const std::string& partialPath, bool resume);
    [[nodiscard]] std::uint64_t keptBytes() const { return keptBytes_; }

    [[nodiscard]] bool write(const char* data, std::size_t size) override;
    // For writes at offsets (pwrite) from several threads: what was written through write() is flushed
    // first. -1 when the file is not open or the flush failed.
    [[nodiscard]] int descriptor();
    // Cuts the file to its first `bytes` bytes: what a later download may continue.
    [[nodiscard]] bool cutTo(std::uint64_t bytes);
    [[nodiscard]] bool startOver() override;

    // Flushes, syncs (curl::detail::syncBeforeRename) and closes the partial file, each step checked, then
    // renames it over the target. On failure the partial file stays (closed) and the target is left as it
    // was.
    [[nodiscard]] bool commit();
    // Closes the partial file; it stays where it is.
    void close() noexcept;
    // Closes the partial file and removes it (a temporary one that no later download continues).
    void remove() noexcept;

private:
    curl::detail::FilePtr file_;
    std::string targetPath_;
    std::string partialPath_;
    std::uint64_t keptBytes_{0};
};

} // namespace zorviftp::protocol::ssh::detail
