// Sizes, speeds and times of the queue as text.
#include "app/controller/queue_texts.h"

#include <array>
#include <cmath>

namespace zorviftp::app::detail {

namespace {

// Divides by 1000 until the value is under 1000 or PB is reached, so anything beyond stays in PB
// with more digits. 1,500,000 becomes 1500, then 1.5 at the third unit: "1.5 MB".
QString scaledText(double value) {
    static const std::array<const char*, 6> units{"B", "KB", "MB", "GB", "TB", "PB"};
    std::size_t unit = 0;
    while (value >= 1000.0 && unit + 1 < units.size()) {
        value /= 1000.0;
        ++unit;
    }
    if (unit == 0) {
        // Bytes have no decimals. Speeds can be fractional, so 512.4 is rounded to "512 B".
        return QStringLiteral("%1 B").arg(static_cast<qulonglong>(std::llround(value)));
    }
    // 99.96 rounds to 100.0: it reads as a value of 100 or more.
    const bool whole = std::round(value * 10.0) / 10.0 >= 100.0;
    return QStringLiteral("%1 %2").arg(value, 0, 'f', whole ? 0 : 1).arg(QLatin1String(units[unit]));
}

} // namespace

QString byteSizeText(std::uint64_t bytes) {
    return scaledText(static_cast<double>(bytes));
}

QString speedText(double bytesPerSecond) {
    // The negated comparison also catches NaN, for which every ordering comparison is false.
    if (!(bytesPerSecond > 0.0) || !std::isfinite(bytesPerSecond)) {
        return {};
    }
    return scaledText(bytesPerSecond) + QStringLiteral("/s");
}

QString timeLeftText(double remainingBytes, double bytesPerSecond) {
    if (!(bytesPerSecond > 0.0) || !std::isfinite(bytesPerSecond) || remainingBytes < 0.0) {
        return {};
    }
    // Rounded up, so a remainder of 0.2 s reads "about 1 s"; "about 0 s" appears only when nothing
    // remains.
    const auto seconds = static_cast<long long>(std::ceil(remainingBytes / bytesPerSecond));
    if (seconds < 60) {
        return QStringLiteral("about %1 s").arg(seconds);
    }
    if (seconds < 3600) {
        const long long minutes = seconds / 60;
        const long long rest = seconds % 60;
        return rest == 0 ? QStringLiteral("about %1 min").arg(minutes)
                         : QStringLiteral("about %1 min %2 s").arg(minutes).arg(rest);
    }
    // From an hour on, the seconds are dropped: 4830 s gives 1 h, and 1230 / 60 gives 20 min.
    const long long hours = seconds / 3600;
    const long long minutes = (seconds % 3600) / 60;
    return minutes == 0 ? QStringLiteral("about %1 h").arg(hours)
                        : QStringLiteral("about %1 h %2 min").arg(hours).arg(minutes);
}

} // namespace zorviftp::app::detail
