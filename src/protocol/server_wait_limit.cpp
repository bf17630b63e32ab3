// The server wait limit is the transfer stall limit both session kinds already watch.
#include "protocol/server_wait_limit.h"

#include "protocol/curl/transfer_progress.h"

#include <algorithm>

namespace zorviftp::protocol {

void setServerWaitLimit(std::chrono::milliseconds limit) {
    curl::detail::setTransferStallLimit(std::max(limit, std::chrono::milliseconds(std::chrono::seconds(1))));
}

std::chrono::milliseconds serverWaitLimit() {
    return curl::detail::transferStallLimit();
}

} // namespace zorviftp::protocol
