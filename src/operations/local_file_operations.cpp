// Local file operations through the system calls that say exactly what they do: mkdir without parents,
// a rename that refuses to replace, removal that never follows a link.
#include "operations/local_file_operations.h"

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <system_error>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>

namespace zorviftp::operations {
namespace {

namespace fs = std::filesystem;

// Turns each request into a few system calls and reports the outcome as an OperationResult
// carrying the system's own error text. Errors from errno and from std::error_code both end in the
// helpers here, so they read alike. Nothing is kept between calls: a method works from its
// arguments and from what the disk holds at that moment. The recursive permission change calls
// itself for the children and changes the folder last.
OperationResult failureOf(const std::error_code& error) {
    const std::string text = error.message();
    return OperationResult::failure(text.empty() ? std::string("unknown error") : text);
}

// Callers hand over errno straight after the failed call, since a later library call may overwrite
// it.
OperationResult errnoFailure(int number) {
    return failureOf(std::error_code(number, std::generic_category()));
}

} // namespace

OperationResult LocalFileOperations::createFolder(const std::string& path) {
    // 0777 is the upper limit, not the result: with a umask of 022 the folder gets 0755.
    if (::mkdir(path.c_str(), 0777) != 0) {
        return errnoFailure(errno);
    }
    return OperationResult::success();
}

OperationResult LocalFileOperations::rename(const std::string& from, const std::string& to) {
    // The kernel checks the destination and moves the item in one step, so nothing can appear
    // there in between.
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) {
        return OperationResult::success();
    }
    // Any other errno, such as EEXIST, is final. EINVAL also comes from moving a folder into
    // itself; the plain rename below then reports it again.
    if (errno != EINVAL && errno != ENOSYS) {
        return errnoFailure(errno);
    }
    // A file system without the no-replace flag: look first (the window is the user's own).
    struct stat existing {};
    // lstat, so that a dangling link at the destination also counts as taken.
    if (::lstat(to.c_str(), &existing) == 0) {
        return errnoFailure(EEXIST);
    }
    if (::rename(from.c_str(), to.c_str()) != 0) {
        return errnoFailure(errno);
    }
    return OperationResult::success();
}

OperationResult LocalFileOperations::remove(const std::string& path, bool) {
    // What the item is now decides, not what the pane showed: remove_all removes a link itself.
    const fs::path item(path);
    std::error_code error;
    const fs::file_status status = fs::symlink_status(item, error);
    // remove_all treats a missing path as success with a count of 0, so absence has to become an
    // error here.
    if (error || !fs::exists(status)) {
        return failureOf(error ? error : std::make_error_code(std::errc::no_such_file_or_directory));
    }
    fs::remove_all(item, error);
    if (error) {
        return failureOf(error);
    }
    return OperationResult::success();
}

OperationResult LocalFileOperations::changePermissions(const std::string& path, int mode) {
    if (mode < 0 || mode > 07777) {
        return OperationResult::failure("invalid permission mode");
    }
    if (::chmod(path.c_str(), static_cast<mode_t>(mode)) != 0) {
        return errnoFailure(errno);
    }
    return OperationResult::success();
}

OperationResult LocalFileOperations::changePermissionsRecursively(const std::string& path, int mode) {
    if (mode < 0 || mode > 07777) {
        return OperationResult::failure("invalid permission mode");
    }
    std::error_code error;
    const fs::file_status status = fs::symlink_status(path, error);
    if (error) {
        return OperationResult::failure(path + ": " + failureOf(error).error);
    }
    // chmod follows links, so going on would change the link's target.
    if (fs::is_symlink(status)) {
        return OperationResult::success();
    }
    if (fs::is_directory(status)) {
        // The names are collected first so that the directory handle is closed before descending;
        // open handles do not add up with the depth.
        std::vector<std::string> children;
        for (fs::directory_iterator it(path, error), end; !error && it != end; it.increment(error)) {
            children.push_back(it->path().string());
        }
        if (error) {
            return OperationResult::failure(path + ": " + failureOf(error).error);
        }
        for (const std::string& child : children) {
            // The error already names the item that failed, so it goes up unchanged through all
            // levels.
            OperationResult changed = changePermissionsRecursively(child, mode);
            if (!changed.ok) {
                return changed;
            }
        }
    }
    if (::chmod(path.c_str(), static_cast<mode_t>(mode)) != 0) {
        return OperationResult::failure(path + ": " + errnoFailure(errno).error);
    }
    return OperationResult::success();
}

} // namespace zorviftp::operations
