// The store that keeps one Snapshot of saved connections and settings in a file: an SQLite database, or
// an older plain-text snapshot that is imported and replaced by a database on the next save. Several
// copies of the program may share the file: each save writes only the sites that copy changed, on top of
// what the file holds at that moment. A file that can be read neither way is never overwritten until a
// copy of it has been set aside.
#pragma once

#include "storage/site_profile.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace zorviftp::storage {

// New sites whose id another program had taken meanwhile, as (id given, id stored).
using RenumberedSites = std::vector<std::pair<std::int32_t, std::int32_t>>;

enum class LoadStatus {
    Loaded,        // the snapshot came back whole
    NothingStored, // no file, or an empty one
    Unreadable,    // neither a readable database nor a valid text snapshot; saves are refused
    Busy,          // another program held the database locked for longer than the store waits
};

struct LoadReport {
    LoadStatus status = LoadStatus::NothingStored;
    std::string reason; // what went wrong, for the log; empty after a good load
};

// The outcome of setting an unreadable file aside.
struct SetAsideResult {
    std::string copyPath; // where the copy of the unreadable file now is
    std::string error;    // empty on success
    [[nodiscard]] bool ok() const { return error.empty(); }
};

class IPersistentStore {
public:
    virtual ~IPersistentStore() = default;

    // The stored snapshot, normalised; empty when nothing is stored or the file could not be read whole
    // (lastLoadReport() tells which). Never a part of the sites.
    [[nodiscard]] virtual std::optional<Snapshot> load() = 0;
    [[nodiscard]] virtual LoadReport lastLoadReport() const = 0;

    // Writes what differs between the two snapshots (sites added, deleted, and the changed fields of
    // edited ones, matched by id; the settings when they differ) on top of the file's current content, in
    // one transaction. A new site whose id the file already holds (another program added a site
    // meanwhile) is stored under the next free id and listed in *renumbered (when given). A site edited
    // here but deleted by another program stays deleted. True when committed; on failure the file keeps
    // its former content.
    [[nodiscard]] virtual bool saveChanges(const Snapshot& before, const Snapshot& after,
                                           RenumberedSites* renumbered) = 0;
    // saveChanges from the snapshot this store last loaded or saved (none: an empty one) to this one.
    [[nodiscard]] virtual bool save(const Snapshot& snapshot) = 0;

    // After an Unreadable load: copies the file (and SQLite's journal beside it) to
    // "<path>.unreadable-<stamp>" (a free variant of it when taken), and only once the copy is complete
    // replaces the file with a new empty database. On failure nothing at the path is touched and saves
    // stay refused.
    [[nodiscard]] virtual SetAsideResult setAsideUnreadableFile(const std::string& stamp) = 0;

    [[nodiscard]] virtual const std::string& path() const = 0;
    [[nodiscard]] virtual std::int32_t schemaVersion() const = 0;
};

// A store for the file at the path. Touches no file until load or save.
[[nodiscard]] std::unique_ptr<IPersistentStore> createFileStore(const std::string& path);

} // namespace zorviftp::storage
