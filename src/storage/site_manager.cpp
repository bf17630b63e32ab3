// Identifiers, normalisation, validation, the unique-name rule and look-ups of the saved connections.
#include "storage/site_manager.h"

#include <algorithm>
#include <iterator>
#include <limits>
#include <string_view>
#include <utility>

namespace zorviftp::storage {

namespace {

// Holds the saved connections in memory and lets a profile in only once its text is cleaned and
// its defaults are filled. Adding, updating and cloning normalise, validate and test the name
// before they touch the list, so a refused call leaves it as it was. Loading skips the name test,
// and the setters of single fields write straight to the stored site. The id counter follows the
// ids taken in by adding, loading and renumbering. Look-ups by id return pointers into the list,
// which adding, removing or loading can invalidate.
constexpr std::int32_t kMaxId = std::numeric_limits<std::int32_t>::max();

std::string toLower(std::string text) {
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return text;
}

bool isSupportedProtocol(const std::string& text) {
    const std::string lower = toLower(text);
    return lower == "ftp" || lower == "ftps" || lower == "sftp" || lower == "ftps-implicit";
}

bool isAsciiSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Returns a view into the caller's text, so hasDuplicate compares names without copying them; the
// view is good only while that text lives.
std::string_view trimmed(std::string_view text) {
    while (!text.empty() && isAsciiSpace(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && isAsciiSpace(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

// The first site with the id, for both the changing and the read-only look-up.
template <typename Sites> auto findFirst(Sites& sites, std::int32_t id) -> decltype(&sites.front()) {
    const auto found =
        std::find_if(sites.begin(), sites.end(), [id](const SiteProfile& s) { return s.id == id; });
    return found != sites.end() ? &*found : nullptr;
}

} // namespace

SiteManager::SiteManager(Snapshot snapshot) {
    loadFromSnapshot(snapshot);
}

std::string SiteManager::normalizeText(std::string text) const {
    const auto first = std::find_if_not(text.begin(), text.end(), isAsciiSpace);
    text.erase(text.begin(), first);
    // Searched only after the front is erased, because that erase invalidates earlier iterators.
    // last.base() is the position just past the last character kept; a text of spaces alone is
    // already empty by now, and nothing more is erased.
    const auto last = std::find_if_not(text.rbegin(), text.rend(), isAsciiSpace);
    text.erase(last.base(), text.end());
    return text;
}

// Fills in what has a default and leaves the rest for isValidProfile to judge: an empty group
// becomes General and a port of 70000 becomes 21, but an empty name or host stays empty. Running
// it again changes nothing more.
void SiteManager::normalizeForStorage(SiteProfile& profile) const {
    profile.name = normalizeText(profile.name);
    profile.protocol = toLower(normalizeText(profile.protocol));
    profile.host = normalizeText(profile.host);
    profile.user = normalizeText(profile.user);
    profile.profileGroup = normalizeText(profile.profileGroup);
    if (profile.profileGroup.empty()) {
        profile.profileGroup = "General";
    }
    if (profile.port < 1 || profile.port > 65535) {
        profile.port = 21;
    }
    if (profile.connectTimeoutMs < 1) {
        profile.connectTimeoutMs = 10000;
    }
    if (profile.transferTimeoutMs < 1) {
        profile.transferTimeoutMs = 60000;
    }
}

// Trims its own copies and so takes raw profiles too, but repairs nothing: port 0 fails here,
// while normalizeForStorage would first have made it 21.
bool SiteManager::isValidProfile(const SiteProfile& profile) const {
    const std::string protocol = normalizeText(profile.protocol);
    return !normalizeText(profile.name).empty() && !protocol.empty() && isSupportedProtocol(protocol) &&
           !normalizeText(profile.host).empty() && profile.port >= 1 && profile.port <= 65535;
}

// "Web" and " Web " clash, "web" and "Web" do not. The excluded id lets a site keep its own name
// during an update.
bool SiteManager::hasDuplicate(const SiteProfile& profile, std::int32_t excludedId) const {
    const std::string_view name = trimmed(profile.name);
    return std::any_of(sites_.begin(), sites_.end(), [&](const SiteProfile& site) {
        return site.id != excludedId && trimmed(site.name) == name;
    });
}

// Works on its own copy, so the caller's profile stays as it was. The first failing test decides
// the answer: a profile with neither name nor host gives MissingName.
SiteRefusal SiteManager::refusalFor(SiteProfile profile, std::int32_t excludedId) const {
    normalizeForStorage(profile);
    if (profile.name.empty()) {
        return SiteRefusal::MissingName;
    }
    if (!isSupportedProtocol(profile.protocol)) {
        return SiteRefusal::UnsupportedProtocol;
    }
    if (profile.host.empty()) {
        return SiteRefusal::MissingHost;
    }
    if (profile.port < 1 || profile.port > 65535) {
        return SiteRefusal::PortOutOfRange;
    }
    return hasDuplicate(profile, excludedId) ? SiteRefusal::NameInUse : SiteRefusal::None;
}

// Keeps nextId_ above every id held; at the top of the range it stays there and addSite refuses.
void SiteManager::takeId(std::int32_t id) {
    // Id 7 moves the counter to 8, and a later id 3 leaves it there. Testing for the largest id
    // first avoids signed overflow in id + 1.
    if (id >= nextId_) {
        nextId_ = id == kMaxId ? kMaxId : id + 1;
    }
}

std::int32_t SiteManager::addSite(SiteProfile profile) {
    normalizeForStorage(profile);
    if (!isValidProfile(profile) || hasDuplicate(profile, -1)) {
        return 0;
    }
    if (findSite(nextId_) != nullptr) {
        return 0; // every id up to the largest one is given out
    }
    profile.id = nextId_;
    takeId(profile.id);
    sites_.push_back(std::move(profile));
    return sites_.back().id;
}

bool SiteManager::updateSite(std::int32_t id, const SiteProfile& profile) {
    SiteProfile* found = findSite(id);
    if (found == nullptr) {
        return false;
    }
    // Changes go to a copy, and the stored site is overwritten only after both checks pass. The
    // replacement is whole, bookmarks and flags included, so the caller must carry over whatever
    // should stay.
    SiteProfile copy = profile;
    normalizeForStorage(copy);
    copy.id = id;
    if (!isValidProfile(copy) || hasDuplicate(copy, id)) {
        return false;
    }
    *found = std::move(copy);
    return true;
}

bool SiteManager::removeSite(std::int32_t id) {
    // Every site with the id goes, whereas findSite and the setters stop at the first.
    return std::erase_if(sites_, [id](const SiteProfile& site) { return site.id == id; }) > 0;
}

SiteProfile* SiteManager::findSite(std::int32_t id) {
    return findFirst(sites_, id);
}

const SiteProfile* SiteManager::findSite(std::int32_t id) const {
    return findFirst(sites_, id);
}

std::int32_t SiteManager::cloneSite(std::int32_t id, const std::string& suffix) {
    const SiteProfile* source = findSite(id);
    if (source == nullptr) {
        return 0;
    }
    SiteProfile copy = *source;
    copy.id = 0;
    // Cloning "Web" with the suffix "copy" gives "Web (copy)"; doing it again returns 0, because
    // addSite finds that name in use.
    copy.name = normalizeText(copy.name) + " (" + suffix + ")";
    copy.profileGroup = normalizeText(copy.profileGroup);
    copy.favorite = false;
    return addSite(std::move(copy));
}

bool SiteManager::setActive(std::int32_t id, bool active) {
    SiteProfile* site = findSite(id);
    if (site != nullptr) {
        site->status = active ? 1 : 2;
    }
    return site != nullptr;
}

bool SiteManager::setFavorite(std::int32_t id, bool favorite) {
    SiteProfile* site = findSite(id);
    if (site != nullptr) {
        site->favorite = favorite;
    }
    return site != nullptr;
}

bool SiteManager::setBookmarks(std::int32_t id, std::vector<std::string> bookmarks) {
    SiteProfile* site = findSite(id);
    if (site != nullptr) {
        site->bookmarks = std::move(bookmarks);
    }
    return site != nullptr;
}

bool SiteManager::setQuickConnect(std::int32_t id, bool quickConnect) {
    SiteProfile* site = findSite(id);
    if (site != nullptr) {
        site->quickConnect = quickConnect;
    }
    return site != nullptr;
}

bool SiteManager::setAutoConnect(std::int32_t id, bool autoConnect) {
    SiteProfile* site = findSite(id);
    if (site != nullptr) {
        site->autoConnect = autoConnect;
    }
    return site != nullptr;
}

void SiteManager::loadFromSnapshot(const Snapshot& snapshot) {
    sites_.clear();
    nextId_ = 1;
    for (const SiteProfile& incoming : snapshot.sites) {
        SiteProfile site = incoming;
        normalizeForStorage(site);
        if (!isValidProfile(site)) {
            continue;
        }
        // Loading ids 4 and 9 leaves nextId_ at 10. A site refused above does not get here, so its
        // id does not move the counter.
        takeId(site.id);
        sites_.push_back(std::move(site));
    }
}

bool SiteManager::changeId(std::int32_t from, std::int32_t to) {
    SiteProfile* site = findSite(from);
    if (site == nullptr || findSite(to) != nullptr) {
        return false;
    }
    site->id = to;
    // Without this the counter could later arrive at an id already held, and addSite would answer
    // 0.
    takeId(to);
    return true;
}

std::vector<SiteProfile> SiteManager::findByProtocol(const std::string& protocol) const {
    const std::string wanted = normalizeText(protocol);
    std::vector<SiteProfile> result;
    std::copy_if(sites_.begin(), sites_.end(), std::back_inserter(result),
                 [&](const SiteProfile& site) { return normalizeText(site.protocol) == wanted; });
    return result;
}

// Upper and lower case count in the comparison. The result holds copies in list order, so changing
// them leaves the manager as it is.
std::vector<SiteProfile> SiteManager::findByGroup(const std::string& group) const {
    const std::string wanted = normalizeText(group);
    std::vector<SiteProfile> result;
    std::copy_if(sites_.begin(), sites_.end(), std::back_inserter(result),
                 [&](const SiteProfile& site) { return normalizeText(site.profileGroup) == wanted; });
    return result;
}

std::vector<SiteProfile> SiteManager::findFavorites() const {
    std::vector<SiteProfile> result;
    std::copy_if(sites_.begin(), sites_.end(), std::back_inserter(result),
                 [](const SiteProfile& site) { return site.favorite; });
    return result;
}

// The sites are copied, so later changes to the manager do not reach the result and it can stand
// for the state before a change.
Snapshot SiteManager::snapshot() const {
    Snapshot result;
    result.version = kCurrentSnapshotVersion;
    result.sites = sites_;
    return result;
}

} // namespace zorviftp::storage
