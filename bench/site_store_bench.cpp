// Save and load of 10,000 saved connections through the SQLite site store on a real file, and filling the
// site manager with them as start-up does.
#include "storage/persistent_store.h"
#include "storage/site_manager.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;
using namespace zorviftp::storage;

// Shared by the three benchmarks as the number of profiles built, the count a load must return and
// the items per iteration, so their rates stay comparable.
constexpr int kSiteCount = 10000;

// The content depends only on i, so each run works on the same data. Ids start at 1 and are
// distinct; i = 30 gives an "ftp" site in "Work" that is a favorite, i = 7 an "sftp" site in
// "General" that is not.
Snapshot manySites() {
    Snapshot snapshot;
    for (int i = 1; i <= kSiteCount; ++i) {
        SiteProfile site;
        site.id = i;
        site.name = "Server " + std::to_string(i);
        site.protocol = i % 3 == 0 ? "ftp" : "sftp";
        site.host = "host-" + std::to_string(i) + ".example.com";
        site.port = 22;
        site.user = "deploy";
        site.secretRef = "zorviftp-site-" + std::to_string(i);
        site.localRoot = "/home/user/projects/" + std::to_string(i);
        site.remoteRoot = "/srv/www/site-" + std::to_string(i);
        site.profileGroup = i % 2 == 0 ? "Work" : "General";
        site.favorite = i % 10 == 0;
        snapshot.sites.push_back(std::move(site));
    }
    return snapshot;
}

class ScratchFolder {
public:
    ScratchFolder() {
        // mkdtemp writes the chosen suffix over the X's in place, so it needs a writable string,
        // and path_ is taken only after it succeeds.
        std::string pattern = (fs::temp_directory_path() / "zorviftp-bench-XXXXXX").string();
        if (mkdtemp(pattern.data()) != nullptr) {
            path_ = pattern;
        }
    }
    ~ScratchFolder() {
        // The error_code overload keeps a failed removal from throwing out of the destructor.
        std::error_code ignored;
        fs::remove_all(path_, ignored);
    }
    [[nodiscard]] std::string file() const { return (path_ / "zorviftp-sites.db").string(); }

private:
    fs::path path_;
};

void BM_SaveSites(benchmark::State& state) {
    // Declared before the store so that it is destroyed after it: the store goes first, then its
    // folder.
    ScratchFolder folder;
    const auto store = createFileStore(folder.file());
    // Built outside the loop, so only save() is timed. From the second iteration on, the same
    // sites are saved to a file that already holds them.
    const Snapshot snapshot = manySites();
    for (auto _ : state) {
        if (!store->save(snapshot)) {
            state.SkipWithError("save failed");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations() * kSiteCount);
}
BENCHMARK(BM_SaveSites)->Unit(benchmark::kMillisecond);

void BM_LoadSites(benchmark::State& state) {
    ScratchFolder folder;
    const auto store = createFileStore(folder.file());
    if (!store->save(manySites())) {
        state.SkipWithError("save failed");
        return;
    }
    for (auto _ : state) {
        auto loaded = store->load();
        // The size check keeps a partial load from passing as a fast one.
        if (!loaded || loaded->sites.size() != kSiteCount) {
            state.SkipWithError("load failed");
            break;
        }
        benchmark::DoNotOptimize(loaded);
    }
    state.SetItemsProcessed(state.iterations() * kSiteCount);
}
BENCHMARK(BM_LoadSites)->Unit(benchmark::kMillisecond);

void BM_ManagerLoadFromSnapshot(benchmark::State& state) {
    const Snapshot snapshot = manySites();
    for (auto _ : state) {
        // The manager is also destroyed within the iteration, so its teardown counts in the time.
        SiteManager manager(snapshot);
        benchmark::DoNotOptimize(manager);
    }
    state.SetItemsProcessed(state.iterations() * kSiteCount);
}
BENCHMARK(BM_ManagerLoadFromSnapshot)->Unit(benchmark::kMillisecond);

} // namespace
