// FEAT replies and the order of the listing commands.
#include "protocol/curl/listing_form.h"

namespace zorviftp::protocol::curl::detail {
namespace {

// Decides how a folder is asked for, without any network access. featOffersMachineListing reads
// the text of the control replies, listingCommand turns a form into the command, and
// nextListingFormAfterRefusal gives the form to fall back to. No state is kept between calls, so
// the caller has to remember the form it tried last.
bool startsWith(std::string_view text, std::string_view prefix) {
    return text.substr(0, prefix.size()) == prefix;
}

// Folds only a to z, so the result does not depend on the locale.
bool sameLetters(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        const auto upper = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; };
        if (upper(a[i]) != upper(b[i])) {
            return false;
        }
    }
    return true;
}

// The feature name of one line of a FEAT reply (" MLST size*;type*;" gives "MLST").
std::string_view featureName(std::string_view line) {
    while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) {
        line.remove_prefix(1);
    }
    // Lines are cut at '\n' alone, so a '\r' may still end the name. With no delimiter found, end
    // is npos and substr takes the whole line.
    const std::size_t end = line.find_first_of(" \t\r");
    return line.substr(0, end);
}

} // namespace

std::string_view listingCommand(ListingForm form) {
    switch (form) {
    case ListingForm::MachineLines:
        return "MLSD";
    case ListingForm::LongWithDotFiles:
        return "LIST -a";
    case ListingForm::PlainLong:
        break;
    }
    return "";
}

bool featOffersMachineListing(std::string_view controlReplies) {
    // Names count only between "211-" and "211 ", so a greeting that mentions MLSD does not switch
    // machine lines on. The opening line itself is not searched for a feature.
    bool inFeatures = false;
    std::size_t start = 0;
    while (start < controlReplies.size()) {
        std::size_t end = controlReplies.find('\n', start);
        if (end == std::string_view::npos) {
            end = controlReplies.size();
        }
        const std::string_view line = controlReplies.substr(start, end - start);
        start = end + 1;
        if (!inFeatures) {
            inFeatures = startsWith(line, "211-");
            continue;
        }
        if (startsWith(line, "211 ")) {
            inFeatures = false;
            continue;
        }
        const std::string_view name = featureName(line);
        if (sameLetters(name, "MLST") || sameLetters(name, "MLSD")) {
            return true;
        }
    }
    return false;
}

std::optional<ListingForm> nextListingFormAfterRefusal(ListingForm tried, bool commandRefused,
                                                       long replyCode) {
    // 500 not understood, 501 bad arguments, 502 not implemented, 504 not implemented for that
    // argument, 550 refused (some servers answer an unknown option or a disabled command so).
    const bool refusal = commandRefused && (replyCode == 500 || replyCode == 501 || replyCode == 502 ||
                                            replyCode == 504 || replyCode == 550);
    // Both conditions are needed: code 550 without commandRefused does not lead to another form.
    if (!refusal) {
        return std::nullopt;
    }
    // Each step goes only forward, from MLSD to "LIST -a" to plain LIST, so a caller that follows
    // the result makes at most two further tries.
    switch (tried) {
    case ListingForm::MachineLines:
        return ListingForm::LongWithDotFiles;
    case ListingForm::LongWithDotFiles:
        return ListingForm::PlainLong;
    case ListingForm::PlainLong:
        break;
    }
    return std::nullopt;
}

} // namespace zorviftp::protocol::curl::detail
