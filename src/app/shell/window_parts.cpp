// The clipping row and the gutter tracker of the main window.
#include "app/shell/window_parts.h"

#include <QAbstractButton>
#include <QEvent>
#include <QSplitter>
#include <QTimer>

#include <algorithm>

namespace zorviftp::app::detail {

// Handles placement and timing in the main window that ordinary layouts do not cover. The clipping
// box has no layout of its own: it sizes its content by hand on construction, on each resize and
// whenever the content asks for a new layout. The gutter tracker listens to the split and its
// neighbours through event filters and lays the gutter over the gap between the panes. A one-shot
// watcher delays a task until a window has been shown.
ClippingBox::ClippingBox(QWidget* content, Height height, QWidget* parent)
    : QWidget(parent), content_(content), height_(height) {
    content_->setParent(this);
    setSizePolicy(QSizePolicy::Expanding,
                  height_ == Height::OfContent ? QSizePolicy::Fixed : QSizePolicy::Expanding);
    placeContent();
}

QSize ClippingBox::sizeHint() const {
    return content_->sizeHint();
}

// The zero width lets the window become narrower than the content, which is then cut off instead
// of holding the window open. The height is still demanded in full.
QSize ClippingBox::minimumSizeHint() const {
    return {0, height_ == Height::OfContent ? content_->sizeHint().height()
                                            : content_->minimumSizeHint().height()};
}

void ClippingBox::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    placeContent();
}

bool ClippingBox::event(QEvent* event) {
    // The content's layout changed (a button was hidden, a text grew): take its new size.
    if (event->type() == QEvent::LayoutRequest) {
        // Both calls are needed: updateGeometry tells the outer layout that the hints changed, but
        // if the box keeps its size no resize event follows, so the content is placed here as
        // well.
        updateGeometry();
        placeContent();
    }
    return QWidget::event(event);
}

void ClippingBox::placeContent() {
    // The content never goes below its minimum width. With a minimum of 420 in a box 300 wide it
    // stays 420 and the right-hand 120 are clipped; in a box 600 wide it fills all 600.
    const int contentWidth = std::max(width(), content_->minimumSizeHint().width());
    const int contentHeight = height_ == Height::OfContent ? content_->sizeHint().height() : height();
    content_->setGeometry(0, 0, contentWidth, contentHeight);
}

namespace {

// Waits for the window's first Show event, then hands the task to the next turn of the event loop.
class FirstShowWatcher final : public QObject {
public:
    // The window owns the watcher, so one whose window is never shown is deleted together with it.
    FirstShowWatcher(QWidget* window, QObject* context, std::function<void()> task)
        : QObject(window), context_(context), task_(std::move(task)) {
        window->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show && watched == parent()) {
            // Removed at once because deleteLater acts only later; a second Show in between would
            // otherwise run a task that has already been moved away.
            watched->removeEventFilter(this);
            if (!context_.isNull()) {
                // The filter sees the event before the window does, so the zero timer puts the
                // task after the showing. The context is checked above, and the timer drops the
                // task if the context is destroyed while it waits.
                QTimer::singleShot(0, context_.data(), std::move(task_));
            }
            deleteLater();
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QPointer<QObject> context_;
    std::function<void()> task_;
};

} // namespace

// A null window or context drops the task silently. A window that is already visible runs it only
// at its next Show event, so call this before showing.
void runWhenFirstShown(QWidget* window, QObject* context, std::function<void()> task) {
    if (window == nullptr || context == nullptr) {
        return;
    }
    new FirstShowWatcher(window, context, std::move(task));
}

// The split and both sides must not be null, as filters are installed on them straight away;
// either button may be. Nothing is placed here: the first placement comes with the first watched
// event, divider move or direct call to update.
GutterTracker::GutterTracker(QWidget* gutter, QSplitter* paneSplit, QWidget* left, QWidget* right,
                             QAbstractButton* upperButton, QAbstractButton* lowerButton)
    : QObject(gutter), gutter_(gutter), paneSplit_(paneSplit), left_(left), right_(right),
      upperButton_(upperButton), lowerButton_(lowerButton) {
    for (QWidget* watched : {static_cast<QWidget*>(paneSplit), left, right}) {
        watched->installEventFilter(this);
    }
    // The split's own position inside the window changes when the work split's divider moves.
    if (QWidget* workSplit = paneSplit->parentWidget()) {
        workSplit->installEventFilter(this);
    }
    connect(paneSplit, &QSplitter::splitterMoved, this, [this] { update(); });
}

bool GutterTracker::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::Show:
        update();
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

// Everything is converted to the coordinates of the gutter's parent, which must therefore be an
// ancestor of the split and both sides. The tracked widgets can be destroyed in any order when the
// window closes, hence the null checks.
void GutterTracker::update() {
    if (gutter_.isNull() || paneSplit_.isNull() || left_.isNull() || right_.isNull()) {
        return;
    }
    QWidget* host = gutter_->parentWidget();
    if (host == nullptr) {
        return;
    }
    const QPoint splitTop = paneSplit_->mapTo(host, QPoint(0, 0));
    const int leftEdge = left_->mapTo(host, QPoint(left_->width(), 0)).x();
    const int rightEdge = right_->mapTo(host, QPoint(0, 0)).x();
    int width = rightEdge - leftEdge;
    int x = leftEdge;
    // A gap that is too narrow is widened equally on both sides. If the minimum were 60, a gap of
    // 10 starting at x 400 would become 60 wide starting at x 375.
    if (width < kGutterMinimumWidth) {
        x -= (kGutterMinimumWidth - width) / 2;
        width = kGutterMinimumWidth;
    }
    gutter_->setGeometry(x, splitTop.y(), width, paneSplit_->height());
    // A widened gutter overlaps the panes, so it has to stay above them to remain visible and
    // clickable.
    gutter_->raise();

    const int centreY = gutter_->height() / 2;
    const auto place = [&](QAbstractButton* button, int centre) {
        if (button != nullptr) {
            button->move((gutter_->width() - button->width()) / 2, centre - button->height() / 2);
        }
    };
    // The buttons are moved in the gutter's own coordinates, so they must be its children. In a
    // gutter 400 high with an offset of 30, their centres would be at 170 and 230.
    place(upperButton_, centreY - kCenterButtonOffset);
    place(lowerButton_, centreY + kCenterButtonOffset);
}

} // namespace zorviftp::app::detail
