// Temporary names and put-in-place commands of uploads.
#include "protocol/curl/upload_staging.h"

#include "protocol/curl/url.h"

namespace zorviftp::protocol::curl::detail {

std::string uploadTemporaryPath(const std::string& remotePath, const std::string& suffix) {
    const std::string path = normalizePath(remotePath);
    const std::size_t slash = path.rfind('/');
    const std::string folder = path.substr(0, slash + 1);
    std::string name = path.substr(slash + 1);
    // File names end at 255 bytes on most servers: a long name is shortened, never inside a UTF-8
    // character.
    constexpr std::size_t keptNameBytes = 100;
    if (name.size() > keptNameBytes) {
        std::size_t cut = keptNameBytes;
        while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) {
            --cut;
        }
        name.resize(cut);
    }
    return folder + "." + name + ".zorviftp-part-" + suffix;
}

std::vector<Attempt> ftpPutInPlaceAttempts(const std::string& temporaryPath, const std::string& targetPath) {
    // The upload reached both names through their folder, so the bare names work inside it.
    const std::string context = commandContextPath(targetPath);
    const std::string from = "RNFR " + commandTargetName(temporaryPath);
    const std::string to = "RNTO " + commandTargetName(targetPath);
    return {{context, {from, to}}, {context, {"DELE " + commandTargetName(targetPath), from, to}}};
}

Attempt ftpDiscardAttempt(const std::string& temporaryPath) {
    return {commandContextPath(temporaryPath), {"DELE " + commandTargetName(temporaryPath)}};
}

} // namespace zorviftp::protocol::curl::detail
