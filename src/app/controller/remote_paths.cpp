// Path rules of the transfer workflows.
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

std::string joinRemotePath(const std::string& folder, const std::string& relative) {
    if (folder.empty() || folder == "/") {
        return "/" + relative;
    }
    if (folder.back() == '/') {
        return folder + relative;
    }
    return folder + "/" + relative;
}

bool messageLooksLikeAlreadyExists(const std::string& message) {
    std::string lowered = message;
    for (char& c : lowered) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    // "file exists" contains "exist"; both are named because servers word it either way.
    return lowered.find("exist") != std::string::npos || lowered.find("file exists") != std::string::npos;
}

RemotePathParts splitRemotePath(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        return {"/", path};
    }
    RemotePathParts parts;
    parts.name = path.substr(slash + 1);
    parts.parent = withoutTrailingSlashes(path.substr(0, slash));
    if (parts.parent.empty()) {
        parts.parent = "/";
    }
    return parts;
}

std::string lastPathComponent(const std::string& path) {
    const std::string trimmed = withoutTrailingSlashes(path);
    if (trimmed.empty() || trimmed == "/") {
        return {};
    }
    const std::size_t slash = trimmed.rfind('/');
    return slash == std::string::npos ? trimmed : trimmed.substr(slash + 1);
}

std::string fileNameOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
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
        return "/" + component;
    }
    return folder + "/" + component;
}

bool isSafeListedName(std::string_view name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos &&
           name.find('\0') == std::string_view::npos;
}

} // namespace zorviftp::app::detail
