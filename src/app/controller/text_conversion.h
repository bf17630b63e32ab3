// Conversions between the core's UTF-8 byte strings and the shell's Qt strings, shared by the workflow
// sources of the shell controller.
#pragma once

#include <QString>

#include <string>

namespace zorviftp::app::detail {

// A Qt string as UTF-8 bytes; a null string gives the empty text.
[[nodiscard]] std::string nsToCpp(const QString& text);

// UTF-8 bytes as a Qt string, or `fallback` when the bytes are not valid UTF-8 (the core passes on
// whatever a server or the file system produced).
[[nodiscard]] QString utf8ToQt(const std::string& bytes, const QString& fallback = QString());

} // namespace zorviftp::app::detail
