// Path rules of the file operations and the connection workflow.
#include "app/controller/remote_paths.h"

namespace zorviftp::app::detail {

namespace {

// The path without its trailing "/" characters; "/" stays "/" (and "//" becomes "/").
std::string withoutTrailingSlashes(const std::string& path) {
    const std::size_t end = path.find_last_not_of('/');
    if (end == std::string::npos) {
        return path.empty() ? std::string() : std::string("/");
    }
    return path.substr(0, end + 1);
}

} // namespace

std::string rootedPath(const std::string& name) {
    // Appending to a one-character string, not `"/" + name`, which GCC 12 warns about wrongly.
    std::string path(1, '/');
    path.append(name);
    return path;
}

std::string joinRemotePath(const std::string& folder, const std::string& relative) {
    if (folder.empty() || folder == "/") {
        return rootedPath(relative);
    }
    if (folder.back() == '/') {
        return folder + relative;
    }
    return folder + "/" + relative;
}

std::string appendPathComponent(const std::string& base, const std::string& component) {
    const std::string folder = withoutTrailingSlashes(base);
    if (component.empty()) {
        return folder;
    }
    if (folder.empty()) {
        return component;
    }
    if (folder == "/") {
        return rootedPath(component);
    }
    return folder + "/" + component;
}

bool isSafeListedName(std::string_view name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos &&
           name.find('\0') == std::string_view::npos;
}

} // namespace zorviftp::app::detail
