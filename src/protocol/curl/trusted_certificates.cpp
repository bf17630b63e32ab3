// Reading and writing the trusted-certificates file.
#include "protocol/curl/trusted_certificates.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <sstream>

namespace zorviftp::protocol::curl::detail {
namespace {

// Looks up and stores pinned server keys as lines of text. splitLine reduces a line to an endpoint
// and a key, and endpoints are compared as exact strings in the form endpointField builds. The two
// functions that take a path hold one process-wide mutex for their whole run, so a lookup in this
// process can't fall into the middle of an update. An update reads the whole file, drops the
// endpoint's lines, appends the new one and swaps the result in by rename.
constexpr std::string_view pinPrefix = "sha256//";

std::mutex& fileMutex() {
    static std::mutex mutex;
    return mutex;
}

// The brackets keep the port apart from a host that holds colons itself: "::1" and 990 give
// "[::1]:990". The host's letter case is kept, so two spellings are two endpoints.
std::string endpointField(const std::string& host, int port) {
    return "[" + host + "]:" + std::to_string(port);
}

// The endpoint and the pinned key of a line; empty views when the line holds no pin.
std::pair<std::string_view, std::string_view> splitLine(std::string_view line) {
    // Both callers split at the line feed alone, so a file with CRLF line ends would otherwise
    // leave a carriage return at the end of the key.
    if (!line.empty() && line.back() == '\r') {
        line.remove_suffix(1);
    }
    const std::size_t start = line.find_first_not_of(" \t");
    if (start == std::string_view::npos || line[start] == '#') {
        return {};
    }
    line.remove_prefix(start);
    const std::size_t blank = line.find_first_of(" \t");
    if (blank == std::string_view::npos) {
        return {};
    }
    const std::string_view endpoint = line.substr(0, blank);
    std::string_view key = line.substr(blank);
    // With only blanks after the endpoint the search gives npos; clamping it to the size leaves an
    // empty key, which the prefix check below turns away.
    key.remove_prefix(std::min(key.find_first_not_of(" \t"), key.size()));
    key = key.substr(0, key.find_first_of(" \t"));
    if (key.substr(0, pinPrefix.size()) != pinPrefix || key.size() == pinPrefix.size()) {
        return {};
    }
    return {endpoint, key.substr(pinPrefix.size())};
}

std::string readWhole(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

} // namespace

std::string pinnedPublicKey(std::string_view fileText, const std::string& host, int port) {
    const std::string wanted = endpointField(host, port);
    std::string pinned;
    while (!fileText.empty()) {
        const std::size_t end = fileText.find('\n');
        const std::string_view line = fileText.substr(0, end);
        // The last line may lack a line feed. Adding 1 to npos would wrap to 0, remove nothing and
        // loop forever.
        fileText.remove_prefix(end == std::string_view::npos ? fileText.size() : end + 1);
        const auto [endpoint, key] = splitLine(line);
        if (!key.empty() && endpoint == wanted) {
            pinned = std::string(key); // the last line for an endpoint holds
        }
    }
    return pinned;
}

std::string pinnedPublicKeyInFile(const std::string& path, const std::string& host, int port) {
    // Locked here and not in pinnedPublicKey, which works on text alone.
    const std::lock_guard lock(fileMutex());
    return pinnedPublicKey(readWhole(path), host, port);
}

std::string trustedCertificateLine(const std::string& host, int port, const std::string& publicKeySha256) {
    return endpointField(host, port) + " " + std::string(pinPrefix) + publicKeySha256;
}

bool pinPublicKeyInFile(const std::string& path, const std::string& host, int port,
                        const std::string& publicKeySha256) {
    const std::lock_guard lock(fileMutex());
    const std::string wanted = endpointField(host, port);
    std::string kept;
    std::istringstream lines(readWhole(path));
    for (std::string line; std::getline(lines, line);) {
        // Comments, blank lines and lines without a pin give an empty endpoint, which never equals
        // the wanted one, so they are copied through. Duplicates of the wanted endpoint all go.
        if (splitLine(line).first != wanted) {
            kept += line + "\n";
        }
    }
    kept += trustedCertificateLine(host, port, publicKeySha256) + "\n";

    std::error_code ignored;
    const std::filesystem::path file(path);
    if (file.has_parent_path()) {
        std::filesystem::create_directories(file.parent_path(), ignored);
    }
    // Written beside the file and renamed over it, so a crash never leaves half a file.
    const std::string temporary = path + ".tmp";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out << kept;
        // Closing flushes the buffer, so a full disk shows in the check below, as does a failed
        // open. It also ends the use of the file before the rename.
        out.close();
        if (out.fail()) {
            std::filesystem::remove(temporary, ignored);
            return false;
        }
    }
    std::error_code renamed;
    std::filesystem::rename(temporary, path, renamed);
    if (renamed) {
        std::filesystem::remove(temporary, ignored);
        return false;
    }
    return true;
}

} // namespace zorviftp::protocol::curl::detail
