// The saved connections the application works with: identifiers, clean-up and validation of every accepted
// profile, the rule that names tell connections apart, and look-ups. Nothing here touches the disk.
#pragma once

#include "storage/site_profile.h"

#include <cstdint>
#include <string>
#include <vector>

namespace zorviftp::storage {

// Why a profile is not accepted.
enum class SiteRefusal { None, MissingName, UnsupportedProtocol, MissingHost, PortOutOfRange, NameInUse };

class SiteManager {
public:
    SiteManager() = default;
    explicit SiteManager(Snapshot snapshot);

    // Replaces every site by the valid sites of the snapshot, keeping their ids. Sites sharing a name
    // (older versions allowed that) are all kept: refusing them here would hide saved connections.
    void loadFromSnapshot(const Snapshot& snapshot);

    // The new site's id, or 0 when the profile is invalid or duplicates a site. The profile's own id is
    // ignored.
    [[nodiscard]] std::int32_t addSite(SiteProfile profile);
    [[nodiscard]] bool updateSite(std::int32_t id, const SiteProfile& profile);
    // True when at least one site had the id.
    [[nodiscard]] bool removeSite(std::int32_t id);
    [[nodiscard]] SiteProfile* findSite(std::int32_t id);
    [[nodiscard]] const SiteProfile* findSite(std::int32_t id) const;
    // A copy named "name (suffix)" outside the favourites; refused (0) when that name is taken.
    [[nodiscard]] std::int32_t cloneSite(std::int32_t id, const std::string& suffix);

    // Each sets a field of the first site with the id; false when there is none.
    [[nodiscard]] bool setActive(std::int32_t id, bool active); // status 1 or 2
    [[nodiscard]] bool setFavorite(std::int32_t id, bool favorite);
    [[nodiscard]] bool setQuickConnect(std::int32_t id, bool quickConnect);
    [[nodiscard]] bool setAutoConnect(std::int32_t id, bool autoConnect);
    [[nodiscard]] bool setBookmarks(std::int32_t id, std::vector<std::string> bookmarks);
    // Gives the site another id (the store renumbers a new site whose id another program took
    // meanwhile); false when no site has `from` or one already has `to`.
    [[nodiscard]] bool changeId(std::int32_t from, std::int32_t to);

    [[nodiscard]] std::vector<SiteProfile> findByProtocol(const std::string& protocol) const;
    [[nodiscard]] std::vector<SiteProfile> findByGroup(const std::string& group) const;
    [[nodiscard]] std::vector<SiteProfile> findFavorites() const;
    [[nodiscard]] std::vector<SiteProfile> listSites() const { return sites_; }
    // The sites with default settings: the manager holds no settings of its own.
    [[nodiscard]] Snapshot snapshot() const;

    [[nodiscard]] bool isValidProfile(const SiteProfile& profile) const;
    // The same name (trimmed, exact) as a site other than excludedId (-1 excludes none). Host, user,
    // protocol and port play no part: one server may be saved under several names and ports.
    [[nodiscard]] bool hasDuplicate(const SiteProfile& profile, std::int32_t excludedId) const;
    // Why addSite (excludedId -1) or updateSite (the site's id) would refuse the profile; None when not.
    [[nodiscard]] SiteRefusal refusalFor(SiteProfile profile, std::int32_t excludedId) const;
    void normalizeForStorage(SiteProfile& profile) const;
    // The text without ASCII white space at either end.
    [[nodiscard]] std::string normalizeText(std::string text) const;

private:
    void takeId(std::int32_t id);

    std::int32_t nextId_{1};
    std::vector<SiteProfile> sites_;
};

} // namespace zorviftp::storage
