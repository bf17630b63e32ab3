// Icons of the shell: the application icon, themed template icons for the buttons, panes and picker
// (freedesktop theme names standing in for the shell's symbol names, with style and drawn fallbacks),
// and the tinting that colours a template icon like its button's title.
#pragma once

#include <QColor>
#include <QIcon>
#include <QString>

namespace zorviftp::app {

// Names of the fallback images that themedIcon accepts as its second argument.
namespace fallback_image {
inline constexpr char kGenericAction[] = "action";
inline constexpr char kFolder[] = "folder";
inline constexpr char kCompose[] = "compose";
inline constexpr char kEmptyTrash[] = "trash-empty";
inline constexpr char kSmartFolder[] = "folder-smart";
inline constexpr char kBookmarks[] = "bookmarks";
inline constexpr char kCaution[] = "caution";
inline constexpr char kRightTriangle[] = "triangle-right";
inline constexpr char kLeftTriangle[] = "triangle-left";
inline constexpr char kInformation[] = "information";
inline constexpr char kMultipleDocuments[] = "documents";
inline constexpr char kGoRight[] = "go-right";
} // namespace fallback_image

// The application icon: the bundled ":/ZorviFTP_1024x1024.png", else a bundled ":/ZorviFTP.icns" the
// image plugins can read, else the system's generic application icon. Never null.
[[nodiscard]] QIcon appIconImage();

// Whether appIconImage comes from a bundled resource rather than the generic application icon.
[[nodiscard]] bool appIconIsBundled();

// A template icon (marked as a mask) for a symbol name such as "arrow.up.doc": the picture for that
// symbol (the icon theme's symbolic icon of the matching freedesktop name, else a drawn glyph, else
// the theme's full-colour icon, else the style's equivalent), else the named fallback image found the
// same way, else the generic action image. Never null; unknown names end at the generic action image.
[[nodiscard]] QIcon themedIcon(const QString& symbolName, const QString& fallbackName = {});

// The icon's shape filled with one colour (its alpha kept), in every size and mode; disabled mode
// uses the colour faded. This is how a template icon takes its button's tint.
[[nodiscard]] QIcon tintedIcon(const QIcon& icon, const QColor& tint);

} // namespace zorviftp::app
