// The protocol registry: a name-to-creator map, filled with the built-in adapters on first use:
// libcurl for "ftp" and "ftps", libssh for "sftp".
#include "protocol/protocol_factory.h"

#include "protocol/curl/curl_session_adapter.h"
#include "protocol/ssh/ssh_session_adapter.h"

#include <mutex>
#include <string>
#include <unordered_map>

namespace zorviftp::protocol {
namespace {

// Keeps one process-wide map from protocol names to creators and makes sessions from it. create
// first sees that the built-in adapters are registered, then finds the creator under the mutex and
// calls it. The map and the once flag are function-local statics, so they exist on first use, even
// during another file's static initialisation.
struct Registry {
    std::mutex mutex;
    std::unordered_map<std::string, SessionCreator> creators;
};

Registry& registry() {
    static Registry instance;
    return instance;
}

std::once_flag& defaultsOnce() {
    static std::once_flag flag;
    return flag;
}

} // namespace

void ProtocolFactory::registerProtocol(const char* name, SessionCreator creator) {
    if (name == nullptr || creator == nullptr) {
        return;
    }
    Registry& r = registry();
    const std::lock_guard lock(r.mutex);
    r.creators[std::string(name)] = creator;
}

IRemoteSession* ProtocolFactory::create(const char* name) {
    ensureDefaultProtocolAdapters();
    if (name == nullptr) {
        return nullptr;
    }
    SessionCreator creator = nullptr;
    {
        Registry& r = registry();
        const std::lock_guard lock(r.mutex);
        const auto found = r.creators.find(std::string(name));
        if (found == r.creators.end()) {
            return nullptr;
        }
        creator = found->second;
    }
    // Called after the lock is released, so a slow creator holds up no other thread and one that
    // uses the registry itself can't deadlock.
    return creator();
}

void ensureDefaultProtocolAdapters() {
    // Threads arriving during the first call wait until it has finished. If it throws, the next
    // call tries again.
    std::call_once(defaultsOnce(), [] {
        curl::registerCurlProtocolAdapters();
        ssh::registerSshProtocolAdapters();
    });
}

} // namespace zorviftp::protocol
