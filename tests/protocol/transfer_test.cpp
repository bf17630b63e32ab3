// Uploads and downloads against the real servers: the bytes, the events, names that need encoding,
// and every way a transfer can go wrong without leaving debris or destroying the user's file.
#include "test_servers.h"

#include "logging/logger.h"
#include "protocol/curl/transfer_progress.h"

#include <curl/curl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <fstream>
#include <sstream>
#include <fcntl.h>
#include <filesystem>
#include <future>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
// The macro is defined in both branches, so that the #if tests further down can use its value.
// With 1, the guard class below calls the leak sanitizer; with 0 it compiles to nothing.
#define ZORVIFTP_LEAK_CHECKS 1
#else
#define ZORVIFTP_LEAK_CHECKS 0
#endif

namespace zorviftp::testing {
namespace {

namespace fs = std::filesystem;
using protocol::SessionResult;
using protocol::TransferEventType;

// 3145745 bytes: the odd 17 makes the last block a partial one for any even buffer size, and the
// size is far above the 64 KiB limits some tests set.
constexpr std::size_t largeSize = 3 * 1024 * 1024 + 17;

// Progress events between the first and the last event: totals are the given size or unknown (0),
// and the count never goes back or beyond the size.
void expectProgressBetween(const EventLog& log, std::uint64_t size, std::size_t first, std::size_t last) {
    // The range is half open: callers pass the indexes so that the Started event and the closing
    // event stay outside it. Equal neighbouring counts are accepted, since a report may come
    // without new bytes.
    std::uint64_t previous = 0;
    for (std::size_t i = first; i < last; ++i) {
        const auto& e = log.events[i];
        EXPECT_EQ(e.type, TransferEventType::Progress) << i;
        EXPECT_TRUE(e.progress.totalBytes == size || e.progress.totalBytes == 0) << e.progress.totalBytes;
        EXPECT_GE(e.progress.transferredBytes, previous);
        EXPECT_LE(e.progress.transferredBytes, size);
        previous = e.progress.transferredBytes;
    }
}

class Transfer : public ServerTest {};

TEST_P(Transfer, UploadStoresTheBytesAndReportsStartedProgressCompleted) {
    const std::string content = randomBytes(largeSize);
    writeFile(local("up.bin"), content);
    EventLog log;
    // A space, "#", "?" and "%" have a meaning in a URL or are not allowed there. Unescaped, the
    // name would be cut short or decoded, and the file would not be found under this name on the
    // server's disk.
    const SessionResult r =
        session_->upload({local("up.bin").string(), remote("my upload #1?%.bin")}, log.callback());
    ASSERT_TRUE(r.ok) << r.message;
    EXPECT_EQ(r.message, protocol() + " upload");
    EXPECT_EQ(readFile(onServer("my upload #1?%.bin")), content);

    // This must stop the test when it fails, because front() and back() of an empty list are
    // undefined. Three events are the least: Started, one Progress and Completed.
    ASSERT_GE(log.events.size(), 3U);
    const auto& started = log.events.front();
    EXPECT_EQ(started.type, TransferEventType::Started);
    EXPECT_EQ(started.progress.path, local("up.bin").string());
    EXPECT_EQ(started.progress.transferredBytes, 0U);
    EXPECT_EQ(started.progress.totalBytes, largeSize);
    const auto& completed = log.events.back();
    EXPECT_EQ(completed.type, TransferEventType::Completed);
    EXPECT_EQ(completed.progress.transferredBytes, largeSize);
    EXPECT_EQ(completed.progress.totalBytes, largeSize);
    expectProgressBetween(log, largeSize, 1, log.events.size() - 1);
}

TEST_P(Transfer, UploadOfAnEmptyFile) {
    writeFile(local("empty"), "");
    EventLog log;
    const SessionResult r = session_->upload({local("empty").string(), remote("empty")}, log.callback());
    ASSERT_TRUE(r.ok) << r.message;
    // The file must exist before its size is read: file_size throws for a missing file, which
    // would hide the real failure.
    ASSERT_TRUE(fs::is_regular_file(onServer("empty")));
    EXPECT_EQ(fs::file_size(onServer("empty")), 0U);
    // Two events are enough here, as a file without bytes need not report any progress between
    // Started and Completed.
    ASSERT_GE(log.events.size(), 2U);
    EXPECT_EQ(log.events.front().type, TransferEventType::Started);
    EXPECT_EQ(log.events.front().progress.totalBytes, 0U);
    EXPECT_EQ(log.events.back().type, TransferEventType::Completed);
    EXPECT_EQ(log.events.back().progress.totalBytes, 0U);
}

TEST_P(Transfer, DownloadReplacesTheTargetOnlyWhenComplete) {
    const std::string content = randomBytes(largeSize);
    putOnServer(onServer("big file.bin"), content);
    // The target exists beforehand, so the download has to replace it, not just create it.
    writeFile(local("target.bin"), "previous");
    EventLog log;
    const SessionResult r =
        session_->download({local("target.bin").string(), remote("big file.bin")}, log.callback());
    ASSERT_TRUE(r.ok) << r.message;
    EXPECT_EQ(r.message, protocol() + " download");
    EXPECT_EQ(readFile(local("target.bin")), content);
    EXPECT_EQ(namesIn(local("")), std::vector<std::string>{"target.bin"}); // no temporary file left

    ASSERT_GE(log.events.size(), 2U);
    EXPECT_EQ(log.events.front().type, TransferEventType::Progress); // downloads send no Started
    const auto& completed = log.events.back();
    EXPECT_EQ(completed.type, TransferEventType::Completed);
    // The Completed event of a download carries zeros, unlike that of an upload. The full size is
    // therefore looked for in the event just before it.
    EXPECT_EQ(completed.progress.transferredBytes, 0U);
    EXPECT_EQ(completed.progress.totalBytes, 0U);
    // The range starts at 0 because there is no Started event to skip, and stops before Completed,
    // whose zero count would look like a step back.
    expectProgressBetween(log, largeSize, 0, log.events.size() - 1);
    EXPECT_EQ(log.events[log.events.size() - 2].progress.transferredBytes, largeSize);
}

TEST_P(Transfer, DownloadClearsAwayTheTemporaryFilesAnInterruptedDownloadLeft) {
    putOnServer(onServer("a.txt"), "alpha");
    writeFile(local("a.txt"), "old");
    writeFile(local(".a.txt.zorviftp-1a2b3c4d"), "left by a killed download");
    // This leftover belongs to b.txt, yet the download of a.txt must remove it as well: the
    // clearing goes by the form of the temporary name in the folder, not by the target.
    writeFile(local(".b.txt.zorviftp-1a2b3c4d"), "another target's, left the same way");
    const SessionResult r = session_->download({local("a.txt").string(), remote("a.txt")}, nullptr);
    ASSERT_TRUE(r.ok) << r.message;
    EXPECT_EQ(readFile(local("a.txt")), "alpha");
    EXPECT_EQ(namesIn(local("")), std::vector<std::string>{"a.txt"});
}

TEST_P(Transfer, DownloadCreatesMissingLocalFoldersAndWorksWithoutCallback) {
    putOnServer(onServer("a.txt"), "alpha");
    // Neither "new" nor "deeper" exists yet, so more than one level has to be created. The null
    // callback must be accepted too.
    const fs::path target = local("new") / "deeper" / "a.txt";
    const SessionResult r = session_->download({target.string(), remote("a.txt")}, nullptr);
    ASSERT_TRUE(r.ok) << r.message;
    EXPECT_EQ(readFile(target), "alpha");
}

TEST_P(Transfer, FailedDownloadKeepsTheExistingFileAndLeavesNoDebris) {
    writeFile(local("keep.txt"), "precious");
    EventLog log;
    const SessionResult r =
        session_->download({local("keep.txt").string(), remote("missing.txt")}, log.callback());
    EXPECT_FALSE(r.ok);
    // In these tests code 5 goes with a transfer that failed while running or on the server, and
    // code 3 with a local problem or an unusable path found beforehand.
    EXPECT_EQ(r.code, 5);
    // rfind with position 0 can match only at the start, so this is a prefix test. The rest of the
    // text depends on the protocol and is left open.
    EXPECT_EQ(r.message.rfind(protocol() + " download: ", 0), 0U) << r.message;
    EXPECT_EQ(readFile(local("keep.txt")), "precious");
    EXPECT_EQ(namesIn(local("")), std::vector<std::string>{"keep.txt"});
    ASSERT_FALSE(log.events.empty());
    EXPECT_EQ(log.events.back().type, TransferEventType::Failed);
}

TEST_P(Transfer, LocalProblemsAreReportedBeforeAnyEvent) {
    putOnServer(onServer("a.txt"), "alpha");
    fs::create_directories(local("folder"));
    writeFile(local("plain"), "x");
    struct Case {
        bool upload;
        std::string localPath;
        std::string remotePath;
        int code;
        std::string phrase;
    };
    // The download targets fail in different ways: one is a folder, one has a plain file where its
    // parent folder should be, and one lies in /proc, where even root cannot create files. An
    // empty path is refused on either side.
    const std::vector<Case> cases{
        {true, local("vanished.bin").string(), remote("v.bin"), 3, " upload: local file not found"},
        {true, local("folder").string(), remote("f.bin"), 3, " upload: not a regular file"},
        {true, "", remote("x"), 3, " upload: invalid path"},
        {true, local("plain").string(), "", 3, " upload: invalid path"},
        {false, local("folder").string(), remote("a.txt"), 3, " download: cannot open local path"},
        {false, (local("plain") / "below-a-file.txt").string(), remote("a.txt"), 3,
         " download: cannot open local path"},
        {false, "/proc/zorviftp-not-writable.txt", remote("a.txt"), 3, " download: cannot open local path"},
        {false, local("x").string(), "", 3, " download: invalid path"},
    };
    // The cases share the same folders and none may change them, so the listings after the loop
    // cover them all, on this computer and on the server.
    for (const Case& c : cases) {
        EventLog log;
        const SessionResult r = c.upload ? session_->upload({c.localPath, c.remotePath}, log.callback())
                                         : session_->download({c.localPath, c.remotePath}, log.callback());
        EXPECT_FALSE(r.ok) << c.localPath;
        EXPECT_EQ(r.code, c.code) << c.localPath;
        EXPECT_EQ(r.message, protocol() + c.phrase);
        EXPECT_TRUE(log.events.empty()) << c.localPath;
    }
    EXPECT_EQ(namesIn(local("")), (std::vector<std::string>{"folder", "plain"}));
    EXPECT_TRUE(namesIn(local("folder")).empty());
    EXPECT_EQ(namesIn(onServer()), std::vector<std::string>{"a.txt"});
}

TEST_P(Transfer, UploadOfANamedPipeIsRefusedAtOnce) {
    const fs::path pipe = local("pipe");
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    EventLog log;
    // Opening a pipe for reading normally blocks until a writer appears. The upload runs on a
    // thread of its own so that the test can notice this after 20 seconds.
    auto upload = std::async(std::launch::async, [&] {
        return session_->upload({pipe.string(), remote("pipe")}, log.callback());
    });
    if (upload.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
        ADD_FAILURE() << "the upload of a named pipe blocks";
        // A writer lets the blocked open return, so that the test ends rather than hangs.
        const int writer = ::open(pipe.c_str(), O_WRONLY | O_NONBLOCK);
        // The writer stays open until the upload has returned, because the upload uses local
        // variables of this test by reference. O_NONBLOCK makes the open above fail at once,
        // rather than wait, if nobody is reading the pipe.
        upload.wait();
        ::close(writer);
        return;
    }
    const SessionResult r = upload.get();
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.code, 3);
    EXPECT_EQ(r.message, protocol() + " upload: not a regular file");
    EXPECT_TRUE(log.events.empty());
    EXPECT_TRUE(namesIn(onServer()).empty());
}

TEST_P(Transfer, UploadOfAFileThatShrinksFails) {
    // The upload announces 262144 bytes, but after the Started event only 1000 are left to read.
    // Reaching the early end of the file must count as a failure, not as a short but complete
    // upload.
    writeFile(local("shrinks.bin"), randomBytes(256 * 1024));
    EventLog log;
    const std::string path = local("shrinks.bin").string();
    const auto callback = [&](TransferEventType type, const protocol::TransferProgress& progress) {
        // The callback runs inside the upload, so the file shrinks after its size was taken and
        // before the upload goes on. Doing it before the call would only give a smaller file that
        // uploads normally.
        if (type == TransferEventType::Started) {
            fs::resize_file(path, 1000); // someone truncates the file as the upload begins
        }
        log.events.push_back({type, progress});
    };
    const SessionResult r = session_->upload({path, remote("shrinks.bin")}, callback);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.code, 5);
    // The two kinds of protocol word this failure differently: sftp names the local file, the
    // others report a stopped transfer.
    EXPECT_EQ(r.message, protocol() == "sftp"
                             ? std::string("sftp upload: the local file could not be read to its end")
                             : protocol() + " upload: The transfer was stopped.");
    ASSERT_GE(log.events.size(), 2U);
    EXPECT_EQ(log.events.back().type, TransferEventType::Failed);
    // The closing event still gives the size measured at the start, not the 1000 bytes that
    // remain.
    EXPECT_EQ(log.events.back().progress.totalBytes, 256U * 1024);
}

TEST_P(Transfer, FailedLocalWriteFailsTheDownload) {
    putOnServer(onServer("big.bin"), randomBytes(largeSize));
    writeFile(local("target.bin"), "old");
    // Files of this process may not grow beyond 64 KiB: the write fails as on a full disk.
    std::signal(SIGXFSZ, SIG_IGN);
    // With SIGXFSZ ignored, a write past the limit returns an error; by default the signal would
    // end the test process. The old limits are kept so that they can be put back.
    rlimit previous{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &previous), 0);
    rlimit small = previous;
    // Just the soft limit is lowered. A process without privileges could not raise a lowered hard
    // limit again.
    small.rlim_cur = 64 * 1024;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    EventLog log;
    const SessionResult r =
        session_->download({local("target.bin").string(), remote("big.bin")}, log.callback());
    // The limit holds for the whole process, so it is lifted before the checks and before later
    // tests write files. The server's file was written before the limit was set, and the server
    // runs in its own process, which the limit does not touch.
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &previous), 0);

    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.code, 5);
    EXPECT_EQ(r.message, protocol() == "sftp"
                             ? std::string("sftp download: the local file could not be written")
                             : protocol() + " download: The file could not be written on this computer.");
    EXPECT_EQ(readFile(local("target.bin")), "old");
    EXPECT_EQ(namesIn(local("")), std::vector<std::string>{"target.bin"});
    ASSERT_FALSE(log.events.empty());
    EXPECT_EQ(log.events.back().type, TransferEventType::Failed);
}

TEST_P(Transfer, ReplacingUploadEndsWithExactlyTheNewBytesAndNoTemporaryFile) {
    // 204800 bytes are replaced by 71683. If the new content were written over the old without
    // cutting the file, 133117 old bytes would remain at its end and the comparison would fail.
    putOnServer(onServer("target.bin"), randomBytes(200 * 1024)); // longer than the new content
    const std::string content = randomBytes(70 * 1024 + 3);
    writeFile(local("new.bin"), content);
    EventLog log;
    const SessionResult r =
        session_->upload({local("new.bin").string(), remote("target.bin")}, log.callback());
    ASSERT_TRUE(r.ok) << r.message;
    EXPECT_EQ(readFile(onServer("target.bin")), content);
    EXPECT_EQ(namesIn(onServer()), std::vector<std::string>{"target.bin"});
    ASSERT_FALSE(log.events.empty());
    EXPECT_EQ(log.events.back().type, TransferEventType::Completed);
}

TEST_P(Transfer, ServerThatAbortsMidUploadFailsTheUploadAndKeepsTheOriginal) {
    // The server stores 64 KiB per file at most and cuts the transfer off when more arrives: FTP in
    // folders named "capped", SFTP on a server of its own.
    SessionPtr capped;
    std::string folder = "capped";
    if (protocol() == "sftp") {
        capped = newSession();
        // The cap on SFTP belongs to the server and not to a folder name, so this needs a second
        // session on another port. The folder can then have an ordinary name.
        ASSERT_TRUE(capped->connect(servers_.host, servers_.cappedSftpPort, "alice", "secret1").ok);
        folder = "plain";
    }
    protocol::IRemoteSession& session = capped ? *capped : *session_;
    makeServerFolder(onServer(folder));
    // 5000 bytes fit under the cap, while the upload of over 3 MiB does not, so the original is a
    // file the server could have stored itself.
    const std::string original = randomBytes(5000);
    putOnServer(onServer(folder + "/replaced.bin"), original);
    writeFile(local("big.bin"), randomBytes(largeSize));

    // The first name exists and the second does not. A failed upload must leave the existing file
    // with its old bytes and must not leave a partial file under the new name; the listing after
    // the loop shows both.
    for (const std::string name : {"replaced.bin", "new.bin"}) {
        EventLog log;
        const SessionResult r =
            session.upload({local("big.bin").string(), remote(folder + "/" + name)}, log.callback());
        EXPECT_FALSE(r.ok) << name;
        EXPECT_EQ(r.code, 5);
        EXPECT_EQ(r.message.rfind(protocol() + " upload: ", 0), 0U) << r.message;
        // The message must be longer than its prefix: the user has to be given some reason,
        // whatever its wording.
        EXPECT_GT(r.message.size(), (protocol() + " upload: ").size());
        ASSERT_GE(log.events.size(), 2U);
        EXPECT_EQ(log.events.front().type, TransferEventType::Started);
        EXPECT_EQ(log.events.back().type, TransferEventType::Failed);
        EXPECT_EQ(log.events.back().progress.totalBytes, largeSize);
    }
    EXPECT_EQ(readFile(onServer(folder + "/replaced.bin")), original);
    EXPECT_EQ(namesIn(onServer(folder)), std::vector<std::string>{"replaced.bin"}); // no temporary file
}

std::string dumpLog() {
    std::string out;
    // The history belongs to the global logger, so it can hold messages of earlier tests in this
    // process as well.
    for (const auto& event : logging::Logger::global().history()) {
        out += "\n" + event.message;
    }
    return out;
}

// Both texts must occur in the same message, in either order. Finding them in two separate
// messages does not count.
bool logMentions(const std::string& first, const std::string& second) {
    for (const auto& event : logging::Logger::global().history()) {
        if (event.message.find(first) != std::string::npos &&
            event.message.find(second) != std::string::npos) {
            return true;
        }
    }
    return false;
}

TEST_P(Transfer, FolderThatRefusesTheTemporaryFileOrTheRenameGetsTheTargetDirectly) {
    // Both folders take uploads under their own names only: one refuses the temporary name, the other
    // every rename.
    for (const std::string folder : {"no-temporary", "no-rename"}) {
        // The old content is longer than the new, so a direct write that does not cut the file
        // would leave old text behind it.
        putOnServer(onServer(folder + "/a.bin"), "the original, longer than the new content");
        writeFile(local("a.bin"), "new content");
        EventLog log;
        const SessionResult r =
            session_->upload({local("a.bin").string(), remote(folder + "/a.bin")}, log.callback());
        ASSERT_TRUE(r.ok) << folder << ": " << r.message << dumpLog();
        EXPECT_EQ(r.message, protocol() + " upload");
        EXPECT_EQ(readFile(onServer(folder + "/a.bin")), "new content") << folder;
        EXPECT_EQ(namesIn(onServer(folder)), std::vector<std::string>{"a.bin"}) << folder;
        // The outcome on disk is the same as after a normal replacement, so the log is what shows
        // that the direct write was used. The path contains the folder of this round, so the entry
        // of the first round cannot satisfy the second.
        EXPECT_TRUE(logMentions("writing the target " + remote(folder + "/a.bin"), " directly")) << folder;
        ASSERT_FALSE(log.events.empty());
        EXPECT_EQ(log.events.back().type, TransferEventType::Completed);
    }
}

// The port numbers and socket inode of each IPv4 TCP connection of the machine.
struct TcpConnection {
    int localPort{0};
    int remotePort{0};
    std::string inode;
};

std::vector<TcpConnection> tcpConnections() {
    std::vector<TcpConnection> out;
    // Each row of this table has the local and remote address, the state and further columns up to
    // the socket's inode, which is the tenth. The columns between are read just to get there.
    std::ifstream in("/proc/net/tcp");
    std::string line;
    std::getline(in, line); // the heading
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string slot, local, remote, state, queues, timer, retransmits, uid, timeout, inode;
        fields >> slot >> local >> remote >> state >> queues >> timer >> retransmits >> uid >> timeout >>
            inode;
        // Addresses are written as hexadecimal "address:port". For "0100007F:1F90" the part after
        // the colon is 1F90, which gives port 8080.
        const auto port = [](const std::string& address) {
            return static_cast<int>(std::stoul(address.substr(address.find(':') + 1), nullptr, 16));
        };
        out.push_back({port(local), port(remote), inode});
    }
    return out;
}

// Gives the inodes of the sockets in a /proc/<pid>/fd folder. A folder that cannot be opened,
// because the process has ended or belongs to another user, gives an empty list and not an
// exception.
std::vector<std::string> socketInodesOf(const fs::path& fdFolder) {
    std::vector<std::string> inodes;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(fdFolder, error)) {
        const std::string link = fs::read_symlink(entry.path(), error).string();
        if (link.rfind("socket:[", 0) == 0) {
            // A link reads "socket:[12345]". The 8 characters before the number are skipped, and 9
            // are taken off the length for them and the closing bracket: 14 - 9 = 5 digits.
            inodes.push_back(link.substr(8, link.size() - 9));
        }
    }
    return inodes;
}

// Sends the signal to the server process at the other end of this process's connection to the
// port, as a crash or an administrator would; its pid, or 0 when there is none.
pid_t signalServerSessionOnPort(int serverPort, int signal) {
    // A connection within one machine has two rows in the table, one for each end. The search
    // finds this process's end first, then the row with the ports swapped, and last the process
    // that holds that row's socket.
    const std::vector<TcpConnection> connections = tcpConnections();
    const std::vector<std::string> ours = socketInodesOf("/proc/self/fd");
    int clientPort = 0;
    for (const auto& c : connections) {
        // The port alone is not enough, since other processes may be connected to the same server.
        // The inode must be among this process's own descriptors.
        if (c.remotePort == serverPort && std::find(ours.begin(), ours.end(), c.inode) != ours.end()) {
            clientPort = c.localPort;
        }
    }
    for (const auto& c : connections) {
        // If our end is 40001 to 2121, the server's end is the row 2121 to 40001. Without a client
        // port every row is skipped and the result is 0.
        if (clientPort == 0 || c.localPort != serverPort || c.remotePort != clientPort) {
            continue;
        }
        std::error_code error;
        for (const auto& process : fs::directory_iterator("/proc", error)) {
            const std::string name = process.path().filename().string();
            // Folders in /proc named with digits alone are processes; the other entries are passed
            // over, and this also keeps stol below from throwing on them.
            if (name.find_first_not_of("0123456789") != std::string::npos) {
                continue;
            }
            const std::vector<std::string> inodes = socketInodesOf(process.path() / "fd");
            if (std::find(inodes.begin(), inodes.end(), c.inode) != inodes.end()) {
                const pid_t pid = static_cast<pid_t>(std::stol(name));
                // The first process found holding the socket gets the signal. A signal that could
                // not be sent gives 0, the same as no process found.
                return ::kill(pid, signal) == 0 ? pid : 0;
            }
        }
    }
    return 0;
}

// libcurl 7.88 with libssh2 1.10 does not free the SSH session of an SFTP connection that died in
// the middle of a transfer; the leak sanitizer must not take that for ours.
class IgnoreLeaksOfThisThread {
public:
    // The flag lets the caller limit the exception to sftp, so the leak check stays on for the
    // other protocols.
    explicit IgnoreLeaksOfThisThread(bool active) : active_(active) {
#if ZORVIFTP_LEAK_CHECKS
        if (active_) {
            __lsan_disable();
        }
#endif
    }
    ~IgnoreLeaksOfThisThread() {
#if ZORVIFTP_LEAK_CHECKS
        // The switch counts per thread, so each disable needs its enable on the same thread. The
        // object must therefore live inside the function that runs on the transfer's thread.
        if (active_) {
            __lsan_enable();
        }
#endif
    }
    // A copy would run the destructor a second time and enable once more than was disabled.
    IgnoreLeaksOfThisThread(const IgnoreLeaksOfThisThread&) = delete;
    IgnoreLeaksOfThisThread& operator=(const IgnoreLeaksOfThisThread&) = delete;

private:
    // Without the leak checks nothing reads the flag, hence the attribute against the warning.
    [[maybe_unused]] bool active_;
};

// The server process serving a transfer dies (SIGKILL) or hangs (SIGSTOP) once the first bytes
// moved. Either way the transfer fails within the stall limit, the user's files stay as they were
// and nothing is left behind.
TEST_P(Transfer, TransferWhoseServerDiesOrHangsFailsInTimeAndKeepsTheFiles) {
    constexpr auto stallLimit = std::chrono::seconds(2);
    protocol::curl::detail::setTransferStallLimit(stallLimit);
    // The stall limit is shared by the whole process. The destructor puts the default back even
    // when an ASSERT leaves the test early, so later tests do not run with 2 seconds.
    struct RestoreLimit {
        ~RestoreLimit() {
            protocol::curl::detail::setTransferStallLimit(protocol::curl::detail::defaultTransferStallLimit);
        }
    } restore;
    // 64 MiB keep the transfer going long enough for the signal to reach the server after the
    // first bytes and before the last.
    const std::string content = randomBytes(64 * 1024 * 1024);
    putOnServer(onServer("huge.bin"), content);
    putOnServer(onServer("kept.bin"), "the server's original");
    writeFile(local("huge.bin"), "the local original");
    writeFile(local("up.bin"), content);

    struct Case {
        bool upload;
        int signal;
    };
    // A killed process has its connection closed by the kernel, so the client can notice the loss.
    // A stopped one keeps the connection open and silent, and only the stall limit can end that
    // transfer.
    for (const Case c :
         {Case{false, SIGKILL}, Case{false, SIGSTOP}, Case{true, SIGKILL}, Case{true, SIGSTOP}}) {
        const std::string what =
            std::string(c.upload ? "upload" : "download") + " with signal " + std::to_string(c.signal);
        if (!session_->isConnected()) { // a session whose transfer lost its connection is connected again
            ASSERT_TRUE(connectAs(*session_, "alice", "secret1").ok) << what;
        }
        // The callback sets this on the transfer's thread, and the test reads it after get() has
        // returned, so the two do not access it at the same time.
        pid_t server = 0;
        const auto callback = [&](TransferEventType, const protocol::TransferProgress& progress) {
            // The Started event and reports of 0 bytes are passed over. Once a pid is known no
            // second signal is sent; while the search gives 0, the next report tries again.
            if (server == 0 && progress.transferredBytes > 0) {
                server = signalServerSessionOnPort(servers_.portFor(protocol()), c.signal);
            }
        };
        const auto started = std::chrono::steady_clock::now();
        auto transfer = std::async(std::launch::async, [&] {
            const IgnoreLeaksOfThisThread ignore(protocol() == "sftp");
            return c.upload ? session_->upload({local("up.bin").string(), remote("kept.bin")}, callback)
                            : session_->download({local("huge.bin").string(), remote("huge.bin")}, callback);
        });
        if (transfer.wait_for(std::chrono::seconds(100)) != std::future_status::ready) {
            ADD_FAILURE() << what << ": the transfer does not return";
            // Returning is no way out: the destructor of a future from std::async waits for its
            // thread, so the test would hang here. _Exit ends the process without running
            // destructors.
            std::_Exit(1); // the request cannot be stopped from here, and it uses the session
        }
        const SessionResult r = transfer.get();
        const auto took = std::chrono::steady_clock::now() - started;
        // A stopped process would stay around after the test, and SIGKILL ends it even in that
        // state. This comes before the ASSERT below, which could leave the test first.
        if (server != 0 && c.signal == SIGSTOP) {
            ::kill(server, SIGKILL);
        }
        // With 0 no signal was sent, and a failed transfer would then say nothing about a server
        // that died or hung.
        ASSERT_NE(server, 0) << what;
        EXPECT_FALSE(r.ok) << what;
        EXPECT_EQ(r.code, 5) << what;
        if (c.signal == SIGSTOP) {
            EXPECT_EQ(r.message, protocol() + (c.upload ? " upload: " : " download: ") +
                                     "transfer stalled: no data moved for 2 seconds");
        }
        // The limit of 2 seconds plus 8 for noticing and cleaning up: 10 seconds in all, well
        // below the 100 after which the test gives up.
        EXPECT_LT(took, stallLimit + std::chrono::seconds(8)) << what;
        // Comparing inside EXPECT_TRUE keeps the content out of the failure message, which could
        // otherwise hold up to 64 MiB of random bytes.
        EXPECT_TRUE(readFile(local("huge.bin")) == "the local original") << what;
        EXPECT_EQ(namesIn(local("")), (std::vector<std::string>{"huge.bin", "up.bin"})) << what;
        EXPECT_EQ(readFile(onServer("kept.bin")), "the server's original") << what;
        EXPECT_EQ(namesIn(onServer()), (std::vector<std::string>{"huge.bin", "kept.bin"})) << what;
    }
}

// The open file descriptors of this process that are not sockets: a session keeps its connection
// open from one request to the next, but no file of a transfer may stay open.
std::size_t openFiles() {
    // Reading the folder opens a descriptor that is counted too. It is there in every call, so it
    // cancels out when two counts are compared.
    std::size_t count = 0;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator("/proc/self/fd", error)) {
        if (fs::read_symlink(entry.path(), error).string().rfind("socket:", 0) != 0) {
            ++count;
        }
    }
    return count;
}

TEST_P(Transfer, FailuresLeaveNoOpenFilesBehind) {
    putOnServer(onServer("a.txt"), "alpha");
    writeFile(local("a.txt"), "local");
    std::vector<protocol::RemoteEntry> entries;
    ASSERT_TRUE(session_->list(remote(), entries).ok); // the library's one-time set-up is done now
    const std::size_t before = openFiles();

    EXPECT_FALSE(session_->download({local("b.txt").string(), remote("missing")}, nullptr).ok);
    // local("") is the test's folder itself, which cannot be a download target.
    EXPECT_FALSE(session_->download({local("").string(), remote("a.txt")}, nullptr).ok);
    EXPECT_FALSE(session_->upload({local("missing").string(), remote("x")}, nullptr).ok);
    EXPECT_FALSE(session_->upload({local("a.txt").string(), remote("no/such/folder/x")}, nullptr).ok);
    EXPECT_FALSE(session_->list(remote("missing"), entries).ok);
    EXPECT_FALSE(session_->chmod(remote("missing"), 0600).ok);
    // The new session is a temporary that is disconnected and deleted at the end of this
    // statement, so it is gone before the files are counted.
    EXPECT_FALSE(connectAs(*newSession(), "alice", "wrong").ok);

    EXPECT_EQ(openFiles(), before);
    EXPECT_EQ(namesIn(local("")), std::vector<std::string>{"a.txt"});
}

// Each test above runs once per protocol. These strings also begin the expected messages, where
// "ftps-implicit" keeps its hyphen; protocolName changes it for the test names alone.
INSTANTIATE_TEST_SUITE_P(Protocols, Transfer, ::testing::Values("ftp", "ftps", "sftp", "ftps-implicit"),
                         protocolName);

} // namespace
} // namespace zorviftp::testing
