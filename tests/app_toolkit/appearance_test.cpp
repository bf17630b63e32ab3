// The dark appearance as it is drawn: an unticked check box stands out from the dark window, and the
// row stripes stay close to each other while a selection stands out from both.
#include "app/toolkit/appearance.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QImage>
#include <QStyle>
#include <QStyleOptionButton>

namespace {

using namespace zorviftp::app;

int brightestIn(const QImage& image, const QRect& area) {
    int brightest = 0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            brightest = std::max(brightest, QColor(image.pixel(x, y)).lightness());
        }
    }
    return brightest;
}

TEST(DarkAppearanceTest, AnUntickedCheckBoxIsOutlinedOnTheDarkWindow) {
    applyDarkAppearance(*qApp);
    QCheckBox box(QStringLiteral("Remember"));
    box.setChecked(false);
    box.resize(box.sizeHint());
    const QImage picture = box.grab().toImage();

    QStyleOptionButton option;
    option.initFrom(&box);
    const QRect indicator = box.style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, &box);
    ASSERT_TRUE(indicator.isValid());
    const int windowLightness = darkPalette().color(QPalette::Window).lightness();
    EXPECT_GE(brightestIn(picture, indicator.intersected(picture.rect())), windowLightness + 100)
        << "the box's frame must stand out from the window";
}

TEST(DarkAppearanceTest, StripesAreSoftAndTheSelectionIsClear) {
    const int even = rowStripeColor(0).lightness();
    const int odd = rowStripeColor(1).lightness();
    EXPECT_NE(even, odd);
    EXPECT_LE(std::abs(even - odd), 16) << "stripes that differ a lot draw the eye away from the names";
    EXPECT_EQ(rowStripeColor(2), rowStripeColor(0));
    // The selection over a stripe, as it is painted.
    const QColor fill = selectionFillColor();
    const double alpha = fill.alphaF();
    for (const int row : {0, 1}) {
        const QColor stripe = rowStripeColor(row);
        const QColor shown = QColor::fromRgbF(fill.redF() * alpha + stripe.redF() * (1 - alpha),
                                              fill.greenF() * alpha + stripe.greenF() * (1 - alpha),
                                              fill.blueF() * alpha + stripe.blueF() * (1 - alpha));
        EXPECT_GE(shown.lightness() - stripe.lightness(), 30) << row;
    }
}

} // namespace
