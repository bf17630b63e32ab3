// Fuzzes the import of the plain-text site snapshot that older versions left at the database path: any
// content must be refused or give a snapshot that is already normalised to the current version.
#include "storage/legacy_snapshot.h"
#include "storage/site_profile.h"

#include "fuzz_support.h"

#include <cstddef>
#include <cstdint>
#include <optional>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace zorviftp::storage;
    static const zorviftp::fuzz::ScratchFile file("zorviftp-fuzz-legacy-snapshot");
    file.write(data, size);

    const std::optional<Snapshot> snapshot = detail::loadLegacySnapshotFromPath(file.path());
    if (snapshot) {
        zorviftp::fuzz::require(snapshot->version == kCurrentSnapshotVersion, "imported version is current");
        zorviftp::fuzz::require(detail::normalizeSnapshot(*snapshot) == *snapshot,
                                "imported snapshot is normalised");
        for (const SiteProfile& site : snapshot->sites) {
            zorviftp::fuzz::require(site.port > 0 && site.port <= 65535, "imported port is a port");
        }
    }
    return 0;
}
