// The store that keeps one Snapshot of saved connections and settings in a file: an SQLite database, or
// an older plain-text snapshot that is imported and replaced by a database on the next save.
#pragma once

#include "storage/site_profile.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace zorviftp::storage {

class IPersistentStore {
public:
    virtual ~IPersistentStore() = default;

    // The stored snapshot, normalised; empty when nothing could be read.
    [[nodiscard]] virtual std::optional<Snapshot> load() = 0;
    // True when the snapshot is durably stored. On failure the file keeps its former content.
    [[nodiscard]] virtual bool save(const Snapshot& snapshot) = 0;
    [[nodiscard]] virtual std::int32_t schemaVersion() const = 0;
};

// A store for the file at the path. Touches no file until load or save.
[[nodiscard]] std::unique_ptr<IPersistentStore> createFileStore(const std::string& path);

} // namespace zorviftp::storage
