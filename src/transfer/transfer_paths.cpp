// Path rules of the transfer planner.
#include "transfer/transfer_paths.h"

namespace zorviftp::transfer {

namespace {

// "/a//" gives "/a", "//" gives "/" and the empty path stays empty. Apart from the literal "/",
// the result points into the caller's text and must not outlive it.
std::string_view trimTrailingSlashes(std::string_view path) {
    const std::size_t end = path.find_last_not_of('/');
    if (end == std::string_view::npos) {
        return path.empty() ? std::string_view() : std::string_view("/");
    }
    return path.substr(0, end + 1);
}

std::string_view trimLeadingSlashes(std::string_view name) {
    const std::size_t start = name.find_first_not_of('/');
    return start == std::string_view::npos ? std::string_view() : name.substr(start);
}

// Joins a folder that is not empty with a name; the root does not double its "/".
std::string joinUnder(std::string_view folder, std::string_view name) {
    // "/pub/" and "/x" become "/pub" and "x", joined as "/pub/x". A name made only of slashes has
    // an empty tail and gives the folder alone.
    const std::string_view base = trimTrailingSlashes(folder);
    const std::string_view tail = trimLeadingSlashes(name);
    std::string joined(base);
    if (tail.empty()) {
        return joined;
    }
    if (joined != "/") {
        joined += '/';
    }
    joined.append(tail);
    return joined;
}

} // namespace

std::string joinRemotePath(std::string_view folder, std::string_view name) {
    // Replacing the empty folder with "/" makes the result absolute: "" and "x" give "/x".
    return joinUnder(folder.empty() ? std::string_view("/") : folder, name);
}

std::string joinLocalPath(std::string_view folder, std::string_view name) {
    // Without this early return joinUnder would put "/" before the name and turn the relative "x"
    // into "/x". The name is returned untouched, so its own leading slashes stay.
    if (folder.empty()) {
        return std::string(name);
    }
    return joinUnder(folder, name);
}

std::string itemName(std::string_view path) {
    const std::string_view trimmed = trimTrailingSlashes(path);
    if (trimmed.empty() || trimmed == "/") {
        return {};
    }
    const std::size_t slash = trimmed.rfind('/');
    // "/a/b/" is trimmed to "/a/b" and gives "b"; a path without any "/" is its own name.
    return std::string(slash == std::string_view::npos ? trimmed : trimmed.substr(slash + 1));
}

std::string parentFolder(std::string_view path) {
    const std::string_view trimmed = trimTrailingSlashes(path);
    const std::size_t slash = trimmed.rfind('/');
    if (slash == std::string_view::npos || trimmed == "/") {
        // The root is its own parent, while a bare name such as "a" has none and gives the empty
        // text.
        return trimmed == "/" ? std::string("/") : std::string();
    }
    // Trimming again handles doubled separators: "/a//b" is cut to "/a/" and then gives "/a". For
    // "/a" nothing remains before the slash, which stands for the root.
    const std::string_view parent = trimTrailingSlashes(trimmed.substr(0, slash));
    return parent.empty() ? std::string("/") : std::string(parent);
}

std::string withoutTrailingSlashes(std::string_view path) {
    return std::string(trimTrailingSlashes(path));
}

// The zero byte is tested because C file functions stop there: a name of "a", a zero byte and "b"
// would act on "a". The view carries its length, so find() sees past that byte.
bool isSafeListedName(std::string_view name) noexcept {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos &&
           name.find('\0') == std::string_view::npos;
}

} // namespace zorviftp::transfer
