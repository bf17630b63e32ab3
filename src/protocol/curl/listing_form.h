// Which listing command an FTP server is asked for. Plain LIST leaves out names that start with a
// dot on many servers, so the adapter asks for a complete listing: machine lines (MLSD) when the
// server's FEAT reply offers them, else "LIST -a", and plain LIST only from a server that refuses both.
#pragma once

#include <optional>
#include <string_view>

namespace zorviftp::protocol::curl::detail {

enum class ListingForm { MachineLines, LongWithDotFiles, PlainLong };

// The command the library sends in place of its LIST: "MLSD", "LIST -a", or "" for its own LIST.
[[nodiscard]] std::string_view listingCommand(ListingForm form);

// True when the control replies hold a FEAT reply ("211-" up to "211 ") whose features include MLST
// (which RFC 3659 ties to MLSD) or MLSD itself; feature names in any case.
[[nodiscard]] bool featOffersMachineListing(std::string_view controlReplies);

// The form to try after `tried` failed with the server's last reply code `replyCode`: the next one
// when the server refused the command itself (not implemented, not understood, bad arguments, or
// refused outright), nullopt when the failure was something else or no form is left.
[[nodiscard]] std::optional<ListingForm> nextListingFormAfterRefusal(ListingForm tried, bool commandRefused,
                                                                     long replyCode);

} // namespace zorviftp::protocol::curl::detail
