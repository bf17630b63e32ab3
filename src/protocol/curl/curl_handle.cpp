// The libcurl handle owner.
#include "protocol/curl/curl_handle.h"

#include <atomic>
#include <utility>

namespace zorviftp::protocol::curl::detail {

// If the easy handle cannot be created, all members stay empty and usable() is false. A missing
// multi handle alone is no failure, because perform() can do without it.
CurlHandle::CurlHandle() : handle_(curl_easy_init()) {
    if (handle_ != nullptr) {
        multi_ = curl_multi_init();
        errorBuffer_ = std::make_unique<char[]>(CURL_ERROR_SIZE);
        errorBuffer_[0] = '\0';
        set(CURLOPT_ERRORBUFFER, errorBuffer_.get());
    }
}

CurlHandle::~CurlHandle() noexcept {
    reset();
}

// The source's handles become null, so its destructor frees nothing. The buffer and the lists stay
// at their heap addresses, which the library still points at.
CurlHandle::CurlHandle(CurlHandle&& other) noexcept
    : handle_(std::exchange(other.handle_, nullptr)), multi_(std::exchange(other.multi_, nullptr)),
      errorBuffer_(std::move(other.errorBuffer_)), lists_(std::move(other.lists_)),
      optionsAccepted_(other.optionsAccepted_) {}

CurlHandle& CurlHandle::operator=(CurlHandle&& other) noexcept {
    // Without this test a self-move would release the handle it is meant to keep.
    if (this != &other) {
        reset();
        handle_ = std::exchange(other.handle_, nullptr);
        multi_ = std::exchange(other.multi_, nullptr);
        errorBuffer_ = std::move(other.errorBuffer_);
        lists_ = std::move(other.lists_);
        optionsAccepted_ = other.optionsAccepted_;
    }
    return *this;
}

// May be called repeatedly. The error buffer stays, so errorDetail() still gives the last message
// afterwards.
void CurlHandle::reset() noexcept {
    if (handle_ != nullptr) {
        curl_easy_cleanup(handle_);
        handle_ = nullptr;
    }
    if (multi_ != nullptr) {
        curl_multi_cleanup(multi_); // closes the connections it kept
        multi_ = nullptr;
    }
    // The lists may only go once the handle that points at them is gone.
    lists_.clear();
}

void CurlHandle::clearOptions() {
    if (handle_ == nullptr) {
        return;
    }
    curl_easy_reset(handle_);
    lists_.clear(); // nothing points at them any more
    // A refusal during the previous request must not make the next one unusable. The library's
    // reset also forgot the error buffer, so it is set again below.
    optionsAccepted_ = true;
    errorBuffer_[0] = '\0';
    set(CURLOPT_ERRORBUFFER, errorBuffer_.get());
}

bool CurlHandle::setList(CURLoption option, const std::vector<std::string>& items) {
    curl_slist* head = nullptr;
    for (const std::string& item : items) {
        curl_slist* next = curl_slist_append(head, item.c_str());
        // A failed append leaves the earlier items in place, so they are freed here and the
        // refusal is recorded.
        if (next == nullptr) {
            curl_slist_free_all(head);
            return record(false);
        }
        head = next;
    }
    // The list is owned before it is set, so it is also freed if the library refuses the option.
    lists_.emplace_back(head);
    return set(option, head);
}

namespace {

// Shared by all handles of the process and atomic, as requests may run on several threads.
std::atomic<int> performing{0};

// Counts down in the destructor, so every way out of perform() is covered.
struct PerformingScope {
    PerformingScope() { ++performing; }
    ~PerformingScope() { --performing; }
    PerformingScope(const PerformingScope&) = delete;
    PerformingScope& operator=(const PerformingScope&) = delete;
};

} // namespace

CURLcode CurlHandle::perform() {
    if (!usable()) {
        return CURLE_FAILED_INIT;
    }
    errorBuffer_[0] = '\0';
    const PerformingScope scope;
    // Falls back to the library's blocking call when the multi handle is missing or does not take
    // the request.
    if (multi_ == nullptr || curl_multi_add_handle(multi_, handle_) != CURLM_OK) {
        return curl_easy_perform(handle_);
    }
    // Never a longer wait than this between two looks at the request; the library wakes the loop
    // earlier whenever one of its sockets is ready.
    constexpr int lookAgainMs = 10;
    CURLcode result = CURLE_OK;
    for (;;) {
        int running = 0;
        // Multi errors have their own code type, so a failure of the loop itself is reported as
        // CURLE_OUT_OF_MEMORY.
        if (curl_multi_perform(multi_, &running) != CURLM_OK) {
            result = CURLE_OUT_OF_MEMORY;
            break;
        }
        bool done = false;
        int queued = 0;
        while (CURLMsg* message = curl_multi_info_read(multi_, &queued)) {
            if (message->msg == CURLMSG_DONE && message->easy_handle == handle_) {
                // Copied now, because the message is no longer valid once the handle is removed
                // from the multi handle.
                result = message->data.result;
                done = true;
            }
        }
        if (done || running == 0) {
            break;
        }
        if (curl_multi_poll(multi_, nullptr, 0, lookAgainMs, nullptr) != CURLM_OK) {
            result = CURLE_OUT_OF_MEMORY;
            break;
        }
    }
    (void)curl_multi_remove_handle(multi_, handle_);
    return result;
}

int requestsInProgress() {
    return performing.load();
}

} // namespace zorviftp::protocol::curl::detail
