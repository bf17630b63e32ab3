// The connection pop-up: what it shows, its sequences of show, update and close with the delayed close
// that ends whatever pop-up is open, and the event pumping that lets the window paint during a request.
#include "controller_fixture.h"
#include "controller_test_environment.h"

#include "app/toolkit/wrapped_text.h"

#include <gtest/gtest.h>

#include <QAbstractAnimation>
#include <QApplication>
#include <QFontMetrics>
#include <QLabel>
#include <QLayout>
#include <QProgressBar>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <chrono>
#include <functional>
#include <memory>
#include <ostream>

namespace {

using zorviftp::app::ManualClock;
using zorviftp::app::ZorviFtpShellController;
using zorviftp::app::testing::TestServices;
using namespace std::chrono_literals;

// Calls the controller's pop-up functions directly and reads the result back from the widgets the
// controller points to. The tests on the fixture have a real main window as the pop-up's parent
// and wait for the delayed close with the event loop running; tests that pin exact times put a
// ManualClock into the services before the controller is made. A close has two steps: the
// finishing look at once, then the removal of whichever pop-up is open when the delay ends. The
// repaint tests count paints and posted tasks without running an event loop of their own between
// the calls, so the pumping must happen inside the controller.
const QString kPopupName = QStringLiteral("ZorviConnectionPopup");

// Waits for the condition while the event loop runs; false when it did not come within the guard time.
bool waitUntil(const std::function<bool()>& condition) {
    // At most 250 waits of 20 ms, about 5 seconds. The condition is asked before each wait, so one
    // that already holds costs no time.
    for (int step = 0; step < 250 && !condition(); ++step) {
        QTest::qWait(20);
    }
    // Asked once more, since the last wait may be the one that made it true.
    return condition();
}

// Searches all widgets of the application instead of the main window's children, so a pop-up
// without a parent, a hidden one, or one the controller no longer points to is counted too.
int popupCount() {
    int count = 0;
    for (QWidget* widget : QApplication::allWidgets()) {
        count += widget->objectName() == kPopupName ? 1 : 0;
    }
    return count;
}

// Looks the animation up by name under the icon's parent. Null means that there is no icon, or
// that the icon is there but no longer has a swim animation; the tests after a close rely on the
// second meaning.
QAbstractAnimation* swimAnimation(ZorviFtpShellController& controller) {
    if (controller.statusPopupIcon.isNull() || controller.statusPopupIcon->parentWidget() == nullptr) {
        return nullptr;
    }
    return controller.statusPopupIcon->parentWidget()->findChild<QAbstractAnimation*>(QStringLiteral("swim"));
}

// Members are destroyed in reverse order: the controller first, then the services, then the
// window. The controller therefore ends while the window that holds its pop-up still exists.
class ConnectionPopup : public ::testing::Test {
protected:
    void SetUp() override {
        window.resize(1000, 700);
        window.show();
        controller = services.makeController();
        // Set before any pop-up is shown, because a pop-up takes its parent from here when it is
        // made.
        controller->hostWindow = &window;
    }

    QWidget window;
    TestServices services;
    std::unique_ptr<ZorviFtpShellController> controller;
};

TEST_F(ConnectionPopup, ShowsAFloatingFramelessWindowAboveTheMainWindow) {
    controller->showConnectionPopupWithTitle(QStringLiteral("Connecting"),
                                             QStringLiteral("Resolving files.example.org:22 via sftp..."));

    QWidget* popup = controller->statusPopupWindow;
    ASSERT_NE(popup, nullptr);
    EXPECT_TRUE(popup->isVisible());
    EXPECT_EQ(popup->parentWidget(), &window);
    EXPECT_TRUE(popup->windowFlags().testFlag(Qt::FramelessWindowHint));
    // windowType() leaves out hint bits such as the frameless one, so it can be compared for
    // equality while the hint needs its own test above.
    EXPECT_EQ(popup->windowType(), Qt::Tool);
    EXPECT_EQ(popup->size(), QSize(420, 186));
    EXPECT_EQ(controller->statusPopupTitle->text(), QStringLiteral("Connecting"));
    EXPECT_EQ(controller->statusPopupMessage->text(),
              QStringLiteral("Resolving files.example.org:22 via sftp..."));
    EXPECT_EQ(controller->statusPopupTitle->property("tag").toInt(), 1001);
    EXPECT_EQ(controller->statusPopupMessage->property("tag").toInt(), 1002);
    EXPECT_EQ(controller->statusPopupIcon->property("tag").toInt(), 1000);
    EXPECT_FALSE(controller->statusPopupIcon->pixmap().isNull());
    EXPECT_EQ(controller->statusPopupIcon->size(), QSize(56, 56));
    // Indeterminate busy bar and a swimming icon.
    EXPECT_EQ(controller->statusPopupProgress->minimum(), 0);
    // A Qt progress bar whose minimum and maximum are both 0 shows a busy indicator instead of a
    // value.
    EXPECT_EQ(controller->statusPopupProgress->maximum(), 0);
    QAbstractAnimation* swim = swimAnimation(*controller);
    ASSERT_NE(swim, nullptr);
    EXPECT_EQ(swim->state(), QAbstractAnimation::Running);
    // -1 makes a Qt animation loop until it is stopped.
    EXPECT_EQ(swim->loopCount(), -1);
    EXPECT_EQ(swim->duration(), 1800); // 0.9 s each way
    // Elements in their order from the top: icon, title, message, bar.
    const auto top = [popup](QWidget* element) { return element->mapTo(popup, QPoint(0, 0)).y(); };
    // Positions are mapped into the pop-up first, because y() counts from an element's own parent
    // and the elements need not share one.
    EXPECT_LT(top(controller->statusPopupIcon), top(controller->statusPopupTitle));
    EXPECT_LT(top(controller->statusPopupTitle), top(controller->statusPopupMessage));
    EXPECT_LT(top(controller->statusPopupMessage), top(controller->statusPopupProgress));
}

// Moves the animation to chosen times by hand, so the measured positions do not depend on how fast
// the test runs.
TEST_F(ConnectionPopup, TheIconSwimsAroundItsRestingPlaceAndReturnsThereWhenStopped) {
    controller->showConnectionPopupWithTitle(QStringLiteral("Connecting"), QString());
    QLabel* icon = controller->statusPopupIcon;
    QAbstractAnimation* swim = swimAnimation(*controller);
    ASSERT_NE(swim, nullptr);
    // The resting place centres the icon in its parent: in a parent 156 wide, the icon of 56 would
    // rest at x = 50.
    const int rest = (icon->parentWidget()->width() - icon->width()) / 2;
    int leftmost = rest;
    int rightmost = rest;
    // Steps of 150 ms give 13 samples and land exactly on 0, 900 and 1800, the ends of the two 0.9
    // s halves, so a turning point there is not stepped over.
    for (int time = 0; time <= 1800; time += 150) {
        swim->setCurrentTime(time);
        leftmost = qMin(leftmost, icon->x());
        rightmost = qMax(rightmost, icon->x());
    }
    EXPECT_EQ(leftmost, rest - 32);
    EXPECT_EQ(rightmost, rest + 32);

    // The close stops the swimming at once but leaves the pop-up up for its delay, so `icon` can
    // still be read below.
    controller->closeConnectionPopupWithMessage(QString(), true);
    EXPECT_EQ(swimAnimation(*controller), nullptr);
    EXPECT_EQ(icon->x(), rest);
}

TEST_F(ConnectionPopup, MissingTitleShowsWorkingAndMissingMessageShowsNothing) {
    controller->showConnectionPopupWithTitle(QString(), QString());
    EXPECT_EQ(controller->statusPopupTitle->text(), QStringLiteral("Working..."));
    EXPECT_EQ(controller->statusPopupMessage->text(), QString());

    controller->updateConnectionPopupTitle(QStringLiteral("Uploading"));
    controller->updateConnectionPopupMessage(QStringLiteral("Uploading 50% (1024 / 2048 bytes)"));
    EXPECT_EQ(controller->statusPopupTitle->text(), QStringLiteral("Uploading"));
    EXPECT_EQ(controller->statusPopupMessage->text(), QStringLiteral("Uploading 50% (1024 / 2048 bytes)"));
    // An empty title falls back to the default on update just as on show; it does not keep
    // "Uploading". An empty message clears the line, whereas an empty message given to the close
    // keeps the last text.
    controller->updateConnectionPopupTitle(QString());
    controller->updateConnectionPopupMessage(QString());
    EXPECT_EQ(controller->statusPopupTitle->text(), QStringLiteral("Working..."));
    EXPECT_EQ(controller->statusPopupMessage->text(), QString());
}

TEST_F(ConnectionPopup, TwoShowsInARowLeaveOnePopupWithTheSecondTexts) {
    controller->showConnectionPopupWithTitle(QStringLiteral("Connecting"), QStringLiteral("first"));
    // A QPointer turns null when its widget is deleted, so the check below proves that the second
    // show deleted the first pop-up and did not merely hide it.
    QPointer<QWidget> first = controller->statusPopupWindow;
    controller->showConnectionPopupWithTitle(QStringLiteral("Refreshing"), QStringLiteral("second"));

    EXPECT_TRUE(first.isNull());
    EXPECT_EQ(popupCount(), 1);
    EXPECT_EQ(controller->statusPopupTitle->text(), QStringLiteral("Refreshing"));
    EXPECT_EQ(controller->statusPopupMessage->text(), QStringLiteral("second"));
    EXPECT_TRUE(controller->statusPopupWindow->isVisible());
}

// `label` becomes part of the test's name; `shownWhileFinishing` is what the message line must
// read between the close call and the removal of the pop-up.
struct CloseCase {
    const char* label;
    QString message;
    bool success;
    QString shownWhileFinishing;
};

// GoogleTest finds this overload by the argument's type and prints the label in its output instead
// of the raw bytes of the struct.
void PrintTo(const CloseCase& value, std::ostream* out) {
    *out << value.label;
}

class ConnectionPopupClose : public ConnectionPopup, public ::testing::WithParamInterface<CloseCase> {};

TEST_P(ConnectionPopupClose, FillsTheBarShowsTheFinalTextAndClosesAfterTheDelay) {
    const CloseCase& param = GetParam();
    controller->showConnectionPopupWithTitle(QStringLiteral("Connecting"), QStringLiteral("Resolving..."));
    // Gives the message line a text newer than the one from the show, so the case without a
    // message can tell which of the two is kept.
    controller->updateConnectionPopupMessage(QStringLiteral("Opening session for files.example.org..."));
    controller->closeConnectionPopupWithMessage(param.message, param.success);

    // Finishing: same look for success and failure.
    ASSERT_FALSE(controller->statusPopupWindow.isNull());
    // The range 0 to 100 replaces the busy range 0 to 0; without it the bar could not be shown as
    // full.
    EXPECT_EQ(controller->statusPopupProgress->maximum(), 100);
    EXPECT_EQ(controller->statusPopupProgress->value(), 100);
    EXPECT_EQ(swimAnimation(*controller), nullptr);
    EXPECT_EQ(controller->statusPopupMessage->text(), param.shownWhileFinishing);
    // Pumping runs timers that are already due, so a close posted without a delay would remove the
    // pop-up here.
    controller->pumpPaintEvents();
    EXPECT_FALSE(controller->statusPopupWindow.isNull()) << "closed before its delay";

    ASSERT_TRUE(waitUntil([this] { return controller->statusPopupWindow.isNull(); }));
    // The labels, the bar and the icon go with the pop-up, and the controller must not keep a
    // pointer to any of them.
    EXPECT_TRUE(controller->statusPopupTitle.isNull());
    EXPECT_TRUE(controller->statusPopupMessage.isNull());
    EXPECT_TRUE(controller->statusPopupProgress.isNull());
    EXPECT_TRUE(controller->statusPopupIcon.isNull());
    EXPECT_EQ(popupCount(), 0);
}

// The third case passes a null message, which leaves the text of the last update standing. The
// labels are used as test names, so they may hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, ConnectionPopupClose,
    ::testing::Values(CloseCase{"Success", QStringLiteral("Connected to files.example.org."), true,
                                QStringLiteral("Connected to files.example.org.")},
                      CloseCase{"Failure", QStringLiteral("Connect failed: sftp connect: login denied"),
                                false, QStringLiteral("Connect failed: sftp connect: login denied")},
                      CloseCase{"NoMessageKeepsTheLastText", QString(), true,
                                QStringLiteral("Opening session for files.example.org...")}),
    [](const ::testing::TestParamInfo<CloseCase>& info) { return std::string(info.param.label); });

TEST_F(ConnectionPopup, APopupShownSoonAfterACloseIsEndedByThatClose) {
    controller->showConnectionPopupWithTitle(QStringLiteral("Disconnecting"), QStringLiteral("first"));
    controller->closeConnectionPopupWithMessage(QStringLiteral("Disconnected successfully."), true);
    // Replaces the first pop-up while its close is still waiting. Showing a new pop-up does not
    // cancel that wait.
    controller->showConnectionPopupWithTitle(QStringLiteral("Connecting"), QStringLiteral("second"));
    // Watches this very widget, so the wait below ends when the second pop-up is deleted and not
    // at the replacement of the first.
    QPointer<QWidget> second = controller->statusPopupWindow;
    ASSERT_FALSE(second.isNull());
    EXPECT_EQ(controller->statusPopupTitle->text(), QStringLiteral("Connecting"));
    EXPECT_EQ(controller->statusPopupProgress->maximum(), 0) << "the new pop-up runs its busy bar";

    // The second pop-up was never asked to close, yet the first request's delayed step ends it.
    EXPECT_TRUE(waitUntil([&second] { return second.isNull(); }));
    EXPECT_TRUE(controller->statusPopupWindow.isNull());
    EXPECT_EQ(popupCount(), 0);
}

// A long reply with a path that has nowhere to break: the pop-up keeps its width, wraps the message whole
// and grows downwards to show it; a short message brings back the usual height.
TEST_F(ConnectionPopup, ALongMessageWrapsWholeAndThePopupGrowsToShowIt) {
    QString path = QStringLiteral("/srv/");
    // The path starts with 5 characters and each round adds 24, so nine rounds reach 221, which is
    // then cut to 200. It holds no space at which plain word wrapping could break it.
    while (path.size() < 200) {
        path += QStringLiteral("LongFolderName0123456789");
    }
    path.truncate(200);
    QString message = QStringLiteral("Opening ") + path + QStringLiteral(" failed: ");
    while (message.size() < 600) {
        message += QStringLiteral("the server closed the data connection early; ");
    }
    controller->showConnectionPopupWithTitle(QStringLiteral("Listing"), QStringLiteral("Working..."));
    controller->updateConnectionPopupMessage(message);
    QWidget* popup = controller->statusPopupWindow;
    ASSERT_NE(popup, nullptr);
    // Applies a pending layout now; no event loop runs here to do it before the sizes are read.
    popup->layout()->activate();
    QLabel* line = controller->statusPopupMessage;
    EXPECT_TRUE(line->wordWrap());
    // The label's text may hold extra wrap points, so they are taken out before it is compared
    // with the message that was passed in.
    EXPECT_EQ(zorviftp::app::withoutWrapPoints(line->text()), message);
    EXPECT_EQ(popup->width(), 420);
    EXPECT_GT(popup->height(), 186);
    // Measures the text apart from the label, with a height so large that only the width limits
    // it. A piece that cannot be broken would make this rectangle wider than the line, so the
    // width check shows that the long path really wraps.
    const QRect wrapped =
        QFontMetrics(line->font())
            .boundingRect(QRect(0, 0, line->width(), 100000), Qt::TextWordWrap, line->text());
    EXPECT_LE(wrapped.width(), line->width());
    // A label lower than the height its wrapped text needs would cut off the last lines.
    EXPECT_GE(line->height(), line->heightForWidth(line->width()));
    // The bar stays below the text, inside the pop-up.
    EXPECT_LE(line->mapTo(popup, QPoint(0, line->height())).y(),
              controller->statusPopupProgress->mapTo(popup, QPoint(0, 0)).y());
    EXPECT_LE(controller->statusPopupProgress->mapTo(popup, QPoint(0, 0)).y() +
                  controller->statusPopupProgress->height(),
              popup->height());

    // The growth must be undone by the next short message, not last for the life of the pop-up.
    controller->updateConnectionPopupMessage(QStringLiteral("Done."));
    EXPECT_EQ(popup->size(), QSize(420, 186));
}

TEST_F(ConnectionPopup, UpdatesAndClosesWithoutAPopupDoNothing) {
    controller->updateConnectionPopupTitle(QStringLiteral("Uploading"));
    controller->updateConnectionPopupMessage(QStringLiteral("Uploading 10% (1 / 10 bytes)"));
    controller->closeConnectionPopupWithMessage(QStringLiteral("Transfer completed."), true);
    EXPECT_TRUE(controller->statusPopupWindow.isNull());
    // 800 ms is well above the 600 ms delay that the clock test below pins down.
    QTest::qWait(800); // past the delayed close, which finds nothing to close
    EXPECT_TRUE(controller->statusPopupWindow.isNull());
    EXPECT_EQ(popupCount(), 0);
}

TEST(ConnectionPopupClock, TheDelayedCloseRunsOnTheInjectedClockAfterSixHundredMilliseconds) {
    TestServices services;
    auto clock = std::make_shared<ManualClock>();
    // Put into the services before makeController(), so that the controller is built with this
    // clock.
    services.clock = clock;
    auto controller = services.makeController();
    controller->showConnectionPopupWithTitle(QStringLiteral("Refreshing"), QString());
    controller->closeConnectionPopupWithMessage(QStringLiteral("Refresh complete."), true);

    // 599 ms must leave the pop-up open and 1 ms more must end it, which fixes the delay at
    // exactly 600 ms. No event loop runs in between, so the close and the deletion both happen
    // within advance().
    clock->advance(599ms);
    EXPECT_FALSE(controller->statusPopupWindow.isNull());
    clock->advance(1ms);
    EXPECT_TRUE(controller->statusPopupWindow.isNull());
    EXPECT_EQ(popupCount(), 0);
}

TEST(ConnectionPopupClock, WithoutAMainWindowThePopupStandsAlone) {
    TestServices services;
    // `hostWindow` is left unset here, so the pop-up has no parent to take and becomes a window of
    // its own.
    auto controller = services.makeController();
    controller->showConnectionPopupWithTitle(QStringLiteral("Connecting"), QStringLiteral("alone"));
    ASSERT_FALSE(controller->statusPopupWindow.isNull());
    EXPECT_EQ(controller->statusPopupWindow->parentWidget(), nullptr);
    EXPECT_TRUE(controller->statusPopupWindow->isVisible());
}

// A widget that counts how often it was painted.
class PaintCounter final : public QWidget {
public:
    int paints = 0;

protected:
    // Draws nothing; the count is all that is needed.
    void paintEvent(QPaintEvent*) override { ++paints; }
};

TEST(RepaintDuringRequests, PumpingPaintsAndRunsDueTimersAndPostedTasks) {
    TestServices services;
    auto controller = services.makeController();
    PaintCounter widget;
    widget.resize(200, 100);
    widget.show();
    // The first paint after show() is waited for, so that it is not mistaken for the one asked for
    // below.
    ASSERT_TRUE(waitUntil([&widget] { return widget.paints > 0; }));

    const int paintsBefore = widget.paints;
    bool taskRan = false;
    // A zero timer is due at the next round of event handling, so it stands both for a due timer
    // and for a posted task.
    QTimer::singleShot(0, &widget, [&taskRan] { taskRan = true; });
    // update() only asks for a paint later; the count can rise once something handles events.
    widget.update();
    controller->pumpPaintEvents(); // as a blocking request would, without returning to the event loop
    EXPECT_GT(widget.paints, paintsBefore);
    EXPECT_TRUE(taskRan);
}

// Counts the paint events that reach the pop-up's widgets, application-wide.
class PopupPaintWatcher final : public QObject {
public:
    int paints = 0;

protected:
    // Sees every event of the application while installed. window() leads from a label or bar
    // inside the pop-up to the pop-up itself, so paints of its children count as well.
    bool eventFilter(QObject* watched, QEvent* event) override {
        // Null for objects that are not widgets, which also receive events.
        auto* widget = qobject_cast<QWidget*>(watched);
        if (event->type() == QEvent::Paint && widget != nullptr &&
            widget->window()->objectName() == kPopupName) {
            ++paints;
        }
        // False lets the event go on to its receiver; true would swallow the paint being counted.
        return false;
    }
};

TEST(RepaintDuringRequests, ShowingAndUpdatingThePopupPaintsItBeforeReturning) {
    TestServices services;
    auto controller = services.makeController();
    PopupPaintWatcher watcher;
    qApp->installEventFilter(&watcher);

    // No event loop runs between these calls, as during a blocking request.
    controller->showConnectionPopupWithTitle(QStringLiteral("Connecting"), QStringLiteral("Resolving..."));
    // Taken between the two calls, so the update has to cause a paint of its own and cannot pass
    // on those of the show.
    const int afterShow = watcher.paints;
    EXPECT_GT(afterShow, 0);
    controller->updateConnectionPopupMessage(QStringLiteral("Opening session for files.example.org..."));
    EXPECT_GT(watcher.paints, afterShow);
    qApp->removeEventFilter(&watcher);
}

TEST(RepaintDuringRequests, TransferProgressPumpsAtMostTwentyTimesASecond) {
    TestServices services;
    auto clock = std::make_shared<ManualClock>();
    services.clock = clock;
    auto controller = services.makeController();
    int tasksRun = 0;
    // Each call queues one zero timer, so `tasksRun` tells how many queued tasks a pump has run.
    const auto postTask = [&tasksRun] { QTimer::singleShot(0, qApp, [&tasksRun] { ++tasksRun; }); };

    postTask();
    // The first call pumps at once, although the clock has not moved: there is no earlier pump to
    // keep a distance from.
    EXPECT_TRUE(controller->pumpPaintEventsThrottled());
    EXPECT_EQ(tasksRun, 1);

    // Queued once and left waiting through two refused calls, at 10 ms and 40 ms, until the pump
    // at 50 ms runs it. One pump every 50 ms is 20 a second.
    postTask();
    clock->advance(10ms);
    EXPECT_FALSE(controller->pumpPaintEventsThrottled());
    clock->advance(30ms);
    EXPECT_FALSE(controller->pumpPaintEventsThrottled());
    EXPECT_EQ(tasksRun, 1) << "pumped too soon";

    clock->advance(10ms); // 50 ms after the last pump
    EXPECT_TRUE(controller->pumpPaintEventsThrottled());
    EXPECT_EQ(tasksRun, 2);
}

} // namespace
