// How long a server may leave a connection without an answer (no reply to a login or a command, no byte
// of a transfer) before the operation is given up. One limit for every session of the process, set from
// the user's preferences; it applies to operations that start afterwards.
#pragma once

#include <chrono>

namespace zorviftp::protocol {

// At least one second; shorter values are raised to it.
void setServerWaitLimit(std::chrono::milliseconds limit);
[[nodiscard]] std::chrono::milliseconds serverWaitLimit();

} // namespace zorviftp::protocol
