// Windows/IIS lines ("12-18-25  01:06PM       <DIR>          Program Files") and OS/2 lines
// ("  36611      A    04-23-103   10:57  readme.txt"). Both write the month before the day.
#include "protocol/curl/listing_forms.h"

namespace zorviftp::protocol::curl::detail {
namespace {

// The folder marks that stand in the size column.
enum class FolderMark { None, Folder, FolderLink };

FolderMark folderMarkOf(std::string_view token) {
    if (token == "<DIR>") {
        return FolderMark::Folder;
    }
    if (token == "<JUNCTION>" || token == "<SYMLINKD>") {
        return FolderMark::FolderLink;
    }
    return FolderMark::None;
}

} // namespace

LineVerdict readDosLine(const LineTokens& tokens, ListingClock& clock, RemoteEntry& entry) {
    if (tokens.count < 3 || !isDigit(tokens[0][0])) {
        return LineVerdict::OtherForm;
    }
    const DateColumns date = matchDateColumns(tokens, 0, tokens.count - 1, true);
    if (date.count < 2 || date.time.year == 0) {
        return LineVerdict::OtherForm;
    }
    const std::size_t sizeAt = date.count;
    if (sizeAt + 1 > tokens.count) {
        return LineVerdict::Unreadable;
    }
    const std::string_view sizeColumn = tokens[sizeAt];
    const FolderMark mark = folderMarkOf(sizeColumn);
    const bool fileLink = sizeColumn == "<SYMLINK>";
    std::size_t nameStart = tokens.endOf(sizeAt) + 1;
    if (mark == FolderMark::None && !fileLink) {
        const std::optional<std::uint64_t> size = readSizeColumn(sizeColumn);
        if (!size) {
            return LineVerdict::Unreadable;
        }
        entry.size = *size;
    } else if (sizeAt + 1 < tokens.count) {
        // "<DIR>" stands left-aligned in the size column, so its padding runs to where the sizes
        // end: blanks past that belong to the name.
        constexpr std::size_t kSizeColumnEnd = 21; // counted from the end of the time
        const std::size_t columnEnd = tokens.endOf(sizeAt - 1) + kSizeColumnEnd + 1;
        const std::size_t nameToken = tokens.beginOf(sizeAt + 1);
        while (nameStart < columnEnd && nameStart < nameToken) {
            ++nameStart;
        }
    }
    if (nameStart > tokens.line.size()) {
        return LineVerdict::Unreadable;
    }
    std::string_view name = tokens.line.substr(nameStart);
    if (mark == FolderMark::FolderLink || fileLink) {
        // "Documents and Settings [C:\Users]"
        const std::size_t open = name.rfind(" [");
        if (open != std::string_view::npos && name.back() == ']') {
            entry.linkTarget = std::string(name.substr(open + 2, name.size() - open - 3));
            name = name.substr(0, open);
        }
        entry.isLink = true;
    }
    if (!hasVisibleCharacter(name)) {
        return LineVerdict::Unreadable;
    }
    entry.name = std::string(name);
    entry.isDirectory = mark != FolderMark::None;
    takeDateColumns(tokens, 0, date, clock, entry);
    return LineVerdict::Entry;
}

LineVerdict readOs2Line(const LineTokens& tokens, ListingClock& clock, RemoteEntry& entry) {
    if (tokens.count < 4) {
        return LineVerdict::OtherForm;
    }
    const std::optional<std::uint64_t> size = readSizeColumn(tokens[0]);
    if (!size) {
        return LineVerdict::OtherForm;
    }
    // attribute columns between the size and the date: "A", "R", "DIR", "HSA" ...
    bool folder = false;
    std::size_t at = 1;
    for (; at < tokens.count && at <= 3; ++at) {
        const std::string_view t = tokens[at];
        if (t.size() > 3 || !isAsciiLetter(t[0])) {
            break;
        }
        folder = folder || t == "DIR";
    }
    if (at >= tokens.count || !isDigit(tokens[at][0])) {
        return LineVerdict::OtherForm;
    }
    const DateColumns date = matchDateColumns(tokens, at, tokens.count - 1, true);
    if (date.count != 2 || date.time.year == 0) {
        return LineVerdict::OtherForm;
    }
    // the name column starts two blanks after the time
    std::size_t nameStart = tokens.endOf(at + 1);
    for (int blank = 0; blank < 2 && nameStart < tokens.line.size() && tokens.line[nameStart] == ' ';
         ++blank) {
        ++nameStart;
    }
    const std::string_view name = tokens.line.substr(nameStart);
    if (!hasVisibleCharacter(name)) {
        return LineVerdict::Unreadable;
    }
    entry.name = std::string(name);
    entry.isDirectory = folder;
    entry.size = folder ? 0 : *size;
    takeDateColumns(tokens, at, date, clock, entry);
    return LineVerdict::Entry;
}

} // namespace zorviftp::protocol::curl::detail
