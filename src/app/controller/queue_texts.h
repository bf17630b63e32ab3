// The queue's numbers in words: sizes in decimal units (1.5 MB is 1,500,000 bytes), speeds and the time
// left. Values under 100 of their unit keep one decimal ("45.2 MB"), larger ones none ("120 MB").
#pragma once

#include <QString>

#include <cstdint>

namespace zorviftp::app::detail {

// "0 B", "999 B", "1.5 KB", "45.2 MB", "120 MB", "3.1 GB", ...
[[nodiscard]] QString byteSizeText(std::uint64_t bytes);
// byteSizeText of the bytes per second, with "/s"; "" for no speed.
[[nodiscard]] QString speedText(double bytesPerSecond);
// "about 6 s", "about 2 min 5 s", "about 1 h 20 min"; "" when it cannot be told (no speed).
[[nodiscard]] QString timeLeftText(double remainingBytes, double bytesPerSecond);

} // namespace zorviftp::app::detail
