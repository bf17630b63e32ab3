// The splash window, its spinning indicator and the filled button looks.
#include "app/shell/shell_widgets.h"

#include "app/toolkit/appearance.h"
#include "app/toolkit/button_styles.h"
#include "app/toolkit/clock.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>

namespace zorviftp::app::detail {
namespace {

// Paints the start-up splash, swaps it for the main window after a delay, and gives buttons their
// filled look. The splash starts its indicator while it is being constructed, so the caller only
// has to show it. In the indicator, the timer advances a step counter and requests a repaint, and
// painting works out each spoke's brightness from that counter alone. The hand-over takes a share
// in the splash's ownership and holds it until the delayed swap has run.
constexpr int kSpokeCount = 12;
constexpr int kSplashWidth = 420;
constexpr int kSplashHeight = 240;
constexpr qreal kSplashCornerRadius = 16.0;
constexpr int kSplashImageSide = 82;

// The icon theme may lack this name, or there may be no theme at all; the style's computer icon
// then stands in.
QIcon genericApplicationIcon() {
    QIcon icon = QIcon::fromTheme(QStringLiteral("application-x-executable"));
    if (icon.isNull() && QApplication::style() != nullptr) {
        icon = QApplication::style()->standardIcon(QStyle::SP_ComputerIcon);
    }
    return icon;
}

} // namespace

ZorviSpinningIndicator::ZorviSpinningIndicator(QWidget* parent) : QWidget(parent), timer_(new QTimer(this)) {
    setFixedSize(20, 20);
    setAttribute(Qt::WA_TranslucentBackground);
    // Integer division gives 83 ms a step, so a full turn of twelve steps takes 996 ms, about one
    // second.
    timer_->setInterval(1000 / kSpokeCount);
    connect(timer_, &QTimer::timeout, this, [this] {
        step_ = (step_ + 1) % kSpokeCount;
        update();
    });
}

void ZorviSpinningIndicator::startAnimation() {
    timer_->start();
}

void ZorviSpinningIndicator::stopAnimation() {
    timer_->stop();
}

bool ZorviSpinningIndicator::isAnimating() const {
    return timer_->isActive();
}

// All lengths are fractions of the shorter side. At 20 x 20 the pen is 2 wide and a spoke runs
// from 4.8 to 8.8 from the centre; its round cap reaches 9.8, just inside the widget's edge at 10.
void ZorviSpinningIndicator::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal side = std::min(width(), height());
    painter.translate(width() / 2.0, height() / 2.0);
    QPen pen(grey(0.84));
    pen.setWidthF(side / 10.0);
    pen.setCapStyle(Qt::RoundCap);
    for (int spoke = 0; spoke < kSpokeCount; ++spoke) {
        // The spoke at the current step is the brightest; the ones behind it fade out.
        const int age = (step_ - spoke + kSpokeCount) % kSpokeCount;
        // Adding the spoke count keeps the remainder from going negative: at step 2, spoke 3 has
        // age (2 - 3 + 12) % 12 = 11. Alpha falls evenly from 1.0 at age 0 to 0.25 at age 11. It
        // is set afresh for each spoke, so the fading does not build up through the reused pen.
        QColor colour = pen.color();
        colour.setAlphaF(1.0 - 0.75 * age / (kSpokeCount - 1));
        pen.setColor(colour);
        painter.setPen(pen);
        // Rotations accumulate on the painter, so each spoke starts again from the saved, centred
        // state. Spoke 0 points straight up because y grows downwards.
        painter.save();
        painter.rotate(360.0 * spoke / kSpokeCount);
        painter.drawLine(QPointF(0, -side * 0.24), QPointF(0, -side * 0.44));
        painter.restore();
    }
}

ZorviSplashWindow::ZorviSplashWindow(const QIcon& icon, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::SplashScreen),
      imageView_(new QLabel(this)), textLabel_(new QLabel(QStringLiteral("Modern FTP/SFTP client"), this)),
      indicator_(new ZorviSpinningIndicator(this)) {
    setObjectName(QStringLiteral("splashWindow"));
    // Leaves the area outside the rounded outline transparent; paintEvent fills only the outline,
    // so without this the window's square corners would show.
    setAttribute(Qt::WA_TranslucentBackground);
    setFixedSize(kSplashWidth, kSplashHeight);

    const QIcon shown = icon.isNull() ? genericApplicationIcon() : icon;
    imageView_->setFixedSize(kSplashImageSide, kSplashImageSide);
    imageView_->setAlignment(Qt::AlignCenter);
    // The device pixel ratio asks for enough pixels to keep the icon sharp on scaled displays.
    imageView_->setPixmap(shown.pixmap(QSize(kSplashImageSide, kSplashImageSide), devicePixelRatioF()));

    textLabel_->setFont(systemFont(15, QFont::Medium));
    textLabel_->setAlignment(Qt::AlignCenter);
    textLabel_->setStyleSheet(QStringLiteral("color: rgb(214, 214, 214); background: transparent;"));

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(14, 26, 14, 16);
    layout->setSpacing(0);
    layout->addWidget(imageView_, 0, Qt::AlignHCenter);
    layout->addSpacing(14);
    layout->addWidget(textLabel_);
    layout->addSpacing(16);
    layout->addWidget(indicator_, 0, Qt::AlignHCenter);
    layout->addStretch(1);
    indicator_->startAnimation();
}

void ZorviSplashWindow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath outline;
    outline.addRoundedRect(QRectF(rect()), kSplashCornerRadius, kSplashCornerRadius);
    painter.fillPath(outline, grey(0.09, 0.9));
}

std::unique_ptr<ZorviSplashWindow> createSplashWindow(const QIcon& icon) {
    return std::make_unique<ZorviSplashWindow>(icon);
}

void handOverFromSplash(IClock& clock, std::shared_ptr<ZorviSplashWindow> splash, QWidget* window) {
    // The splash's closing must never end the application; only the main window's may.
    splash->setAttribute(Qt::WA_QuitOnClose, false);
    // The callback's copy of the pointer keeps the splash alive through the delay, even if the
    // caller has given up its own.
    clock.runAfter(kSplashDuration, window, [splash, window]() mutable {
        // The main window is shown before the splash closes, so the screen is not left empty
        // between the two.
        window->show();
        window->raise();
        window->activateWindow();
        splash->close();
        // Drops this share at once, even if the callback object itself lives longer; the lambda is
        // mutable for this reason.
        splash.reset();
    });
}

// Both colours may be left invalid, as a default QColor is: the text then becomes white and the
// fill the accent colour. A null button is ignored.
void styleFilledButton(QAbstractButton* button, const QColor& fill, const QColor& text) {
    if (button == nullptr) {
        return;
    }
    // The primary look (semibold title, bordered) with the bezel filled.
    applyButtonLook(button, {text.isValid() ? text : QColor(Qt::white), QFont::DemiBold,
                             fill.isValid() ? fill : systemColor(SystemColor::Accent), true});
}

void styleCenterArrowButton(QAbstractButton* button, const QColor& fill) {
    styleFilledButton(button, fill, QColor(Qt::white));
}

} // namespace zorviftp::app::detail
