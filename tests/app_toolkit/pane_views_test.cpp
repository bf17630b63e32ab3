// The pane views under the offscreen platform: the table's right-click selection rule and context menu,
// the path field's double-click action, row painting, the split divider and the overlay gutter that lets
// every press but those on its buttons through to the split beneath.
#include "app/panes/pane_views.h"
#include "app/toolkit/appearance.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QTest>

#include <memory>
#include <set>

namespace {

using namespace zorviftp::app;

// selectedRows() reports a row only when all its columns are selected, so a partly selected row
// would be absent here. The set makes the result independent of the order of selection.
std::set<int> selectedRows(const QTableView& table) {
    std::set<int> rows;
    for (const QModelIndex& index : table.selectionModel()->selectedRows()) {
        rows.insert(index.row());
    }
    return rows;
}

class PaneTableTest : public ::testing::Test {
protected:
    // Clicks and grabbed pixels depend on real geometry, so the table must be exposed before a
    // test starts; a failed ASSERT here keeps the test body from running.
    void SetUp() override {
        model.setColumnCount(3);
        for (int row = 0; row < 5; ++row) {
            model.appendRow({new QStandardItem(QString("file-%1.txt").arg(row)), new QStandardItem("12 KB"),
                             new QStandardItem("2024-05-17")});
        }
        table.setModel(&model);
        // The height must leave empty space under the five rows, since pointInRow(-1) aims 20
        // pixels below the last one.
        table.resize(420, 300);
        table.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&table));
    }

    // Clearing first makes the selection exactly the given rows, and an empty set leaves none. The
    // Rows flag widens the index in column 0 to the full row, which selectedRows() needs in order
    // to see it.
    void select(const std::set<int>& rows) {
        table.clearSelection();
        for (int row : rows) {
            table.selectionModel()->select(model.index(row, 0),
                                           QItemSelectionModel::Select | QItemSelectionModel::Rows);
        }
    }

    // The result is in viewport coordinates, not the table's, whose origin lies above the header.
    // With rows 30 high and no scrolling, row -1 gives y = 120 + 30 + 20 = 170.
    QPoint pointInRow(int row) const {
        if (row < 0) { // below the last row
            return QPoint(40, table.rowViewportPosition(4) + table.rowHeight(4) + 20);
        }
        return table.visualRect(model.index(row, 0)).center();
    }

    // Declared before the table so that it is destroyed after it: the view never outlives the
    // model it shows.
    QStandardItemModel model;
    ZorviPaneTableView table;
};

struct RightClickCase {
    const char* name;
    std::set<int> before;
    int clickedRow; // -1: below the last row
    std::set<int> after;
};

TEST_F(PaneTableTest, RightClickSelectsTheRowUnderThePointerUnlessItIsSelected) {
    const RightClickCase cases[] = {
        {"outside the selection", {1, 2}, 4, {4}},
        {"nothing selected", {}, 0, {0}},
        {"inside a multiple selection", {1, 2, 3}, 2, {1, 2, 3}},
        {"below the last row", {1}, -1, {1}},
        {"below the last row, nothing selected", {}, -1, {}},
    };
    // select() replaces the whole selection each time, so no case depends on the one before it.
    for (const RightClickCase& c : cases) {
        SCOPED_TRACE(c.name);
        select(c.before);
        QTest::mouseClick(table.viewport(), Qt::RightButton, {}, pointInRow(c.clickedRow));
        // A click on an unselected row replaces the selection, as {1, 2} becomes {4}; a click
        // inside it keeps every row, and one on empty space changes nothing.
        EXPECT_EQ(selectedRows(table), c.after);
    }
    // A left click keeps the table's usual behaviour.
    select({1, 2});
    QTest::mouseClick(table.viewport(), Qt::LeftButton, {}, pointInRow(2));
    // The contrast with the right button: a left click on row 2 drops row 1, where a right click
    // would have kept both.
    EXPECT_EQ(selectedRows(table), std::set<int>({2}));
}

TEST_F(PaneTableTest, ContextMenuOpensAfterTheSelectionFollowedTheRightClick) {
    QMenu menu("Pane Actions");
    menu.addAction("Upload");
    table.setContextMenu(&menu);
    std::set<int> selectionWhenShown;
    // aboutToShow fires just before the menu appears, so the copy taken here proves the order of
    // events; the selection read at the end would not.
    QObject::connect(&menu, &QMenu::aboutToShow, [&] { selectionWhenShown = selectedRows(table); });
    // Row 3 is left out on purpose, so the click below has to change the selection.
    select({0, 1});

    // A press through the window, as the system delivers it, followed by its context-menu event.
    const QPoint inRow3 = table.viewport()->mapTo(&table, pointInRow(3));
    // The press enters at the native window, whose coordinates are the table's, hence the mapping
    // from the viewport above.
    QTest::mousePress(table.windowHandle(), Qt::RightButton, {}, inRow3);
    QContextMenuEvent contextMenu(QContextMenuEvent::Mouse, pointInRow(3),
                                  table.viewport()->mapToGlobal(pointInRow(3)));
    // sendEvent returns only after the handler has run, so the menu can be checked without
    // waiting. It must still be open by then, which means that opening it may not block until a
    // choice is made.
    QApplication::sendEvent(table.viewport(), &contextMenu);
    QTest::mouseRelease(table.windowHandle(), Qt::RightButton, {}, inRow3);

    EXPECT_TRUE(menu.isVisible());
    EXPECT_EQ(selectionWhenShown, std::set<int>({3}));
    menu.close();
}

// Pixel colour in the middle of a row's empty right end, as painted on screen.
QColor rowColour(ZorviPaneTableView& table, int row, int dy = -1) {
    const QImage image = table.viewport()->grab().toImage();
    const int top = table.rowViewportPosition(row);
    // A negative dy means the middle of the row, any other value counts down from its top line.
    // For a row at 60 with height 30, the default reads y = 75 and dy = 0 reads y = 60.
    const int y = dy < 0 ? top + table.rowHeight(row) / 2 : top + dy;
    return image.pixelColor(table.viewport()->width() - 4, y);
}

// A margin of 2 per channel absorbs the rounding of blended colours.
void expectColour(const QColor& actual, int red, int green, int blue) {
    EXPECT_NEAR(actual.red(), red, 2);
    EXPECT_NEAR(actual.green(), green, 2);
    EXPECT_NEAR(actual.blue(), blue, 2);
}

TEST_F(PaneTableTest, RowsAreStripedAndASelectedRowShowsTheTranslucentBlueOverItsStripe) {
    // The last column keeps its own width, so the strip at the right edge that rowColour() samples
    // lies past the cell text.
    table.horizontalHeader()->setStretchLastSection(false);
    select({2, 3});

    // The shared stripes, and the translucent selection fill over them.
    const auto expectShown = [](const QColor& actual, const QColor& wanted) {
        expectColour(actual, wanted.red(), wanted.green(), wanted.blue());
    };
    // The usual source-over blend onto an opaque stripe, worked out separately from the painting
    // code. A fill channel of 0.8 at alpha 0.5 over a stripe of 0.1 gives 0.45.
    const auto selectedOver = [](const QColor& stripe) {
        const QColor fill = selectionFillColor();
        const double alpha = fill.alphaF();
        return QColor::fromRgbF(fill.redF() * alpha + stripe.redF() * (1 - alpha),
                                fill.greenF() * alpha + stripe.greenF() * (1 - alpha),
                                fill.blueF() * alpha + stripe.blueF() * (1 - alpha));
    };
    expectShown(rowColour(table, 0), rowStripeColor(0));
    expectShown(rowColour(table, 1), rowStripeColor(1));
    // Rows 2 and 3 have different stripes, so checking both shows that the fill lets the stripe
    // through instead of covering it.
    expectShown(rowColour(table, 2), selectedOver(rowStripeColor(2)));
    expectShown(rowColour(table, 3), selectedOver(rowStripeColor(3)));
    // The selection is inset by one point: the row's top line keeps its stripe.
    expectShown(rowColour(table, 2, 0), rowStripeColor(2));
    // Below the last row nothing is striped.
    const QImage image = table.viewport()->grab().toImage();
    EXPECT_EQ(image.pixelColor(10, pointInRow(-1).y()), table.viewport()->palette().color(QPalette::Base));

    // The selection is not touched again, so the bare stripes expected next can only come from
    // switching the highlight off.
    table.setSelectionHighlightEnabled(false);
    expectShown(rowColour(table, 2), rowStripeColor(2));
    expectShown(rowColour(table, 3), rowStripeColor(3));
}

TEST(PaneRowViewTest, StripesCountFromTheTopRow) {
    EXPECT_EQ(ZorviPaneRowView(0).stripeColor(), rowStripeColor(0));
    EXPECT_EQ(ZorviPaneRowView(1).stripeColor(), rowStripeColor(1));
    EXPECT_NE(ZorviPaneRowView(0).stripeColor(), ZorviPaneRowView(1).stripeColor());
    // Stripes repeat every two rows: 4 is even and looks like row 0, 7 is odd and looks like row
    // 1.
    EXPECT_EQ(ZorviPaneRowView(4).stripeColor(), ZorviPaneRowView(0).stripeColor());
    EXPECT_EQ(ZorviPaneRowView(7).stripeColor(), ZorviPaneRowView(1).stripeColor());
}

// ---- the path field ---------------------------------------------------------------------------------

struct DoubleClickCase {
    const char* name;
    bool withTarget;
    bool withAction;
    bool expectAction;
};

TEST(PathFieldTest, DoubleClickCallsTheActionInsteadOfEditingWhenTargetAndActionAreSet) {
    const DoubleClickCase cases[] = {
        {"target and action", true, true, true},
        {"action without target", false, true, false},
        {"target without action", true, false, false},
    };
    for (const DoubleClickCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A new field for each case, so that a target or action set earlier cannot carry over.
        ZorviPathField field;
        field.setText("/home/ann/projects");
        field.resize(300, 24);
        field.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&field));
        // A plain QObject is enough, because the action is called with the field and not with the
        // target.
        QObject target;
        std::vector<ZorviPathField*> calls;
        if (c.withTarget) {
            field.setDoubleClickTarget(&target);
        }
        if (c.withAction) {
            field.setDoubleClickAction([&calls](ZorviPathField* f) { calls.push_back(f); });
        }

        // The point must lie on the text, or the field's own double-click would have no word to
        // select in the cases without an action.
        QTest::mouseDClick(&field, Qt::LeftButton, {}, QPoint(40, 12));

        EXPECT_EQ(calls.size(), c.expectAction ? 1u : 0u);
        if (c.expectAction) {
            EXPECT_EQ(calls.front(), &field);
        }
        // The field's own double-click selects the word under the pointer; the action replaces it.
        EXPECT_EQ(field.hasSelectedText(), !c.expectAction);
        EXPECT_EQ(field.text(), "/home/ann/projects");
    }
}

TEST(PathFieldTest, ASingleClickStartsEditingAsUsual) {
    ZorviPathField field;
    QObject target;
    int calls = 0;
    field.setDoubleClickTarget(&target);
    field.setDoubleClickAction([&calls](ZorviPathField*) { ++calls; });
    field.setText("/tmp");
    field.show();
    // Typing and hasFocus() need an active window; being exposed, as in the test above, is not
    // enough here.
    field.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&field));

    QTest::mouseClick(&field, Qt::LeftButton, {}, QPoint(5, 10));
    QTest::keyClicks(&field, "x");

    EXPECT_EQ(calls, 0);
    EXPECT_TRUE(field.hasFocus());
    // Where the x lands depends on the font and the click position, so only a change of the text
    // is checked, not the result.
    EXPECT_NE(field.text(), "/tmp");
}

// ---- the split and the overlay ----------------------------------------------------------------------

// A window like the work area: the pane split with two panes and, above its divider, the overlay gutter
// with one arrow button.
class GutterTest : public ::testing::Test {
protected:
    void SetUp() override {
        window.resize(600, 300);
        QPalette background = window.palette();
        // A loud colour that no pane or divider uses, so any place left unpainted can be
        // recognised in a grabbed image.
        background.setColor(QPalette::Window, QColor(200, 0, 200));
        window.setPalette(background);
        window.setAutoFillBackground(true);

        split = new ZorviPaneSplitView(Qt::Horizontal, &window);
        split->setGeometry(0, 0, 600, 300);
        for (int i = 0; i < 2; ++i) {
            auto* pane = new QWidget(split);
            pane->setMinimumWidth(100);
            split->addWidget(pane);
        }
        // Two panes of 280 and the divider of 40 fill the 600 pixels exactly. The minimum width of
        // 100 leaves both sides room for the drags in the tests.
        split->setSizes({280, 280});

        // Created after the split and with the same parent, so it stacks above it. The window owns
        // all these widgets through their parents, which is why the fixture deletes none of them.
        overlay = new ZorviPaneOverlayView(&window);
        arrow = new QPushButton(overlay);
        arrow->setFixedSize(34, 44);
        label = new QLabel("→", arrow); // a view inside the button belongs to the button
        label->setGeometry(8, 10, 18, 20);

        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        placeOverlay();
    }

    void placeOverlay() {
        // The divider's geometry is reliable only once the window is shown, so SetUp() calls this
        // last. Handle 1 is the one between the panes; QSplitter keeps handle 0 hidden.
        overlay->setGeometry(split->handle(1)->geometry());
        // With an overlay of 40 by 300 and a button of 34 by 44, the button lands at (3, 128).
        arrow->move((overlay->width() - arrow->width()) / 2, (overlay->height() - arrow->height()) / 2);
        overlay->raise();
        // Lets pending layout and move events run, so that the overlay knows the button's new
        // place before a test clicks.
        QApplication::processEvents();
    }

    QPoint inWindow(const QPoint& overlayPoint) const { return overlay->mapTo(&window, overlayPoint); }

    QWidget window;
    ZorviPaneSplitView* split = nullptr;
    ZorviPaneOverlayView* overlay = nullptr;
    QPushButton* arrow = nullptr;
    QLabel* label = nullptr;
};

TEST_F(GutterTest, DividerIsFortyPointsWithTwoDarkStripsAndAClearMiddle) {
    EXPECT_EQ(split->handleWidth(), 40);
    EXPECT_EQ(split->dividerThickness(), 40);
    QWidget* divider = split->handle(1);
    ASSERT_NE(qobject_cast<ZorviPaneSplitHandle*>(divider), nullptr);
    EXPECT_EQ(divider->width(), 40);

    // The overlay lies over the divider, so it is hidden to grab only what the divider itself
    // paints.
    overlay->hide();
    const QImage image = window.grab().toImage();
    const int left = divider->x();
    const int y = 20; // above the arrow button
    // The samples sit on both ends of each zone: offsets 0 to 4 and 35 to 39 are dark, 5 to 34 are
    // clear, which makes 5 + 30 + 5 = 40.
    for (int x : {left, left + 4, left + 35, left + 39}) {
        expectColour(image.pixelColor(x, y), 5, 5, 5);
    }
    for (int x : {left + 5, left + 20, left + 34}) {
        EXPECT_EQ(image.pixelColor(x, y), QColor(200, 0, 200)) << x - left;
    }
}

TEST_F(GutterTest, OnlyItsButtonsAnswerTheHitTest) {
    const QPoint buttonCentre = arrow->geometry().center();
    EXPECT_EQ(overlay->hitTest(buttonCentre), arrow);
    // The label's geometry is relative to the button, so the button's position is added to get
    // overlay coordinates: (16, 19) + (3, 128) = (19, 147).
    EXPECT_EQ(overlay->hitTest(label->geometry().center() + arrow->pos()), arrow);
    EXPECT_EQ(overlay->hitTest(QPoint(overlay->width() / 2, 10)), nullptr);
    EXPECT_EQ(overlay->hitTest(QPoint(2, overlay->height() - 5)), nullptr);
}

TEST_F(GutterTest, AClickOnTheButtonReachesIt) {
    QSignalSpy clicked(arrow, &QPushButton::clicked);
    // The click goes to the native window, so Qt has to find the receiver through the stacked
    // widgets. Sent straight to the button, it would pass even if the overlay blocked it.
    QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {}, inWindow(arrow->geometry().center()));
    EXPECT_EQ(clicked.count(), 1);
}

TEST_F(GutterTest, APressBesideTheButtonsReachesTheDividerSoItStillDrags) {
    QSignalSpy clicked(arrow, &QPushButton::clicked);
    const int before = split->sizes().at(0);
    // Halfway across the gutter but at y = 20, well above the button, which starts at y = 128.
    const QPoint start = inWindow(QPoint(overlay->width() / 2, 20));

    QTest::mousePress(window.windowHandle(), Qt::LeftButton, {}, start);
    QTest::mouseMove(window.windowHandle(), start + QPoint(30, 0));
    QTest::mouseRelease(window.windowHandle(), Qt::LeftButton, {}, start + QPoint(30, 0));

    // The pane must grow by exactly the distance dragged, from 280 to 310, which leaves the other
    // at 250 and above its minimum.
    EXPECT_EQ(split->sizes().at(0), before + 30);
    EXPECT_EQ(clicked.count(), 0);
}

TEST_F(GutterTest, ThePassThroughFollowsTheButtonsAsTheyMoveAndGo) {
    // Taken before the move: the centre is at y = 149, while the moved button covers only 10 to
    // 53, so this spot becomes free.
    const QPoint oldCentre = arrow->geometry().center();
    arrow->move(arrow->x(), 10);
    QApplication::processEvents();
    EXPECT_EQ(overlay->hitTest(arrow->geometry().center()), arrow);

    // Where the button was, a press now drags the divider.
    const int before = split->sizes().at(0);
    const QPoint start = inWindow(oldCentre);
    QTest::mousePress(window.windowHandle(), Qt::LeftButton, {}, start);
    QTest::mouseMove(window.windowHandle(), start - QPoint(25, 0));
    QTest::mouseRelease(window.windowHandle(), Qt::LeftButton, {}, start - QPoint(25, 0));
    EXPECT_EQ(split->sizes().at(0), before - 25);

    // With its only button hidden, the gutter lets everything through.
    placeOverlay();
    // The drag has shifted the divider by 25, so the overlay was first placed over it again;
    // otherwise the points below would miss the divider.
    arrow->hide();
    QApplication::processEvents();
    // With this attribute Qt passes over the widget and its children when it looks for the
    // receiver of a mouse event.
    EXPECT_TRUE(overlay->testAttribute(Qt::WA_TransparentForMouseEvents));
    const int beforeHidden = split->sizes().at(0);
    // The very centre, where the button would take the press if it were still shown.
    const QPoint middle = inWindow(QPoint(overlay->width() / 2, overlay->height() / 2));
    QTest::mousePress(window.windowHandle(), Qt::LeftButton, {}, middle);
    QTest::mouseMove(window.windowHandle(), middle + QPoint(10, 0));
    QTest::mouseRelease(window.windowHandle(), Qt::LeftButton, {}, middle + QPoint(10, 0));
    EXPECT_EQ(split->sizes().at(0), beforeHidden + 10);
}

} // namespace
