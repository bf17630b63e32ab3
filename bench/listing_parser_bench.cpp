// Throughput of the folder listing parser: a generated 1,000,000-line Unix long-format listing (FTP LIST)
// and a 1,000,000-line fact-line listing (MLSD), in lines per second, and the time to parse one
// 100,000-entry folder as the remote pane receives it over FTP and over SFTP.
#include "protocol/curl/listing_parser.h"

#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace {

using zorviftp::protocol::curl::detail::parseListing;

constexpr std::size_t kLargeListing = 1000000;
constexpr std::size_t kLargeFolder = 100000;

const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                               "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// A name as folders hold them: mostly plain, some with blanks, some with UTF-8.
std::string entryName(std::size_t i) {
    switch (i % 8) {
    case 0:
        return "report " + std::to_string(i) + ".pdf";
    case 1:
        return "ünïcode-" + std::to_string(i) + ".txt";
    default:
        return "file-" + std::to_string(i) + ".dat";
    }
}

// proftpd's LIST lines (and, with a wider link column, the library's SFTP lines): one folder in ten,
// one symbolic link in twenty, dates of this year with a time and of older years with the year.
std::string longFormatLine(std::size_t i, bool sftp) {
    const std::string links = sftp ? "    1 " : "   1 ";
    const std::string date = std::string(kMonths[i % 12]) + (i % 28 < 9 ? "  " : " ") + std::to_string(i % 28 + 1) +
                             (i % 3 == 0 ? "  2020 " : " 13:06 ");
    if (i % 10 == 0) {
        return "drwxr-xr-x" + links + "alice    alicegrp     4096 " + date + "dir-" + std::to_string(i);
    }
    if (i % 20 == 5) {
        return "lrwxrwxrwx" + links + "alice    alicegrp        9 " + date + "link-" + std::to_string(i) +
               " -> " + (sftp ? "/pub/" : "") + "target.txt";
    }
    return "-rw-r--r--" + links + "alice    alicegrp " + std::to_string(1000 + i * 37 % 99999999) + " " + date +
           entryName(i);
}

std::string factLine(std::size_t i) {
    const std::string common = "modify=20261218130629;perm=adfrw;";
    const std::string owner = "UNIX.group=1999;UNIX.groupname=alicegrp;UNIX.mode=0644;UNIX.owner=1999;"
                              "UNIX.ownername=alice; ";
    if (i % 10 == 0) {
        return common + "size=4096;type=dir;unique=FE00UA" + std::to_string(i) + ";" + owner + "dir-" +
               std::to_string(i);
    }
    return common + "size=" + std::to_string(1000 + i * 37 % 99999999) + ";type=file;unique=FE00UA" +
           std::to_string(i) + ";" + owner + entryName(i);
}

// The body as the library hands it over: lines ended by line feeds (it turns CRLF into LF).
template <typename MakeLine> std::string listing(std::size_t lines, MakeLine makeLine) {
    std::string body;
    for (std::size_t i = 0; i < lines; ++i) {
        body += makeLine(i);
        body += '\n';
    }
    return body;
}

void runParse(benchmark::State& state, const std::string& body, std::size_t lines) {
    for (auto _ : state) {
        auto entries = parseListing(body);
        benchmark::DoNotOptimize(entries.data());
        if (entries.empty()) {
            state.SkipWithError("the listing gave no entries");
            break;
        }
    }
    state.counters["lines/s"] =
        benchmark::Counter(static_cast<double>(lines), benchmark::Counter::kIsIterationInvariantRate);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * body.size()));
}

void BM_LongFormatListing1M(benchmark::State& state) {
    static const std::string body = listing(kLargeListing, [](std::size_t i) { return longFormatLine(i, false); });
    runParse(state, body, kLargeListing);
}
BENCHMARK(BM_LongFormatListing1M)->Unit(benchmark::kMillisecond);

void BM_FactLineListing1M(benchmark::State& state) {
    static const std::string body = listing(kLargeListing, factLine);
    runParse(state, body, kLargeListing);
}
BENCHMARK(BM_FactLineListing1M)->Unit(benchmark::kMillisecond);

void BM_Folder100kFtp(benchmark::State& state) {
    static const std::string body = listing(kLargeFolder, [](std::size_t i) { return longFormatLine(i, false); });
    runParse(state, body, kLargeFolder);
}
BENCHMARK(BM_Folder100kFtp)->Unit(benchmark::kMillisecond);

// The library's SFTP listing also holds "." and "..", which the parser leaves out.
void BM_Folder100kSftp(benchmark::State& state) {
    static const std::string body =
        "drwxr-xr-x    3 alice    alicegrp     4096 Dec 18 13:07 .\n"
        "drwxr-xr-x    3 alice    alicegrp     4096 Dec 18 13:07 ..\n" +
        listing(kLargeFolder, [](std::size_t i) { return longFormatLine(i, true); });
    runParse(state, body, kLargeFolder + 2);
}
BENCHMARK(BM_Folder100kSftp)->Unit(benchmark::kMillisecond);

} // namespace
