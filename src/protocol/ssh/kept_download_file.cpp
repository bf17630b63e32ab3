// A download's kept partial file.
#include "protocol/ssh/kept_download_file.h"

#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zorviftp::protocol::ssh::detail {

// Carries a partial download from opening to the rename over its target. open() drops any earlier
// file, then sets the paths and kept size only once every step has worked. write() goes through a
// stdio buffer, so the methods that use or cut the file by its descriptor flush first. commit()
// ends a finished download, remove() deletes the partial file, and close() leaves it in place.
bool KeptDownloadFile::open(const std::string& targetPath, const std::string& partialPath, bool resume) {
    close();
    keptBytes_ = 0;
    // A partial path such as "parts/" has no file name and is refused before any folder is made.
    const std::optional<curl::detail::TargetPlace> place =
        std::filesystem::path(partialPath).filename().empty() ? std::nullopt
                                                              : curl::detail::placeOfTarget(targetPath);
    if (!place) {
        return false;
    }
    if (const std::filesystem::path folder = std::filesystem::path(partialPath).parent_path();
        !folder.empty()) {
        std::error_code ignored;
        std::filesystem::create_directories(folder, ignored);
    }
    // Not appending: segments are written at their offsets, the rest from the end on.
    std::uint64_t kept = 0;
    const int fd = curl::detail::openLockedPartial(partialPath, resume, false, *place, kept);
    if (fd < 0) {
        return false;
    }
    if (::lseek(fd, 0, SEEK_END) < 0) {
        ::close(fd);
        return false;
    }
    // fdopen's "w" does not cut an already open file, so kept bytes and the position at the end
    // survive.
    file_.reset(::fdopen(fd, "wb"));
    if (!file_) {
        ::close(fd);
        return false;
    }
    targetPath_ = targetPath;
    partialPath_ = partialPath;
    keptBytes_ = kept;
    return true;
}

bool KeptDownloadFile::write(const char* data, std::size_t size) {
    return file_ && std::fwrite(data, 1, size, file_.get()) == size;
}

int KeptDownloadFile::descriptor() {
    return file_ && std::fflush(file_.get()) == 0 ? fileno(file_.get()) : -1;
}

// ftruncate does not move the position: after a cut from 500 to 300 bytes, a write without the
// seek would land at 500 and leave a gap of 200 zero bytes.
bool KeptDownloadFile::cutTo(std::uint64_t bytes) {
    return file_ && std::fflush(file_.get()) == 0 &&
           ::ftruncate(fileno(file_.get()), static_cast<off_t>(bytes)) == 0 &&
           ::fseeko(file_.get(), static_cast<off_t>(bytes), SEEK_SET) == 0;
}

void KeptDownloadFile::remove() noexcept {
    // After commit() the stream is gone, so a later remove() deletes nothing.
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
    // Runs even when the flush or sync failed, since release() has given up ownership; fclose can
    // also report a late write error.
    const bool closed = std::fclose(file_.release()) == 0;
    return written && closed && std::rename(partialPath_.c_str(), targetPath_.c_str()) == 0;
}

void KeptDownloadFile::close() noexcept {
    file_.reset();
}

} // namespace zorviftp::protocol::ssh::detail
