// A download's kept partial file.
#include "protocol/ssh/kept_download_file.h"

#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zorviftp::protocol::ssh::detail {

bool KeptDownloadFile::open(const std::string& targetPath, const std::string& partialPath, bool resume) {
    close();
    keptBytes_ = 0;
    const std::filesystem::path target(targetPath);
    const std::string name = target.filename().string();
    if (name.empty() || name == "." || name == ".." ||
        std::filesystem::path(partialPath).filename().empty()) {
        return false;
    }
    std::error_code ignored;
    for (const std::filesystem::path& path : {target, std::filesystem::path(partialPath)}) {
        if (!path.parent_path().empty()) {
            std::filesystem::create_directories(path.parent_path(), ignored);
        }
    }
    struct stat existing {};
    const bool targetExists = ::stat(targetPath.c_str(), &existing) == 0;
    if (targetExists && S_ISDIR(existing.st_mode)) {
        return false;
    }
    const int fd = ::open(partialPath.c_str(),
                          O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW | (resume ? 0 : O_TRUNC), 0666);
    if (fd < 0) {
        return false;
    }
    struct stat partial {};
    if (::fstat(fd, &partial) != 0 || !S_ISREG(partial.st_mode) || ::flock(fd, LOCK_EX | LOCK_NB) != 0 ||
        ::lseek(fd, 0, SEEK_END) < 0) {
        ::close(fd);
        return false;
    }
    if (targetExists && S_ISREG(existing.st_mode)) {
        (void)::fchmod(fd, existing.st_mode & 07777); // a replaced file keeps its permissions
    }
    file_.reset(::fdopen(fd, "wb"));
    if (!file_) {
        ::close(fd);
        return false;
    }
    targetPath_ = targetPath;
    partialPath_ = partialPath;
    keptBytes_ = static_cast<std::uint64_t>(partial.st_size);
    return true;
}

bool KeptDownloadFile::write(const char* data, std::size_t size) {
    return file_ && std::fwrite(data, 1, size, file_.get()) == size;
}

int KeptDownloadFile::descriptor() {
    return file_ && std::fflush(file_.get()) == 0 ? fileno(file_.get()) : -1;
}

bool KeptDownloadFile::cutTo(std::uint64_t bytes) {
    return file_ && std::fflush(file_.get()) == 0 &&
           ::ftruncate(fileno(file_.get()), static_cast<off_t>(bytes)) == 0 &&
           ::fseeko(file_.get(), static_cast<off_t>(bytes), SEEK_SET) == 0;
}

void KeptDownloadFile::remove() noexcept {
    const bool wasOpen = static_cast<bool>(file_);
    close();
    if (wasOpen) {
        (void)::unlink(partialPath_.c_str());
    }
}

bool KeptDownloadFile::startOver() {
    return file_ && std::fflush(file_.get()) == 0 && ::ftruncate(fileno(file_.get()), 0) == 0 &&
           ::fseeko(file_.get(), 0, SEEK_SET) == 0;
}

bool KeptDownloadFile::commit() {
    if (!file_) {
        return false;
    }
    const bool written =
        std::fflush(file_.get()) == 0 && curl::detail::syncBeforeRename(fileno(file_.get()), targetPath_);
    const bool closed = std::fclose(file_.release()) == 0;
    return written && closed && std::rename(partialPath_.c_str(), targetPath_.c_str()) == 0;
}

void KeptDownloadFile::close() noexcept {
    file_.reset();
}

} // namespace zorviftp::protocol::ssh::detail
