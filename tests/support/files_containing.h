// Looks for a text in the bytes of every file below a folder: how the tests see that a secret never
// reached a disk in the clear.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace zorviftp::testing {

// Files below the folder (hidden and system files included) whose bytes contain the text. An empty
// folder name or an empty text finds nothing.
[[nodiscard]] QStringList filesContaining(const QString& folder, const QByteArray& text);

} // namespace zorviftp::testing
