// Byte counts as people read them: decimal units (1 kB = 1,000 bytes), one decimal from a kilobyte on.
// The file panes and the transfer queue write sizes this one way.
#pragma once

#include <QString>
#include <QtGlobal>

namespace zorviftp::app {

// "0 bytes", "1 byte", "999 bytes", then "1.0 kB", "1.5 MB" (1,500,000 bytes), "2.3 GB", "1.0 TB".
// A value that one decimal would round up to 1000 of its unit is written in the next unit
// (999,999 bytes is "1.0 MB", not "1000.0 kB").
[[nodiscard]] QString formatByteCount(quint64 bytes);

} // namespace zorviftp::app
