// The libcurl adapter behind the "ftp", "ftps", "sftp" and "ftps-implicit" sessions.
#pragma once

namespace zorviftp::protocol::curl {

// Registers the libcurl adapter under "ftp", "ftps", "sftp" and "ftps-implicit", in that order.
void registerCurlProtocolAdapters();

} // namespace zorviftp::protocol::curl
