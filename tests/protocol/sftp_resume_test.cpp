// Stopping, resuming and keeping one session from file to file against proftpd's SFTP server.
#include "resume_scenarios.h"

#include <gtest/gtest.h>

namespace zorviftp::testing {
namespace {

// Adapts ServerTest to the scenarios shared with other servers' tests: each test builds a
// ResumeSite from the fixture's session, paths and port, and the scenario does the transfers and
// checks.
class SftpResume : public ServerTest {
protected:
    // The session pointer is borrowed and the lambdas capture this, so the returned site must not
    // outlive the running test.
    [[nodiscard]] ResumeSite site() {
        ResumeSite s;
        s.session = session_.get();
        s.remote = [this](const std::string& name) { return remote(name); };
        s.onServer = [this](const std::string& name) { return onServer(name); };
        s.local = [this](const std::string& name) { return local(name); };
        // Scenarios pass a bare name, while the inherited putOnServer takes a full server path,
        // hence the mapping through onServer first.
        s.putOnServer = [this](const std::string& name, const std::string& content) {
            putOnServer(onServer(name), content);
        };
        s.serverPort = servers_.portFor(GetParam());
        return s;
    }
    // Removes what the folders hold but keeps the folders, which the next round on the same
    // session writes into.
    void emptyFolders() {
        for (const std::filesystem::path& folder : {onServer(), local("")}) {
            for (const auto& entry : std::filesystem::directory_iterator(folder)) {
                std::filesystem::remove_all(entry.path());
            }
        }
    }
};

TEST_P(SftpResume, StopKeepsOnlyThePartialFileAndResumeCompletesIt) {
    // Four rounds, downloads first; emptying between them keeps one round's files from being taken
    // for the next one's.
    for (const bool upload : {false, true}) {
        for (const bool withPartial : {true, false}) {
            stopThenResume(site(), upload, withPartial);
            emptyFolders();
        }
    }
}

TEST_P(SftpResume, SegmentedTransfersKeepEveryByte) {
    segmentedRoundTrip(site());
}

TEST_P(SftpResume, StoppedSegmentedTransfersResumeToTheWholeFile) {
    for (const bool upload : {false, true}) {
        segmentedStopThenResume(site(), upload);
        emptyFolders();
    }
}

TEST_P(SftpResume, ManyFilesOverOneSession) {
    manyFilesOverOneSession(site(), 50);
}

INSTANTIATE_TEST_SUITE_P(Protocols, SftpResume, ::testing::Values("sftp"), protocolName);

} // namespace
} // namespace zorviftp::testing
