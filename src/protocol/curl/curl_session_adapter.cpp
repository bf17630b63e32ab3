// CurlSessionAdapter: every remote operation as one or more complete libcurl requests. "Connected"
// means the endpoint is stored and a probe login succeeded; each request logs in anew.
#include "protocol/curl/curl_session_adapter.h"

#include "logging/logger.h"
#include "protocol/curl/command_attempts.h"
#include "protocol/curl/curl_handle.h"
#include "protocol/curl/host_key_verifier.h"
#include "protocol/curl/listing_parser.h"
#include "protocol/curl/local_files.h"
#include "protocol/curl/transfer_progress.h"
#include "protocol/curl/url.h"
#include "protocol/protocol_factory.h"
#include "protocol/remote_session.h"
#include "protocol/security_settings_state.h"

#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace zorviftp::protocol::curl {
namespace {

using detail::Attempt;
using detail::CurlHandle;
using detail::DownloadTarget;
using detail::HostKeyCheck;
using detail::UploadSource;

constexpr long connectTimeoutSeconds = 10;
constexpr long requestTimeoutSeconds = 60;
// Transfers have no total limit: they fail when less than one byte per second moves for a minute.
constexpr long stallBytesPerSecond = 1;
constexpr long stallSeconds = 60;
constexpr long receiveBufferBytes = 512L * 1024;
constexpr long sendBufferBytes = 2L * 1024 * 1024;

enum class RequestKind { Bounded, Transfer };

// One request: the handle and what its callbacks point at, at addresses that survive moves.
struct Request {
    CurlHandle handle;
    std::unique_ptr<HostKeyCheck> hostKey;
    std::unique_ptr<std::string> extraCaFile;
};

std::size_t writeToString(char* data, std::size_t size, std::size_t count, void* user) {
    if (user == nullptr) {
        return 0;
    }
    static_cast<std::string*>(user)->append(data, size * count);
    return size * count;
}

std::size_t discardBody(char*, std::size_t size, std::size_t count, void*) {
    return size * count;
}

std::size_t readFromFile(char* buffer, std::size_t size, std::size_t count, void* user) {
    if (user == nullptr) {
        return CURL_READFUNC_ABORT;
    }
    const std::optional<std::size_t> got = static_cast<UploadSource*>(user)->read(buffer, size * count);
    return got ? *got : CURL_READFUNC_ABORT;
}

std::size_t writeToFile(char* data, std::size_t size, std::size_t count, void* user) {
    if (user == nullptr) {
        return 0;
    }
    // A short count makes the library fail the transfer with a write error.
    return static_cast<DownloadTarget*>(user)->write(data, size * count) ? size * count : 0;
}

// Hands one event to the caller's callback. An exception must not travel through the library's C
// frames or out of the session: it is swallowed here, and false asks the caller to stop the transfer.
bool notify(const TransferCallback& callback, TransferEventType type,
            const TransferProgress& progress) noexcept {
    try {
        callback(type, progress);
        return true;
    } catch (...) {
        logging::Logger::global().warning("a transfer callback threw; the transfer is stopped");
        return false;
    }
}

int progressCallback(void* user, curl_off_t downloadTotal, curl_off_t downloadNow, curl_off_t uploadTotal,
                     curl_off_t uploadNow) {
    auto* state = static_cast<detail::TransferProgressState*>(user);
    if (state == nullptr || !state->callback) {
        return 0;
    }
    if (const auto event = detail::nextProgress(*state, downloadTotal, downloadNow, uploadTotal, uploadNow)) {
        if (!notify(state->callback, TransferEventType::Progress, *event)) {
            return 1; // any non-zero value aborts the transfer
        }
    }
    return 0;
}

// Adds the configured CA file to the system's trust store of this connection.
CURLcode addExtraCa(CURL*, void* sslContext, void* user) {
    const auto* file = static_cast<const std::string*>(user);
    X509_STORE* store = SSL_CTX_get_cert_store(static_cast<SSL_CTX*>(sslContext));
    if (file == nullptr || store == nullptr || X509_STORE_load_file(store, file->c_str()) != 1) {
        return CURLE_SSL_CACERT_BADFILE;
    }
    return CURLE_OK;
}

class CurlSessionAdapter final : public IRemoteSession {
public:
    explicit CurlSessionAdapter(const std::string& protocolName) : protocolName_(protocolName) {}
    ~CurlSessionAdapter() override = default;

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
    bool isConnected() const override { return connected_; }

private:
    [[nodiscard]] SessionResult connectProbe();
    [[nodiscard]] SessionResult performList(const std::string& path, std::vector<RemoteEntry>& entries);
    [[nodiscard]] SessionResult performTransfer(const std::string& localPath, const std::string& remotePath,
                                                bool upload, TransferCallback callback);
    [[nodiscard]] SessionResult performCommandAtContext(const std::string& contextPath,
                                                        const std::vector<std::string>& commands);
    [[nodiscard]] SessionResult runAttempts(const std::vector<Attempt>& attempts, SessionResult fallback);
    [[nodiscard]] std::optional<Request> makeHandle(const std::string& path, RequestKind kind);

    [[nodiscard]] SessionResult result(bool ok, std::int32_t code, const std::string& phrase) const {
        return SessionResult{ok, code, protocolName_ + phrase};
    }
    [[nodiscard]] std::string failureText(CURLcode code, const Request& request) const;
    [[nodiscard]] bool isFtpFamily() const { return protocolName_ != "sftp"; }

    bool connected_{false};
    std::string host_;
    std::string user_;
    std::string password_;
    int port_{0};
    std::string protocolName_;
    std::string entryPath_{"/"}; // the FTP login folder's absolute path, as reported at login
};

std::optional<Request> CurlSessionAdapter::makeHandle(const std::string& path, RequestKind kind) {
    Request request;
    CurlHandle& h = request.handle;
    if (!h.usable()) {
        return std::nullopt;
    }
    h.setText(CURLOPT_URL, detail::requestUrl(detail::baseUrl(host_, port_, protocolName_), path));
    h.set(CURLOPT_FOLLOWLOCATION, 1L);
    h.set(CURLOPT_CONNECTTIMEOUT, connectTimeoutSeconds);
    if (kind == RequestKind::Transfer) {
        h.set(CURLOPT_TIMEOUT, 0L);
        h.set(CURLOPT_LOW_SPEED_LIMIT, stallBytesPerSecond);
        h.set(CURLOPT_LOW_SPEED_TIME, stallSeconds);
        h.set(CURLOPT_BUFFERSIZE, receiveBufferBytes);
        h.set(CURLOPT_UPLOAD_BUFFERSIZE, sendBufferBytes);
    } else {
        h.set(CURLOPT_TIMEOUT, requestTimeoutSeconds);
    }
    h.set(CURLOPT_VERBOSE, 0L);
    h.set(CURLOPT_NOSIGNAL, 1L); // the program has threads: no SIGALRM-based name resolution time-outs
    if (!user_.empty()) {
        // Taken verbatim by the library: ":", "@" and "/" in a name or password need no encoding, and
        // no password ever stands in a URL.
        h.setText(CURLOPT_USERNAME, user_);
        h.setText(CURLOPT_PASSWORD, password_);
    }
    if (isFtpFamily()) {
        h.set(CURLOPT_FTP_SKIP_PASV_IP, 1L);
    }
    if (protocolName_ == "ftps") {
        h.set(CURLOPT_USE_SSL, static_cast<long>(CURLUSESSL_ALL));
        h.set(CURLOPT_SSL_VERIFYPEER, 1L);
        h.set(CURLOPT_SSL_VERIFYHOST, 2L);
        const std::string extraCa = protocol::detail::extraCaFile();
        if (!extraCa.empty()) {
            request.extraCaFile = std::make_unique<std::string>(extraCa);
            if (h.trySet(CURLOPT_SSL_CTX_FUNCTION, &addExtraCa) == CURLE_OK) {
                h.set(CURLOPT_SSL_CTX_DATA, static_cast<void*>(request.extraCaFile.get()));
            } else {
                // A TLS library without context access: the file replaces the default bundle.
                h.setText(CURLOPT_CAINFO, extraCa);
            }
        }
    }
    if (protocolName_ == "sftp") {
        request.hostKey = std::make_unique<HostKeyCheck>();
        request.hostKey->host = host_;
        request.hostKey->port = port_;
        request.hostKey->knownHostsPath = protocol::detail::knownHostsPath();
        detail::installHostKeyCheck(h, *request.hostKey);
    }
    if (!h.usable()) {
        return std::nullopt;
    }
    return request;
}

std::string CurlSessionAdapter::failureText(CURLcode code, const Request& request) const {
    std::string text = curl_easy_strerror(code);
    if (request.hostKey && !request.hostKey->refusal.empty()) {
        text += ": " + request.hostKey->refusal;
    }
    return text;
}

SessionResult CurlSessionAdapter::connect(const std::string& host, int port, const std::string& user,
                                          const std::string& password) {
    host_ = host;
    port_ = port;
    user_ = user;
    password_ = password;
    entryPath_ = "/";
    const SessionResult probe = connectProbe();
    connected_ = probe.ok;
    return probe.ok ? result(true, 0, " connect") : probe;
}

SessionResult CurlSessionAdapter::connectProbe() {
    if (host_.empty() || port_ < 1 || !detail::isValidHost(host_) || detail::hasLineBreakOrNul(user_) ||
        detail::hasLineBreakOrNul(password_)) {
        return result(false, 1, " connect: invalid endpoint");
    }
    std::optional<Request> request = makeHandle("", RequestKind::Bounded);
    if (!request) {
        return result(false, 1, " connect: cannot initialize curl");
    }
    request->handle.set(CURLOPT_NOBODY, 1L);
    const CURLcode code = request->handle.perform();
    if (code != CURLE_OK) {
        logging::Logger::global().warning(protocolName_ + " connect to " + host_ +
                                          " failed: " + request->handle.errorDetail());
        return result(false, 1, " connect: " + failureText(code, *request));
    }
    if (isFtpFamily()) {
        char* entryPath = nullptr;
        if (curl_easy_getinfo(request->handle.get(), CURLINFO_FTP_ENTRY_PATH, &entryPath) == CURLE_OK &&
            entryPath != nullptr && entryPath[0] == '/') {
            entryPath_ = entryPath;
        }
    }
    return result(true, 0, " connect");
}

SessionResult CurlSessionAdapter::disconnect() {
    connected_ = false;
    return result(true, 0, " disconnect");
}

SessionResult CurlSessionAdapter::list(const std::string& path, std::vector<RemoteEntry>& entries) {
    return performList(path, entries);
}

SessionResult CurlSessionAdapter::performList(const std::string& path, std::vector<RemoteEntry>& entries) {
    if (!connected_) {
        return result(false, 1, " list: not connected");
    }
    if (detail::hasLineBreakOrNul(path)) {
        return result(false, 1, " list: invalid path");
    }
    std::optional<Request> request = makeHandle(detail::listContextPath(path), RequestKind::Bounded);
    if (!request) {
        return result(false, 1, " list: cannot initialize curl");
    }
    std::string body;
    request->handle.set(CURLOPT_WRITEFUNCTION, &writeToString);
    request->handle.set(CURLOPT_WRITEDATA, static_cast<void*>(&body));
    const CURLcode code = request->handle.perform();
    request->handle.reset();
    if (code != CURLE_OK) {
        return result(false, 1, " list: " + failureText(code, *request));
    }
    entries = detail::parseListing(body);
    return result(true, 0, " list");
}

SessionResult CurlSessionAdapter::upload(const TransferParams& params, TransferCallback callback) {
    return performTransfer(params.localPath, params.remotePath, true, std::move(callback));
}

SessionResult CurlSessionAdapter::download(const TransferParams& params, TransferCallback callback) {
    return performTransfer(params.localPath, params.remotePath, false, std::move(callback));
}

SessionResult CurlSessionAdapter::performTransfer(const std::string& localPath, const std::string& remotePath,
                                                  bool upload, TransferCallback callback) {
    const std::string prefix = upload ? " upload: " : " download: ";
    if (!connected_) {
        return result(false, 1, prefix + "not connected");
    }
    if (localPath.empty() || remotePath.empty() || detail::hasLineBreakOrNul(remotePath) ||
        localPath.find('\0') != std::string::npos) {
        return result(false, 3, prefix + "invalid path");
    }
    std::optional<Request> request = makeHandle(remotePath, RequestKind::Transfer);
    if (!request) {
        return result(false, 1, prefix + "cannot initialize curl");
    }
    CurlHandle& h = request->handle;

    UploadSource source;
    DownloadTarget target;
    detail::TransferProgressState state;
    if (upload) {
        if (!source.open(localPath)) {
            return result(false, 3, " upload: local file not found");
        }
        state.total = source.size();
        if (callback) {
            (void)notify(callback, TransferEventType::Started, TransferProgress{localPath, 0, source.size()});
        }
        h.set(CURLOPT_UPLOAD, 1L);
        h.set(CURLOPT_READFUNCTION, &readFromFile);
        h.set(CURLOPT_READDATA, static_cast<void*>(&source));
        h.set(CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(source.size()));
    } else {
        if (!target.open(localPath)) {
            return result(false, 3, " download: cannot open local path");
        }
        h.set(CURLOPT_WRITEFUNCTION, &writeToFile);
        h.set(CURLOPT_WRITEDATA, static_cast<void*>(&target));
    }
    state.callback = callback;
    state.path = localPath;
    if (callback) {
        h.set(CURLOPT_NOPROGRESS, 0L);
        h.set(CURLOPT_XFERINFOFUNCTION, &progressCallback);
        h.set(CURLOPT_XFERINFODATA, static_cast<void*>(&state));
    }

    CURLcode code = h.usable() ? h.perform() : CURLE_FAILED_INIT;
    const std::string libraryDetail = h.errorDetail();
    h.reset();
    if (!upload) {
        if (code == CURLE_OK && !target.commit()) {
            code = CURLE_WRITE_ERROR; // the file could not be completed or put in place
        }
        target.discard();
    }

    if (callback) {
        if (code != CURLE_OK) {
            (void)notify(callback, TransferEventType::Failed,
                         TransferProgress{localPath, state.lastTransferred, state.total});
        } else {
            (void)notify(callback, TransferEventType::Completed,
                         TransferProgress{localPath, state.total, state.total});
        }
    }
    if (code != CURLE_OK) {
        logging::Logger::global().warning(protocolName_ + (upload ? " upload of " : " download of ") +
                                          remotePath +
                                          " failed: " + (libraryDetail.empty() ? "-" : libraryDetail));
        return result(false, 5, prefix + failureText(code, *request));
    }
    return result(true, 0, upload ? " upload" : " download");
}

SessionResult CurlSessionAdapter::performCommandAtContext(const std::string& contextPath,
                                                          const std::vector<std::string>& commands) {
    if (!connected_) {
        return result(false, 1, " operation: not connected");
    }
    // FTP: the request changes into the context folder and sends the commands after that, so bare
    // names resolve there; a missing folder fails before any command. SFTP commands take absolute
    // paths and run on the bare endpoint.
    const std::string urlPath = isFtpFamily() ? detail::listContextPath(contextPath) : std::string();
    std::optional<Request> request =
        makeHandle(urlPath == "/" ? std::string() : urlPath, RequestKind::Bounded);
    if (!request) {
        return result(false, 1, " operation: cannot initialize curl");
    }
    CurlHandle& h = request->handle;
    h.set(CURLOPT_NOBODY, 1L);
    h.set(CURLOPT_WRITEFUNCTION, &discardBody);
    h.setList(isFtpFamily() ? CURLOPT_PREQUOTE : CURLOPT_QUOTE, commands);
    const CURLcode code = h.usable() ? h.perform() : CURLE_FAILED_INIT;
    const std::string libraryDetail = h.errorDetail();
    h.reset();
    if (code != CURLE_OK) {
        logging::Logger::global().info(protocolName_ + " command in '" + contextPath +
                                       "' failed: " + libraryDetail);
        return result(false, 1, " operation failed: " + failureText(code, *request));
    }
    return result(true, 0, " operation");
}

SessionResult CurlSessionAdapter::runAttempts(const std::vector<Attempt>& attempts, SessionResult fallback) {
    std::optional<SessionResult> firstFailure;
    for (const Attempt& attempt : attempts) {
        SessionResult outcome = performCommandAtContext(attempt.contextPath, attempt.commands);
        if (outcome.ok) {
            return outcome;
        }
        if (!firstFailure) {
            firstFailure = std::move(outcome);
        }
    }
    return firstFailure ? *firstFailure : fallback;
}

SessionResult CurlSessionAdapter::rename(const std::string& from, const std::string& to) {
    if (!connected_) {
        return result(false, 1, " rename: not connected");
    }
    if (detail::hasLineBreakOrNul(from) || detail::hasLineBreakOrNul(to)) {
        return result(false, 1, " rename: invalid path");
    }
    const std::vector<Attempt> attempts = isFtpFamily() ? detail::ftpRenameAttempts(from, to, entryPath_)
                                                        : detail::sftpRenameAttempts(from, to);
    return runAttempts(attempts, result(false, 1, " rename failed: unknown rename failure"));
}

SessionResult CurlSessionAdapter::remove(const std::string& path) {
    if (!connected_) {
        return result(false, 1, " delete: not connected");
    }
    if (detail::hasLineBreakOrNul(path)) {
        return result(false, 1, " delete: invalid path");
    }
    const std::vector<Attempt> attempts =
        isFtpFamily() ? detail::ftpRemoveAttempts(path, entryPath_) : detail::sftpRemoveAttempts(path);
    return runAttempts(attempts, result(false, 1, " operation failed: unknown delete failure"));
}

SessionResult CurlSessionAdapter::mkdir(const std::string& path) {
    if (!connected_) {
        return result(false, 1, " mkdir: not connected");
    }
    if (detail::hasLineBreakOrNul(path)) {
        return result(false, 1, " mkdir: invalid path");
    }
    const std::vector<Attempt> attempts =
        isFtpFamily() ? detail::ftpMkdirAttempts(path, entryPath_) : detail::sftpMkdirAttempts(path);
    return runAttempts(attempts, result(false, 1, " operation failed: unknown mkdir failure"));
}

SessionResult CurlSessionAdapter::chmod(const std::string& path, int mode) {
    if (!connected_) {
        return result(false, 1, " chmod: not connected");
    }
    if (mode < 0) {
        return result(false, 4, " chmod: invalid mode");
    }
    if (path.empty() || detail::hasLineBreakOrNul(path)) {
        return result(false, 1, " chmod: invalid path");
    }
    const Attempt attempt = isFtpFamily() ? detail::ftpChmodAttempt(path, mode, entryPath_)
                                          : detail::sftpChmodAttempt(path, mode);
    return performCommandAtContext(attempt.contextPath, attempt.commands);
}

template <const char* Name> IRemoteSession* createAdapter() {
    return new CurlSessionAdapter(Name);
}

constexpr char ftpName[] = "ftp";
constexpr char ftpsName[] = "ftps";

} // namespace

// "sftp" is served by the libssh session (protocol/ssh).
void registerCurlProtocolAdapters() {
    ProtocolFactory::registerProtocol(ftpName, &createAdapter<ftpName>);
    ProtocolFactory::registerProtocol(ftpsName, &createAdapter<ftpsName>);
}

} // namespace zorviftp::protocol::curl
