// Path rules of the transfer workflows.
#include "app/controller/remote_paths.h"

#include "logging/logger.h"

#include <utility>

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
    std::string parent = slash == 0 ? std::string(1, '/') : withoutTrailingSlashes(path.substr(0, slash));
    return {std::move(parent), path.substr(slash + 1)};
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
        return rootedPath(component);
    }
    return folder + "/" + component;
}

bool isSafeListedName(std::string_view name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos &&
           name.find('\0') == std::string_view::npos;
}

std::string skippedRemoteNameNotice(const std::string& folder, const std::string& name) {
    std::string shown;
    for (const char c : name) {
        if (c == '\0') {
            shown += "\\0";
        } else {
            shown += c;
        }
    }
    return "Skipped the remote item \"" + shown + "\" in " + folder +
           ": its name cannot be a file name inside the download folder.";
}

void logTransferWarning(const std::string& text) {
    logging::Logger::global().warning(text);
}

} // namespace zorviftp::app::detail
