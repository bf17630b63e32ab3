// Throughput of the folder listing parser: generated 1,000,000-line listings in Unix long format (FTP
// LIST), fact lines (MLSD), Windows/IIS lines, VMS lines (some names on a line of their own) and a mix
// of the rarer forms, in lines per second, and the time to parse one 100,000-entry folder as the
// remote pane receives it over FTP and over SFTP.
#include "protocol/curl/listing_parser.h"

#include <benchmark/benchmark.h>

#include <algorithm>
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
    const std::string date = std::string(kMonths[i % 12]) + (i % 28 < 9 ? "  " : " ") +
                             std::to_string(i % 28 + 1) + (i % 3 == 0 ? "  2020 " : " 13:06 ");
    if (i % 10 == 0) {
        return "drwxr-xr-x" + links + "alice    alicegrp     4096 " + date + "dir-" + std::to_string(i);
    }
    if (i % 20 == 5) {
        return "lrwxrwxrwx" + links + "alice    alicegrp        9 " + date + "link-" + std::to_string(i) +
               " -> " + (sftp ? "/pub/" : "") + "target.txt";
    }
    return "-rw-r--r--" + links + "alice    alicegrp " + std::to_string(1000 + i * 37 % 99999999) + " " +
           date + entryName(i);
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

// IIS lines: folders, sizes with and without thousands separators, both year widths.
std::string windowsLine(std::size_t i) {
    const std::string date =
        (i % 2 == 0 ? "12-18-25  " : "12-18-2025  ") + std::string(i % 3 == 0 ? "01:06PM" : "11:42AM");
    if (i % 10 == 0) {
        return date + "       <DIR>          folder " + std::to_string(i);
    }
    const std::string size = i % 4 == 0 ? "1,234,567" : std::to_string(1000 + i * 37 % 99999999);
    return date + std::string(21 - std::min<std::size_t>(size.size(), 20), ' ') + size + " " + entryName(i);
}

// VMS lines; one name in five is too long for its column and has the rest on the next line.
std::string vmsLines(std::size_t i) {
    const std::string rest = std::to_string(i % 500 + 1) + "/" + std::to_string(i % 500 + 4) + "  " +
                             std::to_string(i % 28 + 1) +
                             "-DEC-2025 13:06:29  [GROUP,ALICE]  (RWED,RWED,RE,)";
    if (i % 10 == 0) {
        return "SUB" + std::to_string(i) + ".DIR;1  " + rest;
    }
    if (i % 5 == 1) {
        return "A-LONG-NAME-FOR-FILE-" + std::to_string(i) + ".TXT;2\n                     " + rest;
    }
    return "FILE" + std::to_string(i) + ".DAT;" + std::to_string(i % 9 + 1) + "  " + rest;
}

// The rarer forms in turn: NetWare, EPLF, OS/2, AS/400, MVS, VxWorks, OS-9, localised Unix dates.
std::string rareFormLine(std::size_t i) {
    const std::string n = std::to_string(i);
    switch (i % 8) {
    case 0:
        return "- [RWCEAFMS] alice                 1234 Jul 11 10:31 netware-" + n + ".txt";
    case 1:
        return "+i8388621.48594,m825718503,r,s" + n + ",\teplf-" + n + ".html";
    case 2:
        return "   36611      A    04-23-103   10:57  os2 file " + n;
    case 3:
        return "QPGMR            4096 06/18/03 12:45:39 *STMF      as400-" + n + ".txt";
    case 4:
        return "WYOSPT 3420   2003/05/21  1  200  FB      80  8000  PS  MVS.DATA.D" + n;
    case 5:
        return "   28        Jan  1 1980 00:00:00   vxworks-" + n + ".cmd";
    case 6:
        return " 0.0      02/12/17 1435    ------wr     1A2      2048  os9-" + n;
    default:
        return "-rw-r--r--   1 alice    alicegrp     1234 26. Juli, 20:10 bericht-" + n + ".txt";
    }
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

// Every line must come back as its entry: a parser that left lines out would look fast.
void runParse(benchmark::State& state, const std::string& body, std::size_t lines, std::size_t entries) {
    for (auto _ : state) {
        auto parsed = parseListing(body);
        benchmark::DoNotOptimize(parsed.data());
        if (parsed.size() != entries) {
            state.SkipWithError(("the listing gave " + std::to_string(parsed.size()) + " entries, not " +
                                 std::to_string(entries))
                                    .c_str());
            break;
        }
    }
    state.counters["lines/s"] =
        benchmark::Counter(static_cast<double>(lines), benchmark::Counter::kIsIterationInvariantRate);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * body.size()));
}

void BM_LongFormatListing1M(benchmark::State& state) {
    static const std::string body =
        listing(kLargeListing, [](std::size_t i) { return longFormatLine(i, false); });
    runParse(state, body, kLargeListing, kLargeListing);
}
BENCHMARK(BM_LongFormatListing1M)->Unit(benchmark::kMillisecond);

void BM_FactLineListing1M(benchmark::State& state) {
    static const std::string body = listing(kLargeListing, factLine);
    runParse(state, body, kLargeListing, kLargeListing);
}
BENCHMARK(BM_FactLineListing1M)->Unit(benchmark::kMillisecond);

void BM_WindowsListing1M(benchmark::State& state) {
    static const std::string body = listing(kLargeListing, windowsLine);
    runParse(state, body, kLargeListing, kLargeListing);
}
BENCHMARK(BM_WindowsListing1M)->Unit(benchmark::kMillisecond);

// Counted in entries: a two-line entry counts once.
void BM_VmsListing1M(benchmark::State& state) {
    static const std::string body = listing(kLargeListing, vmsLines);
    runParse(state, body, kLargeListing, kLargeListing);
}
BENCHMARK(BM_VmsListing1M)->Unit(benchmark::kMillisecond);

void BM_RareFormsListing1M(benchmark::State& state) {
    static const std::string body = listing(kLargeListing, rareFormLine);
    runParse(state, body, kLargeListing, kLargeListing);
}
BENCHMARK(BM_RareFormsListing1M)->Unit(benchmark::kMillisecond);

void BM_Folder100kFtp(benchmark::State& state) {
    static const std::string body =
        listing(kLargeFolder, [](std::size_t i) { return longFormatLine(i, false); });
    runParse(state, body, kLargeFolder, kLargeFolder);
}
BENCHMARK(BM_Folder100kFtp)->Unit(benchmark::kMillisecond);

// The library's SFTP listing also holds "." and "..", which the parser leaves out.
void BM_Folder100kSftp(benchmark::State& state) {
    static const std::string body =
        "drwxr-xr-x    3 alice    alicegrp     4096 Dec 18 13:07 .\n"
        "drwxr-xr-x    3 alice    alicegrp     4096 Dec 18 13:07 ..\n" +
        listing(kLargeFolder, [](std::size_t i) { return longFormatLine(i, true); });
    runParse(state, body, kLargeFolder + 2, kLargeFolder);
}
BENCHMARK(BM_Folder100kSftp)->Unit(benchmark::kMillisecond);

} // namespace
