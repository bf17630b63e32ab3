// The status banner (prefixes, the error and information looks as they are painted) and the status log.
#include "controller_fixture.h"
#include "controller_test_environment.h"

#include <gtest/gtest.h>

#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QPalette>
#include <QPlainTextEdit>
#include <QWidget>

#include <cstdlib>
#include <memory>
#include <ostream>

namespace {

using zorviftp::app::statusPrefix;
using zorviftp::app::ZorviFtpShellController;
using zorviftp::app::testing::TestServices;

// U+FE0F asks for the colour form of the warning sign. The trailing space is part of the prefix
// and is compared as well.
const QString kWarningPrefix = QString::fromUtf8("\u26A0\uFE0F ");
const QString kCheckPrefix = QString::fromUtf8("\u2705 ");

// A black window holding the banner, so painted colours can be compared with the tabled ones.
class BannerWindow {
public:
    // Everything translucent in the banner is painted over this black, which lets over() work out
    // the expected colours. The banner's place at (10, 10) and its size of 400 by 48 are built
    // into the pixel positions of the look test.
    BannerWindow() {
        QPalette palette = window.palette();
        palette.setColor(QPalette::Window, Qt::black);
        window.setPalette(palette);
        window.setAutoFillBackground(true);
        window.resize(420, 80);
        banner = new QWidget(&window);
        banner->setGeometry(10, 10, 400, 48);
        label = new QLabel(banner);
        auto* layout = new QHBoxLayout(banner);
        layout->setContentsMargins(12, 4, 12, 4);
        layout->addWidget(label);
        window.show();
    }

    // Sets both the banner and its label. A test that wants one of them missing sets the
    // controller's fields itself.
    void attach(ZorviFtpShellController& controller) {
        controller.statusBanner = banner;
        controller.statusLabel = label;
    }

    // RGB32 has no alpha, so the pixels read from it are opaque and can be compared channel by
    // channel.
    [[nodiscard]] QImage render() { return window.grab().toImage().convertToFormat(QImage::Format_RGB32); }

    QWidget window;
    QWidget* banner = nullptr;
    QLabel* label = nullptr;
};

// The colour a translucent paint leaves over a known background.
QColor over(const QColor& paint, const QColor& below) {
    // Each channel is mixed by the paint's alpha: a red of 0.54 at alpha 0.3 over black gives
    // 0.162, about 41 of 255. The lower colour is taken as opaque.
    const double a = paint.alphaF();
    return QColor::fromRgbF(paint.redF() * a + below.redF() * (1 - a),
                            paint.greenF() * a + below.greenF() * (1 - a),
                            paint.blueF() * a + below.blueF() * (1 - a));
}

::testing::AssertionResult near(const QColor& actual, const QColor& expected, int tolerance) {
    // Each channel is held to the tolerance by itself, so three small differences don't add up.
    // Alpha is not compared.
    if (std::abs(actual.red() - expected.red()) <= tolerance &&
        std::abs(actual.green() - expected.green()) <= tolerance &&
        std::abs(actual.blue() - expected.blue()) <= tolerance) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << "painted " << actual.name().toStdString() << ", expected about "
                                         << expected.name().toStdString();
}

// The brightest pixel of the text's right half, where only the text's own glyphs lie (not the prefix).
QColor brightestTextPixel(const QImage& image, const QRect& area) {
    // The edges of glyphs are blended with the background, so only the brightest pixel comes close
    // to the true text colour. This works for light text on a dark ground; an area without text
    // just gives its lightest background.
    QColor best(Qt::black);
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left() + area.width() / 2; x <= area.right(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            if (pixel.lightness() > best.lightness()) {
                best = pixel;
            }
        }
    }
    return best;
}

// One look with its expected colours. Border and background are translucent and must go through
// over() first; the text colour is opaque and compared as it is.
struct LookCase {
    const char* label;
    bool isError;
    QColor border;
    QColor background;
    QColor text;
};

// GoogleTest finds this by its name and argument type and uses it in messages; without it, the
// struct would be printed as raw bytes.
void PrintTo(const LookCase& value, std::ostream* out) {
    *out << value.label;
}

class StatusBannerLook : public ::testing::TestWithParam<LookCase> {};

TEST_P(StatusBannerLook, PaintsTheTabledColoursAndTheTextFont) {
    const LookCase& look = GetParam();
    TestServices services;
    auto controller = services.makeController();
    BannerWindow window;
    window.attach(*controller);
    // The other look first, so the test sees the switch.
    controller->setStatusText(QStringLiteral("previous message"), !look.isError);
    // The H has thick upright strokes, which gives pixels wholly in the text colour, and the row
    // is long enough to reach the half that brightestTextPixel reads.
    controller->setStatusText(QStringLiteral("HHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHH"), look.isError);

    const QImage image = window.render();
    const QColor inside = over(look.background, Qt::black);
    // The point is 4 pixels inside the left edge, within the layout's margin of 12, and at half
    // the height, so neither text nor border touches it.
    EXPECT_TRUE(near(image.pixelColor(10 + 4, 10 + 24), inside, 6)) << "banner background";
    // The border line is antialiased, so it covers its pixel row only about nine tenths.
    EXPECT_TRUE(near(image.pixelColor(10 + 200, 10), over(look.border, inside), 14)) << "banner border";
    // Nothing is blended out here, so the black must be exact.
    EXPECT_TRUE(near(image.pixelColor(5, 5), Qt::black, 0)) << "outside the banner";
    // The label's geometry counts from the banner, while the image counts from the window, so the
    // banner's position is added.
    const QRect textArea = window.label->geometry().translated(window.banner->pos());
    EXPECT_TRUE(near(brightestTextPixel(image, textArea), look.text, 14)) << "text colour";

    EXPECT_TRUE(window.label->wordWrap());
    EXPECT_EQ(window.label->font().weight(), QFont::DemiBold);
    EXPECT_EQ(window.label->font().pixelSize(), 12);
    // Only the horizontal part is compared; the vertical alignment is left open.
    EXPECT_EQ(window.label->alignment() & Qt::AlignHorizontal_Mask, Qt::AlignLeft);
}

// The last argument turns each label into the end of the test's name, so labels must be unique and
// made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Looks, StatusBannerLook,
    ::testing::Values(LookCase{"Error", true, QColor::fromRgbF(0.91, 0.24, 0.24, 0.62),
                               QColor::fromRgbF(0.54, 0.08, 0.08, 0.3), QColor::fromRgbF(1.0, 0.8, 0.8)},
                      LookCase{"Information", false, QColor::fromRgbF(0.35, 0.75, 1.0, 0.48),
                               QColor::fromRgbF(0.11, 0.29, 0.45, 0.32), QColor::fromRgbF(0.9, 0.98, 1.0)}),
    [](const ::testing::TestParamInfo<LookCase>& info) { return std::string(info.param.label); });

TEST(StatusBanner, PrefixesTheTextWithTheSignOfItsKind) {
    struct Case {
        QString text;
        bool isError;
        QString shown;
    };
    // An empty text leaves the prefix alone. The text with %1 in it must come through unchanged,
    // which it would not if it were used as a pattern for QString::arg.
    const Case cases[] = {
        {QStringLiteral("Connect failed: ftp connect"), true, kWarningPrefix + "Connect failed: ftp connect"},
        {QStringLiteral("Transfer queue cleared."), false, kCheckPrefix + "Transfer queue cleared."},
        {QString(), true, kWarningPrefix},
        {QString(), false, kCheckPrefix},
        {QStringLiteral("100% done, %1 left"), false, kCheckPrefix + "100% done, %1 left"},
    };
    TestServices services;
    auto controller = services.makeController();
    BannerWindow window;
    window.attach(*controller);
    // One banner takes all the cases in turn, so each message must replace the one before it,
    // prefix included.
    for (const Case& item : cases) {
        controller->setStatusText(item.text, item.isError);
        EXPECT_EQ(window.label->text(), item.shown);
    }
    EXPECT_EQ(statusPrefix(true), kWarningPrefix);
    EXPECT_EQ(statusPrefix(false), kCheckPrefix);
}

TEST(StatusBanner, WithoutATextFieldNothingChanges) {
    TestServices services;
    auto controller = services.makeController();
    BannerWindow window;
    // Only the banner is set and the label stays null, hence no attach() here.
    controller->statusBanner = window.banner;
    const QString before = window.banner->styleSheet();
    controller->setStatusText(QStringLiteral("Connected (ftp)"), false);
    // Without a label the call must stop before it styles the banner, or an empty coloured box
    // would appear.
    EXPECT_EQ(window.banner->styleSheet(), before);
}

TEST(StatusLog, AppendsOneLineFeedEndedLinePerMessageInOrder) {
    TestServices services;
    auto controller = services.makeController();
    controller->logMessage("dropped: there is no log view"); // must not fail

    QPlainTextEdit log;
    // The message logged before this point must not turn up later: the final comparison covers the
    // whole log.
    controller->queueLog = &log;
    controller->logMessage("Connected to files.example.org");
    // The literal is split because the c after \xA9 is a hex digit and would be read as part of
    // the escape.
    controller->logMessage("Transfer failed: sftp upload: \xC3\xA9"
                           "chec");
    // The text ends in a line feed because each message brings its own, the last one too. The two
    // bytes C3 A9 must have been decoded as UTF-8 into one é.
    EXPECT_EQ(
        log.toPlainText(),
        QString::fromUtf8("Connected to files.example.org\nTransfer failed: sftp upload: \u00E9chec\n"));
}

} // namespace
