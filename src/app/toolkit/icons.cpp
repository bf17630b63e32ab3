// The application icon, themed template icons with their fallbacks, and icon tinting.
#include "app/toolkit/icons.h"

#include <QApplication>
#include <QFile>
#include <QIconEngine>
#include <QImageReader>
#include <QPainter>
#include <QPainterPath>
#include <QStyle>
#include <QTransform>

#include <array>
#include <cmath>
#include <optional>

// The resource file is compiled into the static shell library; nothing references its initialiser, so
// the linker would drop it unless it is registered explicitly (this must happen outside any namespace).
static void registerShellResources() {
    Q_INIT_RESOURCE(zorviftp);
}

namespace zorviftp::app {
namespace {

constexpr char kBundledPng[] = ":/ZorviFTP_1024x1024.png";
constexpr char kBundledIcns[] = ":/ZorviFTP.icns";

// Where a picture comes from when the icon theme has none of the names: a style image or a drawn glyph.
enum class Drawn { None, Gear, Pencil };

struct IconSource {
    const char* name;
    std::array<const char*, 3> themeNames;
    std::optional<QStyle::StandardPixmap> stylePixmap;
    Drawn drawn = Drawn::None;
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
    {"pencil", {"document-edit", "edit-rename", "accessories-text-editor"}, std::nullopt, Drawn::Pencil},
    {"arrow.up.doc", {"document-send", "go-up", nullptr}, QStyle::SP_ArrowUp},
    {"arrow.up.doc.fill", {"document-send", "go-up", nullptr}, QStyle::SP_ArrowUp},
    {"arrow.down.doc", {"document-save", "go-down", nullptr}, QStyle::SP_ArrowDown},
    {"arrow.down.doc.fill", {"document-save", "go-down", nullptr}, QStyle::SP_ArrowDown},
    {"arrow.up.right.square", {"document-open", "go-jump", nullptr}, QStyle::SP_DialogOpenButton},
    {"info.circle", {"dialog-information", nullptr, nullptr}, QStyle::SP_MessageBoxInformation},
    {"doc.fill", {"text-x-generic", "application-x-generic", nullptr}, QStyle::SP_FileIcon},
};

const IconSource kFallbacks[] = {
    {fallback_image::kGenericAction, {"system-run", "emblem-system", nullptr}, std::nullopt, Drawn::Gear},
    {fallback_image::kFolder, {"folder", nullptr, nullptr}, QStyle::SP_DirIcon},
    {fallback_image::kCompose, {"document-edit", "mail-message-new", nullptr}, std::nullopt, Drawn::Pencil},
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

template <std::size_t N> const IconSource* findSource(const IconSource (&table)[N], const QString& name) {
    for (const IconSource& source : table) {
        if (name == QLatin1String(source.name)) {
            return &source;
        }
    }
    return nullptr;
}

// A gear and a pencil, on a 24-unit square, for the pictures the style has no equivalent for.
QPainterPath glyphPath(Drawn drawn) {
    QPainterPath path;
    if (drawn == Drawn::Gear) {
        QPainterPath teeth;
        for (int i = 0; i < 8; ++i) {
            QPainterPath tooth;
            tooth.addRect(-1.8, -10.5, 3.6, 5.0);
            teeth.addPath(QTransform().translate(12, 12).rotate(45.0 * i).map(tooth));
        }
        QPainterPath body;
        body.addEllipse(QPointF(12, 12), 7.2, 7.2);
        QPainterPath hole;
        hole.addEllipse(QPointF(12, 12), 3.0, 3.0);
        path = body.united(teeth).subtracted(hole);
    } else if (drawn == Drawn::Pencil) {
        QPainterPath pencil;
        pencil.addRect(-2.4, -10.0, 4.8, 3.2); // the cap
        pencil.addRect(-2.4, -6.0, 4.8, 12.0); // the body
        pencil.moveTo(-2.4, 6.8);              // the point
        pencil.lineTo(2.4, 6.8);
        pencil.lineTo(0.0, 10.6);
        pencil.closeSubpath();
        path = QTransform().translate(12, 12).rotate(45.0).map(pencil);
    }
    path.setFillRule(Qt::WindingFill);
    return path;
}

// Paints a glyph path scaled into any rectangle, so drawn icons stay sharp at every size.
class GlyphIconEngine final : public QIconEngine {
public:
    explicit GlyphIconEngine(Drawn drawn) : drawn_(drawn) {}

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode, QIcon::State) override {
        const qreal side = qMin(rect.width(), rect.height());
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        painter->translate(rect.x() + (rect.width() - side) / 2.0, rect.y() + (rect.height() - side) / 2.0);
        painter->scale(side / 24.0, side / 24.0);
        painter->fillPath(glyphPath(drawn_), QColor(160, 160, 160));
        painter->restore();
    }

    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        return scaledPixmap(size, mode, state, 1.0);
    }

    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state, qreal scale) override {
        QPixmap pixmap(size * scale);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        paint(&painter, QRect(QPoint(0, 0), size * scale), mode, state);
        painter.end();
        pixmap.setDevicePixelRatio(scale);
        return pixmap;
    }

    QSize actualSize(const QSize& size, QIcon::Mode, QIcon::State) override { return size; }
    QIconEngine* clone() const override { return new GlyphIconEngine(drawn_); }
    QString key() const override { return QStringLiteral("ZorviGlyph"); }
    bool isNull() override { return false; }

private:
    Drawn drawn_;
};

QIcon iconFrom(const IconSource& source) {
    for (const char* themeName : source.themeNames) {
        if (themeName == nullptr) {
            break;
        }
        QIcon icon = QIcon::fromTheme(QLatin1String(themeName));
        if (!icon.isNull()) {
            return icon;
        }
    }
    if (source.stylePixmap && QApplication::style() != nullptr) {
        QIcon icon = QApplication::style()->standardIcon(*source.stylePixmap);
        if (!icon.isNull()) {
            return icon;
        }
    }
    if (source.drawn != Drawn::None) {
        return QIcon(new GlyphIconEngine(source.drawn));
    }
    return {};
}

QIcon asTemplate(QIcon icon) {
    icon.setIsMask(true);
    return icon;
}

// Fills the pixmap's shape with the tint; the alpha channel, and so the outline, stays as it was.
QPixmap tintPixmap(const QPixmap& source, QColor tint, QIcon::Mode mode) {
    if (source.isNull()) {
        return source;
    }
    if (mode == QIcon::Disabled) {
        tint.setAlphaF(tint.alphaF() * 0.4);
    }
    QImage image = source.toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&image);
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(image.rect(), tint);
    painter.end();
    QPixmap tinted = QPixmap::fromImage(image);
    tinted.setDevicePixelRatio(source.devicePixelRatio());
    return tinted;
}

class TintedIconEngine final : public QIconEngine {
public:
    TintedIconEngine(QIcon source, QColor tint) : source_(std::move(source)), tint_(tint) {}

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override {
        const qreal scale = painter->device() != nullptr ? painter->device()->devicePixelRatioF() : 1.0;
        painter->drawPixmap(rect, scaledPixmap(rect.size(), mode, state, scale));
    }

    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        return scaledPixmap(size, mode, state, 1.0);
    }

    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state, qreal scale) override {
        // The source is asked for its normal picture: the faded tint is what marks a disabled icon.
        const QIcon::Mode sourceMode = mode == QIcon::Disabled ? QIcon::Normal : mode;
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

QIcon genericApplicationIcon() {
    QIcon icon = QIcon::fromTheme(QStringLiteral("application-x-executable"));
    if (icon.isNull() && QApplication::style() != nullptr) {
        icon = QApplication::style()->standardIcon(QStyle::SP_ComputerIcon);
    }
    return icon.isNull() ? QIcon(new GlyphIconEngine(Drawn::Gear)) : icon;
}

} // namespace

bool appIconIsBundled() {
    registerShellResources();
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
    // The generic action image: the theme's, else the drawn gear, which cannot be missing.
    return asTemplate(iconFrom(*findSource(kFallbacks, QLatin1String(fallback_image::kGenericAction))));
}

QIcon tintedIcon(const QIcon& icon, const QColor& tint) {
    if (icon.isNull()) {
        return icon;
    }
    QIcon tinted(new TintedIconEngine(icon, tint));
    tinted.setIsMask(icon.isMask());
    return tinted;
}

} // namespace zorviftp::app
