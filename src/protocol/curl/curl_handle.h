// The one owner of a libcurl easy handle, together with the text lists and the error buffer it uses,
// and the multi handle that runs its requests and keeps its connections between them.
#pragma once

#include <curl/curl.h>

#include <memory>
#include <string>
#include <type_traits>
#include <vector>

namespace zorviftp::protocol::curl::detail {

class CurlHandle {
public:
    CurlHandle();
    ~CurlHandle() noexcept;
    CurlHandle(CurlHandle&& other) noexcept;
    CurlHandle& operator=(CurlHandle&& other) noexcept;
    CurlHandle(const CurlHandle&) = delete;
    CurlHandle& operator=(const CurlHandle&) = delete;

    // False when the library could not create the handle or refused one of the options set so far.
    [[nodiscard]] bool usable() const { return handle_ != nullptr && optionsAccepted_; }

    // Integer options take `long` and sizes `curl_off_t`, as the library reads them; a plain int
    // would be read with the wrong width through the variadic call.
    template <typename T> bool set(CURLoption option, T value) {
        static_assert(!std::is_same_v<T, int> && !std::is_same_v<T, unsigned> && !std::is_same_v<T, bool>,
                      "pass long or curl_off_t");
        return record(handle_ != nullptr && curl_easy_setopt(handle_, option, value) == CURLE_OK);
    }
    bool setText(CURLoption option, const std::string& value) { return set(option, value.c_str()); }

    // Sets an option whose absence the caller can work around; a refusal is returned, not recorded.
    template <typename T> [[nodiscard]] CURLcode trySet(CURLoption option, T value) {
        return handle_ == nullptr ? CURLE_FAILED_INIT : curl_easy_setopt(handle_, option, value);
    }

    // Builds a text list, keeps it alive as long as the handle and sets it as the option.
    bool setList(CURLoption option, const std::vector<std::string>& items);

    // Runs one request to its end. The library's own loop (curl_easy_perform) sometimes waits a whole
    // second before it opens an FTP data connection on a kept control connection (libcurl 7.88): this
    // loop runs the request through the multi handle and looks again every few milliseconds.
    [[nodiscard]] CURLcode perform();

    // The library's detailed message of the last failure ("" when it gave none).
    [[nodiscard]] std::string errorDetail() const {
        return errorBuffer_ ? std::string(errorBuffer_.get()) : "";
    }

    [[nodiscard]] CURL* get() const { return handle_; }

    // Releases the handle now (closing its connections); the object stays empty afterwards.
    void reset() noexcept;

    // Back to the library's default options for the next request, keeping the live connections and
    // the TLS session cache; the lists of the previous request go with its options.
    void clearOptions();

private:
    bool record(bool accepted) {
        optionsAccepted_ = optionsAccepted_ && accepted;
        return accepted;
    }

    struct ListDeleter {
        void operator()(curl_slist* list) const noexcept { curl_slist_free_all(list); }
    };

    CURL* handle_{nullptr};
    CURLM* multi_{nullptr}; // holds the live connections; nullptr: curl_easy_perform runs the requests
    std::unique_ptr<char[]> errorBuffer_; // heap-held so its address survives moves of the owner
    std::vector<std::unique_ptr<curl_slist, ListDeleter>> lists_;
    bool optionsAccepted_{true};
};

// How many requests of this process are inside the library right now; a question to the user must only
// be asked when none is, or the request's time-outs run while the user reads.
[[nodiscard]] int requestsInProgress();

} // namespace zorviftp::protocol::curl::detail
