// The splash window and the hand-over to the main window after 1.25 seconds.
#include "app/shell/shell_widgets.h"
#include "app/toolkit/appearance.h"
#include "app/toolkit/clock.h"
#include "app/toolkit/icons.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QTest>

namespace zorviftp::app::testing {
namespace {

using detail::createSplashWindow;

TEST(SplashWindow, IsABorderlessFloatingCardWithIconTextAndRunningIndicator) {
    const std::unique_ptr<detail::ZorviSplashWindow> splash = createSplashWindow(appIconImage());
    EXPECT_EQ(splash->size(), QSize(420, 240));
    const Qt::WindowFlags flags = splash->windowFlags();
    EXPECT_TRUE(flags & Qt::FramelessWindowHint);
    EXPECT_TRUE(flags & Qt::WindowStaysOnTopHint);
    EXPECT_TRUE(splash->testAttribute(Qt::WA_TranslucentBackground));
    EXPECT_EQ(splash->textLabel()->text(), "Modern FTP/SFTP client");
    EXPECT_EQ(splash->imageView()->size(), QSize(82, 82));
    EXPECT_FALSE(splash->imageView()->pixmap().isNull());
    EXPECT_EQ(splash->indicator()->size(), QSize(20, 20));
    EXPECT_TRUE(splash->indicator()->isAnimating());

    splash->show();
    // The positions below are read only after exposure, since Qt may not settle child geometry
    // before a window is shown.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(splash.get()));
    // Stacked from the top: image 26 points down, the text 14 below it, the indicator 16 below that.
    const QRect image = splash->imageView()->geometry();
    const QRect text = splash->textLabel()->geometry();
    const QRect indicator = splash->indicator()->geometry();
    EXPECT_EQ(image.top(), 26);
    // QRect::center() rounds down: an 82-wide image centred in 420 spans x 169 to 250, so its
    // centre is 209, which is 420 / 2 - 1. An odd width would add the 1 back.
    EXPECT_EQ(image.center().x(), splash->width() / 2 - 1 + (splash->width() % 2));
    // QRect::bottom() is the last row inside, hence the + 1: the image covers rows 26 to 107, so
    // the text starts at 122.
    EXPECT_EQ(text.top(), image.bottom() + 1 + 14);
    EXPECT_EQ(text.left(), 14);
    EXPECT_EQ(indicator.top(), text.bottom() + 1 + 16);
}

TEST(SplashWindow, WithoutAnIconShowsTheGenericApplicationIcon) {
    const std::unique_ptr<detail::ZorviSplashWindow> splash = createSplashWindow(QIcon());
    EXPECT_FALSE(splash->imageView()->pixmap().isNull());
}

TEST(SplashWindow, HandsOverToTheMainWindowAfterOnePointTwoFiveSeconds) {
    ManualClock clock;
    QWidget window;
    std::shared_ptr<detail::ZorviSplashWindow> splash = createSplashWindow(appIconImage());
    splash->show();
    // Taken before the move below empties the pointer. A QPointer owns nothing and turns null when
    // the widget is destroyed, so it can show the release.
    QPointer<QWidget> watched = splash.get();
    detail::handOverFromSplash(clock, std::move(splash), &window);
    // The splash's closing must not end the application.
    EXPECT_FALSE(watched->testAttribute(Qt::WA_QuitOnClose));

    // One millisecond short of the 1250, so the splash must still be up and the window hidden.
    clock.advance(std::chrono::milliseconds(1249));
    EXPECT_FALSE(window.isVisible());
    ASSERT_FALSE(watched.isNull());
    EXPECT_TRUE(watched->isVisible());

    clock.advance(std::chrono::milliseconds(1));
    EXPECT_TRUE(window.isVisible());
    EXPECT_TRUE(watched.isNull()); // closed and released by the hand-over
}

// The window is destroyed while the hand-over is pending, and 2000 ms then passes the deadline. No
// task may be left on the clock. The splash is copied in here, so the test keeps its own
// reference.
TEST(SplashWindow, HandOverDoesNothingWhenTheWindowIsGone) {
    ManualClock clock;
    auto window = std::make_unique<QWidget>();
    std::shared_ptr<detail::ZorviSplashWindow> splash = createSplashWindow(appIconImage());
    detail::handOverFromSplash(clock, splash, window.get());
    window.reset();
    clock.advance(std::chrono::milliseconds(2000));
    EXPECT_EQ(clock.pendingTaskCount(), 0u);
}

} // namespace
} // namespace zorviftp::app::testing
