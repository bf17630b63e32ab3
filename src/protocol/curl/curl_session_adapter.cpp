// CurlSessionAdapter: every remote operation as one or more libcurl requests on one easy handle that
// the session keeps from connect to disconnect. The handle's options are reset between requests, its
// connections are not: the control connection and its login serve request after request, and a
// connection that went away is opened again (with a new login) by the next request.
#include "protocol/curl/curl_session_adapter.h"

#include "logging/logger.h"
#include "protocol/curl/certificate_verifier.h"
#include "protocol/curl/command_attempts.h"
#include "protocol/curl/curl_handle.h"
#include "protocol/curl/failure_text.h"
#include "protocol/curl/protocol_trace.h"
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

#include <chrono>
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
using detail::ListingBody;
using detail::ListingForm;
using detail::UploadSource;

constexpr long connectTimeoutSeconds = 10;
constexpr long requestTimeoutSeconds = 60;
// Transfers have no total limit: they fail when less than one byte per second moves for the stall
// limit (the library's check), or when no byte moves for it at all (our watch in the progress hook).
constexpr long stallBytesPerSecond = 1;
constexpr long receiveBufferBytes = 512L * 1024;
constexpr long sendBufferBytes = 2L * 1024 * 1024;

enum class RequestKind { Bounded, Transfer };

// A refusal clause ("the certificate of ... did not verify") as a sentence after the failure's sentence.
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

// The library calls it at least once a second while a transfer runs, also when nothing moves, so a
// raised stop flag takes effect within about a second.
int progressCallback(void* user, curl_off_t downloadTotal, curl_off_t downloadNow, curl_off_t uploadTotal,
                     curl_off_t uploadNow) {
    auto* state = static_cast<detail::TransferProgressState*>(user);
    if (state == nullptr) {
        return 0;
    }
    if (state->stopRequested && state->stopRequested->load()) {
        state->stopped = true;
        return 1; // any non-zero value aborts the transfer
    }
    const auto moved = static_cast<std::uint64_t>(downloadNow) + static_cast<std::uint64_t>(uploadNow);
    if (state->watch.stalled(moved, detail::StallWatch::Clock::now())) {
        state->stalled = true;
        return 1;
    }
    if (!state->callback) {
        return 0;
    }
    if (const auto event = detail::nextProgress(*state, downloadTotal, downloadNow, uploadTotal, uploadNow)) {
        if (!notify(state->callback, TransferEventType::Progress, *event)) {
            return 1;
        }
    }
    return 0;
}

std::string stallText(const detail::TransferProgressState& state) {
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(state.watch.limit()).count();
    return "transfer stalled: no data moved for " + std::to_string(seconds) + " seconds";
}

bool stopRaised(const StopFlag& flag) {
    return flag && flag->load();
}

// A bounded request (listing, commands) that failed because the kept connection had gone away in a
// way the library could not see before it sent the request: worth one more request on a new one.
bool lostReusedConnection(CURLcode code, long replyCode, long newConnections) {
    if (newConnections != 0) {
        return false;
    }
    return code == CURLE_SEND_ERROR || code == CURLE_RECV_ERROR || code == CURLE_GOT_NOTHING ||
           code == CURLE_PARTIAL_FILE || replyCode == 421;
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

    // What one transfer request ended with: the library's code, the text for the user, the library's
    // detail for the log, the server's last FTP reply code, and whether the stop flag or the stall
    // watch ended it.
    struct RequestOutcome {
        CURLcode code{CURLE_OK};
        std::string text;
        std::string detail;
        long responseCode{0};
        bool stopped{false};
    };

private:
    [[nodiscard]] SessionResult connectProbe();
    [[nodiscard]] SessionResult probeOnce(bool keepRefusal);
    [[nodiscard]] SessionResult performList(const std::string& path, std::vector<RemoteEntry>& entries);
    [[nodiscard]] ListingReply fetchListing(const std::string& contextPath, ListingForm form);
    [[nodiscard]] SessionResult checkTransfer(const TransferParams& params, bool upload) const;
    [[nodiscard]] SessionResult performUpload(const TransferParams& params, const TransferCallback& callback);
    [[nodiscard]] SessionResult performDownload(const TransferParams& params,
                                                const TransferCallback& callback);
    [[nodiscard]] RequestOutcome sendFile(UploadSource& source, const std::string& remotePath, bool append,
                                          detail::TransferProgressState& state);
    [[nodiscard]] RequestOutcome receiveFile(DownloadTarget& target, const std::string& remotePath,
                                             detail::TransferProgressState& state);
    [[nodiscard]] std::optional<std::uint64_t> remoteFileSize(const std::string& remotePath);
    [[nodiscard]] SessionResult putInPlace(const std::string& temporaryPath, const std::string& targetPath);
    void discardTemporary(const std::string& temporaryPath);
    void installProgress(detail::TransferProgressState& state);
    [[nodiscard]] RequestOutcome transferOutcome(CURLcode code, const detail::TransferProgressState& state);
    [[nodiscard]] SessionResult transferFailure(const std::string& phrase,
                                                const RequestOutcome& outcome) const;
    [[nodiscard]] SessionResult performCommandAtContext(const std::string& contextPath,
                                                        const std::vector<std::string>& commands);
    [[nodiscard]] SessionResult runAttempts(const std::vector<Attempt>& attempts, SessionResult fallback);
    [[nodiscard]] bool prepareRequest(const std::string& path, RequestKind kind);
    [[nodiscard]] long lastReplyCode() const;
    [[nodiscard]] long newConnectionsOfLastRequest() const;

    [[nodiscard]] SessionResult result(bool ok, std::int32_t code, const std::string& phrase) const {
        return SessionResult{ok, code, protocolName_ + phrase};
    }
    [[nodiscard]] std::string failureText(CURLcode code);
    [[nodiscard]] bool usesTls() const { return protocolName_ == "ftps" || protocolName_ == "ftps-implicit"; }

    bool connected_{false};
    std::string host_;
    std::string user_;
    std::string password_;
    int port_{0};
    std::string protocolName_;
    std::string entryPath_{"/"}; // the FTP login folder's absolute path, as reported at login
    // The listing command this server answers, learnt from its FEAT reply at connect and lowered when
    // the server refuses it.
    ListingForm listingForm_{ListingForm::LongWithDotFiles};
    // FTPS: the server key the user trusted once, for this connection only.
    std::string onceTrustedKey_;
    // What the callbacks of the current request write to. Their addresses stay put for as long as
    // the handle lives: a live TLS connection keeps pointing at the certificate check.
    detail::ServerReplies replies_;
    CertificateCheck certificate_;
    // Declared last, so that it and its connections go before what its callbacks point at.
    CurlHandle handle_;
};

bool CurlSessionAdapter::prepareRequest(const std::string& path, RequestKind kind) {
    if (handle_.get() == nullptr) {
        return false;
    }
    handle_.clearOptions();
    CurlHandle& h = handle_;
    h.setText(CURLOPT_URL, detail::requestUrl(detail::baseUrl(host_, port_, protocolName_), path));
    h.set(CURLOPT_CONNECTTIMEOUT, connectTimeoutSeconds);
    if (kind == RequestKind::Transfer) {
        h.set(CURLOPT_TIMEOUT, 0L);
        h.set(CURLOPT_LOW_SPEED_LIMIT, stallBytesPerSecond);
        // The limit in force, in whole seconds (at least one), as the library counts it.
        const auto stallLimit = std::chrono::ceil<std::chrono::seconds>(detail::transferStallLimit());
        h.set(CURLOPT_LOW_SPEED_TIME, std::max<long>(1L, static_cast<long>(stallLimit.count())));
        h.set(CURLOPT_BUFFERSIZE, receiveBufferBytes);
        h.set(CURLOPT_UPLOAD_BUFFERSIZE, sendBufferBytes);
    } else {
        h.set(CURLOPT_TIMEOUT, requestTimeoutSeconds);
    }
    // The library hands every command and reply to the trace, which logs them with secrets masked;
    // nothing is written to the standard error.
    h.set(CURLOPT_DEBUGFUNCTION, &detail::traceProtocolExchange);
    h.set(CURLOPT_DEBUGDATA, static_cast<void*>(nullptr));
    h.set(CURLOPT_VERBOSE, 1L);
    h.set(CURLOPT_NOSIGNAL, 1L); // the program has threads: no SIGALRM-based name resolution time-outs
    if (!user_.empty()) {
        // Taken verbatim by the library: ":", "@" and "/" in a name or password need no encoding, and
        // no password ever stands in a URL. A connection opened again logs in with them.
        h.setText(CURLOPT_USERNAME, user_);
        h.setText(CURLOPT_PASSWORD, password_);
    }
    h.set(CURLOPT_FTP_SKIP_PASV_IP, 1L);
    // The server's own last words go with every failure shown to the user.
    replies_ = detail::ServerReplies();
    h.set(CURLOPT_HEADERFUNCTION, &detail::collectServerReplies);
    h.set(CURLOPT_HEADERDATA, static_cast<void*>(&replies_));
    if (usesTls()) {
        h.set(CURLOPT_USE_SSL, static_cast<long>(CURLUSESSL_ALL));
        // The system's authorities come from its bundle file alone, which the library then loads once
        // for the session instead of once for every data connection (about 80 ms each here).
        h.set(CURLOPT_CAPATH, static_cast<const char*>(nullptr));
        // On a kept control connection the server wants every data connection to resume the control
        // connection's TLS session; over TLS 1.3 this library version does not, and the second
        // transfer of a connection fails with "425 Unable to build data connection". TLS 1.2 resumes.
        h.set(CURLOPT_SSLVERSION,
              static_cast<long>(CURL_SSLVERSION_TLSv1_2) | static_cast<long>(CURL_SSLVERSION_MAX_TLSv1_2));
        certificate_ = CertificateCheck();
        certificate_.host = detail::bareHost(host_);
        certificate_.port = port_;
        certificate_.extraCaFile = protocol::detail::extraCaFile();
        certificate_.trustedCertificatesPath = protocol::detail::trustedCertificatesPath();
        certificate_.pinnedKey = detail::pinFor(certificate_.host, certificate_.port, onceTrustedKey_,
                                                certificate_.trustedCertificatesPath);
        detail::installCertificateCheck(h, certificate_);
    }
    return h.usable();
}

long CurlSessionAdapter::lastReplyCode() const {
    long code = 0;
    (void)curl_easy_getinfo(handle_.get(), CURLINFO_RESPONSE_CODE, &code);
    return code;
}

long CurlSessionAdapter::newConnectionsOfLastRequest() const {
    long count = 0;
    (void)curl_easy_getinfo(handle_.get(), CURLINFO_NUM_CONNECTS, &count);
    return count;
}

std::string CurlSessionAdapter::failureText(CURLcode code) {
    if (usesTls() && certificate_.refusal.empty()) {
        detail::explainCertificateRefusal(certificate_, code);
    }
    std::string text = detail::plainFailure(code, replies_.lastReply);
    if (usesTls()) {
        text = withRefusal(text, certificate_.refusal);
    }
    return text + detail::serverSaid(replies_.lastReply);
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
    handle_ = CurlHandle(); // a new login, whatever the previous endpoint was
    const SessionResult probe = connectProbe();
    connected_ = probe.ok;
    if (!probe.ok) {
        handle_.reset();
    }
    return probe.ok ? result(true, 0, " connect") : probe;
}

SessionResult CurlSessionAdapter::connectProbe() {
    if (host_.empty() || port_ < 1 || !detail::isValidHost(host_) || detail::hasLineBreakOrNul(user_) ||
        detail::hasLineBreakOrNul(password_)) {
        return result(false, 1, " connect: invalid endpoint");
    }
    const SessionResult first = probeOnce(true);
    if (first.ok) {
        return first;
    }
    // The request has ended and its connection is closed, so the user may take as long as needed.
    if (usesTls() && certificate_.untrusted) {
        if (!detail::trustUntrustedCertificate(certificate_, onceTrustedKey_)) {
            return result(false, 1,
                          " connect: " + withRefusal(detail::plainFailure(CURLE_PEER_FAILED_VERIFICATION, ""),
                                                     certificate_.refusal));
        }
        handle_ = CurlHandle();
        return probeOnce(false);
    }
    return first;
}

// One login. A certificate refused for not verifying stays in certificate_ when `keepRefusal`.
SessionResult CurlSessionAdapter::probeOnce(bool keepRefusal) {
    if (!prepareRequest("", RequestKind::Bounded)) {
        return result(false, 1, " connect: cannot initialize curl");
    }
    handle_.set(CURLOPT_NOBODY, 1L);
    // The "*" lets the login succeed when a server does not know FEAT; the header function collects
    // the server's control replies, the features among them.
    handle_.setList(CURLOPT_QUOTE, {"*FEAT"});
    const CURLcode code = handle_.perform();
    if (code != CURLE_OK) {
        logging::Logger::global().warning(protocolName_ + " connect to " + host_ +
                                          " failed: " + handle_.errorDetail());
        SessionResult failed = result(false, 1, " connect: " + failureText(code));
        failed.loginRefused = code == CURLE_LOGIN_DENIED;
        failed.transient = detail::isTransientFailure(code, lastReplyCode());
        handle_.reset(); // closes the connection before anyone is asked about the certificate
        if (!keepRefusal) {
            certificate_.untrusted.reset();
        }
        return failed;
    }
    char* entryPath = nullptr;
    if (curl_easy_getinfo(handle_.get(), CURLINFO_FTP_ENTRY_PATH, &entryPath) == CURLE_OK &&
        entryPath != nullptr && entryPath[0] == '/') {
        entryPath_ = entryPath;
    }
    listingForm_ = detail::featOffersMachineListing(replies_.text) ? ListingForm::MachineLines
                                                                   : ListingForm::LongWithDotFiles;
    return result(true, 0, " connect");
}

SessionResult CurlSessionAdapter::disconnect() {
    connected_ = false;
    handle_.reset(); // says goodbye to the server and closes the connections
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
    ListingReply reply;
    bool retried = false;
    for (;;) {
        reply = fetchListing(contextPath, form);
        if (reply.code == CURLE_FAILED_INIT) {
            return result(false, 1, " list: cannot initialize curl");
        }
        if (reply.code == CURLE_OK) {
            break;
        }
        if (!retried && lostReusedConnection(reply.code, reply.replyCode, newConnectionsOfLastRequest())) {
            retried = true;
            continue;
        }
        const std::optional<ListingForm> next = detail::nextListingFormAfterRefusal(
            form, reply.code == CURLE_FTP_COULDNT_RETR_FILE, reply.replyCode);
        if (!next) {
            break;
        }
        form = *next;
    }
    if (reply.body.overflowed) {
        return result(false, 1,
                      " list: the listing is too large (over " +
                          std::to_string(detail::kMaxListingBytes / (1024 * 1024)) + " MiB)");
    }
    if (reply.code != CURLE_OK) {
        SessionResult failed = result(false, 1, " list: " + reply.failure);
        failed.transient = detail::isTransientFailure(reply.code, reply.replyCode);
        return failed;
    }
    if (form != listingForm_) {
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
        detail::parseListingWithin(reply.body.text, detail::kMaxListingEntries);
    if (!parsed) {
        return result(false, 1,
                      " list: the listing is too large (over " + std::to_string(detail::kMaxListingEntries) +
                          " entries)");
    }
    entries = std::move(*parsed);
    return result(true, 0, " list");
}

ListingReply CurlSessionAdapter::fetchListing(const std::string& contextPath, ListingForm form) {
    ListingReply reply;
    if (!prepareRequest(contextPath, RequestKind::Bounded)) {
        reply.code = CURLE_FAILED_INIT;
        return reply;
    }
    if (form != ListingForm::PlainLong) {
        handle_.setText(CURLOPT_CUSTOMREQUEST, std::string(detail::listingCommand(form)));
    }
    handle_.set(CURLOPT_WRITEFUNCTION, &detail::collectListingBody);
    handle_.set(CURLOPT_WRITEDATA, static_cast<void*>(&reply.body));
    reply.code = handle_.perform();
    reply.replyCode = lastReplyCode();
    if (reply.code != CURLE_OK) {
        reply.failure = failureText(reply.code);
    }
    return reply;
}

SessionResult CurlSessionAdapter::upload(const TransferParams& params, TransferCallback callback) {
    const SessionResult refused = checkTransfer(params, true);
    return refused.message.empty() ? performUpload(params, callback) : refused;
}

SessionResult CurlSessionAdapter::download(const TransferParams& params, TransferCallback callback) {
    const SessionResult refused = checkTransfer(params, false);
    return refused.message.empty() ? performDownload(params, callback) : refused;
}

// A failure for parameters no request can serve; an empty message when they are fine.
SessionResult CurlSessionAdapter::checkTransfer(const TransferParams& params, bool upload) const {
    const std::string prefix = upload ? " upload: " : " download: ";
    if (!connected_) {
        return result(false, 1, prefix + "not connected");
    }
    const std::string& remotePartial = upload ? params.partialPath : std::string();
    const std::string& localPartial = upload ? std::string() : params.partialPath;
    if (params.localPath.empty() || params.remotePath.empty() ||
        detail::hasLineBreakOrNul(params.remotePath) || detail::hasLineBreakOrNul(remotePartial) ||
        params.localPath.find('\0') != std::string::npos || localPartial.find('\0') != std::string::npos) {
        return result(false, 3, prefix + "invalid path");
    }
    return {};
}

void CurlSessionAdapter::installProgress(detail::TransferProgressState& state) {
    // Installed also without a callback: the stop flag and the stall watch are read in it.
    state.watch = detail::StallWatch();
    state.stalled = false;
    state.stopped = false;
    handle_.set(CURLOPT_NOPROGRESS, 0L);
    handle_.set(CURLOPT_XFERINFOFUNCTION, &progressCallback);
    handle_.set(CURLOPT_XFERINFODATA, static_cast<void*>(&state));
}

CurlSessionAdapter::RequestOutcome
CurlSessionAdapter::transferOutcome(CURLcode code, const detail::TransferProgressState& state) {
    RequestOutcome outcome{code, "", handle_.errorDetail(), lastReplyCode(), state.stopped};
    if (code != CURLE_OK) {
        outcome.text = state.stopped   ? std::string("canceled")
                       : state.stalled ? stallText(state)
                                       : failureText(code);
        // A transfer that failed can leave the library's state of a kept connection wrong: after a data
        // connection the server closed on refusing the name (550), the next request on that connection
        // tried to reach the control port as its data port. The next request logs in on a new one.
        handle_ = CurlHandle();
    }
    return outcome;
}

SessionResult CurlSessionAdapter::transferFailure(const std::string& phrase,
                                                  const RequestOutcome& outcome) const {
    SessionResult failed = result(false, 5, phrase + outcome.text);
    failed.stopped = outcome.stopped;
    // A stall is a connection that stopped moving: trying again may well pass.
    failed.transient = !outcome.stopped && (outcome.text.rfind("transfer stalled", 0) == 0 ||
                                            detail::isTransientFailure(outcome.code, outcome.responseCode));
    return failed;
}

CurlSessionAdapter::RequestOutcome CurlSessionAdapter::sendFile(UploadSource& source,
                                                                const std::string& remotePath, bool append,
                                                                detail::TransferProgressState& state) {
    if (!prepareRequest(remotePath, RequestKind::Transfer)) {
        return {CURLE_FAILED_INIT, "cannot initialize curl", "", 0, false};
    }
    CurlHandle& h = handle_;
    h.set(CURLOPT_UPLOAD, 1L);
    h.set(CURLOPT_APPEND, append ? 1L : 0L);
    h.set(CURLOPT_READFUNCTION, &readFromFile);
    h.set(CURLOPT_READDATA, static_cast<void*>(&source));
    h.set(CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(source.size() - state.alreadyThere));
    installProgress(state);
    const CURLcode code = h.usable() ? h.perform() : CURLE_FAILED_INIT;
    return transferOutcome(code, state);
}

CurlSessionAdapter::RequestOutcome CurlSessionAdapter::receiveFile(DownloadTarget& target,
                                                                   const std::string& remotePath,
                                                                   detail::TransferProgressState& state) {
    if (!prepareRequest(remotePath, RequestKind::Transfer)) {
        return {CURLE_FAILED_INIT, "cannot initialize curl", "", 0, false};
    }
    CurlHandle& h = handle_;
    h.set(CURLOPT_WRITEFUNCTION, &writeToFile);
    h.set(CURLOPT_WRITEDATA, static_cast<void*>(&target));
    if (target.startOffset() > 0) {
        h.set(CURLOPT_RESUME_FROM_LARGE, static_cast<curl_off_t>(target.startOffset()));
    }
    state.alreadyThere = target.startOffset();
    installProgress(state);
    const CURLcode code = h.usable() ? h.perform() : CURLE_FAILED_INIT;
    return transferOutcome(code, state);
}

std::optional<std::uint64_t> CurlSessionAdapter::remoteFileSize(const std::string& remotePath) {
    if (!prepareRequest(remotePath, RequestKind::Bounded)) {
        return std::nullopt;
    }
    handle_.set(CURLOPT_NOBODY, 1L);
    handle_.set(CURLOPT_WRITEFUNCTION, &discardBody);
    if (handle_.perform() != CURLE_OK) {
        return std::nullopt; // a missing file, or a server without SIZE
    }
    curl_off_t size = -1;
    if (curl_easy_getinfo(handle_.get(), CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &size) != CURLE_OK || size < 0) {
        return std::nullopt;
    }
    return static_cast<std::uint64_t>(size);
}

SessionResult CurlSessionAdapter::putInPlace(const std::string& temporaryPath,
                                             const std::string& targetPath) {
    return runAttempts(detail::ftpPutInPlaceAttempts(temporaryPath, targetPath),
                       result(false, 1, " rename failed"));
}

void CurlSessionAdapter::discardTemporary(const std::string& temporaryPath) {
    const Attempt attempt = detail::ftpDiscardAttempt(temporaryPath);
    if (!performCommandAtContext(attempt.contextPath, attempt.commands).ok) {
        logging::Logger::global().warning(protocolName_ + " upload: could not remove the temporary file " +
                                          temporaryPath);
    }
}

// A server that refuses the file's name before any data moves (an upload-only folder that forbids
// the temporary name): writing the target directly is the only way the upload can succeed there.
// FTP refuses with 550 or 553, which the library reports under varying codes; a full disk (452, 552)
// is no refusal of the name and must not lead to writing over the target.
bool serverRefusedTheName(const CurlSessionAdapter::RequestOutcome& outcome, const UploadSource& source) {
    if (source.started() || outcome.code == CURLE_OK || outcome.stopped) {
        return false;
    }
    return outcome.responseCode == 550 || outcome.responseCode == 553;
}

SessionResult CurlSessionAdapter::performUpload(const TransferParams& params,
                                                const TransferCallback& callback) {
    const std::string& localPath = params.localPath;
    const std::string& remotePath = params.remotePath;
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
    state.stopRequested = params.stopRequested;
    if (callback) {
        (void)notify(callback, TransferEventType::Started, TransferProgress{localPath, 0, source.size()});
    }

    // The target is touched only once the whole file is on the server. A given partial file stays
    // when the upload does not finish, so that a later upload can continue it.
    const bool keepPartial = !params.partialPath.empty();
    const std::string temporaryPath =
        keepPartial ? params.partialPath
                    : detail::uploadTemporaryPath(remotePath, detail::randomNameSuffix());
    bool append = false;
    if (keepPartial && params.resume && !stopRaised(params.stopRequested)) {
        const std::optional<std::uint64_t> there = remoteFileSize(temporaryPath);
        if (there && *there <= source.size() && source.seekTo(*there)) {
            append = true;
            state.alreadyThere = *there;
            state.lastTransferred = *there;
        }
    }
    RequestOutcome outcome = stopRaised(params.stopRequested)
                                 ? RequestOutcome{CURLE_ABORTED_BY_CALLBACK, "canceled", "", 0, true}
                                 : sendFile(source, temporaryPath, append, state);
    if (append && outcome.code != CURLE_OK && !outcome.stopped && !source.started() &&
        outcome.responseCode >= 500) {
        // The server does not append to the partial file: the upload starts again from the first byte.
        logging::Logger::global().info(protocolName_ + " upload: the server refused to continue " +
                                       temporaryPath + "; starting it again");
        append = false;
        state.alreadyThere = 0;
        state.lastTransferred = 0;
        if (source.rewind()) {
            outcome = sendFile(source, temporaryPath, false, state);
        }
    }
    const bool temporaryWritten = outcome.code == CURLE_OK || source.started();
    bool writeDirectly = false;
    if (outcome.code == CURLE_OK) {
        writeDirectly = !putInPlace(temporaryPath, remotePath).ok;
        if (writeDirectly) {
            logging::Logger::global().warning(protocolName_ + " upload: the server refused to rename " +
                                              temporaryPath + " to " + remotePath + "; writing the target " +
                                              remotePath + " directly");
        }
    } else if (serverRefusedTheName(outcome, source)) {
        writeDirectly = true;
        logging::Logger::global().warning(protocolName_ + " upload: the server refused the temporary file " +
                                          temporaryPath + " (" + outcome.text + "); writing the target " +
                                          remotePath + " directly");
    }
    if (writeDirectly) {
        state.alreadyThere = 0;
        state.lastTransferred = 0;
        if (source.rewind()) {
            outcome = sendFile(source, remotePath, false, state);
        } else {
            outcome = {CURLE_READ_ERROR, detail::plainFailure(CURLE_READ_ERROR, ""),
                       "cannot reread the local file", 0, false};
        }
    }
    // A written temporary file goes once the target no longer needs it or the upload failed; a given
    // partial file only once the target was written without it.
    if (temporaryWritten && (writeDirectly || (outcome.code != CURLE_OK && !keepPartial))) {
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
        return transferFailure(" upload: ", outcome);
    }
    return result(true, 0, " upload");
}

SessionResult CurlSessionAdapter::performDownload(const TransferParams& params,
                                                  const TransferCallback& callback) {
    const std::string& localPath = params.localPath;
    const std::string& remotePath = params.remotePath;
    DownloadTarget target;
    const bool opened = params.partialPath.empty()
                            ? target.open(localPath)
                            : target.openPartial(localPath, params.partialPath, params.resume);
    if (!opened) {
        return result(false, 3, " download: cannot open local path");
    }
    detail::TransferProgressState state;
    state.callback = callback;
    state.path = localPath;
    state.stopRequested = params.stopRequested;

    RequestOutcome outcome = stopRaised(params.stopRequested)
                                 ? RequestOutcome{CURLE_ABORTED_BY_CALLBACK, "canceled", "", 0, true}
                                 : receiveFile(target, remotePath, state);
    const bool refusedBeforeData = outcome.code == CURLE_BAD_DOWNLOAD_RESUME ||
                                   outcome.code == CURLE_FTP_COULDNT_USE_REST ||
                                   outcome.code == CURLE_FTP_COULDNT_RETR_FILE ||
                                   // FTPS: libcurl 7.88 reads the refusal as the reply to a PASV
                                   // it sends when the server closed the data connection.
                                   outcome.code == CURLE_FTP_WEIRD_PASV_REPLY;
    if (refusedBeforeData && !outcome.stopped && target.startOffset() > 0 && target.written() == 0) {
        // The server cannot continue there (the partial file is longer than the remote one, or it
        // refuses REST or a retrieval that starts after the first byte): the download starts again
        // from the first byte. A refusal of the file itself comes again and is reported then.
        logging::Logger::global().info(protocolName_ + " download: cannot continue " + remotePath +
                                       " at byte " + std::to_string(target.startOffset()) +
                                       "; starting it again");
        if (target.restart()) {
            state.lastTransferred = 0;
            outcome = receiveFile(target, remotePath, state);
        } else {
            outcome = {CURLE_WRITE_ERROR, detail::plainFailure(CURLE_WRITE_ERROR, ""),
                       "cannot empty the partial file", 0, false};
        }
    }
    if (outcome.code == CURLE_OK && !target.commit()) {
        // The file could not be completed or put in place.
        outcome = {CURLE_WRITE_ERROR, detail::plainFailure(CURLE_WRITE_ERROR, ""),
                   "cannot put the file in place", 0, false};
    }
    target.discard();

    if (callback) {
        (void)notify(callback,
                     outcome.code == CURLE_OK ? TransferEventType::Completed : TransferEventType::Failed,
                     TransferProgress{localPath, outcome.code == CURLE_OK ? 0 : state.lastTransferred, 0});
    }
    if (outcome.code != CURLE_OK) {
        logging::Logger::global().warning(protocolName_ + " download of " + remotePath +
                                          " failed: " + (outcome.detail.empty() ? "-" : outcome.detail));
        return transferFailure(" download: ", outcome);
    }
    return result(true, 0, " download");
}

SessionResult CurlSessionAdapter::performCommandAtContext(const std::string& contextPath,
                                                          const std::vector<std::string>& commands) {
    if (!connected_) {
        return result(false, 1, " operation: not connected");
    }
    // The request changes into the context folder and sends the commands after that, so bare names
    // resolve there; a missing folder fails before any command.
    const std::string urlPath = detail::listContextPath(contextPath);
    CURLcode code = CURLE_FAILED_INIT;
    for (int tries = 0; tries < 2; ++tries) {
        if (!prepareRequest(urlPath == "/" ? std::string() : urlPath, RequestKind::Bounded)) {
            return result(false, 1, " operation: cannot initialize curl");
        }
        handle_.set(CURLOPT_NOBODY, 1L);
        handle_.set(CURLOPT_WRITEFUNCTION, &discardBody);
        handle_.setList(CURLOPT_PREQUOTE, commands);
        code = handle_.usable() ? handle_.perform() : CURLE_FAILED_INIT;
        if (!lostReusedConnection(code, lastReplyCode(), newConnectionsOfLastRequest())) {
            break;
        }
    }
    if (code != CURLE_OK) {
        logging::Logger::global().info(protocolName_ + " command in '" + contextPath +
                                       "' failed: " + handle_.errorDetail());
        SessionResult failed = result(false, 1, " operation failed: " + failureText(code));
        failed.transient = detail::isTransientFailure(code, lastReplyCode());
        return failed;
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
    return runAttempts(detail::ftpRenameAttempts(from, to, entryPath_),
                       result(false, 1, " rename failed: unknown rename failure"));
}

SessionResult CurlSessionAdapter::remove(const std::string& path) {
    if (!connected_) {
        return result(false, 1, " delete: not connected");
    }
    if (detail::hasLineBreakOrNul(path)) {
        return result(false, 1, " delete: invalid path");
    }
    return runAttempts(detail::ftpRemoveAttempts(path, entryPath_),
                       result(false, 1, " operation failed: unknown delete failure"));
}

SessionResult CurlSessionAdapter::mkdir(const std::string& path) {
    if (!connected_) {
        return result(false, 1, " mkdir: not connected");
    }
    if (detail::hasLineBreakOrNul(path)) {
        return result(false, 1, " mkdir: invalid path");
    }
    return runAttempts(detail::ftpMkdirAttempts(path, entryPath_),
                       result(false, 1, " operation failed: unknown mkdir failure"));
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
    const Attempt attempt = detail::ftpChmodAttempt(path, mode, entryPath_);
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
