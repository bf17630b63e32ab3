// Masking, the bounded history, the level filter, export, observers and concurrent use of the logger.
#include "logging/logger.h"

#include "support/temp_folder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using zorviftp::logging::EventLevel;
using zorviftp::logging::LogEvent;
using zorviftp::logging::Logger;

// Drives the process-wide logger through its public calls and reads the outcome back from its
// history, an exported file or observer callbacks. The fixture empties the history before a test
// body runs, so the counts and indexes in a test refer to the events it emitted itself. Observers
// survive that reset and capture locals of the test by reference, so they depend on each test
// having its own process. Text is masked before it is stored, which is why the export and observer
// tests meet masked values too.
Logger& logger() {
    return Logger::global();
}

// Each test runs in its own process, but the logger is process-wide: start every test from a clean slate.
class LoggerTest : public ::testing::Test {
protected:
    // Lowering the limit trims at once, so 0 throws away whatever is stored. The second call is
    // needed because a limit of 0 would keep no new events either.
    void SetUp() override {
        logger().setHistoryLimit(0);
        logger().setHistoryLimit(2500);
    }
    // Needs at least one stored event, since back() on an empty history is undefined.
    std::string lastMessage() { return logger().history().back().message; }
};

// Both pointers refer to string literals, so they stay valid for as long as the parameters are
// kept.
struct MaskCase {
    const char* input;
    const char* expected;
};

// GoogleTest finds this by argument-dependent lookup when it describes a parameter. Newline, tab
// and quote come out as \n, \t and \q, which keeps a case such as a, newline, b on one line
// without a raw quote.
void PrintTo(const MaskCase& c, std::ostream* out) {
    for (const char* p = c.input; *p != '\0'; ++p) {
        *out << (*p == '\n' ? "\\n" : *p == '\t' ? "\\t" : *p == '"' ? "\\q" : std::string(1, *p));
    }
}

// LoggerTest comes first for its reset, which therefore runs again for each case; the interface
// adds GetParam().
class Masking : public LoggerTest, public ::testing::WithParamInterface<MaskCase> {};

TEST_P(Masking, OverwritesValuesOfSensitiveKeys) {
    logger().info(GetParam().input);
    EXPECT_EQ(lastMessage(), GetParam().expected);
}

// One asterisk stands for one character, so hunter2 becomes seven and the message keeps its
// length. A space, comma or semicolon ends a value, but tab, newline, & and a quote do not: the
// seven characters a, newline, b, &, c, quote, d are masked together. Keys match in either case
// and at the end of a longer word, as in bypass. An empty value, or a key without '=', changes
// nothing.
INSTANTIATE_TEST_SUITE_P(
    Cases, Masking,
    ::testing::Values(MaskCase{"login PASSWORD=hunter2 ok", "login PASSWORD=******* ok"},
                      MaskCase{"password=a1 password=bb2", "password=** password=***"},
                      MaskCase{"password=abc;token=xyz,rest", "password=***;token=***,rest"},
                      MaskCase{"Secret=s3 and Token=t0k", "Secret=** and Token=***"},
                      MaskCase{"bypass=open", "bypass=****"}, MaskCase{"pass=a\tb c", "pass=*** c"},
                      MaskCase{"pass=a\nb&c\"d e", "pass=******* e"},
                      MaskCase{"ends with password=", "ends with password="},
                      MaskCase{"password=,next", "password=,next"},
                      MaskCase{"nothing sensitive here", "nothing sensitive here"}, MaskCase{"", ""},
                      MaskCase{"pass", "pass"}));

TEST_F(LoggerTest, MessageKeepsItsLengthAndLevelAndTime) {
    // time() counts whole seconds, so this is the start of the current second in milliseconds and
    // cannot lie above a stamp taken later.
    const auto before = static_cast<std::uint64_t>(std::time(nullptr)) * 1000;
    logger().warning("token=abcdef");
    const auto event = logger().history().back();
    EXPECT_EQ(event.level, EventLevel::Warning);
    EXPECT_EQ(event.message, "token=******");
    EXPECT_GE(event.timestampMs, before);
    // The minute of slack absorbs a slow machine, yet still catches a stamp in a finer unit than
    // milliseconds.
    EXPECT_LE(event.timestampMs, before + 60'000);
}

TEST_F(LoggerTest, HistoryKeepsTheNewest2500ByDefault) {
    // One event more than the limit: numbers 0 to 2500 are emitted, event 0 is dropped and event 1
    // becomes the oldest.
    for (int i = 0; i < 2501; ++i) {
        logger().info("event " + std::to_string(i));
    }
    const auto events = logger().history();
    ASSERT_EQ(events.size(), 2500u);
    EXPECT_EQ(events.front().message, "event 1");
    EXPECT_EQ(events.back().message, "event 2500");
}

TEST_F(LoggerTest, LoweringTheLimitTrimsAtOnceKeepingTheNewest) {
    for (int i = 0; i < 10; ++i) {
        logger().info(std::to_string(i));
    }
    // Ten events, 0 to 9, are stored by now; a limit of 3 leaves 7, 8 and 9 without another emit
    // being needed.
    logger().setHistoryLimit(3);
    const auto events = logger().history();
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[0].message, "7");
    EXPECT_EQ(events[2].message, "9");
}

TEST_F(LoggerTest, LimitZeroKeepsNothingButObserversStillHear) {
    int heard = 0;
    logger().addObserver([&](const LogEvent&) { ++heard; });
    logger().info("a");
    logger().setHistoryLimit(0);
    EXPECT_TRUE(logger().history().empty());
    logger().info("b");
    EXPECT_TRUE(logger().history().empty());
    // "a" is heard while history is kept and "b" while the limit is 0, which makes two.
    EXPECT_EQ(heard, 2);
}

TEST_F(LoggerTest, LevelFilter) {
    logger().info("i");
    logger().warning("w");
    logger().error("e");
    // Joins the messages in stored order, so one comparison checks both which events passed and
    // their sequence.
    auto messages = [](const std::vector<LogEvent>& events) {
        std::string joined;
        for (const auto& e : events) {
            joined += e.message;
        }
        return joined;
    };
    EXPECT_EQ(messages(logger().history(0)), "iwe");
    EXPECT_EQ(messages(logger().history(1)), "we");
    EXPECT_EQ(messages(logger().history(2)), "e");
    // The argument is the lowest level let through; 3 lies above Error, which is 2, so nothing
    // remains.
    EXPECT_EQ(messages(logger().history(3)), "");
}

TEST_F(LoggerTest, EmitInfoTakesNullAsEmpty) {
    // A null text still counts as an event: it is stored with an empty message, hence two entries
    // below.
    zorviftp::logging::emitInfo(nullptr);
    zorviftp::logging::emitInfo("pass=x y");
    const auto events = logger().history();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].message, "");
    EXPECT_EQ(events[0].level, EventLevel::Info);
    EXPECT_EQ(events[1].message, "pass=* y");
}

class LoggerExport : public LoggerTest {
protected:
    void SetUp() override {
        // The override hides the base version, so the history reset has to be called explicitly.
        LoggerTest::SetUp();
        ASSERT_FALSE(folder_.path().empty());
        dir_ = folder_.path();
    }
    static std::string read(const std::filesystem::path& path) { return zorviftp::testing::readFile(path); }
    zorviftp::testing::TempFolder folder_{"zorviftp-logger"};
    std::filesystem::path dir_;
};

TEST_F(LoggerExport, WritesOneUnescapedLinePerEvent) {
    logger().info("plain");
    logger().error("a,b\nc password=x");
    const auto events = logger().history();
    const auto path = dir_ / "log.csv";
    ASSERT_TRUE(logger().exportToFile(path.string()));
    // Timestamps are taken from the history because they cannot be known beforehand. The level is
    // written as its number, and the comma and newline of the second message go out raw, so that
    // event spans two lines.
    EXPECT_EQ(read(path), std::to_string(events[0].timestampMs) + ",0,plain\n" +
                              std::to_string(events[1].timestampMs) + ",2,a,b\nc password=*\n");
}

TEST_F(LoggerExport, EmptyHistoryGivesAnEmptyFile) {
    // The old content is written in a scope of its own, so the stream is closed before the export.
    // Size 0 then shows that the export truncates even when it has nothing to write.
    const auto path = dir_ / "empty.csv";
    { std::ofstream(path) << "old content"; }
    ASSERT_TRUE(logger().exportToFile(path.string()));
    EXPECT_TRUE(std::filesystem::exists(path));
    EXPECT_EQ(std::filesystem::file_size(path), 0u);
}

TEST_F(LoggerExport, RefusesEmptyPathAndMissingFolder) {
    logger().info("x");
    EXPECT_FALSE(logger().exportToFile(""));
    EXPECT_FALSE(logger().exportToFile((dir_ / "missing" / "log.csv").string()));
    // Neither a stray file nor the absent parent folder may be left behind by a refused export.
    EXPECT_TRUE(std::filesystem::is_empty(dir_));
}

TEST_F(LoggerTest, ObserversRunInOrderAndMayEmitFromInside) {
    std::vector<std::string> calls;
    // An empty callback is registered first, so the emits below would trip over it if it were
    // invoked.
    logger().addObserver(nullptr);
    logger().addObserver([&](const LogEvent& event) {
        calls.push_back("first:" + event.message);
        // The nested event comes back to this same observer; the test on the message ends the
        // recursion after one level.
        if (event.message == "outer") {
            logger().info("inner");
            logger().addObserver([&](const LogEvent& e) { calls.push_back("late:" + e.message); });
        }
    });
    logger().addObserver([&](const LogEvent& event) { calls.push_back("second:" + event.message); });
    logger().info("outer");
    // The nested event reaches the observers first; the observer added during "outer" hears only later
    // events.
    const std::vector<std::string> expected{"first:outer", "first:inner", "second:inner", "second:outer"};
    EXPECT_EQ(calls, expected);
    ASSERT_EQ(logger().history().size(), 2u);
}

TEST_F(LoggerTest, ConcurrentEmitKeepsEveryEvent) {
    constexpr int kThreads = 8;
    constexpr int kPerThread = 250;
    std::atomic<int> heard{0};
    // Emits come from eight threads, so the counter is atomic rather than a plain int.
    logger().addObserver([&](const LogEvent&) { heard.fetch_add(1); });
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t] {
            for (int i = 0; i < kPerThread; ++i) {
                logger().info("thread " + std::to_string(t) + " secret=" + std::to_string(i));
            }
        });
    }
    // Reads filtered copies while the writers append. The results are discarded, as the point is
    // the overlap of reading and writing.
    std::thread reader([] {
        for (int i = 0; i < 200; ++i) {
            (void)logger().history(1);
        }
    });
    for (auto& thread : threads) {
        thread.join();
    }
    reader.join();
    const auto events = logger().history();
    // 8 threads times 250 events make 2000, which stays under the limit of 2500, so none may be
    // missing through trimming.
    EXPECT_EQ(events.size(), static_cast<std::size_t>(kThreads * kPerThread));
    EXPECT_EQ(heard.load(), kThreads * kPerThread);
    for (const auto& event : events) {
        // The search starts at "secret=", which skips the digit of the thread number before it; a
        // digit found after that point would be an unmasked value.
        EXPECT_EQ(event.message.find_first_of("0123456789", event.message.find("secret=")),
                  std::string::npos);
    }
}

} // namespace
