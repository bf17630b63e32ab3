// Host-key checking of the libssh session. It always decides at once: an unknown key is the trust callback's
// decision, a changed key is refused without a question.
#include "protocol/ssh/ssh_host_keys.h"

#include "logging/logger.h"
#include "protocol/curl/ssh_host_key.h"
#include "protocol/security_settings_state.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <sstream>
#include <unistd.h>
#include <utility>

namespace zorviftp::protocol::ssh::detail {
namespace {

namespace fs = std::filesystem;

struct KeyCloser {
    void operator()(ssh_key key) const noexcept { ssh_key_free(key); }
};
using KeyPtr = std::unique_ptr<std::remove_pointer_t<ssh_key>, KeyCloser>;

// A file that is missing or cannot be opened reads as an empty string, so KnownHostsCopy::of turns
// it into an empty copy rather than a failure.
std::string readWholeFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// The key blob in SSH wire format, as fingerprints and known-hosts lines are made of.
std::string keyBlob(ssh_key key) {
    char* base64 = nullptr;
    if (ssh_pki_export_pubkey_base64(key, &base64) != SSH_OK || base64 == nullptr) {
        return {};
    }
    std::string blob = curl::detail::base64Decode(base64).value_or(std::string());
    ssh_string_free_char(base64);
    return blob;
}

std::string describe(const HostKeyInfo& info) {
    return info.keyType + " key " + info.sha256Fingerprint;
}

std::string where(const std::string& host, int port) {
    return host + " port " + std::to_string(port);
}

// Appends one line to a known-hosts file, creating the file and its folder when needed.
bool appendKnownHost(const std::string& path, const std::string& line) {
    // KnownHostsCopy::of takes the same mutex, so within this process no copy is taken of a
    // half-written line, and what the check of the last byte finds still holds when the new line
    // is appended.
    const std::lock_guard lock(protocol::detail::knownHostsFileMutex());
    std::error_code ignored;
    const fs::path file(path);
    if (file.has_parent_path()) {
        fs::create_directories(file.parent_path(), ignored);
    }
    bool needsLineBreak = false;
    {
        // Opening at the end makes tellg the file's size, so a missing or empty file skips the
        // look at its last byte. A file that ends in "...AAAA" without a line feed needs one
        // first, or the new entry would run on from that line.
        std::ifstream existing(path, std::ios::binary | std::ios::ate);
        if (existing && existing.tellg() > 0) {
            existing.seekg(-1, std::ios::end);
            needsLineBreak = existing.get() != '\n';
        }
    }
    std::ofstream out(path, std::ios::binary | std::ios::app);
    if (needsLineBreak) {
        out << '\n';
    }
    out << line << '\n';
    // Closing flushes the buffer, so a full disk shows in fail() afterwards; asked before the
    // close, it could miss a failed write.
    out.close();
    return !out.fail();
}

} // namespace

// Cuts the text at each line feed and keeps the lines that libssh parses. For example "#
// note\nhost ssh-ed25519 KEY\r\n", with a valid KEY, comes out as "host ssh-ed25519 KEY\n".
std::string wellFormedKnownHostsLines(std::string_view content) {
    std::string out;
    while (!content.empty()) {
        const std::size_t end = content.find('\n');
        std::string line(content.substr(0, end));
        content = end == std::string_view::npos ? std::string_view() : content.substr(end + 1);
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        // c_str() would end at the NUL, so the library would judge only the start of the line
        // while the whole of it went into the copy.
        if (line.find('\0') != std::string::npos) {
            continue;
        }
        ssh_knownhosts_entry* entry = nullptr;
        // Without a host the library only parses the line.
        const int rc = ssh_known_hosts_parse_line(nullptr, line.c_str(), &entry);
        ssh_knownhosts_entry_free(entry);
        if (rc == SSH_OK) {
            out += line;
            out += '\n';
        }
    }
    return out;
}

KnownHostsCopy::~KnownHostsCopy() noexcept {
    if (!path_.empty()) {
        ::unlink(path_.c_str());
    }
}

// The exchange leaves the source's path empty for certain, which a plain string move does not
// promise; with a path left there, both destructors would remove the same file.
KnownHostsCopy::KnownHostsCopy(KnownHostsCopy&& other) noexcept : path_(std::exchange(other.path_, {})) {}

KnownHostsCopy& KnownHostsCopy::operator=(KnownHostsCopy&& other) noexcept {
    if (this != &other) {
        if (!path_.empty()) {
            ::unlink(path_.c_str());
        }
        path_ = std::exchange(other.path_, {});
    }
    return *this;
}

std::optional<KnownHostsCopy> KnownHostsCopy::of(const std::string& knownHostsPath) {
    const std::string lines = knownHostsPath.empty() ? std::string() : [&] {
        const std::lock_guard lock(protocol::detail::knownHostsFileMutex());
        return wellFormedKnownHostsLines(readWholeFile(knownHostsPath));
    }();
    std::error_code error;
    fs::path folder = fs::temp_directory_path(error);
    if (error) {
        folder = "/tmp";
    }
    std::string pattern = (folder / "zorviftp-known-hosts-XXXXXX").string();
    const int fd = ::mkstemp(pattern.data()); // mode 0600
    if (fd < 0) {
        return std::nullopt;
    }
    KnownHostsCopy copy;
    // From here the object owns the file, so the early returns below remove it again.
    copy.path_ = pattern;
    std::size_t written = 0;
    while (written < lines.size()) {
        // write may take fewer bytes than it is offered: of 5000 bytes it may take 4096, and the
        // next pass then offers the 904 that start at offset 4096.
        const ssize_t n = ::write(fd, lines.data() + written, lines.size() - written);
        if (n <= 0) {
            ::close(fd);
            return std::nullopt;
        }
        written += static_cast<std::size_t>(n);
    }
    // close can report a write error that came late. A copy that may be incomplete is not handed
    // out, since a remembered key missing from it would look unknown.
    if (::close(fd) != 0) {
        return std::nullopt;
    }
    return copy;
}

HostKeyVerdict verifyHostKey(ssh_session session, const std::string& host, int port) {
    ssh_key rawKey = nullptr;
    if (ssh_get_server_publickey(session, &rawKey) != SSH_OK || rawKey == nullptr) {
        return {false, "the host key of " + where(host, port) + " could not be read", false, {}, {}};
    }
    const KeyPtr key(rawKey);
    std::string blob = keyBlob(key.get());
    std::string type = curl::detail::keyTypeName(blob);
    if (type.empty()) {
        const char* name = ssh_key_type_to_char(ssh_key_type(key.get()));
        type = name != nullptr ? name : "unknown";
    }
    HostKeyInfo info{host, port, type, curl::detail::sha256Fingerprint(blob)};

    switch (ssh_session_is_known_server(session)) {
    case SSH_KNOWN_HOSTS_OK:
        return {true, {}, false, {}, {}};
    case SSH_KNOWN_HOSTS_CHANGED:
    case SSH_KNOWN_HOSTS_OTHER:
        // OTHER: the file holds a key of another type for this host, which the server no longer
        // shows; that is as suspicious as a changed key.
        logging::Logger::global().warning("sftp host key changed for " + where(host, port) + ": " +
                                          describe(info));
        return {false,
                "the host key of " + where(host, port) + " has changed: the server now shows the " +
                    describe(info) + ", which is not the key remembered in the known-hosts file",
                false,
                {},
                {}};
    case SSH_KNOWN_HOSTS_UNKNOWN:
    case SSH_KNOWN_HOSTS_NOT_FOUND:
        break;
    default:
        return {false, "the host key of " + where(host, port) + " could not be checked", false, {}, {}};
    }

    // Looked up only after the file gave no entry for the host, so trust given for this run does
    // not override a changed key.
    if (protocol::detail::isTrustedForThisRun(info)) {
        return {true, {}, false, {}, {}};
    }
    // Built before info is moved into the verdict, because describe still reads it.
    std::string refusal = "the host key of " + where(host, port) + " is not known (" + describe(info) + ")";
    return {false, std::move(refusal), true, std::move(info), std::move(blob)};
}

bool trustUnknownHostKey(const HostKeyVerdict& verdict, const std::string& knownHostsPath) {
    const HostKeyInfo& info = verdict.key;
    // A verdict that is not unknown ends here without a question, so a changed key cannot become
    // trusted this way.
    if (!verdict.unknown || !protocol::detail::askToTrustHostKey(info)) {
        return false;
    }
    // A key written to the file needs no entry for this run, as the next connection takes a fresh
    // copy of the file. With no path or a failed write, the run's memory stands in and the result
    // is still true.
    if (knownHostsPath.empty() ||
        !appendKnownHost(knownHostsPath,
                         curl::detail::knownHostsLine(info.host, info.port, verdict.keyBlob))) {
        if (!knownHostsPath.empty()) {
            logging::Logger::global().warning("could not remember the sftp host key of " +
                                              where(info.host, info.port) + " in " + knownHostsPath);
        }
        protocol::detail::trustForThisRun(info);
    }
    logging::Logger::global().info("trusted the sftp host key of " + where(info.host, info.port) + ": " +
                                   describe(info));
    return true;
}

} // namespace zorviftp::protocol::ssh::detail
