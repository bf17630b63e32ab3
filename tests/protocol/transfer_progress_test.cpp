// Progress events from the library's progress reports.
#include "protocol/curl/transfer_progress.h"

#include <gtest/gtest.h>

namespace {

using zorviftp::protocol::curl::detail::nextProgress;
using zorviftp::protocol::curl::detail::TransferProgressState;

// A total of 0 means the size is unknown, so there is nothing to compare the count with. One state
// serves the whole loop, and even the first report, 0 bytes, must give an event.
TEST(NextProgress, DownloadOfUnknownSizeKeepsReporting) {
    TransferProgressState state;
    state.path = "/tmp/x";
    for (const std::int64_t now : {0, 100, 5000, 90000}) {
        const auto event = nextProgress(state, 0, now, 0, 0);
        ASSERT_TRUE(event.has_value()) << now;
        EXPECT_EQ(event->transferredBytes, static_cast<std::uint64_t>(now));
        EXPECT_EQ(event->totalBytes, 0U);
        EXPECT_EQ(event->path, "/tmp/x");
    }
}

TEST(NextProgress, UsesDownloadFiguresWhenTheyMoveElseUploadFigures) {
    TransferProgressState state;
    auto event = nextProgress(state, 1000, 10, 0, 0);
    ASSERT_TRUE(event.has_value());
    EXPECT_EQ(event->transferredBytes, 10U);
    EXPECT_EQ(event->totalBytes, 1000U);
    // The arguments are total and count for the download, then the same for the upload. Here the
    // download pair is 0 and 0, so 300 of 800 is taken, and the state remembers 300.
    event = nextProgress(state, 0, 0, 800, 300);
    ASSERT_TRUE(event.has_value());
    EXPECT_EQ(event->transferredBytes, 300U);
    EXPECT_EQ(event->totalBytes, 800U);
    EXPECT_EQ(state.lastTransferred, 300U);
}

TEST(NextProgress, StaysSilentWhileAKnownTotalIsBelowWhatWasReported) {
    TransferProgressState state;
    // With 500 bytes already reported, a total of 400 would move the display backwards, so the
    // call gives no event and leaves the state alone.
    state.lastTransferred = 500;
    EXPECT_FALSE(nextProgress(state, 400, 450, 0, 0).has_value());
    EXPECT_EQ(state.lastTransferred, 500U);
}

} // namespace

namespace {

using zorviftp::protocol::curl::detail::StallWatch;
using namespace std::chrono_literals;

TEST(StallWatch, StopsOnlyWhenNoByteMovedForTheWholeLimit) {
    // The times count from the last byte that moved: at 24s only 9s have passed since 15s, at 25s
    // the full 10s. A new byte at 26s ends the stall, and the next one is due at 36s.
    const StallWatch::Clock::time_point start{};
    StallWatch watch(10s, start);
    EXPECT_FALSE(watch.stalled(0, start + 9s));  // connecting and logging in
    EXPECT_FALSE(watch.stalled(5, start + 15s)); // a byte moved: the limit starts again
    EXPECT_FALSE(watch.stalled(5, start + 24s));
    EXPECT_TRUE(watch.stalled(5, start + 25s));
    EXPECT_FALSE(watch.stalled(6, start + 26s));
    EXPECT_TRUE(watch.stalled(6, start + 36s));
}

} // namespace
