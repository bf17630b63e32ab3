// The application icon, themed template icons with their fallbacks, and icon tinting.
#include "app/toolkit/icons.h"

#include "app/toolkit/glyphs.h"

#include <QApplication>
#include <QFile>
#include <QIconEngine>
#include <QImageReader>
#include <QPainter>
#include <QPainterPath>
#include <QStyle>

#include <array>
#include <optional>

// The resource file is compiled into the static shell library; nothing references its initialiser, so
// the linker would drop it unless it is registered explicitly (this must happen outside any namespace).
static void registerShellResources() {
    // Keeps later calls from registering again. Both appIconIsBundled and appIconImage call this
    // before they look at a resource path, so neither depends on the other having run.
    static bool registered = false;
    if (!registered) {
        Q_INIT_RESOURCE(zorviftp);
        registered = true;
    }
}

namespace zorviftp::app {
namespace {

// Preferred over the ICNS because Qt reads PNG itself, while ICNS needs an image format plugin.
constexpr char kBundledPng[] = ":/ZorviFTP_1024x1024.png";
constexpr char kBundledIcns[] = ":/ZorviFTP.icns";

// A picture is looked for, in this order: the theme's symbolic (monochrome) icons of the freedesktop
// names, the glyph drawn for the name (glyphs.h), the theme's full-colour icons, the style's picture.
// Monochrome pictures come first because the result is a template: tinting a full-colour picture
// keeps only its silhouette, which loses arrows drawn inside a disc and the like.
struct IconSource {
    // Serves both as the key that findSource compares and as the name passed to glyphPath, so an
    // entry and its glyph must be spelled alike.
    const char* name;
    // In order of preference. The first null ends the list, so names have to be packed at the
    // front.
    std::array<const char*, 3> themeNames;
    // Empty where no style picture is offered; the search then ends with a null icon if the
    // earlier steps found nothing.
    std::optional<QStyle::StandardPixmap> stylePixmap;
};

// Symbol names used on the window's controls, with the freedesktop names and style pictures that
// show the same thing.
const IconSource kSymbols[] = {
    {"network", {"network-server", "network-wired", "network-workgroup"}, QStyle::SP_DriveNetIcon},
    {"xmark.octagon", {"process-stop", "dialog-cancel", nullptr}, QStyle::SP_BrowserStop},
    {"arrow.clockwise", {"view-refresh", nullptr, nullptr}, QStyle::SP_BrowserReload},
    {"folder.badge.gearshape",
     {"folder-saved-search", "document-open-recent", nullptr},
     QStyle::SP_DirLinkIcon},
    {"bookmark.fill", {"bookmark-new", "user-bookmarks", nullptr}, QStyle::SP_DialogSaveButton},
    {"ladybug.fill", {"tools-report-bug", "dialog-warning", nullptr}, QStyle::SP_MessageBoxWarning},
    {"arrow.right", {"go-next", nullptr, nullptr}, QStyle::SP_ArrowRight},
    {"arrow.left", {"go-previous", nullptr, nullptr}, QStyle::SP_ArrowLeft},
    {"arrow.up", {"go-up", nullptr, nullptr}, QStyle::SP_ArrowUp},
    {"trash", {"user-trash", "edit-delete", nullptr}, QStyle::SP_TrashIcon},
    {"folder", {"folder", nullptr, nullptr}, QStyle::SP_DirIcon},
    {"folder.fill", {"folder", nullptr, nullptr}, QStyle::SP_DirIcon},
    {"folder.badge.plus", {"folder-new", nullptr, nullptr}, QStyle::SP_FileDialogNewFolder},
    {"pencil", {"document-edit", "edit-rename", "accessories-text-editor"}, std::nullopt},
    {"arrow.up.doc", {"document-send", "go-up", nullptr}, QStyle::SP_ArrowUp},
    {"arrow.up.doc.fill", {"document-send", "go-up", nullptr}, QStyle::SP_ArrowUp},
    {"arrow.down.doc", {"document-save", "go-down", nullptr}, QStyle::SP_ArrowDown},
    {"arrow.down.doc.fill", {"document-save", "go-down", nullptr}, QStyle::SP_ArrowDown},
    {"arrow.up.right.square", {"document-open", "go-jump", nullptr}, QStyle::SP_DialogOpenButton},
    {"info.circle", {"dialog-information", nullptr, nullptr}, QStyle::SP_MessageBoxInformation},
    {"doc.fill", {"text-x-generic", "application-x-generic", nullptr}, QStyle::SP_FileIcon},
    {"xmark.circle", {"process-stop", "dialog-cancel", nullptr}, QStyle::SP_DialogCancelButton},
    {"pause.circle", {"media-playback-pause", nullptr, nullptr}, QStyle::SP_MediaPause},
    {"play.circle", {"media-playback-start", nullptr, nullptr}, QStyle::SP_MediaPlay},
    {"checkmark.circle", {"edit-clear-all", "emblem-ok", nullptr}, QStyle::SP_DialogApplyButton},
};

// Searched with themedIcon's second argument. The kGenericAction entry must stay, because
// themedIcon dereferences its lookup without a null check.
const IconSource kFallbacks[] = {
    {fallback_image::kGenericAction, {"emblem-system", "system-run", nullptr}, std::nullopt},
    {fallback_image::kFolder, {"folder", nullptr, nullptr}, QStyle::SP_DirIcon},
    {fallback_image::kCompose, {"document-edit", "mail-message-new", nullptr}, std::nullopt},
    {fallback_image::kEmptyTrash, {"user-trash", nullptr, nullptr}, QStyle::SP_TrashIcon},
    {fallback_image::kSmartFolder, {"folder-saved-search", nullptr, nullptr}, QStyle::SP_DirLinkIcon},
    {fallback_image::kBookmarks, {"user-bookmarks", "bookmark-new", nullptr}, QStyle::SP_DialogSaveButton},
    {fallback_image::kCaution, {"dialog-warning", nullptr, nullptr}, QStyle::SP_MessageBoxWarning},
    {fallback_image::kRightTriangle, {"media-playback-start", nullptr, nullptr}, QStyle::SP_MediaPlay},
    {fallback_image::kLeftTriangle, {"go-previous", nullptr, nullptr}, QStyle::SP_ArrowLeft},
    {fallback_image::kInformation,
     {"dialog-information", nullptr, nullptr},
     QStyle::SP_MessageBoxInformation},
    {fallback_image::kMultipleDocuments, {"text-x-generic", nullptr, nullptr}, QStyle::SP_FileIcon},
    {fallback_image::kGoRight, {"go-next", nullptr, nullptr}, QStyle::SP_ArrowForward},
};

// Taking the array by reference lets N be deduced, so tables of different lengths share this code.
// The returned pointer refers into the table itself and is null when no name matches exactly.
template <std::size_t N> const IconSource* findSource(const IconSource (&table)[N], const QString& name) {
    for (const IconSource& source : table) {
        if (name == QLatin1String(source.name)) {
            return &source;
        }
    }
    return nullptr;
}

// Paints a glyph path scaled into any rectangle, so drawn icons stay sharp at every size.
class GlyphIconEngine final : public QIconEngine {
public:
    explicit GlyphIconEngine(QPainterPath path) : path_(std::move(path)) {}

    // Mode and state are ignored: a disabled look comes from the tinting engine that may wrap this
    // icon.
    void paint(QPainter* painter, const QRect& rect, QIcon::Mode, QIcon::State) override {
        // The shorter side sets the scale and the glyph is centred along the longer one. A
        // rectangle of 40 by 24 gives a side of 24, a scale of 1 and a left margin of 8.
        const qreal side = qMin(rect.width(), rect.height());
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        painter->translate(rect.x() + (rect.width() - side) / 2.0, rect.y() + (rect.height() - side) / 2.0);
        painter->scale(side / 24.0, side / 24.0);
        // The colour shows only while the icon is untinted, since tinting keeps nothing but the
        // alpha. fillPath follows the path's own fill rule, which keeps the holes open.
        painter->fillPath(path_, QColor(160, 160, 160));
        painter->restore();
    }

    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        return scaledPixmap(size, mode, state, 1.0);
    }

    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state, qreal scale) override {
        QPixmap pixmap(size * scale);
        // A new pixmap has undefined contents, so it must be cleared before an outline with
        // transparent surroundings is painted.
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        paint(&painter, QRect(QPoint(0, 0), size * scale), mode, state);
        painter.end();
        // Set after painting, so that the painter above works in plain device pixels: a size of 16
        // at scale 2 paints into 32 pixels, which then count as 16 logical ones.
        pixmap.setDevicePixelRatio(scale);
        return pixmap;
    }

    // A vector path can fill any size asked for, so the request is returned unchanged.
    QSize actualSize(const QSize& size, QIcon::Mode, QIcon::State) override { return size; }
    QIconEngine* clone() const override { return new GlyphIconEngine(path_); }
    QString key() const override { return QStringLiteral("ZorviGlyph"); }
    // An empty path makes the owning QIcon null as well, which lets the lookups below move on to
    // their next source.
    bool isNull() override { return path_.isEmpty(); }

private:
    QPainterPath path_;
};

// Returns the first of the source's names that the current theme has, or a null icon. With
// symbolic set, "go-next" is looked up as "go-next-symbolic" only; the plain name needs a second
// call.
QIcon themeIcon(const IconSource& source, bool symbolic) {
    for (const char* themeName : source.themeNames) {
        if (themeName == nullptr) {
            break;
        }
        const QString name = QLatin1String(themeName) + (symbolic ? QStringLiteral("-symbolic") : QString());
        if (QIcon::hasThemeIcon(name)) {
            QIcon icon = QIcon::fromTheme(name);
            if (!icon.isNull()) {
                return icon;
            }
        }
    }
    return {};
}

QIcon glyphIcon(const QString& name) {
    const auto path = detail::glyphPath(name);
    // The QIcon takes ownership of the engine. An unknown name gives a null icon, not an error.
    return path ? QIcon(new GlyphIconEngine(*path)) : QIcon();
}

// Each step runs only when the ones before gave a null icon. Every name in the two tables has a
// drawn glyph, so the full-colour and style steps serve only an entry added without one.
QIcon iconFrom(const IconSource& source) {
    if (QIcon icon = themeIcon(source, true); !icon.isNull()) {
        return icon;
    }
    if (QIcon icon = glyphIcon(QLatin1String(source.name)); !icon.isNull()) {
        return icon;
    }
    if (QIcon icon = themeIcon(source, false); !icon.isNull()) {
        return icon;
    }
    if (source.stylePixmap && QApplication::style() != nullptr) {
        return QApplication::style()->standardIcon(*source.stylePixmap);
    }
    return {};
}

// Works on a copy, so the caller's icon keeps its own mask flag.
QIcon asTemplate(QIcon icon) {
    icon.setIsMask(true);
    return icon;
}

// Fills the pixmap's shape with the tint; the alpha channel, and so the outline, stays as it was.
QPixmap tintPixmap(const QPixmap& source, QColor tint, QIcon::Mode mode) {
    // There are no pixels to recolour, and a painter cannot be opened on a null image.
    if (source.isNull()) {
        return source;
    }
    if (mode == QIcon::Disabled) {
        // Scales the tint's own alpha instead of replacing it: an opaque tint drops to 0.4, and
        // one at 0.5 drops to 0.2.
        tint.setAlphaF(tint.alphaF() * 0.4);
    }
    // The composition below needs an alpha channel to read the shape from, which the source's own
    // format may lack.
    QImage image = source.toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&image);
    // SourceIn multiplies the tint by the alpha already in the image, so a half-covered edge pixel
    // stays half covered and transparent ones stay transparent.
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(image.rect(), tint);
    painter.end();
    QPixmap tinted = QPixmap::fromImage(image);
    // Keeps the logical size equal to the source's: 32 pixels at ratio 2 must still be laid out as
    // 16.
    tinted.setDevicePixelRatio(source.devicePixelRatio());
    return tinted;
}

// Tints on request instead of in advance. It keeps a copy of the source icon and recolours
// whatever picture that icon gives for the size, mode and state asked for.
class TintedIconEngine final : public QIconEngine {
public:
    TintedIconEngine(QIcon source, QColor tint) : source_(std::move(source)), tint_(tint) {}

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override {
        // Asks for as many pixels as the target device really has, so the picture is not enlarged
        // on a high-density screen; without a device the ratio is 1.
        const qreal scale = painter->device() != nullptr ? painter->device()->devicePixelRatioF() : 1.0;
        painter->drawPixmap(rect, scaledPixmap(rect.size(), mode, state, scale));
    }

    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        return scaledPixmap(size, mode, state, 1.0);
    }

    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state, qreal scale) override {
        // The source is asked for its normal picture: the faded tint is what marks a disabled icon.
        const QIcon::Mode sourceMode = mode == QIcon::Disabled ? QIcon::Normal : mode;
        // The original mode goes to tintPixmap, not sourceMode, because that is where the fading
        // for a disabled icon is applied.
        return tintPixmap(source_.pixmap(size, scale, sourceMode, state), tint_, mode);
    }

    QSize actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        return source_.actualSize(size, mode, state);
    }
    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override {
        return source_.availableSizes(mode, state);
    }
    QIconEngine* clone() const override { return new TintedIconEngine(source_, tint_); }
    QString key() const override { return QStringLiteral("ZorviTinted"); }
    bool isNull() override { return source_.isNull(); }

private:
    QIcon source_;
    QColor tint_;
};

// Tries the theme, then the style, then the drawn gear. The result is not marked as a mask, so a
// full-colour picture keeps its colours.
QIcon genericApplicationIcon() {
    QIcon icon = QIcon::fromTheme(QStringLiteral("application-x-executable"));
    if (icon.isNull() && QApplication::style() != nullptr) {
        icon = QApplication::style()->standardIcon(QStyle::SP_ComputerIcon);
    }
    return icon.isNull() ? glyphIcon(QLatin1String(fallback_image::kGenericAction)) : icon;
}

} // namespace

bool appIconIsBundled() {
    registerShellResources();
    // These are the same two checks that appIconImage makes; they must change together or the
    // answer would no longer match the icon shown. canRead is false both for a missing file and
    // for a format no plugin reads.
    return QFile::exists(kBundledPng) || QImageReader(kBundledIcns).canRead();
}

QIcon appIconImage() {
    registerShellResources();
    if (QFile::exists(kBundledPng)) {
        return QIcon(kBundledPng);
    }
    if (QImageReader(kBundledIcns).canRead()) {
        return QIcon(kBundledIcns);
    }
    return genericApplicationIcon();
}

QIcon themedIcon(const QString& symbolName, const QString& fallbackName) {
    // A known symbol that yields a null icon falls through to the fallback, just like an unknown
    // one. An unknown symbol with the fallback "caution" therefore gives the warning picture.
    if (const IconSource* symbol = findSource(kSymbols, symbolName)) {
        if (QIcon icon = iconFrom(*symbol); !icon.isNull()) {
            return asTemplate(icon);
        }
    }
    if (const IconSource* fallback = findSource(kFallbacks, fallbackName)) {
        if (QIcon icon = iconFrom(*fallback); !icon.isNull()) {
            return asTemplate(icon);
        }
    }
    // The generic action image: the theme's, else the drawn gear, which is always there.
    return asTemplate(iconFrom(*findSource(kFallbacks, QLatin1String(fallback_image::kGenericAction))));
}

QIcon tintedIcon(const QIcon& icon, const QColor& tint) {
    // Wrapping a null icon would gain nothing, so it is handed back as it is.
    if (icon.isNull()) {
        return icon;
    }
    QIcon tinted(new TintedIconEngine(icon, tint));
    // A new icon starts without the mask flag, so it is copied over to let a template stay one
    // after tinting.
    tinted.setIsMask(icon.isMask());
    return tinted;
}

} // namespace zorviftp::app
