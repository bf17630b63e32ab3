// Icons and looks: the bundled application icon, themed icons that are never empty (with and without an
// icon theme), tinting, the two button styles and the dark palette.
#include "app/toolkit/appearance.h"
#include "app/toolkit/button_styles.h"
#include "app/toolkit/icons.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QProxyStyle>
#include <QImage>
#include <QPushButton>
#include <QStyle>

#include <utility>
#include <vector>

namespace {

using namespace zorviftp::app;

// Every symbol and fallback image the window's controls ask for.
const std::pair<const char*, const char*> kControlIcons[] = {
    {"network", fallback_image::kGenericAction},
    {"xmark.octagon", fallback_image::kGenericAction},
    {"arrow.clockwise", fallback_image::kGenericAction},
    {"folder.badge.gearshape", fallback_image::kSmartFolder},
    {"bookmark.fill", fallback_image::kBookmarks},
    {"ladybug.fill", fallback_image::kCaution},
    {"arrow.right", fallback_image::kRightTriangle},
    {"arrow.left", fallback_image::kLeftTriangle},
    {"trash", fallback_image::kEmptyTrash},
    {"arrow.up", fallback_image::kGenericAction},
    {"folder", fallback_image::kGenericAction},
    {"folder.badge.plus", fallback_image::kFolder},
    {"pencil", fallback_image::kCompose},
    {"arrow.up.doc", fallback_image::kGenericAction},
    {"arrow.down.doc", fallback_image::kGenericAction},
    {"arrow.up.doc.fill", fallback_image::kGenericAction},
    {"arrow.down.doc.fill", fallback_image::kGenericAction},
    {"arrow.up.right.square", fallback_image::kGoRight},
    {"info.circle", fallback_image::kInformation},
    {"folder.fill", fallback_image::kFolder},
    {"doc.fill", fallback_image::kMultipleDocuments},
    {"no.such.symbol", fallback_image::kFolder},
    {"no.such.symbol", "no-such-fallback"},
    {"", ""},
};

// Any alpha above zero counts, so faint smoothed edges weigh as much as solid pixels. A null image
// has no rows, which gives 0.
int opaquePixels(const QImage& image) {
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            count += qAlpha(image.pixel(x, y)) > 0 ? 1 : 0;
        }
    }
    return count;
}

// A failed ASSERT leaves only this helper, so a null icon skips its picture checks while the
// caller's loop goes on to the next symbol. The string passed in names the failing pair.
void expectDrawnTemplate(const QIcon& icon, const std::string& what) {
    ASSERT_FALSE(icon.isNull()) << what;
    EXPECT_TRUE(icon.isMask()) << what;
    const QImage image = icon.pixmap(QSize(16, 16)).toImage();
    EXPECT_FALSE(image.isNull()) << what;
    // A bare non-null check would accept a fully transparent picture. At a device pixel ratio of 1
    // the image has 256 pixels, and at least 9 of them must show something.
    EXPECT_GT(opaquePixels(image), 8) << what << ": the picture is blank";
}

TEST(ThemedIconTest, EveryControlIconHasAPictureWithTheInstalledTheme) {
    for (const auto& [symbol, fallback] : kControlIcons) {
        expectDrawnTemplate(themedIcon(symbol, fallback), std::string(symbol) + " / " + fallback);
    }
}

TEST(ThemedIconTest, EveryControlIconHasAPictureWithoutAnyIconTheme) {
    // These four settings belong to QIcon as a whole and stay in force after the test ends, so a
    // test that needs the installed theme has to run before this one.
    QIcon::setThemeSearchPaths({});
    QIcon::setFallbackSearchPaths({});
    QIcon::setThemeName("zorviftp-no-such-theme");
    QIcon::setFallbackThemeName("zorviftp-no-such-theme");
    for (const auto& [symbol, fallback] : kControlIcons) {
        expectDrawnTemplate(themedIcon(symbol, fallback), std::string(symbol) + " / " + fallback);
    }
    // The drawn pictures tell the symbols apart, holes and cut-outs included.
    const char* distinct[] = {"arrow.up",
                              "arrow.left",
                              "arrow.right",
                              "arrow.up.doc",
                              "arrow.down.doc",
                              "arrow.up.doc.fill",
                              "arrow.down.doc.fill",
                              "doc.fill",
                              "folder",
                              "folder.fill",
                              "folder.badge.plus",
                              "folder.badge.gearshape",
                              "trash",
                              "pencil",
                              "network",
                              "xmark.octagon"};
    std::vector<QImage> pictures;
    // No fallback name is passed here, so two pictures can differ only through the symbol itself.
    for (const char* symbol : distinct) {
        pictures.push_back(themedIcon(symbol).pixmap(QSize(32, 32)).toImage());
    }
    // Starting j at i + 1 compares each pair once and never a picture with itself. The 16 names
    // give 120 comparisons.
    for (std::size_t i = 0; i < pictures.size(); ++i) {
        for (std::size_t j = i + 1; j < pictures.size(); ++j) {
            EXPECT_NE(pictures[i], pictures[j]) << distinct[i] << " looks like " << distinct[j];
        }
    }
    // With nothing to find, unknown names end at the drawn generic action image, never at an empty one.
    const QImage generic = themedIcon("no.such.symbol", "no-such-fallback").pixmap(QSize(24, 24)).toImage();
    // The empty symbol leaves the fallback name to decide the picture, which makes this the
    // reference for the unknown names above.
    const QImage drawnAction = themedIcon("", fallback_image::kGenericAction).pixmap(QSize(24, 24)).toImage();
    EXPECT_EQ(generic, drawnAction);
}

TEST(TintedIconTest, FillsTheShapeWithTheTintAndFadesItWhenDisabled) {
    const QIcon source = themedIcon("trash", fallback_image::kEmptyTrash);
    const QColor red = systemColor(SystemColor::Red);
    const QIcon tinted = tintedIcon(source, red);

    // All three images go to one format without premultiplied alpha, so their channels can be
    // compared directly.
    const QImage original = source.pixmap(QSize(32, 32)).toImage().convertToFormat(QImage::Format_ARGB32);
    const QImage normal = tinted.pixmap(QSize(32, 32)).toImage().convertToFormat(QImage::Format_ARGB32);
    const QImage disabled =
        tinted.pixmap(QSize(32, 32), QIcon::Disabled).toImage().convertToFormat(QImage::Format_ARGB32);
    // The loop below reads the original and the disabled image at coordinates taken from the
    // normal one, so a size mismatch has to stop the test here.
    ASSERT_EQ(normal.size(), original.size());
    int checked = 0;
    for (int y = 0; y < normal.height(); ++y) {
        for (int x = 0; x < normal.width(); ++x) {
            const QColor pixel = normal.pixelColor(x, y);
            // Tinting may replace the colour but not the shape: soft edges must keep exactly the
            // alpha they had in the source.
            EXPECT_EQ(pixel.alpha(), original.pixelColor(x, y).alpha());
            // Colour is compared only at full opacity, because premultiplied storage rounds it
            // elsewhere. A channel of 200 at alpha 10 is stored as 8 and comes back as 204.
            if (pixel.alpha() == 255) {
                EXPECT_EQ(pixel.rgb(), red.rgb()) << x << "," << y;
                EXPECT_LT(disabled.pixelColor(x, y).alpha(), 255);
                ++checked;
            }
        }
    }
    // Without this, a picture that has no fully opaque pixel would pass with its colour never
    // compared.
    EXPECT_GT(checked, 0);
}

TEST(AppIconTest, IsTheBundledDrawing) {
    EXPECT_TRUE(appIconIsBundled());
    const QIcon icon = appIconImage();
    ASSERT_FALSE(icon.isNull());
    // The exact size must be offered by the icon itself; a pixmap request would not show that, as
    // it may be answered with a smaller picture.
    EXPECT_TRUE(icon.availableSizes().contains(QSize(1024, 1024)));
    // The folder's front in the middle of the icon is a clear blue.
    const QColor middle = icon.pixmap(QSize(64, 64)).toImage().pixelColor(32, 40);
    // The sample lies halfway across and five eighths down, at 40 of 64. Loose bounds instead of
    // one exact colour leave room for shading and for the scaling down to 64 pixels.
    EXPECT_GT(middle.blue(), 180);
    EXPECT_LT(middle.red(), 120);
}

// The icon's clearly drawn pixels carry the colour; a translucent colour makes them translucent too.
void expectTinted(const QIcon& icon, const QColor& colour) {
    const QImage image = icon.pixmap(QSize(16, 16)).toImage().convertToFormat(QImage::Format_ARGB32);
    int drawn = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            // The shape's own coverage can only thin the tint, so no pixel may be more opaque than
            // the colour asked for.
            EXPECT_LE(pixel.alpha(), colour.alpha());
            // Only pixels within 2 of the tint's alpha count as drawn: for an opaque tint that
            // means 253 and up, which leaves out the smoothed edges.
            if (pixel.alpha() >= colour.alpha() - 2) {
                ++drawn;
                // The margin of 3 absorbs the rounding that a translucent tint suffers when its
                // channels are multiplied by alpha and divided again.
                EXPECT_NEAR(pixel.red(), colour.red(), 3) << x << "," << y;
                EXPECT_NEAR(pixel.green(), colour.green(), 3) << x << "," << y;
                EXPECT_NEAR(pixel.blue(), colour.blue(), 3) << x << "," << y;
            }
        }
    }
    EXPECT_GT(drawn, 0);
}

// One row of the style table. An invalid QColor as tint means that none was chosen, and
// expectedContent then holds the colour the style must pick by itself.
struct ButtonStyleCase {
    const char* name;
    void (*style)(QAbstractButton*, const QColor&);
    QColor tint;
    QColor expectedContent;
    QFont::Weight weight;
};

TEST(ButtonStyleTest, TitleWeightAndTintedImageFollowTheStyle) {
    const ButtonStyleCase cases[] = {
        {"primary, green", stylePrimaryButton, systemColor(SystemColor::Green),
         systemColor(SystemColor::Green), QFont::DemiBold},
        {"primary, no tint", stylePrimaryButton, QColor(), systemColor(SystemColor::Accent), QFont::DemiBold},
        {"secondary, red", styleSecondaryButton, systemColor(SystemColor::Red), systemColor(SystemColor::Red),
         QFont::Medium},
        {"secondary, no tint", styleSecondaryButton, QColor(), systemColor(SystemColor::SecondaryLabel),
         QFont::Medium},
    };
    for (const ButtonStyleCase& c : cases) {
        SCOPED_TRACE(c.name);
        QPushButton button("Connect");
        button.setIcon(themedIcon("network", fallback_image::kGenericAction));
        // The icon is set before this call because the style recolours the image the button
        // already holds.
        c.style(&button, c.tint);

        EXPECT_EQ(button.font().pixelSize(), 13);
        EXPECT_EQ(button.font().weight(), c.weight);
        EXPECT_EQ(button.layoutDirection(), Qt::LeftToRight);
        EXPECT_TRUE(button.styleSheet().contains("border-radius"));
        expectTinted(button.icon(), c.expectedContent);

        // Restyling with another tint recolours the image again instead of keeping the first colour.
        stylePrimaryButton(&button, systemColor(SystemColor::Orange));
        // The secondary cases pass through the primary style here too, so the recolouring is also
        // checked across a change of style.
        expectTinted(button.icon(), systemColor(SystemColor::Orange));
    }
}

TEST(AppearanceTest, DarkPaletteKeepsTextLegibleOnItsBackgrounds) {
    const QPalette palette = darkPalette();
    for (const auto& [background, text] :
         {std::pair{QPalette::Window, QPalette::WindowText}, std::pair{QPalette::Base, QPalette::Text},
          std::pair{QPalette::Button, QPalette::ButtonText}}) {
        // Lightness runs from 0 to 255, so each background must sit in the darkest quarter, and
        // its text more than 150 steps above it.
        EXPECT_LT(palette.color(background).lightness(), 64);
        EXPECT_GT(palette.color(text).lightness() - palette.color(background).lightness(), 150);
    }
    EXPECT_LT(palette.color(QPalette::Disabled, QPalette::Text).lightness(),
              palette.color(QPalette::Text).lightness());

    // Up to here only a palette value was read. This call changes the style and palette of the
    // running application, and they stay changed for later tests.
    applyDarkAppearance(*qApp);
    // Fusion, behind the style that outlines check boxes.
    const QStyle* style = QApplication::style();
    // The base style is looked up only when a proxy is installed, so the check holds with or
    // without the wrapper.
    if (const auto* proxy = qobject_cast<const QProxyStyle*>(style)) {
        style = proxy->baseStyle();
    }
    EXPECT_EQ(style->name().toLower(), "fusion");
    EXPECT_EQ(QApplication::palette().color(QPalette::Window), palette.color(QPalette::Window));
}

} // namespace
