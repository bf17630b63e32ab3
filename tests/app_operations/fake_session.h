// A session that answers from prepared listings and records what it was asked, for the shell's own
// decisions that a real server cannot provoke (a hostile listing) or need no server at all.
#pragma once

#include "protocol/remote_session.h"

#include <map>
#include <string>
#include <vector>

namespace zorviftp::app::testing {

// Stands in for a server by looking folders up in a prepared map and noting the paths passed to
// list and remove in call order. Removing only records the path, so the prepared listings stay as
// they were. Uploads, downloads, renames, mkdir and chmod fail with code 1, so a test that relies
// on one of them sees an error instead of a false success.
class FakeSession final : public protocol::IRemoteSession {
public:
    std::map<std::string, std::vector<protocol::RemoteEntry>> listings; // by folder path
    std::vector<std::string> listed;
    std::vector<std::string> removed;
    // Starts true, so a session handed straight to a controller counts as connected without a
    // connect call.
    bool connected = true;

    protocol::SessionResult connect(const std::string&, int, const std::string&,
                                    const std::string&) override {
        return ok();
    }
    protocol::SessionResult disconnect() override {
        connected = false;
        return ok();
    }
    protocol::SessionResult list(const std::string& path,
                                 std::vector<protocol::RemoteEntry>& entries) override {
        // Noted before the lookup, so a folder that fails to list is recorded too.
        listed.push_back(path);
        const auto found = listings.find(path);
        if (found == listings.end()) {
            // An unknown path is an error and leaves entries untouched; an empty folder needs a
            // map entry with an empty vector.
            return {false, 2, "fake list failed: " + path};
        }
        entries = found->second;
        return ok();
    }
    protocol::SessionResult upload(const protocol::TransferParams&, protocol::TransferCallback) override {
        return {false, 1, "fake upload"};
    }
    protocol::SessionResult download(const protocol::TransferParams&, protocol::TransferCallback) override {
        return {false, 1, "fake download"};
    }
    protocol::SessionResult rename(const std::string&, const std::string&) override {
        return {false, 1, "fake rename"};
    }
    protocol::SessionResult remove(const std::string& path) override {
        removed.push_back(path);
        return ok();
    }
    protocol::SessionResult mkdir(const std::string&) override { return {false, 1, "fake mkdir"}; }
    protocol::SessionResult chmod(const std::string&, int) override { return {false, 1, "fake chmod"}; }
    [[nodiscard]] bool isConnected() const override { return connected; }

private:
    static protocol::SessionResult ok() { return {true, 0, {}}; }
};

inline protocol::RemoteEntry listedEntry(std::string name, bool isDirectory) {
    protocol::RemoteEntry entry;
    entry.name = std::move(name);
    entry.isDirectory = isDirectory;
    return entry;
}

} // namespace zorviftp::app::testing
