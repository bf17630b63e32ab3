// Process-wide set-up of the pane tests: a private home and XDG folders, and the application object.
#pragma once

#include <QString>

#include <ostream>

// Readable texts in failure messages. Every test source includes this header, so all of them print
// texts the same way.
inline void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}

namespace zorviftp::app::testing {

// The temporary home folder of this test process.
[[nodiscard]] QString testHome();

} // namespace zorviftp::app::testing
