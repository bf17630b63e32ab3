// The readers of the listing line forms, one family per source file. Each reader looks at the shape of
// a line (never at who sent it) and says whether the line is of its form, and if so what it holds.
#pragma once

#include "protocol/curl/listing_scan.h"
#include "protocol/curl/listing_time.h"
#include "protocol/remote_session.h"

#include <string_view>

namespace zorviftp::protocol::curl::detail {

enum class LineVerdict {
    OtherForm,  // not this reader's form
    Entry,      // the entry is filled
    NoEntry,    // a header, summary or separator line of this form
    Unreadable, // this reader's form, but the line is broken
};

// Fills `modified` with the date columns joined by single blanks and `modifiedTime` from them.
void takeDateColumns(const LineTokens& tokens, std::size_t first, const DateColumns& date,
                     ListingClock& clock, RemoteEntry& entry);

// True when the text has a character other than a blank: a name of blanks only is a missing name.
[[nodiscard]] bool hasVisibleCharacter(std::string_view text);

// listing_unix.cpp: Unix long format and the forms built like it (mode column, other columns, size,
// date, name): NetWare ("d [RWCEAFMS] owner ..."), NetPresenz, Connect:Enterprise-style mailbox lines,
// numeric modes ("100644"), and lines with the year and the time.
[[nodiscard]] LineVerdict readUnixLine(const LineTokens& tokens, ListingClock& clock, RemoteEntry& entry);
// The first column of a Unix-like line ("-rw-r--r--", "drwxr-xr-x.", "d", "-C--E-----FTP").
[[nodiscard]] bool looksLikeModeColumn(const LineTokens& tokens);
// "rwxr-xr-x" of an octal mode of up to four digits; empty for text that is no such mode.
[[nodiscard]] std::string permissionLettersOf(std::string_view octal);

// listing_dos.cpp: Windows/IIS ("12-18-25  01:06PM  <DIR>  name") and OS/2 ("1234  A  05-12-97  16:44 name").
[[nodiscard]] LineVerdict readDosLine(const LineTokens& tokens, ListingClock& clock, RemoteEntry& entry);
[[nodiscard]] LineVerdict readOs2Line(const LineTokens& tokens, ListingClock& clock, RemoteEntry& entry);

// listing_vms.cpp: VMS ("NAME.EXT;3  4/8  12-JUN-2003 12:34:56  [GRP,OWNER]  (RWED,RWED,RE,)"), also
// when the name stands on a line of its own and the rest on the next.
[[nodiscard]] LineVerdict readVmsLine(const LineTokens& tokens, ListingClock& clock, RemoteEntry& entry);
// "NAME.EXT;3": a name with its version.
[[nodiscard]] bool isVmsFileName(std::string_view token);
// The entry of `name` from a line that holds the rest of its columns; false when the line is not that.
[[nodiscard]] bool readVmsDetails(std::string_view name, const LineTokens& tokens, ListingClock& clock,
                                  RemoteEntry& entry);
// The entry of a VMS name alone (a folder's ".DIR;1" is taken off).
void takeVmsName(std::string_view name, RemoteEntry& entry);

// listing_mainframe.cpp: IBM AS/400 objects, MVS data sets and partitioned data set members, HP NonStop
// (Guardian) files.
[[nodiscard]] LineVerdict readAs400Line(const LineTokens& tokens, ListingClock& clock, RemoteEntry& entry);
[[nodiscard]] LineVerdict readMvsLine(const LineTokens& tokens, ListingClock& clock, RemoteEntry& entry);
[[nodiscard]] LineVerdict readNonStopLine(const LineTokens& tokens, ListingClock& clock, RemoteEntry& entry);

// listing_embedded.cpp: VxWorks and Nortel switches ("512  Mar 23 2006 09:36:27  name  <DIR>") and
// OS-9 ("0.0  02/12/17 1435  d-ewrewr  94  832  CMDS").
[[nodiscard]] LineVerdict readVxWorksLine(const LineTokens& tokens, ListingClock& clock, RemoteEntry& entry);
[[nodiscard]] LineVerdict readOs9Line(const LineTokens& tokens, ListingClock& clock, RemoteEntry& entry);

// listing_facts.cpp: a machine listing line into `entry` (in place); false when the line is none.
// `listed` is false for the lines of the listed folder itself and its parent.
[[nodiscard]] bool readFactLine(std::string_view line, RemoteEntry& entry, bool& listed);

// listing_facts.cpp: EPLF ("+i8388621.48594,m825718503,r,s280,\tdjb.html").
[[nodiscard]] LineVerdict readEplfLine(std::string_view line, RemoteEntry& entry);

} // namespace zorviftp::protocol::curl::detail
