// The shared stop and resume scenarios.
#include "resume_scenarios.h"

#include "logging/logger.h"
#include "protocol/ssh/ssh_session_adapter.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>

namespace zorviftp::testing {

namespace fs = std::filesystem;
using protocol::SessionResult;
using protocol::TransferParams;

// Runs the stop, resume and several-connection scenarios over the SFTP session of a ResumeSite,
// then compares the files on both sides byte by byte. StopAtBytes sets a flag from the progress
// callback, and the transfer sees the same flag through its TransferParams. SegmentedTransfers
// changes the connection settings for as long as it lives, and ConnectionWatch finds out how many
// connections a transfer used. Several scenarios compare whole folder listings, so the site's
// folders must hold nothing else when they start.
StopAtBytes::StopAtBytes(std::uint64_t bytes)
    : threshold(bytes), flag(std::make_shared<std::atomic<bool>>(false)) {}

// The callback keeps a pointer to this object, which must therefore outlive the transfer. Just the
// first progress event at or past the threshold counts: later ones find the flag set, so
// seenAtStop keeps the figure from the moment of the stop.
protocol::TransferCallback StopAtBytes::callback() {
    return [this](protocol::TransferEventType type, const protocol::TransferProgress& progress) {
        if (type == protocol::TransferEventType::Progress && progress.transferredBytes >= threshold &&
            !flag->load()) {
            seenAtStop = progress.transferredBytes;
            flag->store(true);
        }
    };
}

namespace {

// Folder listings come in no fixed order, so both sides of a comparison are sorted. The parameter
// is a copy, which leaves the caller's list alone.
std::vector<std::string> sorted(std::vector<std::string> names) {
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace

// Stops a transfer early, checks what is left, moves another file over the same session and then
// resumes to the end. For an upload the target is on the server and the source is local; for a
// download it is the other way round.
void stopThenResume(const ResumeSite& site, bool upload, bool withPartial) {
    const std::string what = std::string(upload ? "upload" : "download") +
                             (withPartial ? " with" : " without") + " a partial file";
    SCOPED_TRACE(what);
    // Large enough that a stop at the first progress leaves most of the file to move. The 5 extra
    // bytes keep the size from being a round multiple of a block.
    const std::string content = randomBytes(24 * 1024 * 1024 + 5);
    const std::string old = "the old target";
    const fs::path localFile = site.local(upload ? "source.bin" : "target.bin");
    const std::string remoteFile = site.remote(upload ? "target.bin" : "source.bin");
    const fs::path serverFile = site.onServer(upload ? "target.bin" : "source.bin");
    writeFile(localFile, upload ? content : old);
    site.putOnServer(upload ? "target.bin" : "source.bin", upload ? old : content);
    const std::string partialName = withPartial ? ".target.bin.part" : "";
    const std::string partial =
        withPartial ? (upload ? site.remote(partialName) : site.local(partialName).string()) : std::string();
    // Without a partial file the name is empty and this path is not used; each use below is under
    // withPartial.
    const fs::path partialOnDisk = upload ? site.onServer(partialName) : site.local(partialName);

    // A threshold of 1 stops at the first progress event that reports any bytes, ignoring one that
    // reports 0.
    StopAtBytes stopper(1);
    TransferParams params{localFile.string(), remoteFile, partial, false, stopper.flag};
    const auto run = [&](const TransferParams& p, protocol::TransferCallback callback) {
        return upload ? site.session->upload(p, std::move(callback))
                      : site.session->download(p, std::move(callback));
    };
    const SessionResult stopped = run(params, stopper.callback());
    // If the flag was never set, the transfer ended by itself and the checks below would say
    // nothing about stopping.
    ASSERT_TRUE(stopper.flag->load()) << stopped.message;
    EXPECT_FALSE(stopped.ok);
    EXPECT_TRUE(stopped.stopped) << stopped.message;
    EXPECT_FALSE(stopped.transient);
    EXPECT_EQ(stopped.message,
              std::string("sftp ") + (upload ? "upload" : "download") + ": the transfer was stopped");
    EXPECT_TRUE(site.session->isConnected());

    // The old target is untouched; only the partial file (a prefix of the file) is left beside it.
    EXPECT_EQ(readFile(upload ? serverFile : localFile), old);
    const fs::path folder = (upload ? serverFile : localFile).parent_path();
    std::vector<std::string> expected{"target.bin"};
    if (withPartial) {
        expected.push_back(partialName);
        const std::string kept = readFile(partialOnDisk);
        // A download must have kept at least the bytes its progress had reported at the stop. For
        // an upload just one byte on the server is asked for.
        EXPECT_GE(kept.size(), upload ? 1U : stopper.seenAtStop);
        EXPECT_LT(kept.size(), content.size());
        // Compared inside EXPECT_TRUE because EXPECT_EQ would print megabytes of random data on a
        // failure.
        EXPECT_TRUE(kept == content.substr(0, kept.size())) << "the partial file is no prefix of the file";
    }
    // The source lies on the other side, so this folder may hold the target and the named partial
    // file; a stray temporary file fails the check.
    EXPECT_EQ(sorted(namesIn(folder)), sorted(expected));

    // The same session moves the next file.
    writeFile(site.local("next.txt"), "next");
    site.putOnServer("next.txt", "next");
    const SessionResult next =
        upload ? site.session->upload({site.local("next.txt").string(), site.remote("next-up.txt")}, nullptr)
               : site.session->download({site.local("next-down.txt").string(), site.remote("next.txt")},
                                        nullptr);
    ASSERT_TRUE(next.ok) << next.message;
    EXPECT_EQ(readFile(upload ? site.onServer("next-up.txt") : site.local("next-down.txt")), "next");

    // Resumed (or, without a partial file, begun again) to the whole file.
    EventLog log;
    // The resumed run gets a new flag, since the stopper's one stays true after the stop.
    const SessionResult resumed = run(TransferParams{localFile.string(), remoteFile, partial, true,
                                                     std::make_shared<std::atomic<bool>>(false)},
                                      log.callback());
    ASSERT_TRUE(resumed.ok) << resumed.message;
    EXPECT_FALSE(resumed.stopped);
    EXPECT_TRUE(readFile(upload ? serverFile : localFile) == content) << "the resumed file differs";
    if (withPartial) {
        EXPECT_FALSE(fs::exists(partialOnDisk));
    }
    if (withPartial) {
        // Progress counts the kept bytes too.
        const auto first = std::find_if(log.events.begin(), log.events.end(), [](const EventLog::Event& e) {
            return e.type == protocol::TransferEventType::Progress;
        });
        ASSERT_NE(first, log.events.end());
        EXPECT_GT(first->progress.transferredBytes, 0U);
    }
}

// Uploads and downloads each file in turn over one session, so anything a transfer leaves behind
// in the session can disturb the next one. Contents are compared at the end with the copies kept
// in memory.
void manyFilesOverOneSession(const ResumeSite& site, int count) {
    std::vector<std::string> contents;
    for (int i = 0; i < count; ++i) {
        // Empty files, files of one byte, around a request's size, and a few of several requests.
        const std::size_t sizes[] = {0, 1, 32 * 1024, 64 * 1024 + 1, 300 * 1024 + 7, 1024 * 1024 + 3, 17};
        // Each round of seven adds one byte to the sizes: file 2 has 32768 bytes, file 9 has
        // 32769.
        const std::size_t size =
            sizes[static_cast<std::size_t>(i) % std::size(sizes)] + static_cast<std::size_t>(i / 7);
        // Files 0, 7, 14 and so on stay empty; without this, file 7 would get 0 + 1 bytes.
        contents.push_back(randomBytes(i % 7 == 0 ? 0 : size));
        writeFile(site.local("up" + std::to_string(i)), contents.back());
    }
    for (int i = 0; i < count; ++i) {
        const std::string name = std::to_string(i);
        const SessionResult up =
            site.session->upload({site.local("up" + name).string(), site.remote("f" + name)}, nullptr);
        ASSERT_TRUE(up.ok) << i << ": " << up.message;
        const SessionResult down =
            site.session->download({site.local("down" + name).string(), site.remote("f" + name)}, nullptr);
        ASSERT_TRUE(down.ok) << i << ": " << down.message;
    }
    for (int i = 0; i < count; ++i) {
        const std::string name = std::to_string(i);
        EXPECT_TRUE(readFile(site.onServer("f" + name)) == contents[static_cast<std::size_t>(i)])
            << "upload " << i;
        EXPECT_TRUE(readFile(site.local("down" + name)) == contents[static_cast<std::size_t>(i)])
            << "download " << i;
    }
    // One entry for each upload, which holds only if the server folder was empty at the start.
    EXPECT_EQ(namesIn(site.onServer("")).size(), static_cast<std::size_t>(count)); // no temporary files
}

// The settings are not tied to a session, so they hold for later transfers until the destructor
// runs.
SegmentedTransfers::SegmentedTransfers(int connections, std::uint64_t thresholdBytes) {
    protocol::ssh::setSftpConnectionsPerTransfer(connections);
    protocol::ssh::detail::setSegmentThreshold(thresholdBytes);
}

// Sets fixed values and not the earlier ones, so the end of an inner object would also end the
// effect of an outer one. As a destructor it runs even when a failed ASSERT leaves the scenario
// early.
SegmentedTransfers::~SegmentedTransfers() {
    protocol::ssh::setSftpConnectionsPerTransfer(1);
    protocol::ssh::detail::setSegmentThreshold(0);
}

std::size_t ConnectionWatch::used() const {
    // "sftp download over 3 connections (3 asked)", the last one logged.
    std::size_t logged = 0;
    const std::vector<logging::LogEvent> events = logging::Logger::global().history();
    // Read from the newest event back, so the first match is the latest transfer.
    for (auto event = events.rbegin(); event != events.rend(); ++event) {
        const std::string& text = event->message;
        if (const std::size_t over = text.find(" over ");
            text.rfind("sftp ", 0) == 0 && over != std::string::npos &&
            text.find(" connections (", over) != std::string::npos) {
            // Skips the six characters of " over "; stoul then reads the digits and stops at the
            // blank, giving 3 for the example above.
            logged = std::stoul(text.substr(over + 6));
            break;
        }
    }
    // Ports are counted only when progress is reported, so a short-lived connection can be missed
    // there; the logged number makes up for it.
    return std::max(most, logged);
}

protocol::TransferCallback ConnectionWatch::callback() {
    return [this](protocol::TransferEventType type, const protocol::TransferProgress&) {
        if (type == protocol::TransferEventType::Progress) {
            // Keeps the peak, because connections open and close during the transfer. The callback
            // writes to this object, so the watch must outlive the transfer.
            most = std::max(most, ourClientPortsTo(port).size());
        }
    };
}

void segmentedRoundTrip(const ResumeSite& site) {
    // Three connections for files from about 1 MiB; the 64 MiB file below is far above that.
    const SegmentedTransfers segmented(3, 1024 * 1024);
    const std::string content = randomBytes(64 * 1024 * 1024 + 7); // time for the extra logins
    writeFile(site.local("source.bin"), content);
    // The second round finds up.bin and down.bin of the first still there, so it also covers
    // replacing existing targets.
    for (const bool withPartial : {false, true}) {
        SCOPED_TRACE(withPartial ? "with a partial file" : "without a partial file");
        ConnectionWatch up(site.serverPort);
        const SessionResult sent =
            site.session->upload({site.local("source.bin").string(), site.remote("up.bin"),
                                  withPartial ? site.remote(".up.part") : ""},
                                 up.callback());
        ASSERT_TRUE(sent.ok) << sent.message;
        // Two connections are enough to pass, although three are asked for.
        EXPECT_GT(up.used(), 1U) << "the upload used one connection";
        EXPECT_TRUE(readFile(site.onServer("up.bin")) == content) << "the uploaded file differs";

        ConnectionWatch down(site.serverPort);
        const fs::path partial = site.local(".down.part");
        // Fetches the file just uploaded, so both directions are measured against the same
        // content.
        const SessionResult got = site.session->download(
            {site.local("down.bin").string(), site.remote("up.bin"), withPartial ? partial.string() : ""},
            down.callback());
        ASSERT_TRUE(got.ok) << got.message;
        EXPECT_GT(down.used(), 1U) << "the download used one connection";
        EXPECT_TRUE(readFile(site.local("down.bin")) == content) << "the downloaded file differs";
        // An exact list: neither the named partial file nor a temporary one may remain after
        // success.
        EXPECT_EQ(sorted(namesIn(site.onServer(""))), std::vector<std::string>{"up.bin"});
        EXPECT_EQ(sorted(namesIn(site.local(""))), (std::vector<std::string>{"down.bin", "source.bin"}));
        // The extra connections are gone with the transfer.
        EXPECT_LE(ourClientPortsTo(site.serverPort).size(), 1U);
    }
}

// Like stopThenResume, but with several connections and no earlier target, so after the stop the
// target must not exist at all.
void segmentedStopThenResume(const ResumeSite& site, bool upload) {
    SCOPED_TRACE(upload ? "upload" : "download");
    const SegmentedTransfers segmented(3, 1024 * 1024);
    const std::string content = randomBytes(64 * 1024 * 1024 + 3);
    const fs::path localFile = site.local(upload ? "source.bin" : "target.bin");
    const std::string remoteFile = site.remote(upload ? "target.bin" : "source.bin");
    const fs::path serverFile = site.onServer(upload ? "target.bin" : "source.bin");
    if (upload) {
        writeFile(localFile, content);
    } else {
        site.putOnServer("source.bin", content);
    }
    const std::string partial = upload ? site.remote(".target.part") : site.local(".target.part").string();
    const fs::path partialOnDisk = upload ? site.onServer(".target.part") : site.local(".target.part");

    // Stops at 4 MiB of a little over 64, about a sixteenth of the file, which leaves plenty for
    // the resumed run to share out.
    StopAtBytes stopper(4 * 1024 * 1024);
    const TransferParams params{localFile.string(), remoteFile, partial, false, stopper.flag};
    const auto run = [&](const TransferParams& p, protocol::TransferCallback callback) {
        return upload ? site.session->upload(p, std::move(callback))
                      : site.session->download(p, std::move(callback));
    };
    const SessionResult stopped = run(params, stopper.callback());
    ASSERT_TRUE(stopper.flag->load()) << stopped.message;
    EXPECT_TRUE(stopped.stopped) << stopped.message;
    EXPECT_TRUE(site.session->isConnected());
    // The partial file holds a prefix of the file and nothing beyond it (no chunk past a gap).
    const std::string kept = readFile(partialOnDisk);
    EXPECT_LT(kept.size(), content.size());
    // Several connections can finish later chunks before earlier ones. A resume that trusts the
    // length of the partial file would skip a gap inside it, so what is kept must match the source
    // from its first byte.
    EXPECT_TRUE(kept == content.substr(0, kept.size())) << "the partial file is no prefix of the file";
    EXPECT_FALSE(fs::exists(upload ? serverFile : localFile));

    ConnectionWatch watch(site.serverPort);
    const SessionResult resumed = run(TransferParams{localFile.string(), remoteFile, partial, true,
                                                     std::make_shared<std::atomic<bool>>(false)},
                                      watch.callback());
    ASSERT_TRUE(resumed.ok) << resumed.message;
    // The remainder has to be shared out again too, not just finished over the session's own
    // connection.
    EXPECT_GT(watch.used(), 1U) << "the resumed transfer used one connection";
    EXPECT_TRUE(readFile(upload ? serverFile : localFile) == content) << "the resumed file differs";
    EXPECT_FALSE(fs::exists(partialOnDisk));
}

} // namespace zorviftp::testing
