// The libcurl adapter behind the "ftp", "ftps" and "sftp" sessions.
#pragma once

namespace zorviftp::protocol::curl {

// Registers the libcurl adapter under "ftp", "ftps" and "sftp", in that order.
void registerCurlProtocolAdapters();

} // namespace zorviftp::protocol::curl
