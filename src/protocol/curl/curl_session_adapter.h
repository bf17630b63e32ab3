// The libcurl adapter behind the "ftp", "ftps" and "ftps-implicit" sessions.
#pragma once

namespace zorviftp::protocol::curl {

// Registers the libcurl adapter under "ftp", "ftps" and "ftps-implicit", in that order.
void registerCurlProtocolAdapters();

} // namespace zorviftp::protocol::curl
