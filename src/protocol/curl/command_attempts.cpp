// The attempt lists of rename, remove, mkdir and chmod.
#include "protocol/curl/command_attempts.h"

#include "protocol/curl/url.h"

namespace zorviftp::protocol::curl::detail {
namespace {

struct SplitPath {
    std::string parent; // "" when the path has no "/"
    std::string last;
};

// Splits at the last "/": "/a/b" gives {"/a", "b"}, "/b" gives {"/", "b"} and "b" gives {"", "b"}.
// `last` is empty when the path ends in a slash, so callers trim first.
SplitPath splitLast(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        return {"", path};
    }
    std::string parent = path.substr(0, slash);
    // Repeated slashes before the name leave the parent too: "/a//b" gives "/a".
    while (parent.size() > 1 && parent.back() == '/') {
        parent.pop_back();
    }
    // A slash at position 0 leaves nothing before it. "/" keeps a top-level name distinct from a
    // path without any slash.
    if (parent.empty()) {
        parent = "/";
    }
    return {parent, path.substr(slash + 1)};
}

// Context and name are both derived from this form, so a trailing slash cannot make them disagree
// about the last element.
std::string normalizedTarget(const std::string& path) {
    return trimTrailingSlashes(normalizePath(path));
}

// A bare name runs inside its folder; the root of the pane has no bare name and stands for the login
// folder itself.
std::string nameArgument(const std::string& name, const std::string& entryPath) {
    return name == "/" ? loginAbsolutePath(entryPath, "/") : name;
}

} // namespace

std::string trimTrailingSlashes(const std::string& path) {
    std::string out = path;
    // The size test stops at one character, so "///" becomes "/" and the root is never trimmed to
    // "".
    while (out.size() >= 2 && out.back() == '/') {
        out.pop_back();
    }
    return out;
}

std::string stripLeadingSlash(const std::string& path) {
    // Takes off one slash at most. "/" becomes "", which the attempt lists test for to leave out
    // the relative form.
    return !path.empty() && path.front() == '/' ? path.substr(1) : path;
}

bool looksLikeDirectoryPath(const std::string& path) {
    return !path.empty() && path.back() == '/';
}

std::string commandContextPath(const std::string& path) {
    const std::string n = normalizedTarget(path);
    if (n.empty() || n == "/") {
        return {};
    }
    // A bare name has no folder of its own, so it is run in the login folder, "/".
    const std::string parent = splitLast(n).parent;
    if (parent.empty() || parent == ".") {
        return "/";
    }
    return normalizePath(parent);
}

std::string commandTargetName(const std::string& path) {
    const std::string n = normalizedTarget(path);
    if (n.empty() || n == "/") {
        return n;
    }
    const std::string last = splitLast(n).last;
    // Without a usable last element the whole normalized path serves as the name.
    if (last.empty() || last == ".") {
        return n;
    }
    return last;
}

// With the login folder "/home/u", "/docs" becomes "/home/u/docs" and "/" becomes "/home/u". With
// a login folder of "" or "/", the path is returned exactly as given.
std::string loginAbsolutePath(const std::string& entryPath, const std::string& absolutePath) {
    const std::string entry = trimTrailingSlashes(entryPath);
    if (entry.empty() || entry == "/") {
        return absolutePath;
    }
    if (absolutePath.empty() || absolutePath == "/") {
        return entry;
    }
    return entry + normalizePath(absolutePath);
}

std::string octalMode(int mode) {
    if (mode <= 0) {
        return "0";
    }
    std::string digits;
    // Each step takes the lowest three bits, so digits come out last first and are put in front:
    // 420 gives 4, then 4, then 6, read as "644".
    for (unsigned value = static_cast<unsigned>(mode); value != 0; value >>= 3) {
        digits.insert(digits.begin(), static_cast<char>('0' + (value & 7U)));
    }
    return digits;
}

// The caller runs the attempts in order, stops at the first success and otherwise reports the
// first failure, so the order also decides which error the user sees. Moving "/a/x" to "/b/y" with
// login folder "/home/u" starts in "/a" with RNFR x and RNTO /home/u/b/y, then tries a/x to b/y,
// then both absolute paths.
std::vector<Attempt> ftpRenameAttempts(const std::string& from, const std::string& to,
                                       const std::string& entryPath) {
    const std::string f = normalizePath(from);
    const std::string t = normalizePath(to);
    const std::string context = commandContextPath(f);
    const std::string fromName = commandTargetName(f);
    const std::string toName = commandTargetName(t);
    const std::string fromRel = stripLeadingSlash(f);
    const std::string toRel = stripLeadingSlash(t);
    const std::string fromAbs = loginAbsolutePath(entryPath, f);
    const std::string toAbs = loginAbsolutePath(entryPath, t);

    std::vector<Attempt> attempts;
    if (!fromName.empty() && !toName.empty()) {
        // Inside the source's folder a bare target name would keep the item there; a move to another
        // folder names the target by its absolute path.
        const bool sameFolder = commandContextPath(t) == context;
        attempts.push_back({context,
                            {"RNFR " + nameArgument(fromName, entryPath),
                             "RNTO " + (sameFolder ? nameArgument(toName, entryPath) : toAbs)}});
    }
    // The root has an empty relative form, and RNFR or RNTO would be sent without an argument.
    if (!fromRel.empty() && !toRel.empty()) {
        attempts.push_back({"", {"RNFR " + fromRel, "RNTO " + toRel}});
        attempts.push_back({"/", {"RNFR " + fromRel, "RNTO " + toRel}});
    }
    if (!f.empty() && !t.empty()) {
        attempts.push_back({"", {"RNFR " + fromAbs, "RNTO " + toAbs}});
        attempts.push_back({"/", {"RNFR " + fromAbs, "RNTO " + toAbs}});
    }
    return attempts;
}

std::vector<Attempt> ftpRemoveAttempts(const std::string& path, const std::string& entryPath) {
    // Read from the path as given, before normalizePath, because the trailing slash is the only
    // hint that a directory is meant.
    const bool directoryHint = looksLikeDirectoryPath(path);
    const std::string p = normalizePath(path);
    const std::string context = commandContextPath(p);
    const std::string name = commandTargetName(p);
    const std::string rel = stripLeadingSlash(p);
    const std::string abs = loginAbsolutePath(entryPath, p);
    // The hint only sets the order. Both commands are tried for each form of the path, since a
    // path without a slash may still name a directory.
    const std::string first = directoryHint ? "RMD " : "DELE ";
    const std::string second = directoryHint ? "DELE " : "RMD ";

    std::vector<Attempt> attempts;
    if (!name.empty()) {
        attempts.push_back({context, {first + nameArgument(name, entryPath)}});
        attempts.push_back({context, {second + nameArgument(name, entryPath)}});
    }
    // For a top-level "/x" the relative form equals the bare name already tried, so it is not
    // repeated.
    if (!rel.empty() && rel != name) {
        attempts.push_back({"", {first + rel}});
        attempts.push_back({"/", {first + rel}});
        attempts.push_back({"", {second + rel}});
        attempts.push_back({"/", {second + rel}});
    }
    // For "/" the path equals the name, which nameArgument has already turned into the login
    // folder, so the list ends after the first two attempts.
    if (!p.empty() && p != name) {
        attempts.push_back({"", {first + abs}});
        attempts.push_back({"/", {first + abs}});
        attempts.push_back({"", {second + abs}});
        attempts.push_back({"/", {second + abs}});
    }
    return attempts;
}

// "/a/b" with login folder "/home/u" gives five attempts: MKD b in "/a", MKD a/b twice and MKD
// /home/u/a/b twice. The parent must exist, as no attempt creates it.
std::vector<Attempt> ftpMkdirAttempts(const std::string& path, const std::string& entryPath) {
    const std::string p = normalizePath(path);
    const std::string context = commandContextPath(p);
    const std::string name = commandTargetName(p);
    const std::string rel = stripLeadingSlash(p);
    const std::string abs = loginAbsolutePath(entryPath, p);

    std::vector<Attempt> attempts;
    if (!name.empty()) {
        attempts.push_back({context, {"MKD " + nameArgument(name, entryPath)}});
    }
    if (!rel.empty() && rel != name) {
        attempts.push_back({"", {"MKD " + rel}});
        attempts.push_back({"/", {"MKD " + rel}});
    }
    if (!p.empty() && p != name) {
        attempts.push_back({"", {"MKD " + abs}});
        attempts.push_back({"/", {"MKD " + abs}});
    }
    return attempts;
}

// One form only, with no fallback. Mode 420 on "/a/x" gives "SITE CHMOD 644 x" run in "/a".
Attempt ftpChmodAttempt(const std::string& path, int mode, const std::string& entryPath) {
    return {commandContextPath(path),
            {"SITE CHMOD " + octalMode(mode) + " " + nameArgument(commandTargetName(path), entryPath)}};
}

} // namespace zorviftp::protocol::curl::detail
