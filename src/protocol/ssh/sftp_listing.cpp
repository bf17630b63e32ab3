// Listing entries from SFTP name records.
#include "protocol/ssh/sftp_listing.h"

#include <array>
#include <cstdio>

namespace zorviftp::protocol::ssh::detail {
namespace {

// Turns one decoded SFTP name record into a listing entry. The caller hands remoteEntryOf a record
// and the current time; it refuses the empty and dot names, then fills the entry from whichever
// attributes the server sent, using permissionsText for the mode letters and modifiedText for the
// date column. Nothing is remembered between calls, so entries can be built in any order.
constexpr std::uint32_t typeMask = 0170000;
constexpr std::uint32_t folderType = 0040000;
constexpr std::uint32_t linkType = 0120000;

char typeLetter(std::uint32_t mode) {
    switch (mode & typeMask) {
    case 0040000:
        return 'd';
    case 0120000:
        return 'l';
    case 0020000:
        return 'c';
    case 0060000:
        return 'b';
    case 0010000:
        return 'p';
    case 0140000:
        return 's';
    default:
        return '-';
    }
}

} // namespace

std::string permissionsText(std::uint32_t mode) {
    std::string text(10, '-');
    text[0] = typeLetter(mode);
    static constexpr std::array<char, 3> letters{'r', 'w', 'x'};
    for (int i = 0; i < 9; ++i) {
        // The mask walks from owner read down to others' execute. With i = 4 it is 020, group
        // write, so letters[1] = 'w' goes to column 5.
        if (mode & (0400U >> i)) {
            text[static_cast<std::size_t>(i + 1)] = letters[static_cast<std::size_t>(i % 3)];
        }
    }
    // Must run after the loop above, since it looks at whether the x is already set: 04755 gives
    // "rws" for the owner, 04644 gives "rwS".
    const auto special = [&](std::size_t column, std::uint32_t bit, char withX, char withoutX) {
        if (mode & bit) {
            text[column] = text[column] == 'x' ? withX : withoutX;
        }
    };
    special(3, 04000, 's', 'S');
    special(6, 02000, 's', 'S');
    special(9, 01000, 't', 'T');
    return text;
}

std::string modifiedText(std::time_t modified, std::time_t now) {
    static constexpr std::array<const char*, 12> months{"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    std::tm parts{};
    if (localtime_r(&modified, &parts) == nullptr) {
        return {};
    }
    constexpr std::time_t sixMonths = 182 * 24 * 3600;
    // A time up to an hour ahead of `now` still shows its clock time; one further ahead, or 182
    // days old or more, shows its year.
    const bool recent = modified <= now + 3600 && now - modified < sixMonths;
    std::string text = std::string(months[static_cast<std::size_t>(parts.tm_mon)]) + " " +
                       std::to_string(parts.tm_mday) + " ";
    if (recent) {
        char clock[8];
        std::snprintf(clock, sizeof clock, "%02d:%02d", parts.tm_hour, parts.tm_min);
        text += clock;
    } else {
        text += std::to_string(parts.tm_year + 1900);
    }
    return text;
}

std::optional<RemoteEntry> remoteEntryOf(const NameEntry& name, std::time_t now) {
    if (name.filename.empty() || name.filename == "." || name.filename == "..") {
        return std::nullopt;
    }
    RemoteEntry entry;
    entry.name = name.filename;
    const FileAttributes& a = name.attributes;
    if (a.permissions) {
        entry.permissions = permissionsText(*a.permissions);
        entry.isDirectory = (*a.permissions & typeMask) == folderType;
        entry.isLink = (*a.permissions & typeMask) == linkType;
    } else {
        // Without a mode only the folder flag can be told; the permissions and the link flag stay
        // as constructed.
        entry.isDirectory = !name.longname.empty() && name.longname.front() == 'd';
    }
    // A missing size becomes 0, so the entry looks the same as that of an empty file.
    entry.size = a.size.value_or(0);
    if (a.modifyTime) {
        entry.modified = modifiedText(static_cast<std::time_t>(*a.modifyTime), now);
        entry.modifiedTime = static_cast<std::int64_t>(*a.modifyTime); // the server's clock, in UTC
    }
    return entry;
}

} // namespace zorviftp::protocol::ssh::detail
