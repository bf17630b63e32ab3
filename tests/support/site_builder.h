// One way for the tests to write a saved connection: SiteBuilder("Name").host("h").user("u").build(),
// with only the fields that matter to the test spelled out; the rest keep SiteProfile's defaults.
#pragma once

#include "storage/site_profile.h"

#include <cstdint>
#include <string>
#include <utility>

namespace zorviftp::testing {

class SiteBuilder {
public:
    // An FTP site on example.org, port 21, without a user.
    explicit SiteBuilder(std::string name) {
        site_.name = std::move(name);
        site_.protocol = "ftp";
        site_.host = "example.org";
        site_.port = 21;
    }

    SiteBuilder& id(std::int32_t value) { return set(site_.id, value); }
    SiteBuilder& protocol(std::string value) { return set(site_.protocol, std::move(value)); }
    SiteBuilder& host(std::string value) { return set(site_.host, std::move(value)); }
    SiteBuilder& port(std::int32_t value) { return set(site_.port, value); }
    SiteBuilder& user(std::string value) { return set(site_.user, std::move(value)); }
    SiteBuilder& secretRef(std::string value) { return set(site_.secretRef, std::move(value)); }
    SiteBuilder& localRoot(std::string value) { return set(site_.localRoot, std::move(value)); }
    SiteBuilder& remoteRoot(std::string value) { return set(site_.remoteRoot, std::move(value)); }
    SiteBuilder& group(std::string value) { return set(site_.profileGroup, std::move(value)); }
    SiteBuilder& quickConnect(bool value = true) { return set(site_.quickConnect, value); }
    SiteBuilder& favorite(bool value = true) { return set(site_.favorite, value); }

    [[nodiscard]] storage::SiteProfile build() const { return site_; }
    operator storage::SiteProfile() const { return site_; } // NOLINT: reads as a profile where one is asked

private:
    template <typename Field, typename Value> SiteBuilder& set(Field& field, Value&& value) {
        field = std::forward<Value>(value);
        return *this;
    }

    storage::SiteProfile site_;
};

} // namespace zorviftp::testing
