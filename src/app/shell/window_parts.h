// Small widgets of the main window's layout: a row that may be narrower than its content (the content is
// clipped at the right instead of forcing the window wider), and the tracker that keeps the centre
// gutter over the space between the two panes.
#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <functional>

class QAbstractButton;
class QSplitter;

namespace zorviftp::app::detail {

// Holds one content widget from the left edge, as wide as the box but never narrower than the content's
// minimum: a narrower box cuts the content off at the right instead of forcing the window wider. A row
// keeps the content's preferred height; otherwise the content fills the box's height.
class ClippingBox final : public QWidget {
public:
    enum class Height { OfContent, OfBox };

    explicit ClippingBox(QWidget* content, Height height = Height::OfContent, QWidget* parent = nullptr);

    [[nodiscard]] QWidget* content() const { return content_; }
    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool event(QEvent* event) override;

private:
    void placeContent();

    QWidget* content_;
    Height height_;
};

// Runs the task once, at the next turn of the event loop after the window is first shown (its widgets
// have their real sizes then); never when the context object is gone by then.
void runWhenFirstShown(QWidget* window, QObject* context, std::function<void()> task);

// Keeps the gutter over the space between the left and the right container, from the top to the bottom
// of the pane split, and its two buttons centred horizontally, 26 points above and below its centre.
class GutterTracker final : public QObject {
public:
    GutterTracker(QWidget* gutter, QSplitter* paneSplit, QWidget* left, QWidget* right,
                  QAbstractButton* upperButton, QAbstractButton* lowerButton);

    // Places the gutter and its buttons now.
    void update();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<QWidget> gutter_;
    QPointer<QSplitter> paneSplit_;
    QPointer<QWidget> left_;
    QPointer<QWidget> right_;
    QPointer<QAbstractButton> upperButton_;
    QPointer<QAbstractButton> lowerButton_;
};

// The smallest width of the centre gutter.
inline constexpr int kGutterMinimumWidth = 40;
// How far the centre of each arrow button lies from the centre of the gutter.
inline constexpr int kCenterButtonOffset = 26;

} // namespace zorviftp::app::detail
