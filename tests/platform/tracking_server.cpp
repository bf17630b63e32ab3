// Starting, reading and stopping the loopback tracking endpoint of the tracker tests.
#include "tracking_server.h"

#include "support/temp_folder.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <sstream>

// Handed to posix_spawn so that the Python child inherits this process's environment.
extern char** environ;

namespace zorviftp::testing {

namespace {

constexpr int kStartTimeoutMs = 10000;

// Turns two hex digits at a time into one byte: "4a6f" becomes "Jo". An odd last digit is dropped,
// and a pair that does not start with a hex number makes std::stoi throw.
std::string fromHex(const std::string& hex) {
    std::string bytes;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
        bytes.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    }
    return bytes;
}

// Reads one line from `fd`, waiting at most `timeoutMs` in all; empty on time-out or end of file.
std::string readLine(int fd, int timeoutMs) {
    std::string line;
    char c = 0;
    while (true) {
        pollfd waitFor{fd, POLLIN, 0};
        if (poll(&waitFor, 1, timeoutMs) <= 0) {
            return {};
        }
        // Reading single bytes lets the loop stop right at the newline, without waiting for more
        // from a child that keeps its end of the pipe open. A line cut off by end of file is
        // discarded, not returned in part.
        const ssize_t got = read(fd, &c, 1);
        if (got <= 0) {
            return {};
        }
        if (c == '\n') {
            return line;
        }
        line.push_back(c);
    }
}

} // namespace

TrackingServer::~TrackingServer() {
    stop();
}

// Runs the script with its standard output on a pipe and takes the first line it prints as the
// port number. The server is therefore known to be up before any URL is built from port_.
bool TrackingServer::start(const std::filesystem::path& recordDir, std::string& error) {
    recordDir_ = recordDir;
    int pipeFds[2];
    if (pipe(pipeFds) != 0) {
        error = "pipe failed";
        return false;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // File actions run in the order they were added: the write end must become standard output
    // before the original descriptors are closed.
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
    posix_spawn_file_actions_addclose(&actions, pipeFds[1]);
    // argv needs writable char pointers, so these copies have to stay alive until posix_spawn has
    // returned.
    std::string python = ZORVIFTP_TEST_PYTHON;
    std::string script = ZORVIFTP_TRACKING_SERVER_SCRIPT;
    std::string folder = recordDir.string();
    char* argv[] = {python.data(), script.data(), folder.data(), nullptr};
    const int spawned = posix_spawn(&pid_, python.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent must give up its own write end. While it stayed open, a child that died before
    // printing would not produce end of file, and readLine would wait for its time-out.
    close(pipeFds[1]);
    if (spawned != 0) {
        close(pipeFds[0]);
        // After a failed spawn the value of pid_ is unspecified; -1 keeps stop() from signalling
        // an unrelated process.
        pid_ = -1;
        error = "cannot start " + python;
        return false;
    }
    const std::string line = readLine(pipeFds[0], kStartTimeoutMs);
    close(pipeFds[0]);
    // atoi yields 0 for text that is not a number, so a garbled line ends in the same failure
    // branch as an empty one. The child may still be running then, hence the stop() there.
    port_ = line.empty() ? 0 : std::atoi(line.c_str());
    if (port_ <= 0) {
        stop();
        error = "the tracking server did not report its port";
        return false;
    }
    return true;
}

void TrackingServer::stop() {
    if (pid_ <= 0) {
        return;
    }
    // SIGTERM only asks the child to end; waitpid then collects it so that no zombie remains, and
    // is repeated when a signal interrupts it. Resetting pid_ makes a second call, such as the
    // destructor's after an explicit stop, do nothing.
    kill(pid_, SIGTERM);
    int status = 0;
    while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    pid_ = -1;
}

std::string TrackingServer::urlAnswering(int status) const {
    return "http://127.0.0.1:" + std::to_string(port_) + "/status/" + std::to_string(status);
}

std::vector<RecordedRequest> TrackingServer::requests() const {
    std::vector<RecordedRequest> recorded;
    // Records are numbered from 1 without gaps, and the first missing body file ends the list:
    // with 1.body and 2.body present, two requests are returned.
    for (int number = 1; std::filesystem::exists(recordDir_ / (std::to_string(number) + ".body")); ++number) {
        const std::string base = std::to_string(number);
        RecordedRequest request;
        request.body = readFile(recordDir_ / (base + ".body"));

        std::istringstream head(readFile(recordDir_ / (base + ".request")));
        std::getline(head, request.requestLine);
        for (std::string line; std::getline(head, line);) {
            const std::size_t colon = line.find(": ");
            if (colon == std::string::npos) {
                continue;
            }
            std::string name = line.substr(0, colon);
            // tolower is undefined for negative values, hence the unsigned char parameter. If a
            // header occurs twice, the later line replaces the earlier one in the map.
            std::transform(name.begin(), name.end(), name.begin(),
                           [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
            request.headers[name] = line.substr(colon + 2);
        }

        std::istringstream decoded(readFile(recordDir_ / (base + ".decoded")));
        for (std::string line; std::getline(decoded, line);) {
            // The prefix "invalid: " is 9 characters long; what follows is kept as the entry's
            // value.
            if (line.rfind("invalid: ", 0) == 0) {
                request.decoded.emplace_back("invalid", line.substr(9));
                continue;
            }
            const std::size_t tab = line.find('\t');
            const std::string value = line.substr(tab + 1);
            // Each line is a name, a tab and a value. "int:5" is kept as text, and anything else
            // is decoded from hex; the two cannot be confused, since "i" is not a hex digit.
            request.decoded.emplace_back(line.substr(0, tab),
                                         value.rfind("int:", 0) == 0 ? value : fromHex(value));
        }
        recorded.push_back(std::move(request));
    }
    return recorded;
}

ClosedPort::ClosedPort() {
    fd_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the kernel choose a free port, which getsockname reads back. As listen is not
    // called, connections to it are refused. If any step fails, port_ stays 0.
    address.sin_port = 0;
    socklen_t length = sizeof address;
    if (fd_ >= 0 && bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
        port_ = ntohs(address.sin_port);
    }
}

ClosedPort::~ClosedPort() {
    if (fd_ >= 0) {
        close(fd_);
    }
}

} // namespace zorviftp::testing
