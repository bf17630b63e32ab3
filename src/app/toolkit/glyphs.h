// Drawn template glyphs for the symbol and fallback names of the window's controls: monochrome shapes
// on a 24-unit square, for systems whose icon theme has no symbolic picture of that name.
#pragma once

#include <QPainterPath>
#include <QString>

#include <optional>

namespace zorviftp::app::detail {

// The glyph's filled outline on a 24 x 24 square, or nothing when there is no glyph of that name.
[[nodiscard]] std::optional<QPainterPath> glyphPath(const QString& name);

} // namespace zorviftp::app::detail
