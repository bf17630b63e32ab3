// A loopback HTTP endpoint for the tracker tests: a small Python http.server child process that records
// every POST in a folder and answers with the status named in the request path.
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <sys/types.h>
#include <vector>

namespace zorviftp::testing {

struct RecordedRequest {
    std::string requestLine;                    // "POST /status/200"
    std::map<std::string, std::string> headers; // names in lower case
    std::string body;                           // raw bytes
    // The body as parsed by Python's json module: member name and value in order (strings as their
    // UTF-8 bytes, integers as "int:<n>"); a single entry named "invalid" when it is not a JSON object.
    std::vector<std::pair<std::string, std::string>> decoded;
};

class TrackingServer {
public:
    TrackingServer() = default;
    TrackingServer(const TrackingServer&) = delete;
    TrackingServer& operator=(const TrackingServer&) = delete;
    ~TrackingServer();

    // Starts the server recording into `recordDir`; false (with `error`) when it did not come up.
    [[nodiscard]] bool start(const std::filesystem::path& recordDir, std::string& error);
    void stop();

    // URL whose POSTs are answered with `status`.
    [[nodiscard]] std::string urlAnswering(int status) const;
    [[nodiscard]] int port() const { return port_; }
    [[nodiscard]] std::vector<RecordedRequest> requests() const;

private:
    pid_t pid_{-1};
    int port_{0};
    std::filesystem::path recordDir_;
};

// A loopback port on which nothing listens (the socket stays bound so no one else takes it meanwhile).
class ClosedPort {
public:
    ClosedPort();
    ClosedPort(const ClosedPort&) = delete;
    ClosedPort& operator=(const ClosedPort&) = delete;
    ~ClosedPort();
    [[nodiscard]] int port() const { return port_; }

private:
    int fd_{-1};
    int port_{0};
};

} // namespace zorviftp::testing
