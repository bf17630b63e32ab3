// The libcurl adapter behind the "ftp" and "ftps" sessions.
#pragma once

namespace zorviftp::protocol::curl {

// Registers the libcurl adapter under "ftp" and "ftps", in that order.
void registerCurlProtocolAdapters();

} // namespace zorviftp::protocol::curl
