// Reads the status banner's label as the tests compare it: the text without the prefix that marks it as
// an error or a success, and which of the two it was.
#pragma once

#include "app/controller/shell_controller.h"

#include <QLabel>
#include <QString>

namespace zorviftp::app::testing {

[[nodiscard]] inline QString statusTextWithoutPrefix(const QLabel& label) {
    const QString text = label.text();
    for (const bool isError : {true, false}) {
        if (text.startsWith(statusPrefix(isError))) {
            return text.mid(statusPrefix(isError).size());
        }
    }
    return text;
}

[[nodiscard]] inline bool statusShowsError(const QLabel& label) {
    return label.text().startsWith(statusPrefix(true));
}

} // namespace zorviftp::app::testing
