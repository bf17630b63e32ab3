// Import of the plain-text snapshot that older versions kept at the site database's path.
#pragma once

#include "storage/site_profile.h"

#include <cstdint>
#include <istream>
#include <optional>
#include <string>

namespace zorviftp::storage::detail {

// The snapshot in the text file at the path, normalised to the current version; empty when the file cannot
// be opened or its version or record count cannot be read. Reading stops at the first broken record and
// keeps the records before it.
[[nodiscard]] std::optional<Snapshot> loadLegacySnapshotFromPath(const std::string& path);

// One record of the text form into the profile; false when a field that has no default is missing.
[[nodiscard]] bool readSiteProfile(std::istream& in, SiteProfile& profile);

// Formatted reads that store the fallback and clear the stream's error state when nothing can be read.
[[nodiscard]] bool readOrDefault(std::istream& in, std::int32_t& target, std::int32_t fallback);
[[nodiscard]] bool readOrDefault(std::istream& in, bool& target, bool fallback); // 0 or 1 only
[[nodiscard]] bool readOrDefault(std::istream& in, std::string& target,
                                 const std::string& fallback); // a line

[[nodiscard]] Snapshot legacyToCurrent(const Snapshot& snapshot);

} // namespace zorviftp::storage::detail
