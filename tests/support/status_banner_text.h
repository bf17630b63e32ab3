// Reads the status banner's label as the tests compare it: the text without the mark that tells its
// kind, and which kind it was.
#pragma once

#include "app/controller/shell_controller.h"
#include "app/toolkit/wrapped_text.h"

#include <QLabel>
#include <QString>

namespace zorviftp::app::testing {

[[nodiscard]] inline QString statusTextWithoutPrefix(const QLabel& label) {
    // The banner puts invisible break points into words too long to wrap; the message is what is read.
    const QString text = withoutWrapPoints(label.text());
    for (const OutcomeKind kind :
         {OutcomeKind::Success, OutcomeKind::Information, OutcomeKind::Warning, OutcomeKind::Error}) {
        if (text.startsWith(statusPrefix(kind))) {
            return text.mid(statusPrefix(kind).size());
        }
    }
    return text;
}

// "success", "information", "warning" or "error", as the banner last showed it.
[[nodiscard]] inline QString statusKindShown(const QLabel& label) {
    return label.property("statusKind").toString();
}

[[nodiscard]] inline bool statusShowsError(const QLabel& label) {
    return statusKindShown(label) == outcomeKindName(OutcomeKind::Error);
}

} // namespace zorviftp::app::testing
