// The local side of a transfer: the file an upload reads, and the temporary file a download writes
// and puts in place of its target only once the whole file has arrived.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>

namespace zorviftp::protocol::curl::detail {

struct FileCloser {
    void operator()(std::FILE* file) const noexcept { std::fclose(file); }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

// Eight random hex digits that make a temporary file's name unique.
[[nodiscard]] std::string randomNameSuffix();

enum class SourceOpening { Opened, Unreadable, NotARegularFile };

class UploadSource {
public:
    // Opens a regular file for reading and takes its size. Anything else (a folder, a named pipe, a
    // device) is refused before it is opened for reading, so that opening never blocks.
    [[nodiscard]] SourceOpening open(const std::string& path);
    [[nodiscard]] std::uint64_t size() const { return size_; }

    // Up to `capacity` bytes; 0 once the size taken at opening has been read. nullopt when the file
    // fails or ends before that size, so that a shrinking file never passes for a complete one.
    [[nodiscard]] std::optional<std::size_t> read(char* buffer, std::size_t capacity);

    // True once the library asked for data: the server accepted the file and the request began.
    [[nodiscard]] bool started() const { return started_; }

    // Back to the first byte, for one more request with the same file.
    [[nodiscard]] bool rewind();
    // Reading continues at `offset` (at most the size): an upload that resumes a partial file.
    [[nodiscard]] bool skipTo(std::uint64_t offset);

private:
    FilePtr file_;
    std::uint64_t size_{0};
    std::uint64_t delivered_{0};
    bool started_{false};
};

class DownloadTarget {
public:
    DownloadTarget() = default;
    ~DownloadTarget() noexcept { discard(); }
    DownloadTarget(const DownloadTarget&) = delete;
    DownloadTarget& operator=(const DownloadTarget&) = delete;

    // Creates missing parent folders and a new temporary file ".<name>.zorviftp-<8 hex digits>"
    // beside the target, and removes those an earlier download of this target left behind. False
    // when the target is a folder or the temporary file cannot be created; nothing is left then.
    [[nodiscard]] bool open(const std::string& targetPath);

    // False on a short write (disk full, I/O error).
    [[nodiscard]] bool write(const char* data, std::size_t size);

    // Flushes, syncs and closes the temporary file, each step checked, then renames it over the
    // target. On failure the temporary file is removed and the target left as it was.
    [[nodiscard]] bool commit();

    // Closes and removes the temporary file; the target is untouched.
    void discard() noexcept;

    [[nodiscard]] const std::string& temporaryPath() const { return temporaryPath_; }

private:
    FilePtr file_;
    std::string targetPath_;
    std::string temporaryPath_;
};

} // namespace zorviftp::protocol::curl::detail
