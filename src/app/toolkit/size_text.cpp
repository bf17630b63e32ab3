// Byte counts in decimal units (see size_text.h).
#include "app/toolkit/size_text.h"

#include <array>

namespace zorviftp::app {

QString formatByteCount(quint64 bytes) {
    if (bytes < 1000) {
        return bytes == 1 ? QStringLiteral("1 byte") : QStringLiteral("%1 bytes").arg(bytes);
    }
    static constexpr std::array<const char*, 6> kUnits{"kB", "MB", "GB", "TB", "PB", "EB"};
    quint64 tenth = 100; // a tenth of the unit, in bytes
    for (std::size_t unit = 0; unit < kUnits.size(); ++unit) {
        // The value in tenths of the unit, rounded half up; 10000 tenths would read "1000.0".
        const quint64 tenths = bytes / tenth + (bytes % tenth >= tenth - tenth / 2 ? 1 : 0);
        if (tenths < 10000 || unit + 1 == kUnits.size()) {
            return QStringLiteral("%1.%2 %3")
                .arg(tenths / 10)
                .arg(tenths % 10)
                .arg(QLatin1String(kUnits.at(unit)));
        }
        tenth *= 1000;
    }
    return {};
}

} // namespace zorviftp::app
