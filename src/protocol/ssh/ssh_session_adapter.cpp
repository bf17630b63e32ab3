// SftpSession: IRemoteSession on one libssh connection that stays open from connect to disconnect,
// with our own SFTP client on a channel of its own. A connection that went away (an idle session the
// server dropped, a transfer that failed with it) is opened again by the next operation. Paths are the
// server's absolute paths, as the remote pane shows them: "" and "." stand for "/", and a relative
// path is taken from "/".
#include "protocol/ssh/ssh_session_adapter.h"

#include "logging/logger.h"
#include "protocol/curl/listing_body.h"
#include "protocol/curl/listing_parser.h"
#include "protocol/curl/local_files.h"
#include "protocol/curl/ssh_host_key.h"
#include "protocol/curl/transfer_progress.h"
#include "protocol/curl/url.h"
#include "protocol/locked_value.h"
#include "protocol/protocol_factory.h"
#include "protocol/security_settings_state.h"
#include "protocol/ssh/kept_download_file.h"
#include "protocol/ssh/sftp_segmented_transfers.h"
#include "protocol/ssh/sftp_client.h"
#include "protocol/ssh/sftp_listing.h"
#include "protocol/ssh/sftp_status.h"
#include "protocol/ssh/sftp_transfers.h"
#include "protocol/ssh/ssh_handles.h"
#include "protocol/ssh/ssh_host_keys.h"
#include "protocol/ssh/ssh_login.h"

#include <atomic>
#include <ctime>
#include <filesystem>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace zorviftp::protocol::ssh {
namespace {

using curl::detail::bareHost;
using curl::detail::DownloadTarget;
using curl::detail::hasLineBreakOrNul;
using curl::detail::isValidHost;
using curl::detail::UploadSource;
using detail::SftpClient;
using detail::SshChannelHandle;
using detail::SshSessionHandle;

constexpr long connectTimeoutSeconds = 10;
// aes128-gcm is the fastest on processors with AES instructions, chacha20-poly1305 on those without;
// the rest are libssh's other defaults.
constexpr const char* cipherPreference = "aes128-gcm@openssh.com,chacha20-poly1305@openssh.com,"
                                         "aes256-gcm@openssh.com,aes256-ctr,aes192-ctr,aes128-ctr";
constexpr auto progressInterval = std::chrono::milliseconds(100);

std::atomic<std::uint32_t>& readRequestBytes() {
    static std::atomic<std::uint32_t> value{0};
    return value;
}

std::atomic<int>& connectionsPerTransfer() {
    static std::atomic<int> value{1};
    return value;
}

std::atomic<std::uint64_t>& segmentThreshold() {
    static std::atomic<std::uint64_t> value{detail::defaultSegmentThreshold};
    return value;
}

protocol::detail::LockedValue<SshLoginOptions>& loginOptions() {
    static protocol::detail::LockedValue<SshLoginOptions> options;
    return options;
}

// The server path of a path the pane shows.
std::string serverPath(const std::string& path) {
    if (path.empty() || path == ".") {
        return "/";
    }
    std::string p = path.front() == '/' ? path : "/" + path;
    while (p.size() > 1 && p.back() == '/') {
        p.pop_back();
    }
    return p;
}

// Hands one event to the caller's callback; an exception stops the transfer instead of escaping.
bool notify(const TransferCallback& callback, TransferEventType type,
            const TransferProgress& progress) noexcept {
    if (!callback) {
        return true;
    }
    try {
        callback(type, progress);
        return true;
    } catch (...) {
        logging::Logger::global().warning("a transfer callback threw; the transfer is stopped");
        return false;
    }
}

class SftpSession final : public IRemoteSession {
public:
    SftpSession() = default;
    ~SftpSession() override { closeConnection(); }

    SessionResult connect(const std::string& host, int port, const std::string& user,
                          const std::string& password) override;
    SessionResult disconnect() override;
    SessionResult list(const std::string& path, std::vector<RemoteEntry>& entries) override;
    SessionResult upload(const TransferParams& params, TransferCallback callback) override;
    SessionResult download(const TransferParams& params, TransferCallback callback) override;
    SessionResult rename(const std::string& from, const std::string& to) override;
    SessionResult remove(const std::string& path) override;
    SessionResult mkdir(const std::string& path) override;
    SessionResult chmod(const std::string& path, int mode) override;
    // Connected from a successful connect until disconnect, until a transfer lost the connection (the
    // caller connects again, and may continue the transfer's partial file there), or until a lost
    // connection could not be opened again.
    bool isConnected() const override { return connected_; }

private:
    friend class ExtraSftpConnection;

    [[nodiscard]] SessionResult result(bool ok, std::int32_t code, const std::string& phrase) const {
        return SessionResult{ok, code, "sftp" + phrase};
    }
    // Connects, checks the host key and logs in. An unknown key is asked about with the connection
    // closed, then the connection is opened once more (`askedAboutHostKey`).
    [[nodiscard]] std::optional<std::string> openConnection(const std::string& password,
                                                            bool askedAboutHostKey = false);
    // Logs in with the key read before the connection opened (when there is one), the agent, the
    // password and keyboard-interactive prompts, as the options allow and the server offers.
    [[nodiscard]] std::optional<std::string> authenticate(const std::string& password,
                                                          const SshLoginOptions& options,
                                                          const detail::SshKeyHandle& key);
    // Callbacks (transfer events, the host-key question) run inside an operation, and the desktop
    // shell handles events there. A call into the same session from such a callback would put its
    // requests among those in flight: it is refused, and a disconnect waits for the operation's end.
    class BusyScope {
    public:
        explicit BusyScope(SftpSession& session) : session_(session) { session_.busy_ = true; }
        ~BusyScope() {
            session_.busy_ = false;
            if (std::exchange(session_.disconnectRequested_, false)) {
                session_.closeConnection();
                session_.connected_ = false;
            }
        }
        BusyScope(const BusyScope&) = delete;
        BusyScope& operator=(const BusyScope&) = delete;

    private:
        SftpSession& session_;
    };
    [[nodiscard]] SessionResult busy(const std::string& operation) const {
        return result(false, 1, " " + operation + ": busy with another operation");
    }

    void closeConnection() noexcept;
    // nullopt when the connection is usable, opened again if it had gone; else why it is not.
    [[nodiscard]] std::optional<std::string> reopenIfLost();
    // Failure text of the client's last request; a lost channel also closes the connection.
    [[nodiscard]] std::string clientFailure();
    // True when a failed operation met a connection that had gone before the server answered any of
    // its requests (so nothing of it happened), and a new connection is open for a second attempt.
    [[nodiscard]] bool reopenedForRetry(std::uint64_t packetsBefore);
    [[nodiscard]] SessionResult commandResult(bool ok);
    [[nodiscard]] SessionResult transfer(const TransferParams& params, bool upload,
                                         TransferCallback callback);

    // One more connection to the same endpoint, for a segmented transfer: the host key has to be
    // known already and nothing is asked of the user; null when it cannot be opened.
    [[nodiscard]] std::unique_ptr<detail::ExtraConnection> openExtraConnection() const;
    // How many extra connections a transfer of `bytes` (still to move) takes.
    [[nodiscard]] static std::size_t extraConnectionsFor(std::uint64_t bytes);
    [[nodiscard]] detail::ExtraConnections extraConnections(std::size_t count) const;

    bool connected_{false};
    bool extra_{false}; // an extra connection of another session's segmented transfer
    bool busy_{false};
    bool disconnectRequested_{false};
    std::string host_;
    int port_{0};
    std::string user_;
    std::string password_;   // kept for opening a lost connection again, as the curl adapter keeps it
    std::string passphrase_; // what unlocked the key file, for the same reason
    // How the last login ended when it did not let us in: refused by the server, or canceled by the user.
    bool loginRefused_{false};
    bool loginCanceled_{false};
    SshSessionHandle session_;
    std::unique_ptr<SftpClient> client_; // declared after session_: goes first
    std::string home_;
    // Temporary files of uploads that failed with their connection, removed once it is open again.
    std::vector<std::string> leftovers_;
    std::string reopenFailure_; // why the connection could not be opened again
};

class ExtraSftpConnection final : public detail::ExtraConnection {
public:
    explicit ExtraSftpConnection(std::unique_ptr<SftpSession> session) : session_(std::move(session)) {}
    SftpClient& client() override { return *session_->client_; }

private:
    std::unique_ptr<SftpSession> session_;
};

std::unique_ptr<detail::ExtraConnection> SftpSession::openExtraConnection() const {
    auto extra = std::make_unique<SftpSession>();
    extra->extra_ = true;
    extra->host_ = host_;
    extra->port_ = port_;
    extra->user_ = user_;
    extra->password_ = password_;
    extra->passphrase_ = passphrase_;
    // Asked about the host key already: an unknown key fails the extra connection, no question.
    if (const std::optional<std::string> failure = extra->openConnection(password_, true)) {
        logging::Logger::global().warning("sftp: an extra connection to " + host_ + " failed: " + *failure);
        return nullptr;
    }
    extra->connected_ = true;
    return std::make_unique<ExtraSftpConnection>(std::move(extra));
}

std::size_t SftpSession::extraConnectionsFor(std::uint64_t bytes) {
    const int connections = connectionsPerTransfer().load();
    if (connections <= 1 || bytes < segmentThreshold().load()) {
        return 0;
    }
    return static_cast<std::size_t>(connections - 1);
}

detail::ExtraConnections SftpSession::extraConnections(std::size_t count) const {
    return {count, [this] { return openExtraConnection(); }};
}

void SftpSession::closeConnection() noexcept {
    client_.reset();
    session_.reset();
}

std::string SftpSession::clientFailure() {
    const detail::SftpError error =
        client_ ? client_->lastError()
                : detail::SftpError{reopenFailure_.empty() ? "not connected" : reopenFailure_};
    if (client_ && !client_->usable()) {
        logging::Logger::global().warning("sftp connection to " + host_ + " lost: " + error.text);
        closeConnection();
    }
    return error.text;
}

bool SftpSession::reopenedForRetry(std::uint64_t packetsBefore) {
    if (!client_ || client_->usable() || client_->packetsReceived() != packetsBefore) {
        return false;
    }
    (void)clientFailure();
    return !reopenIfLost().has_value();
}

std::optional<std::string> SftpSession::reopenIfLost() {
    if (client_ && client_->stillOpen()) {
        return std::nullopt;
    }
    logging::Logger::global().info("sftp connection to " + host_ + " is gone; connecting again");
    closeConnection();
    if (std::optional<std::string> failure = openConnection(password_)) {
        logging::Logger::global().warning("sftp connect to " + host_ + " failed: " + *failure);
        closeConnection();
        connected_ = false;
        reopenFailure_ = *failure;
        return failure;
    }
    for (const std::string& leftover : std::exchange(leftovers_, {})) {
        (void)client_->remove(leftover); // gone already when the server removed it itself
    }
    return std::nullopt;
}

SessionResult SftpSession::connect(const std::string& host, int port, const std::string& user,
                                   const std::string& password) {
    if (busy_) {
        return busy("connect");
    }
    const BusyScope scope(*this);
    closeConnection();
    connected_ = false;
    leftovers_.clear(); // they belong to the endpoint connected before
    host_ = bareHost(host);
    port_ = port;
    user_ = user;
    password_ = password;
    passphrase_.clear();
    loginRefused_ = false;
    loginCanceled_ = false;
    if (host.empty() || port < 1 || port > 65535 || !isValidHost(host) || hasLineBreakOrNul(user) ||
        hasLineBreakOrNul(password)) {
        return result(false, 1, " connect: invalid endpoint");
    }
    if (const std::optional<std::string> failure = openConnection(password)) {
        logging::Logger::global().warning("sftp connect to " + host_ + " failed: " + *failure);
        closeConnection();
        SessionResult failed = result(false, 1, " connect: " + *failure);
        failed.loginRefused = loginRefused_;
        return failed;
    }
    connected_ = true;
    return result(true, 0, " connect");
}

std::optional<std::string> SftpSession::openConnection(const std::string& password, bool askedAboutHostKey) {
    session_ = SshSessionHandle::create();
    if (!session_) {
        return "cannot initialize libssh";
    }
    ssh_session s = session_.get();
    const int no = 0;
    const int yes = 1;
    const long timeout = connectTimeoutSeconds;
    const std::string knownHosts = protocol::detail::knownHostsPath();
    std::optional<detail::KnownHostsCopy> knownHostsCopy = detail::KnownHostsCopy::of(knownHosts);
    if (!knownHostsCopy) {
        return "cannot prepare the known-hosts check";
    }
    bool ok = ssh_options_set(s, SSH_OPTIONS_PROCESS_CONFIG, &no) == SSH_OK;
    ok = ssh_options_set(s, SSH_OPTIONS_HOST, host_.c_str()) == SSH_OK && ok;
    ok = ssh_options_set(s, SSH_OPTIONS_PORT, &port_) == SSH_OK && ok;
    if (!user_.empty()) {
        ok = ssh_options_set(s, SSH_OPTIONS_USER, user_.c_str()) == SSH_OK && ok;
    }
    ok = ssh_options_set(s, SSH_OPTIONS_NODELAY, &yes) == SSH_OK && ok;
    ok = ssh_options_set(s, SSH_OPTIONS_TIMEOUT, &timeout) == SSH_OK && ok;
    ok = ssh_options_set(s, SSH_OPTIONS_CIPHERS_C_S, cipherPreference) == SSH_OK && ok;
    ok = ssh_options_set(s, SSH_OPTIONS_CIPHERS_S_C, cipherPreference) == SSH_OK && ok;
    ok = ssh_options_set(s, SSH_OPTIONS_KNOWNHOSTS, knownHostsCopy->path().c_str()) == SSH_OK && ok;
    ok = ssh_options_set(s, SSH_OPTIONS_GLOBAL_KNOWNHOSTS, "/dev/null") == SSH_OK && ok;
    if (!ok) {
        return std::string("cannot set up the connection: ") + ssh_get_error(s);
    }
    // The key file is read before the connection opens: its passphrase question may take as long as the
    // user needs without the server's login time running out.
    const SshLoginOptions options = loginOptions().get();
    detail::SshKeyHandle key;
    if (!options.privateKeyFile.empty()) {
        detail::KeyLoad load = detail::loadPrivateKey(
            options.privateKeyFile, passphrase_.empty() ? options.privateKeyPassphrase : passphrase_,
            {host_, port_, user_});
        if (load.canceled || (extra_ && !load.key)) {
            loginCanceled_ = true;
            return "login canceled";
        }
        if (!load.key) {
            logging::Logger::global().warning("sftp: " + load.failure + ": " + options.privateKeyFile);
        }
        key = std::move(load.key);
        passphrase_ = std::move(load.passphrase);
    }
    if (ssh_connect(s) != SSH_OK) {
        return detail::connectFailureText(ssh_get_error(s), ssh_get_serverbanner(s) != nullptr);
    }
    const detail::HostKeyVerdict verdict = detail::verifyHostKey(s, host_, port_);
    if (verdict.unknown && !askedAboutHostKey) {
        // The question waits for the user as long as the user needs: the connection goes first and is
        // opened anew once the key is trusted.
        knownHostsCopy.reset();
        closeConnection();
        if (!detail::trustUnknownHostKey(verdict, knownHosts)) {
            return "host key not accepted: " + verdict.refusal + " and was not trusted";
        }
        return openConnection(password, true);
    }
    if (!verdict.accepted) {
        return "host key not accepted: " + verdict.refusal;
    }
    knownHostsCopy.reset();
    if (std::optional<std::string> failure = authenticate(password, options, key)) {
        return failure;
    }

    SshChannelHandle channel(ssh_channel_new(s));
    if (!channel || ssh_channel_open_session(channel.get()) != SSH_OK) {
        return std::string("cannot open a channel: ") + ssh_get_error(s);
    }
    if (ssh_channel_request_subsystem(channel.get(), "sftp") != SSH_OK) {
        return std::string("the server offers no SFTP: ") + ssh_get_error(s);
    }
    // From here on every wait of the library is a slice of 100 ms: the client counts the slices
    // against the stall limit and looks at the stop flag between them.
    const std::chrono::milliseconds stall = detail::stallLimit();
    const long sliceSeconds = 0;
    const long sliceMicros = 100 * 1000;
    (void)ssh_options_set(s, SSH_OPTIONS_TIMEOUT, &sliceSeconds);
    (void)ssh_options_set(s, SSH_OPTIONS_TIMEOUT_USEC, &sliceMicros);
    client_ = std::make_unique<SftpClient>(s, std::move(channel), stall);
    if (!client_->start()) {
        return client_->lastError().text;
    }
    if (const std::uint32_t readBytes = readRequestBytes().load(); readBytes != 0) {
        client_->overrideReadBytes(readBytes);
    }
    const std::optional<std::string> home = client_->realpath(".");
    if (!home) {
        return "the server did not name the login folder: " + client_->lastError().text;
    }
    home_ = *home;
    logging::Logger::global().info("sftp session to " + host_ + " open; login folder " + home_ + ", cipher " +
                                   (ssh_get_cipher_out(s) != nullptr ? ssh_get_cipher_out(s) : "?"));
    return std::nullopt;
}

std::optional<std::string> SftpSession::authenticate(const std::string& password,
                                                     const SshLoginOptions& options,
                                                     const detail::SshKeyHandle& key) {
    ssh_session s = session_.get();
    // "none" first: it tells which methods the server takes (and a server may let us in at once).
    int rc = ssh_userauth_none(s, nullptr);
    if (rc == SSH_AUTH_SUCCESS) {
        return std::nullopt;
    }
    if (rc == SSH_AUTH_ERROR) {
        return detail::connectFailureText(ssh_get_error(s));
    }
    const int methods = ssh_userauth_list(s, nullptr);
    if (key && (methods & SSH_AUTH_METHOD_PUBLICKEY)) {
        rc = ssh_userauth_publickey(s, nullptr, key.get());
        if (rc == SSH_AUTH_SUCCESS) {
            return std::nullopt;
        }
    }
    if (options.useAgent && (methods & SSH_AUTH_METHOD_PUBLICKEY) &&
        ssh_userauth_agent(s, nullptr) == SSH_AUTH_SUCCESS) {
        return std::nullopt;
    }
    if ((methods & SSH_AUTH_METHOD_PASSWORD) && !password.empty()) {
        rc = ssh_userauth_password(s, nullptr, password.c_str());
        if (rc == SSH_AUTH_SUCCESS) {
            return std::nullopt;
        }
        if (rc == SSH_AUTH_ERROR) {
            return detail::connectFailureText(ssh_get_error(s));
        }
    }
    if (options.keyboardInteractive && !extra_ && (methods & SSH_AUTH_METHOD_INTERACTIVE)) {
        switch (detail::answerKeyboardInteractive(s, password, {host_, port_, user_})) {
        case detail::KeyboardInteractiveOutcome::Accepted:
            return std::nullopt;
        case detail::KeyboardInteractiveOutcome::Canceled:
            loginCanceled_ = true;
            return std::string("login canceled");
        case detail::KeyboardInteractiveOutcome::Refused:
            break;
        }
    }
    loginRefused_ = true;
    return detail::loginRefusedText();
}

SessionResult SftpSession::disconnect() {
    if (busy_) {
        disconnectRequested_ = true; // carried out when the running operation returns
        return result(true, 0, " disconnect");
    }
    closeConnection();
    connected_ = false;
    return result(true, 0, " disconnect");
}

SessionResult SftpSession::list(const std::string& path, std::vector<RemoteEntry>& entries) {
    if (!isConnected()) {
        return result(false, 1, " list: not connected");
    }
    if (busy_) {
        return busy("list");
    }
    const BusyScope scope(*this);
    if (hasLineBreakOrNul(path)) {
        return result(false, 1, " list: invalid path");
    }
    if (const std::optional<std::string> lost = reopenIfLost()) {
        return result(false, 1, " list: " + *lost);
    }
    const std::uint64_t packetsBefore = client_->packetsReceived();
    // The same caps as the other protocols' listings.
    const auto readFolder = [&] {
        return client_->readFolder(serverPath(path), curl::detail::kMaxListingEntries,
                                   curl::detail::listingBodyLimit());
    };
    std::optional<std::vector<detail::NameEntry>> names = readFolder();
    if (!names && reopenedForRetry(packetsBefore)) {
        names = readFolder();
    }
    if (!names) {
        return result(false, 1, " list: " + clientFailure());
    }
    const std::time_t now = std::time(nullptr);
    entries.clear();
    for (const detail::NameEntry& name : *names) {
        if (std::optional<RemoteEntry> entry = detail::remoteEntryOf(name, now)) {
            entries.push_back(std::move(*entry));
        }
    }
    return result(true, 0, " list");
}

SessionResult SftpSession::upload(const TransferParams& params, TransferCallback callback) {
    return transfer(params, true, std::move(callback));
}

SessionResult SftpSession::download(const TransferParams& params, TransferCallback callback) {
    return transfer(params, false, std::move(callback));
}

namespace {

// The download's random temporary file beside the target, removed unless the download finishes.
class TemporaryDownloadFile final : public detail::DownloadSink {
public:
    explicit TemporaryDownloadFile(DownloadTarget& target) : target_(target) {}
    bool write(const char* data, std::size_t size) override { return target_.write(data, size); }
    bool startOver() override { return false; } // holds nothing of an earlier try
private:
    DownloadTarget& target_;
};

} // namespace

SessionResult SftpSession::transfer(const TransferParams& params, bool upload, TransferCallback callback) {
    const std::string prefix = upload ? " upload: " : " download: ";
    if (!isConnected()) {
        return result(false, 1, prefix + "not connected");
    }
    if (busy_) {
        return busy(upload ? "upload" : "download");
    }
    const std::string& localPath = params.localPath;
    if (localPath.empty() || params.remotePath.empty() || hasLineBreakOrNul(params.remotePath) ||
        localPath.find('\0') != std::string::npos || hasLineBreakOrNul(params.partialPath)) {
        return result(false, 3, prefix + "invalid path");
    }
    const std::string remotePath = serverPath(params.remotePath);
    const std::atomic<bool>* stop = params.stopRequested.get();
    const auto stopped = [&] {
        SessionResult r = result(false, 5, prefix + "the transfer was stopped");
        r.stopped = true;
        return r;
    };
    if (stop != nullptr && stop->load()) {
        return stopped();
    }
    {
        const BusyScope scope(*this);
        if (const std::optional<std::string> lost = reopenIfLost()) {
            SessionResult r = result(false, 5, prefix + *lost);
            r.transient = true;
            return r;
        }
    }

    const bool keepPartial = !params.partialPath.empty();
    UploadSource source;
    DownloadTarget target;
    detail::KeptDownloadFile kept;
    TemporaryDownloadFile temporary(target);
    std::uint64_t total = 0;
    // A large download over several connections: the size comes first (only when such a download
    // may be at hand: not for a file listed as small), and it lands in the kept partial file, or a temporary
    // one beside the target.
    std::optional<std::uint64_t> segmentedSize;
    const bool smallAsListed = params.expectedSize && extraConnectionsFor(*params.expectedSize) == 0;
    if (!upload && !smallAsListed && connectionsPerTransfer().load() > 1) {
        const BusyScope scope(*this);
        if (const std::optional<detail::FileAttributes> a = client_->stat(remotePath);
            a && a->size && !(a->permissions && (*a->permissions & 0170000) == 0040000) &&
            extraConnectionsFor(*a->size) > 0) {
            segmentedSize = a->size;
        }
    }
    if (upload) {
        switch (source.open(localPath)) {
        case curl::detail::SourceOpening::Opened:
            break;
        case curl::detail::SourceOpening::NotARegularFile:
            return result(false, 3, " upload: not a regular file");
        case curl::detail::SourceOpening::Unreadable:
            return result(false, 3, " upload: local file not found");
        }
        total = source.size();
        if (!notify(callback, TransferEventType::Started, TransferProgress{localPath, 0, total})) {
            return stopped();
        }
        if (!client_) { // the callback disconnected the session
            return result(false, 1, " upload: not connected");
        }
    } else if (segmentedSize && !keepPartial
                   ? !kept.open(localPath,
                                (std::filesystem::path(localPath).parent_path() /
                                 ("." + std::filesystem::path(localPath).filename().string().substr(0, 100) +
                                  ".zorviftp-" + curl::detail::randomNameSuffix()))
                                    .string(),
                                false)
                   : (keepPartial ? !kept.open(localPath, params.partialPath, params.resume)
                                  : !target.open(localPath))) {
        return result(false, 3, " download: cannot open local path");
    }
    // Kept bytes beyond the remote file's end go the usual way (it starts over).
    if (segmentedSize &&
        (kept.keptBytes() > *segmentedSize || extraConnectionsFor(*segmentedSize - kept.keptBytes()) == 0)) {
        if (!keepPartial) {
            kept.remove();
            if (!target.open(localPath)) {
                return result(false, 3, " download: cannot open local path");
            }
        }
        segmentedSize.reset();
    }
    const bool viaKept = keepPartial || segmentedSize.has_value();
    detail::DownloadSink& sink = viaKept ? static_cast<detail::DownloadSink&>(kept) : temporary;

    std::uint64_t lastReported = 0;
    auto lastReportTime = std::chrono::steady_clock::now() - progressInterval;
    const detail::ProgressSink progress = [&](std::uint64_t now, std::uint64_t expected) {
        if (disconnectRequested_) {
            return false; // a callback disconnected the session
        }
        if (!callback) {
            return true;
        }
        const auto at = std::chrono::steady_clock::now();
        const bool finished = expected != 0 && now >= expected;
        if (!finished && at - lastReportTime < progressInterval) {
            return true;
        }
        lastReportTime = at;
        lastReported = now;
        return notify(callback, TransferEventType::Progress, TransferProgress{localPath, now, expected});
    };

    // Only while requests are in flight: the final events may call into the session (the shell lists
    // the folder after an upload).
    detail::TransferOutcome outcome;
    bool lost = false;
    {
        const BusyScope scope(*this);
        const detail::UploadStaging staging{params.partialPath, params.resume};
        const std::size_t uploadExtras = upload ? extraConnectionsFor(total) : 0;
        const detail::ExtraConnections uploadConnections = extraConnections(uploadExtras);
        const detail::UploadWriter writer =
            uploadExtras > 0 ? detail::segmentedUploadWriter(uploadConnections, localPath, total)
                             : detail::UploadWriter{};
        const detail::ExtraConnections downloadConnections =
            extraConnections(segmentedSize ? extraConnectionsFor(*segmentedSize) : 0);
        const auto segmentedDownload = [&] {
            const int fd = kept.descriptor();
            if (fd < 0) {
                return detail::TransferOutcome{false, "the local file could not be written"};
            }
            const detail::SegmentedOutcome run =
                detail::downloadInSegments(*client_, remotePath, fd, kept.keptBytes(), *segmentedSize,
                                           downloadConnections, stop, progress);
            // Only the bytes in place from the start stay: a later download continues at the size.
            if (!run.outcome.ok && !kept.cutTo(run.contiguousEnd)) {
                (void)kept.cutTo(0);
            }
            return run.outcome;
        };
        const auto attempt = [&] {
            if (segmentedSize) {
                return segmentedDownload();
            }
            return upload ? detail::uploadFile(*client_, source, remotePath, staging, stop, progress, writer)
                          : detail::downloadFile(*client_, remotePath, sink,
                                                 keepPartial ? kept.keptBytes() : 0, stop, progress);
        };
        // Without any answer nothing was read from the source or written to the target yet.
        const std::uint64_t packetsBefore = client_->packetsReceived();
        outcome = attempt();
        if (!outcome.ok && !outcome.leftover.empty() && client_ &&
            client_->packetsReceived() == packetsBefore) {
            leftovers_.push_back(std::exchange(outcome.leftover, {}));
        }
        if (!outcome.ok && !outcome.stopped && reopenedForRetry(packetsBefore)) {
            outcome = attempt();
        }
        lost = !outcome.ok && !outcome.stopped && (!client_ || !client_->usable());
    }
    if (!upload && outcome.ok) {
        if (!(viaKept ? kept.commit() : target.commit())) {
            outcome = {false, "the local file could not be written"};
        }
    }
    if (!upload) {
        if (viaKept && !keepPartial) {
            kept.remove();
        }
        kept.close();
        target.discard();
    }
    if (!outcome.ok) {
        const std::string text = client_ && !client_->usable() ? clientFailure() : outcome.text;
        if (!outcome.leftover.empty()) {
            // The connection went with the temporary file still on the server: a new connection
            // removes it now, so that a failed upload leaves nothing behind.
            leftovers_.push_back(outcome.leftover);
            const BusyScope scope(*this);
            (void)reopenIfLost();
        }
        if (lost) {
            // The caller connects again (and may continue the partial file there).
            closeConnection();
            connected_ = false;
        }
        (void)notify(callback, TransferEventType::Failed, TransferProgress{localPath, lastReported, total});
        if (outcome.stopped) {
            logging::Logger::global().info(std::string("sftp ") + (upload ? "upload of " : "download of ") +
                                           remotePath + " stopped");
            return stopped();
        }
        logging::Logger::global().warning(std::string("sftp ") + (upload ? "upload of " : "download of ") +
                                          remotePath + " failed: " + text);
        SessionResult r = result(false, 5, prefix + text);
        r.transient = lost;
        return r;
    }
    (void)notify(callback, TransferEventType::Completed, TransferProgress{localPath, total, total});
    return result(true, 0, upload ? " upload" : " download");
}

SessionResult SftpSession::commandResult(bool ok) {
    return ok ? result(true, 0, " operation") : result(false, 1, " operation failed: " + clientFailure());
}

SessionResult SftpSession::rename(const std::string& from, const std::string& to) {
    if (!isConnected()) {
        return result(false, 1, " rename: not connected");
    }
    if (busy_) {
        return busy("rename");
    }
    const BusyScope scope(*this);
    if (hasLineBreakOrNul(from) || hasLineBreakOrNul(to)) {
        return result(false, 1, " rename: invalid path");
    }
    if (from.empty() || to.empty()) {
        return result(false, 1, " rename failed: unknown rename failure");
    }
    if (const std::optional<std::string> lost = reopenIfLost()) {
        return result(false, 1, " operation failed: " + *lost);
    }
    const std::string f = serverPath(from);
    const std::string t = serverPath(to);
    return commandResult(client_->offersPosixRename() ? client_->posixRename(f, t) : client_->rename(f, t));
}

SessionResult SftpSession::remove(const std::string& path) {
    if (!isConnected()) {
        return result(false, 1, " delete: not connected");
    }
    if (busy_) {
        return busy("delete");
    }
    const BusyScope scope(*this);
    if (hasLineBreakOrNul(path)) {
        return result(false, 1, " delete: invalid path");
    }
    if (path.empty()) {
        return result(false, 1, " operation failed: unknown delete failure");
    }
    if (const std::optional<std::string> lost = reopenIfLost()) {
        return result(false, 1, " operation failed: " + *lost);
    }
    // A trailing "/" hints at a folder; the other kind is tried when the first fails.
    const std::string p = serverPath(path);
    const bool folderFirst = path.back() == '/';
    const bool removed = folderFirst ? client_->rmdir(p) : client_->remove(p);
    if (removed) {
        return result(true, 0, " operation");
    }
    const std::string firstFailure = clientFailure();
    if (!client_) { // the connection went with the first attempt
        return result(false, 1, " operation failed: " + firstFailure);
    }
    if (folderFirst ? client_->remove(p) : client_->rmdir(p)) {
        return result(true, 0, " operation");
    }
    (void)clientFailure();
    return result(false, 1, " operation failed: " + firstFailure);
}

SessionResult SftpSession::mkdir(const std::string& path) {
    if (!isConnected()) {
        return result(false, 1, " mkdir: not connected");
    }
    if (busy_) {
        return busy("mkdir");
    }
    const BusyScope scope(*this);
    if (hasLineBreakOrNul(path)) {
        return result(false, 1, " mkdir: invalid path");
    }
    if (path.empty()) {
        return result(false, 1, " operation failed: unknown mkdir failure");
    }
    if (const std::optional<std::string> lost = reopenIfLost()) {
        return result(false, 1, " operation failed: " + *lost);
    }
    return commandResult(client_->mkdir(serverPath(path)));
}

SessionResult SftpSession::chmod(const std::string& path, int mode) {
    if (!isConnected()) {
        return result(false, 1, " chmod: not connected");
    }
    if (busy_) {
        return busy("chmod");
    }
    const BusyScope scope(*this);
    if (mode < 0) {
        return result(false, 4, " chmod: invalid mode");
    }
    if (path.empty() || hasLineBreakOrNul(path)) {
        return result(false, 1, " chmod: invalid path");
    }
    if (const std::optional<std::string> lost = reopenIfLost()) {
        return result(false, 1, " operation failed: " + *lost);
    }
    detail::FileAttributes attributes;
    attributes.permissions = static_cast<std::uint32_t>(mode) & 07777U;
    return commandResult(client_->setstat(serverPath(path), attributes));
}

IRemoteSession* createSession() {
    return new SftpSession();
}

} // namespace

void registerSshProtocolAdapters() {
    ProtocolFactory::registerProtocol("sftp", &createSession);
}

void setSshLoginOptions(SshLoginOptions options) {
    loginOptions().set(std::move(options));
}

void setSftpConnectionsPerTransfer(int connections) {
    connectionsPerTransfer().store(std::max(connections, 1));
}

namespace detail {

void setSegmentThreshold(std::uint64_t bytes) {
    segmentThreshold().store(bytes == 0 ? defaultSegmentThreshold : bytes);
}

void setStallLimit(std::chrono::milliseconds limit) {
    curl::detail::setTransferStallLimit(std::max(limit, std::chrono::milliseconds(1)));
}

void setReadRequestBytes(std::uint32_t bytes) {
    readRequestBytes().store(bytes);
}

std::chrono::milliseconds stallLimit() {
    return curl::detail::transferStallLimit();
}

IRemoteSession* createSftpSession() {
    return createSession();
}

} // namespace detail
} // namespace zorviftp::protocol::ssh
