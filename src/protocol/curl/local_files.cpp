// Local files of uploads and downloads.
#include "protocol/curl/local_files.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <mutex>
#include <random>
#include <string_view>
#include <unordered_set>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zorviftp::protocol::curl::detail {

std::string randomNameSuffix() {
    static constexpr char hex[] = "0123456789abcdef";
    std::random_device device;
    std::string out;
    for (int i = 0; i < 8; ++i) {
        out += hex[device() & 15U];
    }
    return out;
}

bool syncBeforeRename(int fd, const std::string& targetPath) {
    struct stat existing {};
    return ::stat(targetPath.c_str(), &existing) != 0 || ::fsync(fd) == 0;
}

namespace {

constexpr std::size_t suffixLength = 8;

// ".<name>.zorviftp-<8 hex digits>": a download's temporary file (the name cut to 100 bytes).
bool isTemporaryName(const std::string& name) {
    static constexpr std::string_view tag = ".zorviftp-";
    if (name.size() < 1 + tag.size() + suffixLength || name[0] != '.' ||
        name.compare(name.size() - suffixLength - tag.size(), tag.size(), tag) != 0) {
        return false;
    }
    return std::all_of(name.end() - static_cast<std::ptrdiff_t>(suffixLength), name.end(),
                       [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

// True the first time this process asks for the folder: it is swept then, and a leftover can only
// come from a process that was killed, so once per folder and run is enough (reading a large folder
// again for every one of its downloads made a folder of small files slow).
bool firstSweepOf(const std::filesystem::path& folder) {
    static std::mutex mutex;
    static std::unordered_set<std::string> swept;
    std::error_code error;
    std::string key =
        std::filesystem::absolute(folder.empty() ? "." : folder, error).lexically_normal().string();
    const std::lock_guard lock(mutex);
    return swept.insert(std::move(key)).second;
}

// A download holds a lock on its temporary file for as long as it writes it, so a temporary file
// whose lock can be taken was left behind by a download that never finished (the program was killed).
// `kept` names a partial file that a later download continues; it is no leftover.
void removeStaleTemporaries(const std::filesystem::path& folder, const std::string& kept = {}) {
    if (!firstSweepOf(folder)) {
        return;
    }
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder.empty() ? "." : folder, error)) {
        const std::string name = entry.path().filename().string();
        if (!isTemporaryName(name) || name == kept) {
            continue;
        }
        const int fd = ::open(entry.path().c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) {
            continue;
        }
        struct stat info {};
        if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && ::flock(fd, LOCK_EX | LOCK_NB) == 0) {
            (void)::unlink(entry.path().c_str());
        }
        ::close(fd);
    }
}

// True when the path still names the open file: a stale-file sweep of another download may have
// removed it between its creation and its lock.
bool pathNamesFile(const std::string& path, int fd) {
    struct stat byPath {};
    struct stat byFd {};
    return ::stat(path.c_str(), &byPath) == 0 && ::fstat(fd, &byFd) == 0 && byPath.st_dev == byFd.st_dev &&
           byPath.st_ino == byFd.st_ino;
}

} // namespace

SourceOpening UploadSource::open(const std::string& path) {
    file_.reset();
    // Without O_NONBLOCK, opening a named pipe waits for a writer that may never come.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        return SourceOpening::Unreadable;
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return SourceOpening::NotARegularFile;
    }
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        ::close(fd);
        return SourceOpening::Unreadable;
    }
    file_.reset(::fdopen(fd, "rb"));
    if (!file_) {
        ::close(fd);
        return SourceOpening::Unreadable;
    }
    size_ = static_cast<std::uint64_t>(info.st_size);
    delivered_ = 0;
    started_ = false;
    return SourceOpening::Opened;
}

bool UploadSource::seekTo(std::uint64_t offset) {
    if (!file_ || offset > size_ || std::fseek(file_.get(), static_cast<long>(offset), SEEK_SET) != 0) {
        return false;
    }
    delivered_ = offset;
    started_ = false;
    return true;
}

bool UploadSource::rewind() {
    delivered_ = 0;
    started_ = false;
    return file_ && std::fseek(file_.get(), 0, SEEK_SET) == 0;
}

bool UploadSource::skipTo(std::uint64_t offset) {
    if (!file_ || offset > size_ || ::fseeko(file_.get(), static_cast<off_t>(offset), SEEK_SET) != 0) {
        return false;
    }
    delivered_ = offset;
    return true;
}

std::optional<std::size_t> UploadSource::read(char* buffer, std::size_t capacity) {
    if (!file_) {
        return std::nullopt;
    }
    started_ = true;
    const std::uint64_t remaining = size_ - delivered_;
    if (remaining == 0) {
        return 0;
    }
    const std::size_t wanted = remaining < capacity ? static_cast<std::size_t>(remaining) : capacity;
    const std::size_t got = std::fread(buffer, 1, wanted, file_.get());
    if (got == 0) {
        return std::nullopt;
    }
    delivered_ += got;
    return got;
}

namespace {

// The library hands over blocks of up to half a mebibyte: written straight to the file, they are not
// copied through a stdio buffer first.
void unbuffer(std::FILE* file) {
    (void)std::setvbuf(file, nullptr, _IONBF, 0);
}

} // namespace

std::optional<TargetPlace> placeOfTarget(const std::string& targetPath) {
    const std::filesystem::path target(targetPath);
    TargetPlace place;
    place.name = target.filename().string();
    if (place.name.empty() || place.name == "." || place.name == "..") {
        return std::nullopt;
    }
    std::error_code ignored;
    place.folder = target.parent_path();
    if (!place.folder.empty()) {
        std::filesystem::create_directories(place.folder, ignored);
    }
    place.targetExists = ::stat(targetPath.c_str(), &place.existing) == 0;
    if (place.targetExists && S_ISDIR(place.existing.st_mode)) {
        return std::nullopt;
    }
    return place;
}

int openLockedPartial(const std::string& partialPath, bool resume, bool appending, const TargetPlace& place,
                      std::uint64_t& keptBytes) {
    const int fd = ::open(partialPath.c_str(),
                          O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC | (appending ? O_APPEND : 0), 0666);
    if (fd < 0) {
        return -1;
    }
    // Emptied only once the lock shows that no other download writes it.
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || ::flock(fd, LOCK_EX | LOCK_NB) != 0 ||
        (!resume && ::ftruncate(fd, 0) != 0) || ::fstat(fd, &info) != 0) {
        ::close(fd);
        return -1;
    }
    if (place.targetExists && S_ISREG(place.existing.st_mode)) {
        (void)::fchmod(fd, place.existing.st_mode & 07777); // a replaced file keeps its permissions
    }
    keptBytes = static_cast<std::uint64_t>(info.st_size);
    return fd;
}

bool DownloadTarget::open(const std::string& targetPath) {
    discard();
    const std::optional<TargetPlace> place = placeOfTarget(targetPath);
    if (!place) {
        return false;
    }
    const std::filesystem::path& folder = place->folder;
    const std::string& name = place->name;
    const bool targetExists = place->targetExists;
    const struct stat& existing = place->existing;

    // Hidden and recognisable, short enough for any name length the target may have.
    const std::string stem = "." + name.substr(0, 100) + ".zorviftp-";
    removeStaleTemporaries(folder);
    for (int tries = 0; tries < 16; ++tries) {
        const std::string candidate = (folder / (stem + randomNameSuffix())).string();
        const int fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0) {
            if (errno == EEXIST) {
                continue;
            }
            return false;
        }
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            ::close(fd);
            (void)::unlink(candidate.c_str());
            continue;
        }
        if (!pathNamesFile(candidate, fd)) {
            ::close(fd);
            continue;
        }
        temporaryPath_ = candidate;
        if (targetExists && S_ISREG(existing.st_mode)) {
            (void)::fchmod(fd, existing.st_mode & 07777); // a replaced file keeps its permissions
        }
        file_.reset(::fdopen(fd, "wb"));
        if (!file_) {
            ::close(fd);
            discard();
            return false;
        }
        unbuffer(file_.get());
        targetPath_ = targetPath;
        return true;
    }
    return false;
}

bool DownloadTarget::openPartial(const std::string& targetPath, const std::string& partialPath, bool resume) {
    discard();
    const std::optional<TargetPlace> place = partialPath.empty() ? std::nullopt : placeOfTarget(targetPath);
    if (!place) {
        return false;
    }
    removeStaleTemporaries(place->folder, std::filesystem::path(partialPath).filename().string());
    // Appending: after restart() empties the file the writes start at its first byte again.
    std::uint64_t kept = 0;
    const int fd = openLockedPartial(partialPath, resume, true, *place, kept);
    if (fd < 0) {
        return false;
    }
    file_.reset(::fdopen(fd, "ab"));
    if (!file_) {
        ::close(fd);
        return false;
    }
    unbuffer(file_.get());
    temporaryPath_ = partialPath;
    targetPath_ = targetPath;
    keepFile_ = true;
    startOffset_ = kept;
    return true;
}

bool DownloadTarget::restart() {
    if (!file_ || std::fflush(file_.get()) != 0 || ::ftruncate(fileno(file_.get()), 0) != 0) {
        return false;
    }
    startOffset_ = 0;
    written_ = 0;
    return true;
}

bool DownloadTarget::write(const char* data, std::size_t size) {
    if (!file_ || std::fwrite(data, 1, size, file_.get()) != size) {
        return false;
    }
    written_ += size;
    return true;
}

bool DownloadTarget::commit() {
    if (!file_) {
        return false;
    }
    const bool written = std::fflush(file_.get()) == 0 && syncBeforeRename(fileno(file_.get()), targetPath_);
    // Renamed while still open and locked, so that no stale-file sweep takes it for a leftover.
    const bool renamed = written && std::rename(temporaryPath_.c_str(), targetPath_.c_str()) == 0;
    if (renamed) {
        temporaryPath_.clear();
    }
    const bool closed = std::fclose(file_.release()) == 0;
    if (!renamed || !closed) {
        discard();
        return false;
    }
    return true;
}

void DownloadTarget::discard() noexcept {
    file_.reset();
    if (!temporaryPath_.empty() && !keepFile_) {
        (void)std::remove(temporaryPath_.c_str());
    }
    temporaryPath_.clear();
    keepFile_ = false;
    startOffset_ = 0;
    written_ = 0;
}

} // namespace zorviftp::protocol::curl::detail
