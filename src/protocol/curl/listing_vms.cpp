// VMS lines: "NAME.EXT;3   4/8   12-JUN-2003 12:34:56  [GROUP,OWNER]  (RWED,RWED,RE,)". Sizes are in
// blocks of 512 bytes ("used/allocated"); a folder is a file "NAME.DIR;1". A name too long for its
// column stands alone on its line and the other columns follow on the next one.
#include "protocol/curl/listing_forms.h"

namespace zorviftp::protocol::curl::detail {
namespace {

constexpr std::uint64_t kBlockBytes = 512;

// "4" or "4/8": the used blocks.
std::optional<std::uint64_t> usedBlocks(std::string_view token) {
    return digitsValue(token.substr(0, token.find('/')), UINT64_MAX / kBlockBytes);
}

std::string_view withoutVersion(std::string_view name) {
    return name.substr(0, name.rfind(';'));
}

} // namespace

bool isVmsFileName(std::string_view token) {
    const std::size_t semicolon = token.rfind(';');
    return semicolon != std::string_view::npos && semicolon != 0 && allDigits(token.substr(semicolon + 1)) &&
           token.find('/') == std::string_view::npos;
}

void takeVmsName(std::string_view name, RemoteEntry& entry) {
    const std::string_view plain = withoutVersion(name);
    if (plain.size() > 4 && sameLettersIgnoringCase(plain.substr(plain.size() - 4), ".DIR")) {
        entry.name = std::string(plain.substr(0, plain.size() - 4));
        entry.isDirectory = true;
        return;
    }
    // the version stays: "NAME.EXT;3" names that very version in later commands
    entry.name = std::string(name);
    entry.isDirectory = false;
}

bool readVmsDetails(std::string_view name, const LineTokens& tokens, ListingClock& clock,
                    RemoteEntry& entry) {
    if (tokens.count >= 1 && tokens[0].front() == '%') {
        // "%RMS-E-PRV, insufficient privilege...": the file is there, its details are not
        takeVmsName(name, entry);
        return true;
    }
    if (tokens.count < 2) {
        return false;
    }
    const std::optional<std::uint64_t> blocks = usedBlocks(tokens[0]);
    if (!blocks) {
        return false;
    }
    const DateColumns date = matchDateColumns(tokens, 1, tokens.count);
    if (date.count == 0 || date.time.year == 0) {
        return false;
    }
    takeVmsName(name, entry);
    entry.size = *blocks * kBlockBytes;
    takeDateColumns(tokens, 1, date, clock, entry);
    return true;
}

LineVerdict readVmsLine(const LineTokens& tokens, ListingClock& clock, RemoteEntry& entry) {
    if (tokens.count >= 2 && tokens[0] == "Directory" && tokens[1].find('[') != std::string_view::npos) {
        return LineVerdict::NoEntry; // "Directory DISK$USER:[ALICE]"
    }
    if (tokens.count >= 3 && (tokens[0] == "Total" || tokens[0] == "Grand") &&
        (tokens[1] == "of" || tokens[1] == "total")) {
        return LineVerdict::NoEntry; // "Total of 3 files, 12/24 blocks."
    }
    if (tokens.count < 2 || !isVmsFileName(tokens[0])) {
        return LineVerdict::OtherForm;
    }
    LineTokens rest = tokens;
    rest.count = tokens.count - 1;
    for (std::size_t i = 0; i < rest.count; ++i) {
        rest.token[i] = tokens.token[i + 1];
    }
    return readVmsDetails(tokens[0], rest, clock, entry) ? LineVerdict::Entry : LineVerdict::Unreadable;
}

} // namespace zorviftp::protocol::curl::detail
