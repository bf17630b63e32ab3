// The local side of a transfer: the file an upload reads, and the file a download writes (a fresh
// temporary one, or a given partial file that outlives a stopped download) and puts in place of its
// target only once the whole file has arrived.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <sys/stat.h>

namespace zorviftp::protocol::curl::detail {

struct FileCloser {
    void operator()(std::FILE* file) const noexcept { std::fclose(file); }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

// Eight random hex digits that make a temporary file's name unique.
[[nodiscard]] std::string randomNameSuffix();

// Readies a finished download's file (open as `fd`) for its rename to `targetPath`. When a file stands
// there, the new bytes reach the disk first (fsync), so that a crash after the rename never leaves the
// user with neither the old file nor the new one. A new target replaces nothing: its writeback is left
// to the kernel and the download does not wait for the disk. False when the sync fails.
[[nodiscard]] bool syncBeforeRename(int fd, const std::string& targetPath);

// The target's folder (made when missing), its name and what stands there now; nullopt when the
// name cannot be a file's or a folder stands there.
struct TargetPlace {
    std::filesystem::path folder;
    std::string name;
    bool targetExists{false};
    struct stat existing {};
};
[[nodiscard]] std::optional<TargetPlace> placeOfTarget(const std::string& targetPath);

// Opens (creating it) the partial file a download names and locks it, so that no other download
// writes it. With `resume` its bytes stay, else it is emptied, only once the lock is held; `keptBytes`
// is its size then. `appending` opens it for appending. It takes the permissions of the file it will
// replace. The descriptor, or -1 when it is no regular file, cannot be opened or is locked.
[[nodiscard]] int openLockedPartial(const std::string& partialPath, bool resume, bool appending,
                                    const TargetPlace& place, std::uint64_t& keptBytes);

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

    // Continues from `offset` (at most the size): the bytes before it are on the server already.
    [[nodiscard]] bool seekTo(std::uint64_t offset);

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
    // beside the target. The first download of a run into a folder removes the temporary files of
    // any name there that no download holds (left by a program that was killed). False
    // when the target is a folder or the temporary file cannot be created; nothing is left then.
    [[nodiscard]] bool open(const std::string& targetPath);

    // Writes into the given partial file beside the target instead of a temporary one; the partial
    // stays when the download does not finish. With `resume` the bytes already in it are kept and
    // the new ones appended, else it starts empty. Missing parent folders are created; false when the
    // target is a folder or the partial cannot be opened (another download writes it). A partial
    // named like the temporary files above is never swept away by its own download.
    [[nodiscard]] bool openPartial(const std::string& targetPath, const std::string& partialPath,
                                   bool resume);

    // The bytes the file held when it was opened: where the download continues.
    [[nodiscard]] std::uint64_t startOffset() const { return startOffset_; }

    // The bytes written since the file was opened or restarted.
    [[nodiscard]] std::uint64_t written() const { return written_; }

    // Empties the file to start the download again from its first byte.
    [[nodiscard]] bool restart();

    // False on a short write (disk full, I/O error).
    [[nodiscard]] bool write(const char* data, std::size_t size);

    // Flushes, syncs (syncBeforeRename) and closes the file, each step checked, then renames it over the
    // target. On failure the temporary file is removed (a partial file kept) and the target left as it was.
    [[nodiscard]] bool commit();

    // Closes the file and removes it unless it is a given partial file; the target is untouched.
    void discard() noexcept;

    [[nodiscard]] const std::string& temporaryPath() const { return temporaryPath_; }

private:
    FilePtr file_;
    std::string targetPath_;
    std::string temporaryPath_;
    bool keepFile_{false}; // a given partial file: it outlives an unfinished download
    std::uint64_t startOffset_{0};
    std::uint64_t written_{0};
};

} // namespace zorviftp::protocol::curl::detail
