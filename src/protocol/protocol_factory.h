// The registry that turns a protocol name ("ftp", "ftps", "sftp", "ftps-implicit") into a new session.
#pragma once

#include "protocol/remote_session.h"

namespace zorviftp::protocol {

class ProtocolFactory {
public:
    // Stores the creator under the name, replacing an earlier one. A null name or creator is ignored.
    static void registerProtocol(const char* name, SessionCreator creator);

    // A new session owned by the caller, or null when nothing is registered under the exact name.
    [[nodiscard]] static IRemoteSession* create(const char* name);
};

// Registers the built-in adapters the first time it is called; later calls do nothing.
void ensureDefaultProtocolAdapters();

} // namespace zorviftp::protocol
