// CurlSessionAdapter: every remote operation as one or more complete libcurl requests. "Connected"
// means the endpoint is stored and a probe login succeeded; each request logs in anew.
#include "protocol/curl/curl_session_adapter.h"

#include "logging/logger.h"
#include "protocol/curl/certificate_verifier.h"
#include "protocol/curl/command_attempts.h"
#include "protocol/curl/curl_handle.h"
#include "protocol/curl/failure_text.h"
#include "protocol/curl/protocol_trace.h"
#include "protocol/curl/host_key_verifier.h"
#include "protocol/curl/listing_body.h"
#include "protocol/curl/listing_form.h"
#include "protocol/curl/listing_parser.h"
#include "protocol/curl/local_files.h"
#include "protocol/curl/ssh_host_key.h"
#include "protocol/curl/transfer_progress.h"
#include "protocol/curl/upload_staging.h"
#include "protocol/curl/url.h"
#include "protocol/protocol_factory.h"
#include "protocol/remote_session.h"
#include "protocol/security_settings_state.h"

#include <algorithm>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace zorviftp::protocol::curl {
namespace {

using detail::Attempt;
using detail::CertificateCheck;
using detail::CurlHandle;
using detail::DownloadTarget;
using detail::HostKeyCheck;
using detail::ListingBody;
using detail::ListingForm;
using detail::UploadSource;

constexpr long connectTimeoutSeconds = 10;
constexpr long requestTimeoutSeconds = 60;
// Transfers have no total limit: they fail when less than one byte per second moves for the stall
// limit (the library's check), or when no byte moves for it at all (our watch in the progress hook).
constexpr long stallBytesPerSecond = 1;
constexpr long stallSeconds = static_cast<long>(detail::defaultTransferStallLimit.count());
constexpr long receiveBufferBytes = 512L * 1024;
constexpr long sendBufferBytes = 2L * 1024 * 1024;

enum class RequestKind { Bounded, Transfer };

// One request: the handle and what its callbacks point at, at addresses that survive moves.
struct Request {
    CurlHandle handle;
    std::unique_ptr<HostKeyCheck> hostKey;
    std::unique_ptr<CertificateCheck> certificate;
    std::unique_ptr<detail::ServerReplies> replies; // FTP: the control connection's replies
};

// What a refused probe leaves for a question to the user: an unknown host key or an untrusted
// certificate.
struct ProbeRefusal {
    std::optional<HostKeyCheck> hostKey;
    std::optional<CertificateCheck> certificate;
};

// A refusal clause ("the host key of ... has changed") as a sentence after the failure's sentence.
std::string withRefusal(std::string text, const std::string& refusal) {
    if (refusal.empty()) {
        return text;
    }
    std::string sentence = refusal;
    if (sentence[0] >= 'a' && sentence[0] <= 'z') {
        sentence[0] = static_cast<char>(sentence[0] - 'a' + 'A');
    }
    return text + " " + sentence + ".";
}

// The answer to one listing request.
struct ListingReply {
    CURLcode code{CURLE_OK};
    long replyCode{0}; // the server's last reply on the control connection
    std::string failure;
    ListingBody body;
};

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
    if (state == nullptr) {
        return 0;
    }
    const auto moved = static_cast<std::uint64_t>(downloadNow) + static_cast<std::uint64_t>(uploadNow);
    if (state->watch.stalled(moved, detail::StallWatch::Clock::now())) {
        state->stalled = true;
        return 1; // any non-zero value aborts the transfer
    }
    if (!state->callback) {
        return 0;
    }
    if (const auto event = detail::nextProgress(*state, downloadTotal, downloadNow, uploadTotal, uploadNow)) {
        if (!notify(state->callback, TransferEventType::Progress, *event)) {
            return 1; // any non-zero value aborts the transfer
        }
    }
    return 0;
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
    [[nodiscard]] SessionResult probeOnce(ProbeRefusal* refusal);
    [[nodiscard]] SessionResult performList(const std::string& path, std::vector<RemoteEntry>& entries);
    [[nodiscard]] std::optional<ListingReply> fetchListing(const std::string& contextPath, ListingForm form);
    [[nodiscard]] SessionResult performTransfer(const std::string& localPath, const std::string& remotePath,
                                                bool upload, TransferCallback callback);
    [[nodiscard]] SessionResult performUpload(const std::string& localPath, const std::string& remotePath,
                                              TransferCallback callback);
    [[nodiscard]] SessionResult performDownload(const std::string& localPath, const std::string& remotePath,
                                                TransferCallback callback);

public:
    // What one transfer request ended with: the library's code, the session's result code, the
    // text for the user and the library's detail for the log.
    struct RequestOutcome {
        CURLcode code{CURLE_OK};
        std::int32_t resultCode{0};
        std::string text;
        std::string detail;
        long responseCode{0}; // the server's last FTP reply code
    };

private:
    [[nodiscard]] RequestOutcome sendFile(UploadSource& source, const std::string& remotePath,
                                          detail::TransferProgressState& state);
    [[nodiscard]] SessionResult putInPlace(const std::string& temporaryPath, const std::string& targetPath);
    void discardTemporary(const std::string& temporaryPath);
    static void installProgress(CurlHandle& h, detail::TransferProgressState& state);
    [[nodiscard]] SessionResult performCommandAtContext(const std::string& contextPath,
                                                        const std::vector<std::string>& commands);
    [[nodiscard]] SessionResult runAttempts(const std::vector<Attempt>& attempts, SessionResult fallback);
    [[nodiscard]] std::optional<Request> makeHandle(const std::string& path, RequestKind kind);

    [[nodiscard]] SessionResult result(bool ok, std::int32_t code, const std::string& phrase) const {
        return SessionResult{ok, code, protocolName_ + phrase};
    }
    [[nodiscard]] std::string failureText(CURLcode code, Request& request) const;
    [[nodiscard]] bool isFtpFamily() const { return protocolName_ != "sftp"; }
    [[nodiscard]] bool usesTls() const { return protocolName_ == "ftps" || protocolName_ == "ftps-implicit"; }

    bool connected_{false};
    std::string host_;
    std::string user_;
    std::string password_;
    int port_{0};
    std::string protocolName_;
    std::string entryPath_{"/"}; // the FTP login folder's absolute path, as reported at login
    // FTP: the listing command this server answers, learnt from its FEAT reply at connect and
    // lowered when the server refuses it.
    ListingForm listingForm_{ListingForm::LongWithDotFiles};
    // FTPS: the server key the user trusted once, for the requests of this connection only.
    std::string onceTrustedKey_;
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
    // The library hands every command and reply to the trace, which logs them with secrets masked;
    // nothing is written to the standard error.
    h.set(CURLOPT_DEBUGFUNCTION, &detail::traceProtocolExchange);
    h.set(CURLOPT_DEBUGDATA, static_cast<void*>(nullptr));
    h.set(CURLOPT_VERBOSE, isFtpFamily() ? 1L : 0L);
    h.set(CURLOPT_NOSIGNAL, 1L); // the program has threads: no SIGALRM-based name resolution time-outs
    if (!user_.empty()) {
        // Taken verbatim by the library: ":", "@" and "/" in a name or password need no encoding, and
        // no password ever stands in a URL.
        h.setText(CURLOPT_USERNAME, user_);
        h.setText(CURLOPT_PASSWORD, password_);
    }
    if (isFtpFamily()) {
        h.set(CURLOPT_FTP_SKIP_PASV_IP, 1L);
        // The server's own last words go with every failure shown to the user.
        request.replies = std::make_unique<detail::ServerReplies>();
        h.set(CURLOPT_HEADERFUNCTION, &detail::collectServerReplies);
        h.set(CURLOPT_HEADERDATA, static_cast<void*>(request.replies.get()));
    }
    if (usesTls()) {
        h.set(CURLOPT_USE_SSL, static_cast<long>(CURLUSESSL_ALL));
        request.certificate = std::make_unique<CertificateCheck>();
        CertificateCheck& check = *request.certificate;
        check.host = detail::bareHost(host_);
        check.port = port_;
        check.extraCaFile = protocol::detail::extraCaFile();
        check.trustedCertificatesPath = protocol::detail::trustedCertificatesPath();
        check.pinnedKey =
            detail::pinFor(check.host, check.port, onceTrustedKey_, check.trustedCertificatesPath);
        detail::installCertificateCheck(h, check);
    }
    if (protocolName_ == "sftp") {
        request.hostKey = std::make_unique<HostKeyCheck>();
        request.hostKey->host = detail::bareHost(host_);
        request.hostKey->port = port_;
        request.hostKey->knownHostsPath = protocol::detail::knownHostsPath();
        detail::installHostKeyCheck(h, *request.hostKey);
    }
    if (!h.usable()) {
        return std::nullopt;
    }
    return request;
}

std::string CurlSessionAdapter::failureText(CURLcode code, Request& request) const {
    if (request.certificate && request.certificate->refusal.empty()) {
        detail::explainCertificateRefusal(*request.certificate, code);
    }
    const std::string lastReply = request.replies ? request.replies->lastReply : std::string();
    // What the server said decides between sentences: its reply on FTP, the library's detail on SFTP.
    std::string text =
        detail::plainFailure(code, isFtpFamily() ? lastReply : request.handle.errorDetail(), !isFtpFamily());
    if (request.hostKey) {
        text = withRefusal(text, request.hostKey->refusal);
    }
    if (request.certificate) {
        text = withRefusal(text, request.certificate->refusal);
    }
    return text + detail::serverSaid(code, lastReply, request.handle.errorDetail(), !isFtpFamily());
}

SessionResult CurlSessionAdapter::connect(const std::string& host, int port, const std::string& user,
                                          const std::string& password) {
    host_ = host;
    port_ = port;
    user_ = user;
    password_ = password;
    entryPath_ = "/";
    listingForm_ = ListingForm::LongWithDotFiles;
    onceTrustedKey_.clear();
    const SessionResult probe = connectProbe();
    connected_ = probe.ok;
    return probe.ok ? result(true, 0, " connect") : probe;
}

SessionResult CurlSessionAdapter::connectProbe() {
    if (host_.empty() || port_ < 1 || !detail::isValidHost(host_) || detail::hasLineBreakOrNul(user_) ||
        detail::hasLineBreakOrNul(password_)) {
        return result(false, 1, " connect: invalid endpoint");
    }
    ProbeRefusal refusal;
    const SessionResult first = probeOnce(&refusal);
    if (first.ok) {
        return first;
    }
    // The request has ended, so the user may take as long as needed; a trusted key matches next time.
    if (refusal.hostKey) {
        if (!detail::trustUnknownHostKey(*refusal.hostKey)) {
            return result(false, 1,
                          " connect: " +
                              withRefusal(detail::plainFailure(CURLE_PEER_FAILED_VERIFICATION, "", true),
                                          refusal.hostKey->refusal));
        }
        return probeOnce(nullptr);
    }
    if (refusal.certificate) {
        if (!detail::trustUntrustedCertificate(*refusal.certificate, onceTrustedKey_)) {
            return result(false, 1,
                          " connect: " +
                              withRefusal(detail::plainFailure(CURLE_PEER_FAILED_VERIFICATION, "", false),
                                          refusal.certificate->refusal));
        }
        return probeOnce(nullptr);
    }
    return first;
}

// One login. A host key refused for being unknown, or a certificate refused for not verifying, is
// handed out through `refusal`, when given.
SessionResult CurlSessionAdapter::probeOnce(ProbeRefusal* refusal) {
    std::optional<Request> request = makeHandle("", RequestKind::Bounded);
    if (!request) {
        return result(false, 1, " connect: cannot initialize curl");
    }
    request->handle.set(CURLOPT_NOBODY, 1L);
    if (isFtpFamily()) {
        // The "*" lets the login succeed when a server does not know FEAT; the header function
        // collects the server's control replies, the features among them.
        request->handle.setList(CURLOPT_QUOTE, {"*FEAT"});
    }
    const CURLcode code = request->handle.perform();
    if (code != CURLE_OK) {
        logging::Logger::global().warning(protocolName_ + " connect to " + host_ +
                                          " failed: " + request->handle.errorDetail());
        SessionResult failed = result(false, 1, " connect: " + failureText(code, *request));
        failed.loginRefused = code == CURLE_LOGIN_DENIED;
        request->handle.reset(); // closes the connection before anyone is asked about the key
        if (refusal != nullptr && request->hostKey && request->hostKey->unknownKey) {
            refusal->hostKey = std::move(*request->hostKey);
        }
        if (refusal != nullptr && request->certificate && request->certificate->untrusted) {
            refusal->certificate = std::move(*request->certificate);
        }
        return failed;
    }
    if (isFtpFamily()) {
        char* entryPath = nullptr;
        if (curl_easy_getinfo(request->handle.get(), CURLINFO_FTP_ENTRY_PATH, &entryPath) == CURLE_OK &&
            entryPath != nullptr && entryPath[0] == '/') {
            entryPath_ = entryPath;
        }
        listingForm_ = detail::featOffersMachineListing(request->replies->text)
                           ? ListingForm::MachineLines
                           : ListingForm::LongWithDotFiles;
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
    const std::string contextPath = detail::listContextPath(path);
    ListingForm form = listingForm_;
    std::optional<ListingReply> reply;
    for (;;) {
        reply = fetchListing(contextPath, form);
        if (!reply) {
            return result(false, 1, " list: cannot initialize curl");
        }
        if (reply->code == CURLE_OK || !isFtpFamily()) {
            break;
        }
        const std::optional<ListingForm> next = detail::nextListingFormAfterRefusal(
            form, reply->code == CURLE_FTP_COULDNT_RETR_FILE, reply->replyCode);
        if (!next) {
            break;
        }
        form = *next;
    }
    if (reply->body.overflowed) {
        return result(false, 1,
                      " list: the listing is too large (over " +
                          std::to_string(detail::kMaxListingBytes / (1024 * 1024)) + " MiB)");
    }
    if (reply->code != CURLE_OK) {
        return result(false, 1, " list: " + reply->failure);
    }
    if (isFtpFamily() && form != listingForm_) {
        const auto commandName = [](ListingForm f) {
            const std::string_view command = detail::listingCommand(f);
            return std::string(command.empty() ? "LIST" : command);
        };
        logging::Logger::global().info(protocolName_ + " server " + host_ + " refused \"" +
                                       commandName(listingForm_) + "\"; listing with \"" + commandName(form) +
                                       "\" from now on");
        listingForm_ = form;
    }
    std::optional<std::vector<RemoteEntry>> parsed =
        detail::parseListingWithin(reply->body.text, detail::kMaxListingEntries);
    if (!parsed) {
        return result(false, 1,
                      " list: the listing is too large (over " + std::to_string(detail::kMaxListingEntries) +
                          " entries)");
    }
    entries = std::move(*parsed);
    return result(true, 0, " list");
}

std::optional<ListingReply> CurlSessionAdapter::fetchListing(const std::string& contextPath,
                                                             ListingForm form) {
    std::optional<Request> request = makeHandle(contextPath, RequestKind::Bounded);
    if (!request) {
        return std::nullopt;
    }
    ListingReply reply;
    CurlHandle& h = request->handle;
    if (isFtpFamily() && form != ListingForm::PlainLong) {
        h.setText(CURLOPT_CUSTOMREQUEST, std::string(detail::listingCommand(form)));
    }
    h.set(CURLOPT_WRITEFUNCTION, &detail::collectListingBody);
    h.set(CURLOPT_WRITEDATA, static_cast<void*>(&reply.body));
    reply.code = h.perform();
    (void)curl_easy_getinfo(h.get(), CURLINFO_RESPONSE_CODE, &reply.replyCode);
    if (reply.code != CURLE_OK) {
        reply.failure = failureText(reply.code, *request);
    }
    h.reset();
    return reply;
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
    return upload ? performUpload(localPath, remotePath, std::move(callback))
                  : performDownload(localPath, remotePath, std::move(callback));
}

void CurlSessionAdapter::installProgress(CurlHandle& h, detail::TransferProgressState& state) {
    // Installed also without a callback: the stall watch runs in it.
    state.watch = detail::StallWatch();
    state.stalled = false;
    h.set(CURLOPT_NOPROGRESS, 0L);
    h.set(CURLOPT_XFERINFOFUNCTION, &progressCallback);
    h.set(CURLOPT_XFERINFODATA, static_cast<void*>(&state));
}

std::string stallText(const detail::TransferProgressState& state) {
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(state.watch.limit()).count();
    return "transfer stalled: no data moved for " + std::to_string(seconds) + " seconds";
}

CurlSessionAdapter::RequestOutcome CurlSessionAdapter::sendFile(UploadSource& source,
                                                                const std::string& remotePath,
                                                                detail::TransferProgressState& state) {
    std::optional<Request> request = makeHandle(remotePath, RequestKind::Transfer);
    if (!request) {
        return {CURLE_FAILED_INIT, 1, "cannot initialize curl", "", 0};
    }
    CurlHandle& h = request->handle;
    h.set(CURLOPT_UPLOAD, 1L);
    h.set(CURLOPT_READFUNCTION, &readFromFile);
    h.set(CURLOPT_READDATA, static_cast<void*>(&source));
    h.set(CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(source.size()));
    installProgress(h, state);
    const CURLcode code = h.usable() ? h.perform() : CURLE_FAILED_INIT;
    RequestOutcome outcome{code, 5,
                           code == CURLE_OK ? ""
                           : state.stalled  ? stallText(state)
                                            : failureText(code, *request),
                           h.errorDetail()};
    (void)curl_easy_getinfo(h.get(), CURLINFO_RESPONSE_CODE, &outcome.responseCode);
    h.reset();
    return outcome;
}

SessionResult CurlSessionAdapter::putInPlace(const std::string& temporaryPath,
                                             const std::string& targetPath) {
    const std::vector<Attempt> attempts = isFtpFamily()
                                              ? detail::ftpPutInPlaceAttempts(temporaryPath, targetPath)
                                              : detail::sftpPutInPlaceAttempts(temporaryPath, targetPath);
    return runAttempts(attempts, result(false, 1, " rename failed"));
}

void CurlSessionAdapter::discardTemporary(const std::string& temporaryPath) {
    const Attempt attempt =
        isFtpFamily() ? detail::ftpDiscardAttempt(temporaryPath) : detail::sftpDiscardAttempt(temporaryPath);
    if (!performCommandAtContext(attempt.contextPath, attempt.commands).ok) {
        logging::Logger::global().warning(protocolName_ + " upload: could not remove the temporary file " +
                                          temporaryPath);
    }
}

// A server that refuses the file's name before any data moves (an upload-only folder that forbids
// the temporary name): writing the target directly is the only way the upload can succeed there.
// FTP refuses with 550 or 553, which the library reports under varying codes; a full disk (452, 552)
// is no refusal of the name and must not lead to writing over the target.
bool serverRefusedTheName(bool ftpFamily, const CurlSessionAdapter::RequestOutcome& outcome,
                          const UploadSource& source) {
    if (source.started() || outcome.code == CURLE_OK) {
        return false;
    }
    if (ftpFamily) {
        return outcome.responseCode == 550 || outcome.responseCode == 553;
    }
    return outcome.code == CURLE_REMOTE_ACCESS_DENIED;
}

SessionResult CurlSessionAdapter::performUpload(const std::string& localPath, const std::string& remotePath,
                                                TransferCallback callback) {
    UploadSource source;
    switch (source.open(localPath)) {
    case detail::SourceOpening::Opened:
        break;
    case detail::SourceOpening::NotARegularFile:
        return result(false, 3, " upload: not a regular file");
    case detail::SourceOpening::Unreadable:
        return result(false, 3, " upload: local file not found");
    }
    detail::TransferProgressState state;
    state.total = source.size();
    state.callback = callback;
    state.path = localPath;
    if (callback) {
        (void)notify(callback, TransferEventType::Started, TransferProgress{localPath, 0, source.size()});
    }

    // The target is touched only once the whole file is on the server.
    const std::string temporaryPath = detail::uploadTemporaryPath(remotePath, detail::randomNameSuffix());
    RequestOutcome outcome = sendFile(source, temporaryPath, state);
    const bool temporaryWritten = outcome.code == CURLE_OK || source.started();
    bool writeDirectly = false;
    if (outcome.code == CURLE_OK) {
        writeDirectly = !putInPlace(temporaryPath, remotePath).ok;
        if (writeDirectly) {
            logging::Logger::global().warning(protocolName_ + " upload: the server refused to rename " +
                                              temporaryPath + " to " + remotePath + "; writing the target " +
                                              remotePath + " directly");
        }
    } else if (serverRefusedTheName(isFtpFamily(), outcome, source)) {
        writeDirectly = true;
        logging::Logger::global().warning(protocolName_ + " upload: the server refused the temporary file " +
                                          temporaryPath + " (" + outcome.text + "); writing the target " +
                                          remotePath + " directly");
    }
    if (writeDirectly) {
        if (source.rewind()) {
            state.lastTransferred = 0;
            outcome = sendFile(source, remotePath, state);
        } else {
            outcome = {CURLE_READ_ERROR, 5, detail::plainFailure(CURLE_READ_ERROR, "", !isFtpFamily()),
                       "cannot reread the local file", 0};
        }
    }
    if (temporaryWritten && (writeDirectly || outcome.code != CURLE_OK)) {
        discardTemporary(temporaryPath);
    }

    if (callback) {
        (void)notify(
            callback, outcome.code == CURLE_OK ? TransferEventType::Completed : TransferEventType::Failed,
            outcome.code == CURLE_OK ? TransferProgress{localPath, state.total, state.total}
                                     : TransferProgress{localPath, state.lastTransferred, state.total});
    }
    if (outcome.code != CURLE_OK) {
        logging::Logger::global().warning(protocolName_ + " upload of " + remotePath +
                                          " failed: " + (outcome.detail.empty() ? "-" : outcome.detail));
        return result(false, outcome.resultCode, " upload: " + outcome.text);
    }
    return result(true, 0, " upload");
}

SessionResult CurlSessionAdapter::performDownload(const std::string& localPath, const std::string& remotePath,
                                                  TransferCallback callback) {
    std::optional<Request> request = makeHandle(remotePath, RequestKind::Transfer);
    if (!request) {
        return result(false, 1, " download: cannot initialize curl");
    }
    CurlHandle& h = request->handle;
    DownloadTarget target;
    if (!target.open(localPath)) {
        return result(false, 3, " download: cannot open local path");
    }
    h.set(CURLOPT_WRITEFUNCTION, &writeToFile);
    h.set(CURLOPT_WRITEDATA, static_cast<void*>(&target));
    detail::TransferProgressState state;
    state.callback = callback;
    state.path = localPath;
    installProgress(h, state);

    CURLcode code = h.usable() ? h.perform() : CURLE_FAILED_INIT;
    const std::string libraryDetail = h.errorDetail();
    h.reset();
    if (code == CURLE_OK && !target.commit()) {
        code = CURLE_WRITE_ERROR; // the file could not be completed or put in place
    }
    target.discard();

    if (callback) {
        (void)notify(callback, code == CURLE_OK ? TransferEventType::Completed : TransferEventType::Failed,
                     TransferProgress{localPath, code == CURLE_OK ? 0 : state.lastTransferred, 0});
    }
    if (code != CURLE_OK) {
        logging::Logger::global().warning(protocolName_ + " download of " + remotePath +
                                          " failed: " + (libraryDetail.empty() ? "-" : libraryDetail));
        return result(false, 5,
                      " download: " + (state.stalled ? stallText(state) : failureText(code, *request)));
    }
    return result(true, 0, " download");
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
constexpr char implicitFtpsName[] = "ftps-implicit";

} // namespace

// "sftp" is served by the libssh session (protocol/ssh).
void registerCurlProtocolAdapters() {
    ProtocolFactory::registerProtocol(ftpName, &createAdapter<ftpName>);
    ProtocolFactory::registerProtocol(ftpsName, &createAdapter<ftpsName>);
    ProtocolFactory::registerProtocol(implicitFtpsName, &createAdapter<implicitFtpsName>);
}

} // namespace zorviftp::protocol::curl
