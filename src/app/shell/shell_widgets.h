// Pieces the start-up builds the window from that are its own: the splash window with its spinning
// indicator, and the two filled button looks (the red "Report Bug" button and the centre arrows).
#pragma once

#include <QColor>
#include <QIcon>
#include <QWidget>

#include <chrono>
#include <memory>

class QAbstractButton;
class QLabel;
class QTimer;

namespace zorviftp::app {
class IClock;
}

namespace zorviftp::app::detail {

// An indeterminate progress indicator: a ring of twelve spokes whose brightest spoke goes round.
class ZorviSpinningIndicator final : public QWidget {
    Q_OBJECT
public:
    explicit ZorviSpinningIndicator(QWidget* parent = nullptr);

    void startAnimation();
    void stopAnimation();
    [[nodiscard]] bool isAnimating() const;
    [[nodiscard]] QSize sizeHint() const override { return {20, 20}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QTimer* timer_;
    int step_ = 0;
};

// The borderless splash: 420 x 240, floating above ordinary windows, translucent grey 0.09 at 90 %
// clipped to a rounded rectangle of radius 16, holding the icon (82 x 82), the line "Modern FTP/SFTP
// client" and the spinning indicator, already animating.
class ZorviSplashWindow final : public QWidget {
    Q_OBJECT
public:
    explicit ZorviSplashWindow(const QIcon& icon, QWidget* parent = nullptr);

    [[nodiscard]] QLabel* imageView() const { return imageView_; }
    [[nodiscard]] QLabel* textLabel() const { return textLabel_; }
    [[nodiscard]] ZorviSpinningIndicator* indicator() const { return indicator_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QLabel* imageView_;
    QLabel* textLabel_;
    ZorviSpinningIndicator* indicator_;
};

// The splash for the icon; a null icon shows the system's generic application icon. Not shown yet.
[[nodiscard]] std::unique_ptr<ZorviSplashWindow> createSplashWindow(const QIcon& icon);

// The start-up's hand-over: after 1.25 seconds on the clock the window comes to the front as the key
// window and the splash closes (and is released). Nothing happens when the window is gone by then.
void handOverFromSplash(IClock& clock, std::shared_ptr<ZorviSplashWindow> splash, QWidget* window);

// stylePrimaryButton with the text colour (white when invalid), a border, and the bezel filled with the
// fill colour (the accent colour when invalid).
void styleFilledButton(QAbstractButton* button, const QColor& fill = QColor(), const QColor& text = QColor());

inline constexpr std::chrono::milliseconds kSplashDuration{1250};

// styleFilledButton with the fill and a white symbol.
void styleCenterArrowButton(QAbstractButton* button, const QColor& fill);

} // namespace zorviftp::app::detail
