// The connection progress pop-up: a small frameless window floating above the main window while a
// remote step runs, with the application icon swimming from side to side, a title, a message and a
// busy bar. Also the event pumping that lets the window paint while such a step blocks the main thread.
#include "app/controller/shell_controller.h"

#include "app/toolkit/appearance.h"
#include "app/toolkit/icons.h"
#include "app/toolkit/wrapped_text.h"

#include <QApplication>
#include <QColor>
#include <QEasingCurve>
#include <QFont>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QLayout>
#include <QPalette>
#include <QProgressBar>
#include <QPropertyAnimation>
#include <QResizeEvent>
#include <QScreen>
#include <QSequentialAnimationGroup>
#include <QStyle>
#include <QVBoxLayout>
#include <QWidget>

#include <algorithm>

namespace zorviftp::app {

namespace {

constexpr int kPopupWidth = 420;
constexpr int kPopupHeight = 186;
constexpr int kIconSize = 56;
// The text lines keep 20 from each side, and the label's own margin.
constexpr int kLineWidth = kPopupWidth - 2 * 20 - 8;
constexpr int kIconTag = 1000;
constexpr int kTitleTag = 1001;
constexpr int kMessageTag = 1002;
constexpr int kSwimAmplitude = 32;
constexpr int kSwimLegMs = 900;
constexpr int kCloseDelayMs = 600;
constexpr qint64 kThrottleIntervalMs = 50; // about 20 repaints a second
const char* const kSwimAnimationName = "swim";
const char* const kTagProperty = "tag";

// The strip the icon swims in: the icon rests in its middle and moves by `swimOffset` from there.
class PopupIconLane : public QWidget {
    Q_OBJECT
    Q_PROPERTY(qreal swimOffset READ swimOffset WRITE setSwimOffset)
public:
    explicit PopupIconLane(QWidget* parent) : QWidget(parent) { setFixedHeight(kIconSize); }

    void setIcon(QLabel* icon) {
        icon_ = icon;
        placeIcon();
    }
    [[nodiscard]] qreal swimOffset() const { return swimOffset_; }
    void setSwimOffset(qreal offset) {
        swimOffset_ = offset;
        placeIcon();
    }

protected:
    void resizeEvent(QResizeEvent* event) override {
        QWidget::resizeEvent(event);
        placeIcon();
    }

private:
    void placeIcon() {
        if (icon_ != nullptr) {
            const int restX = (width() - kIconSize) / 2;
            icon_->move(restX + qRound(swimOffset_), 0);
        }
    }

    QLabel* icon_{nullptr};
    qreal swimOffset_{0.0};
};

// A line's text, long words given break points so that it wraps whole within the pop-up's width.
void setLineText(QLabel* line, const QString& text) {
    line->setText(breakLongWords(text, line->fontMetrics(), kLineWidth));
}

QLabel* makeLine(QWidget* parent, int tag, const QString& text, double points, QFont::Weight weight,
                 const QColor& colour) {
    auto* line = new QLabel(parent);
    line->setProperty(kTagProperty, tag);
    line->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    line->setWordWrap(true);
    line->setTextInteractionFlags(Qt::NoTextInteraction);
    line->setFocusPolicy(Qt::NoFocus);
    line->setFont(systemFont(points, weight));
    line->setStyleSheet(QStringLiteral("QLabel { color: %1; background: transparent; border: none; }")
                            .arg(colour.name(QColor::HexArgb)));
    setLineText(line, text);
    return line;
}

// The pop-up keeps its width and grows downwards while its texts need more than the usual height.
void fitPopupToText(QWidget* window) {
    if (window == nullptr || window->layout() == nullptr) {
        return;
    }
    // The layouts measure the texts afresh now, not from the sizes they noted before the texts changed
    // (they would otherwise learn of the change only once the event loop runs).
    for (QWidget* part : window->findChildren<QWidget*>()) {
        if (part->layout() != nullptr) {
            part->layout()->invalidate();
            part->updateGeometry();
        }
    }
    window->layout()->invalidate();
    const int height = std::max(kPopupHeight, window->layout()->totalHeightForWidth(kPopupWidth));
    if (window->height() != height || window->width() != kPopupWidth) {
        window->setFixedSize(kPopupWidth, height);
    }
}

// Builds the pop-up without showing it.
QWidget* createConnectionPopupWindow(const QIcon& image, const QString& title, QWidget* parent) {
    auto* window = new QWidget(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus);
    window->setObjectName(QStringLiteral("ZorviConnectionPopup"));
    window->setFixedSize(kPopupWidth, kPopupHeight);
    // Only the rounded panel is painted: the corners outside it stay transparent, so the pop-up floats
    // as a rounded card.
    window->setAttribute(Qt::WA_TranslucentBackground, true);
    window->setAttribute(Qt::WA_ShowWithoutActivating, true);

    auto* content = new QFrame(window);
    content->setObjectName(QStringLiteral("ZorviConnectionPopupContent"));
    content->setAttribute(Qt::WA_StyledBackground, true);
    content->setStyleSheet(
        QStringLiteral("QFrame#ZorviConnectionPopupContent { background-color: %1; border: 1px solid %2; "
                       "border-radius: 18px; }")
            .arg(grey(0.1, 0.98).name(QColor::HexArgb), grey(0.7, 0.18).name(QColor::HexArgb)));
    auto* windowLayout = new QVBoxLayout(window);
    windowLayout->setContentsMargins(0, 0, 0, 0);
    windowLayout->addWidget(content);

    auto* lane = new PopupIconLane(content);
    auto* icon = new QLabel(lane);
    icon->setObjectName(QStringLiteral("statusPopupIcon"));
    icon->setProperty(kTagProperty, kIconTag);
    icon->setFixedSize(kIconSize, kIconSize);
    icon->setAlignment(Qt::AlignCenter);
    icon->setStyleSheet(QStringLiteral("QLabel { background: transparent; border: none; }"));
    const QIcon picture =
        image.isNull() ? QApplication::style()->standardIcon(QStyle::SP_DesktopIcon) : image;
    const qreal scale = icon->devicePixelRatioF();
    icon->setPixmap(picture.pixmap(QSize(kIconSize, kIconSize), scale));
    lane->setIcon(icon);

    QLabel* titleLine = makeLine(content, kTitleTag, title.isNull() ? QStringLiteral("Connecting...") : title,
                                 19, QFont::DemiBold, grey(0.98));
    titleLine->setObjectName(QStringLiteral("statusPopupTitle"));
    QLabel* messageLine =
        makeLine(content, kMessageTag, QStringLiteral("Preparing session..."), 13, QFont::Medium, grey(0.82));
    messageLine->setObjectName(QStringLiteral("statusPopupMessage"));

    auto* progress = new QProgressBar(content);
    progress->setObjectName(QStringLiteral("statusPopupProgress"));
    progress->setRange(0, 0);
    progress->setTextVisible(false);
    progress->setFixedHeight(12);
    QPalette barPalette = progress->palette();
    barPalette.setColor(QPalette::Highlight, systemColor(SystemColor::Blue));
    progress->setPalette(barPalette);

    // Icon 22 below the top, title 10 below it, message 6 below the title, bar 16 below the message;
    // the lines keep 20 from the sides, the bar 28.
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 22, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(lane);
    layout->addSpacing(10);
    auto addInset = [layout](QWidget* widget, int inset) {
        auto* row = new QHBoxLayout();
        row->setContentsMargins(inset, 0, inset, 0);
        row->addWidget(widget);
        layout->addLayout(row);
    };
    addInset(titleLine, 20);
    layout->addSpacing(6);
    addInset(messageLine, 20);
    layout->addSpacing(16);
    addInset(progress, 28);
    layout->addStretch(1);
    fitPopupToText(window);
    return window;
}

QWidget* findByTag(QWidget* root, int tag) {
    const auto children = root->findChildren<QWidget*>();
    for (QWidget* child : children) {
        if (child->property(kTagProperty).toInt() == tag) {
            return child;
        }
    }
    return nullptr;
}

void stopSwimmingIcon(QLabel* icon) {
    if (icon == nullptr) {
        return;
    }
    auto* lane = qobject_cast<PopupIconLane*>(icon->parentWidget());
    if (lane == nullptr) {
        return;
    }
    // Removing the animation puts the icon back where it rests.
    delete lane->findChild<QAbstractAnimation*>(QLatin1String(kSwimAnimationName),
                                                Qt::FindDirectChildrenOnly);
    lane->setSwimOffset(0);
}

void startSwimmingIcon(QLabel* icon) {
    if (icon == nullptr) {
        return;
    }
    auto* lane = qobject_cast<PopupIconLane*>(icon->parentWidget());
    if (lane == nullptr) {
        return;
    }
    stopSwimmingIcon(icon);
    auto* swim = new QSequentialAnimationGroup(lane);
    swim->setObjectName(QLatin1String(kSwimAnimationName));
    for (const int direction : {1, -1}) {
        auto* leg = new QPropertyAnimation(lane, "swimOffset", swim);
        leg->setStartValue(qreal(-kSwimAmplitude * direction));
        leg->setEndValue(qreal(kSwimAmplitude * direction));
        leg->setDuration(kSwimLegMs);
        leg->setEasingCurve(QEasingCurve::InOutSine);
        swim->addAnimation(leg);
    }
    swim->setLoopCount(-1);
    swim->start();
}

void centreOnScreen(QWidget* window, QWidget* hostWindow) {
    QScreen* screen = hostWindow != nullptr ? hostWindow->screen() : QGuiApplication::primaryScreen();
    if (screen == nullptr) {
        return;
    }
    QRect frame = window->frameGeometry();
    frame.moveCenter(screen->availableGeometry().center());
    window->move(frame.topLeft());
}

} // namespace

void ZorviFtpShellController::dismissOpenPopup() {
    QWidget* window = statusPopupWindow;
    statusPopupWindow = nullptr;
    statusPopupTitle = nullptr;
    statusPopupMessage = nullptr;
    statusPopupProgress = nullptr;
    statusPopupIcon = nullptr;
    if (window != nullptr) {
        window->hide();
        delete window; // also detaches it from the main window
    }
}

void ZorviFtpShellController::setPopupTitle(const QString& title) {
    if (!statusPopupTitle.isNull()) {
        setLineText(statusPopupTitle, title.isNull() ? QStringLiteral("Working...") : title);
        fitPopupToText(statusPopupWindow);
    }
}

void ZorviFtpShellController::setPopupMessage(const QString& message) {
    if (!statusPopupMessage.isNull()) {
        setLineText(statusPopupMessage, message.isNull() ? QString() : message);
        fitPopupToText(statusPopupWindow);
    }
}

void ZorviFtpShellController::showConnectionPopupWithTitle(const QString& title, const QString& message) {
    if (!statusPopupWindow.isNull()) {
        dismissOpenPopup();
    }
    QWidget* window = createConnectionPopupWindow(appIconImage(), title, hostWindow);
    statusPopupTitle = qobject_cast<QLabel*>(findByTag(window, kTitleTag));
    statusPopupMessage = qobject_cast<QLabel*>(findByTag(window, kMessageTag));
    statusPopupProgress = window->findChild<QProgressBar*>();
    statusPopupIcon = qobject_cast<QLabel*>(findByTag(window, kIconTag));
    startSwimmingIcon(statusPopupIcon);

    // Everything is set up before events are pumped: a pending delayed close may end this pop-up then.
    setPopupTitle(title);
    setPopupMessage(message);
    if (!statusPopupProgress.isNull()) {
        statusPopupProgress->setRange(0, 0);
    }
    statusPopupWindow = window;
    centreOnScreen(window, hostWindow);
    window->show();
    window->raise();
    if (hostWindow.isNull()) {
        window->activateWindow();
    }
    centreOnScreen(window, hostWindow);
    pumpPaintEvents();
}

void ZorviFtpShellController::updateConnectionPopupTitle(const QString& title) {
    if (statusPopupTitle.isNull()) {
        return;
    }
    setPopupTitle(title);
    pumpPaintEvents();
}

void ZorviFtpShellController::updateConnectionPopupMessage(const QString& message) {
    if (statusPopupMessage.isNull()) {
        return;
    }
    setPopupMessage(message);
    pumpPaintEvents();
}

void ZorviFtpShellController::closeConnectionPopupWithMessage(const QString& message, bool success) {
    // A failed step ends like a successful one; the message and the banner tell the outcome.
    Q_UNUSED(success);
    closingPopup_ = statusPopupWindow;
    if (!statusPopupProgress.isNull()) {
        statusPopupProgress->setRange(0, 100);
        statusPopupProgress->setValue(100);
    }
    stopSwimmingIcon(statusPopupIcon);
    if (!message.isNull()) {
        updateConnectionPopupMessage(message);
    }
    // Not tied to this pop-up: whatever pop-up is open when the delay ends is closed.
    services_.clock->runAfter(std::chrono::milliseconds(kCloseDelayMs), this, [this] { dismissOpenPopup(); });
}

bool ZorviFtpShellController::popupAwaitsItsOutcome() const {
    return !statusPopupWindow.isNull() && statusPopupWindow != closingPopup_;
}

void ZorviFtpShellController::pumpPaintEvents() {
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

bool ZorviFtpShellController::pumpPaintEventsThrottled() {
    const qint64 now = services_.clock->now().toMSecsSinceEpoch();
    // A clock set back counts as time passed, so the window never stops repainting.
    if (pumpedBefore_ && now >= lastThrottledPumpMs_ && now - lastThrottledPumpMs_ < kThrottleIntervalMs) {
        return false;
    }
    pumpedBefore_ = true;
    lastThrottledPumpMs_ = now;
    pumpPaintEvents();
    return true;
}

} // namespace zorviftp::app

#include "connection_popup.moc"
