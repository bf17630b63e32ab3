// A 100,000-entry remote folder as the remote pane shows it: the library's SFTP listing parsed into
// RemoteEntry records, each turned into a PaneEntry the way the controller does after a listing, and the
// list handed to a real remote pane, which sorts it and shows it in its table (offscreen platform).
// The parts are reported as counters (milliseconds per run): parse, rows, show.
#include "app/panes/file_pane_controller.h"
#include "app/panes/pane_entry.h"
#include "protocol/curl/listing_parser.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QWidget>

#include <chrono>
#include <cstddef>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using zorviftp::app::PaneEntry;
using zorviftp::app::PaneEntryList;
using zorviftp::app::ZorviFilePaneController;
using zorviftp::protocol::RemoteEntry;

constexpr std::size_t kEntries = 100000;
const QString kFolder = QStringLiteral("/pub/big");

std::string sftpListing() {
    std::string body = "drwxr-xr-x    3 alice    alicegrp     4096 Dec 18 13:07 .\n"
                       "drwxr-xr-x    3 alice    alicegrp     4096 Dec 18 13:07 ..\n";
    for (std::size_t i = 0; i < kEntries; ++i) {
        // Not in name order, as servers send them (readdir order).
        const std::size_t n = i * 7919 % kEntries;
        if (n % 10 == 0) {
            body +=
                "drwxr-xr-x    2 alice    alicegrp     4096 Dec 18 13:06 folder " + std::to_string(n) + "\n";
        } else {
            body += "-rw-r--r--    1 alice    alicegrp " + std::to_string(1000 + n * 37) +
                    " Jan  2  2020 file-" + std::to_string(n) + ".dat\n";
        }
    }
    return body;
}

// One pane row per entry, as the controller builds them after a successful listing.
PaneEntryList paneRows(const std::vector<RemoteEntry>& entries) {
    PaneEntryList rows;
    rows.reserve(static_cast<qsizetype>(entries.size()));
    for (const RemoteEntry& entry : entries) {
        PaneEntry row;
        row.name = QString::fromStdString(entry.name);
        row.path = kFolder + QLatin1Char('/') + row.name;
        row.dir = entry.isDirectory;
        row.permissions = QString::fromStdString(entry.permissions);
        row.size = entry.isDirectory ? QString() : QString::number(entry.size);
        row.sizeValue = entry.size;
        row.modifiedAt = QString::fromStdString(entry.modified);
        rows.append(std::move(row));
    }
    return rows;
}

double millisecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

void BM_RemotePane100kFolder(benchmark::State& state) {
    static const std::string body = sftpListing();
    ZorviFilePaneController pane(QStringLiteral("Remote"), true);
    pane.view()->resize(900, 700);
    pane.view()->show();
    QApplication::processEvents();
    double parse = 0;
    double rows = 0;
    double show = 0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        const std::vector<RemoteEntry> entries = zorviftp::protocol::curl::detail::parseListing(body);
        parse += millisecondsSince(start);
        start = std::chrono::steady_clock::now();
        const PaneEntryList list = paneRows(entries);
        rows += millisecondsSince(start);
        start = std::chrono::steady_clock::now();
        pane.showRemoteEntries(list, kFolder);
        QApplication::processEvents(); // the table lays out and paints its visible rows
        show += millisecondsSince(start);
        if (pane.entries().size() != static_cast<qsizetype>(kEntries)) {
            state.SkipWithError("the pane does not show every entry");
            break;
        }
    }
    const double runs = static_cast<double>(state.iterations());
    state.counters["parse_ms"] = parse / runs;
    state.counters["rows_ms"] = rows / runs;
    state.counters["show_ms"] = show / runs;
}
BENCHMARK(BM_RemotePane100kFolder)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
