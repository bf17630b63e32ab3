// The main window as start-up builds it: sizes, the rules of the button row and the gutter, the queue
// table, the hidden transfer path holders, the controller's properties, and the menus with their
// shortcuts and actions.
#include "shell_window_fixture.h"

#include "app/toolkit/appearance.h"

#include "app/panes/pane_views.h"
#include "app/shell/main_menu.h"

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QSplitter>
#include <QTemporaryDir>
#include <QTimer>

namespace zorviftp::app::testing {
namespace {

using MainWindowTest = ShellWindowTest;

// Checks the window twice, at its opening size and after it was asked to become far too small. The
// expected sizes come from the shell's constants; the figures for the parts inside are written out
// here.
TEST_F(MainWindowTest, OpensAt1360By740AndCannotShrinkBelow840By520) {
    buildAndShow();
    EXPECT_EQ(shell.content->size(), QSize(kMainWindowWidth, kMainWindowHeight));
    EXPECT_EQ(window()->windowTitle(), "ZorviFtp");
    // The transfer area gets its 260 points while there is room; the panes take the rest.
    EXPECT_EQ(shell.transferArea->height(), 260);
    EXPECT_GT(shell.paneSplit->height(), 260);

    // resize() keeps a widget within its minimum size, so asking for 300 by 200 must end at
    // exactly the minimum.
    window()->resize(300, 200);
    // Layouts are applied through events, so the parts are measured only after settle().
    settle();
    EXPECT_EQ(shell.content->size(), QSize(kMainWindowMinimumWidth, kMainWindowMinimumHeight));

    // Even at the smallest size the window holds two panes of 220 points and a gutter of 40 between them.
    EXPECT_GE(shell.leftContainer->width(), 220);
    EXPECT_GE(shell.rightContainer->width(), 220);
    // The parts have different parents, so their rectangles are brought into the coordinates of
    // the content widget before they are compared.
    const QRect gutter = geometryIn(shell.centerGutter, shell.content);
    EXPECT_GE(gutter.width(), 40);
    EXPECT_LE(geometryIn(shell.leftContainer, shell.content).right(), gutter.left());
    EXPECT_GE(geometryIn(shell.rightContainer, shell.content).left(), gutter.right());
    EXPECT_GE(shell.paneSplit->height(), 220);
    EXPECT_GE(shell.transferArea->height(), 140);
}

TEST_F(MainWindowTest, DisconnectTakesNoRoomSoRefreshFollowsConnect) {
    buildAndShow();
    QPushButton* connect = controller->connectButton;
    QPushButton* disconnect = controller->disconnectButton;
    QPushButton* refresh = controller->refreshButton;
    // The pointers are used right below. ASSERT ends the test here if one is null, where EXPECT
    // would go on and crash.
    ASSERT_TRUE(connect && disconnect && refresh);
    EXPECT_FALSE(disconnect->isVisible());
    EXPECT_FALSE(disconnect->isEnabled());
    // Being hidden is not enough: a layout can keep room for a hidden widget. The width of 0 and
    // the position of Refresh below show that no gap remains.
    EXPECT_EQ(disconnect->width(), 0);

    const QRect connectRect = geometryIn(connect, shell.content);
    const QRect refreshRect = geometryIn(refresh, shell.content);
    // QRect::right() is the last column inside the rectangle, so the next free column is one
    // further. A button at 14 that is 100 wide ends at 113, the next column is 114, and 8 points
    // of spacing put its neighbour at 122.
    EXPECT_EQ(refreshRect.left(), connectRect.right() + 1 + 8);
    EXPECT_EQ(refreshRect.center().y(), connectRect.center().y());
    EXPECT_EQ(connectRect.left(), 14);

    // The rest of the row, in order, 8 points apart; the quiet Report Bug button stands apart at the end.
    const QList<QPushButton*> row = {refresh, controller->openSavedConnectionButton,
                                     controller->saveConnectionButton};
    // Starts at 1 because each button is measured against the one before it. The failure message
    // names the button that is out of place.
    for (int i = 1; i < row.size(); ++i) {
        EXPECT_EQ(geometryIn(row[i], shell.content).left(),
                  geometryIn(row[i - 1], shell.content).right() + 1 + 8)
            << row[i]->text().toStdString();
    }
}

TEST_F(MainWindowTest, ButtonsShowTheirWholeTitleAndAnImage) {
    buildAndShow();
    const QList<QPushButton*> buttons = {controller->connectButton, controller->refreshButton,
                                         controller->openSavedConnectionButton,
                                         controller->saveConnectionButton, controller->reportBugButton};
    for (QPushButton* button : buttons) {
        EXPECT_FALSE(button->icon().isNull()) << button->text().toStdString();
        // sizeHint() is the width the style wants for the icon and the whole title, so a narrower
        // button would cut its text.
        EXPECT_GE(button->width(), button->sizeHint().width()) << button->text().toStdString();
    }
    // The arrows have no text, so the icon is all that tells them apart, and their size is fixed
    // instead of following a title.
    for (QPushButton* arrow : {shell.centerUploadButton, shell.centerDownloadButton}) {
        EXPECT_FALSE(arrow->icon().isNull());
        EXPECT_TRUE(arrow->text().isEmpty());
        EXPECT_EQ(arrow->size(), QSize(34, 44));
        EXPECT_TRUE(arrow->isEnabled());
    }
    EXPECT_FALSE(controller->clearQueueButton->icon().isNull());
    EXPECT_EQ(controller->clearQueueButton->size(), QSize(28, 24));
}

TEST_F(MainWindowTest, CentreArrowsSitInTheGutterBetweenThePanesWithoutOverlapping) {
    buildAndShow();
    const QRect gutter = geometryIn(shell.centerGutter, shell.content);
    // Exact equality on both sides: the gutter starts in the column after the left container and
    // the right container starts in the column after the gutter, with no gap and no shared column.
    EXPECT_EQ(gutter.left(), geometryIn(shell.leftContainer, shell.content).right() + 1);
    EXPECT_EQ(gutter.right() + 1, geometryIn(shell.rightContainer, shell.content).left());
    EXPECT_EQ(gutter.top(), geometryIn(shell.paneSplit, shell.content).top());
    EXPECT_EQ(gutter.height(), shell.paneSplit->height());

    // geometry() is relative to the buttons' parent. It is compared with the gutter's width and
    // passed to its hitTest() as it is, so this test relies on the buttons being direct children
    // of the gutter.
    const QRect upload = shell.centerUploadButton->geometry();
    const QRect download = shell.centerDownloadButton->geometry();
    EXPECT_EQ(upload.center().x(), download.center().x());
    EXPECT_NEAR(upload.center().x(), shell.centerGutter->width() / 2, 1);
    // The centres are 52 points apart and each button is 44 high, which leaves 8 points between
    // them. The tolerance of 1 takes up the rounding of center().
    EXPECT_NEAR(download.center().y() - upload.center().y(), 52, 1);
    EXPECT_FALSE(upload.intersects(download));
    // The gutter answers only for its buttons: a press between them reaches what lies beneath.
    EXPECT_EQ(shell.centerGutter->hitTest(upload.center()), shell.centerUploadButton);
    // Two points below the gutter's top edge, in the same column as the button. nullptr means that
    // the gutter claims nothing there.
    EXPECT_EQ(shell.centerGutter->hitTest(QPoint(upload.center().x(), 2)), nullptr);
}

// Moving the divider 10 points to the right gives 10 to the left side and takes 10 from the right
// one, so the widths differ by 20: of 1300 points, 660 and 640. The point of tolerance covers an
// odd total.
TEST_F(MainWindowTest, PaneDividerIsPlacedTenPointsRightOfTheMiddleOnceShown) {
    buildAndShow();
    const int left = shell.leftContainer->width();
    const int right = shell.rightContainer->width();
    EXPECT_NEAR(left - right, 20, 1);
    // The panes' views keep an 18-point strip on the gutter's side.
    const QWidget* localView = controller->localPane->view();
    const QWidget* remoteView = controller->remotePane->view();
    EXPECT_EQ(geometryIn(localView, shell.leftContainer).left(), 0);
    // A container 660 wide whose view ends in column 641 leaves 660 - 641 - 1 = 18 free columns.
    // On the remote side the strip comes first, so there it is simply the view's left edge.
    EXPECT_EQ(shell.leftContainer->width() - geometryIn(localView, shell.leftContainer).right() - 1, 18);
    EXPECT_EQ(geometryIn(remoteView, shell.rightContainer).left(), 18);
}

TEST_F(MainWindowTest, QueueTableHasTitledColumnsAcrossTheWholeArea) {
    buildAndShow();
    QTableView* table = controller->queueTable;
    ASSERT_NE(table, nullptr);
    // The table shows the data source itself with no sorting or filtering model between them, so a
    // row number in the view is also a row number in the data source.
    EXPECT_EQ(table->model(), controller->queueTableDataSource.data());
    EXPECT_TRUE(table->horizontalHeader()->isVisible());
    EXPECT_FALSE(table->verticalHeader()->isVisible());
    EXPECT_TRUE(table->alternatingRowColors()); // the panes' soft stripes
    // The view paints every second row with the palette's AlternateBase, so the stripes match the
    // panes only if this palette entry holds their colour.
    EXPECT_EQ(table->palette().color(QPalette::AlternateBase), rowStripeColor(1));
    EXPECT_EQ(table->verticalHeader()->defaultSectionSize(), 24);
    // Identifiers and titles differ: the column "file" is titled "Name" and "status" is titled
    // "State". Code looks columns up by identifier, so a title can change without breaking it,
    // while the order of both lists must stay the same.
    const QStringList identifiers = {"direction", "file",     "size",   "progress",
                                     "speed",     "timeLeft", "status", "reason"};
    EXPECT_EQ(ZorviQueueTableDataSource::columnIdentifiers(), identifiers);
    const QStringList titles = {"Direction", "Name",      "Size",  "Progress",
                                "Speed",     "Time left", "State", "Reason"};
    QHeaderView* header = table->horizontalHeader();
    for (int column = 0; column < titles.size(); ++column) {
        EXPECT_EQ(table->model()->headerData(column, Qt::Horizontal).toString(), titles.at(column));
        EXPECT_GT(header->sectionSize(column), 0) << column;
    }
    // The reason takes the rest of the width: the rows end where the table does, at any window width.
    for (const int width : {kMainWindowWidth, 1800}) {
        // The second width is well beyond the opening size, so a last column of fixed width would
        // fail here even if it happened to fit at first.
        window()->resize(width, window()->height());
        settle();
        const int last = int(titles.size()) - 1;
        // Start plus size of the last column is where the rows end. With eight titles the last
        // index is 7.
        EXPECT_EQ(header->sectionPosition(last) + header->sectionSize(last), table->viewport()->width())
            << width;
        // Without this check a narrow table in a wide area could still pass the one above. The 30
        // points leave room for margins and the frame.
        EXPECT_GT(table->viewport()->width(), shell.transferArea->width() - 30) << width;
    }
    EXPECT_EQ(table->model()->rowCount(), 0);
    EXPECT_EQ(controller->queueSummary->text(), "No transfers");
    // With an empty queue no button has anything to act on, but each keeps its place in the
    // transfer area, so the row doesn't shift when jobs arrive.
    for (QPushButton* button :
         {controller->cancelJobsButton.data(), controller->pauseJobsButton.data(),
          controller->resumeJobsButton.data(), controller->retryJobsButton.data(),
          controller->removeFinishedJobsButton.data(), controller->clearQueueButton.data()}) {
        ASSERT_NE(button, nullptr);
        EXPECT_FALSE(button->isEnabled()) << button->objectName().toStdString();
        EXPECT_TRUE(button->isVisible()) << button->objectName().toStdString();
        EXPECT_TRUE(shell.transferArea->isAncestorOf(button)) << button->objectName().toStdString();
    }
}

// The two buttons are hidden, yet other code still reaches them through the controller, so their
// texts and their owner are checked like those of visible ones.
TEST_F(MainWindowTest, TheHiddenTransferButtonsExistButAreNeverShownAndNoFieldHoldsTransferPaths) {
    buildAndShow();
    ASSERT_TRUE(controller->uploadButton && controller->downloadButton);
    EXPECT_EQ(controller->uploadButton->text(), "Upload");
    EXPECT_EQ(controller->downloadButton->text(), "Download");
    // A transfer takes its paths from the panes: no hidden field carries them.
    EXPECT_EQ(window()->findChild<QLineEdit*>(QStringLiteral("localTransferField")), nullptr);
    EXPECT_EQ(window()->findChild<QLineEdit*>(QStringLiteral("remoteTransferField")), nullptr);
    for (QWidget* holder : {static_cast<QWidget*>(controller->uploadButton.data()),
                            static_cast<QWidget*>(controller->downloadButton.data())}) {
        EXPECT_FALSE(holder->isVisible()) << holder->objectName().toStdString();
        // window() returns the topmost ancestor, and for a widget without a parent the widget
        // itself. Equality therefore proves that the button hangs somewhere below the main window.
        EXPECT_EQ(holder->window(), window()); // owned by the window, so it lives as long as the window
    }
}

TEST_F(MainWindowTest, EveryControlIsHandedToTheController) {
    buildAndShow();
    EXPECT_EQ(controller->hostWindow.data(), window());
    // Start-up leaves this pointer empty, and the test holds it to that.
    EXPECT_TRUE(controller->queueLog.isNull());
    ASSERT_NE(controller->localPane, nullptr);
    ASSERT_NE(controller->remotePane, nullptr);
    EXPECT_FALSE(controller->localPane->isRemote());
    EXPECT_TRUE(controller->remotePane->isRemote());

    // Pairs each control with its expected object name. Lookups by name, such as findChild() in
    // the form test below, depend on these names, so renaming a widget breaks more than this
    // table.
    const struct {
        QWidget* control;
        const char* name;
    } controls[] = {
        {controller->hostField, "hostField"},
        {controller->portField, "portField"},
        {controller->protocolField, "protocolField"},
        {controller->userField, "userField"},
        {controller->secretField, "secretField"},
        {controller->connectButton, "connectButton"},
        {controller->disconnectButton, "disconnectButton"},
        {controller->refreshButton, "refreshButton"},
        {controller->saveConnectionButton, "saveConnectionButton"},
        {controller->openSavedConnectionButton, "openSavedConnectionButton"},
        {controller->reportBugButton, "reportBugButton"},
        {controller->statusBanner, "statusBanner"},
        {controller->statusLabel, "statusLabel"},
        {controller->connectionStatusLight, "connectionStatusLight"},
        {controller->connectionStatusText, "connectionStatusText"},
        {controller->queueSummary, "queueSummary"},
        {controller->queueTable, "queueTable"},
        {controller->clearQueueButton, "clearQueueButton"},
        {controller->cancelJobsButton, "cancelJobsButton"},
        {controller->pauseJobsButton, "pauseJobsButton"},
        {controller->resumeJobsButton, "resumeJobsButton"},
        {controller->retryJobsButton, "retryJobsButton"},
        {controller->removeFinishedJobsButton, "removeFinishedJobsButton"},
    };
    for (const auto& entry : controls) {
        ASSERT_NE(entry.control, nullptr) << entry.name;
        EXPECT_EQ(entry.control->objectName(), entry.name);
        EXPECT_EQ(entry.control->window(), window()) << entry.name;
        // One comparison covers both cases: the right side is false for Disconnect, which must be
        // hidden, and true for every other control, which must be visible.
        EXPECT_EQ(entry.control->isVisible(), entry.control != controller->disconnectButton) << entry.name;
    }
}

TEST_F(MainWindowTest, ConnectionFormStartsEmptyOnFtpPort21) {
    buildAndShow();
    EXPECT_TRUE(controller->hostField->text().isEmpty());
    EXPECT_EQ(controller->userField->placeholderText(), "optional");
    EXPECT_EQ(controller->secretField->placeholderText(), ""); // an empty password is asked for, not optional
    EXPECT_EQ(controller->secretField->echoMode(), QLineEdit::Password);
    EXPECT_EQ(controller->portField->text(), "21");
    // alignment() is a set of flags that may also hold a vertical part, so the right flag is
    // tested with & and not by equality.
    EXPECT_TRUE(controller->portField->alignment() & Qt::AlignRight);
    QComboBox* protocol = controller->protocolField;
    // itemText() gives an empty text for an index that doesn't exist, so the count is settled
    // first. The order matters too, as the first item is the one selected at start.
    ASSERT_EQ(protocol->count(), 4);
    EXPECT_EQ(protocol->itemText(0), "ftp");
    EXPECT_EQ(protocol->itemText(1), "ftps");
    EXPECT_EQ(protocol->itemText(2), "sftp");
    EXPECT_EQ(protocol->itemText(3), "ftps-implicit");
    EXPECT_EQ(protocol->currentText(), "ftp");
    // 84 wide, or wider so that the longest name shows whole.
    EXPECT_GE(protocol->width(), 84);
    EXPECT_GE(protocol->width(), protocol->sizeHint().width());

    // Each text is "object name:width". "hostField:280" is split at the colon into the name to
    // find and the number 280.
    const QStringList widths = {"hostField:280", "userField:170", "secretField:165", "portField:60"};
    for (const QString& entry : widths) {
        const QString name = entry.section(':', 0, 0);
        const auto* field = shell.content->findChild<QWidget*>(name);
        ASSERT_NE(field, nullptr) << name.toStdString();
        EXPECT_EQ(field->width(), entry.section(':', 1).toInt()) << name.toStdString();
    }
    EXPECT_EQ(controller->connectionStatusText->text(), "Disconnected");
}

TEST_F(MainWindowTest, MenusHoldTheirItemsAndShortcutsInOrder) {
    buildAndShow();
    QStringList menuTitles;
    for (QAction* action : window()->menuBar()->actions()) {
        menuTitles << action->text();
    }
    EXPECT_EQ(menuTitles, QStringList({"File", "Edit", "View", "Connection", "Transfer", "Help"}));

    // Turns a menu into one text per item: the title, a space and the shortcut. An item without a
    // shortcut therefore ends in a space, as in "Log ", and a separator is "-". PortableText
    // spells the keys the same way on every platform and in every language.
    const auto describe = [](const QMenu* menu) {
        QStringList items;
        for (const QAction* action : menu->actions()) {
            items << (action->isSeparator()
                          ? QString("-")
                          : action->text() + " " + action->shortcut().toString(QKeySequence::PortableText));
        }
        return items;
    };
    const MainMenuItems& menu = shell.menu;
    EXPECT_EQ(describe(menu.fileMenu),
              QStringList({"Open Local Folder Ctrl+O", "Save Connection Ctrl+S",
                           "Open Saved Connection Ctrl+Shift+O", "Import Connections... ", "-",
                           "Refresh Panes Ctrl+R", "-", "Quit Ctrl+Q"}));
    EXPECT_EQ(describe(menu.editMenu),
              QStringList({"Undo Ctrl+Z", "Redo Ctrl+Shift+Z", "-", "Cut Ctrl+X", "Copy Ctrl+C",
                           "Paste Ctrl+V", "Select All Ctrl+A", "-", "Preferences... Ctrl+,"}));
    EXPECT_EQ(describe(menu.connectionMenu),
              QStringList({"Connect Ctrl+Shift+C", "Disconnect Ctrl+Shift+D"}));
    EXPECT_EQ(describe(menu.transferMenu), QStringList({"Upload Ctrl+U", "Download Ctrl+Shift+U"}));
    EXPECT_EQ(describe(menu.viewMenu), QStringList({"Log ", "Transfer Queue ", "Show Hidden Files Ctrl+H"}));
    // The text of an item doesn't show whether it can be ticked, so this is checked apart from the
    // list.
    EXPECT_TRUE(menu.showHiddenFiles->isCheckable());
    EXPECT_EQ(describe(menu.helpMenu),
              QStringList({"Keyboard Shortcuts ", "Report Bug... ", "-", "About ZorviFtp "}));

    // Nothing validates the items: each action checks the state itself.
    for (const QMenu* each : {menu.fileMenu, menu.editMenu, menu.viewMenu, menu.connectionMenu,
                              menu.transferMenu, menu.helpMenu}) {
        for (const QAction* action : each->actions()) {
            EXPECT_TRUE(action->isEnabled()) << action->text().toStdString();
        }
    }
}

TEST_F(MainWindowTest, OpenLocalFolderFromTheShortcutAndFromThePaneButtonListsTheChosenFolder) {
    QTemporaryDir first;
    QTemporaryDir second;
    ASSERT_TRUE(first.isValid() && second.isValid());
    // The answers are used in this order, the first for the shortcut and the second for the
    // button. Each holds the path followed by a line break, and the pane's path matches only if
    // that break was removed.
    folderChooser->enqueue({true, 0, QFile::encodeName(first.path()) + "\n", {}, {}});
    folderChooser->enqueue({true, 0, QFile::encodeName(second.path()) + "\n", {}, {}});
    buildAndShow();

    QTest::keyClick(window(), Qt::Key_O, Qt::ControlModifier);
    // canonicalPath() resolves symbolic links on both sides, as a temporary folder may be reached
    // through one. It is empty for a folder that doesn't exist, so a wrong path can't match the
    // real one.
    EXPECT_EQ(QDir(controller->localPane->pathValue()).canonicalPath(), QDir(first.path()).canonicalPath());

    QTest::mouseClick(controller->localPane->openFolderButton(), Qt::LeftButton);
    EXPECT_EQ(QDir(controller->localPane->pathValue()).canonicalPath(), QDir(second.path()).canonicalPath());
    // Two start folders mean that both ways went through the chooser, once each.
    EXPECT_EQ(folderChooser->startFolders().size(), 2);
}

TEST_F(MainWindowTest, EditCommandsGoToTheFocusedField) {
    buildAndShow();
    QLineEdit* host = controller->hostField;
    QLineEdit* user = controller->userField;
    host->setFocus();
    // Keyboard focus may arrive only after some events, and the edit commands go to the focused
    // widget, so the test waits for it here and after each later change of focus.
    ASSERT_TRUE(QTest::qWaitFor([&] { return host->hasFocus(); }));
    QTest::keyClicks(host, "example.org");

    shell.menu.selectAll->trigger();
    EXPECT_EQ(host->selectedText(), "example.org");
    // Copy leaves the text and its selection in place, so Cut still has something to remove. Both
    // put the same text on the clipboard, where the Paste further down finds it.
    shell.menu.copy->trigger();
    shell.menu.cut->trigger();
    EXPECT_TRUE(host->text().isEmpty());
    // Undo takes back the cut in one step and Redo repeats it. The clipboard isn't changed by
    // either, so it still holds "example.org" for the other field.
    shell.menu.undo->trigger();
    EXPECT_EQ(host->text(), "example.org");
    shell.menu.redo->trigger();
    EXPECT_TRUE(host->text().isEmpty());

    user->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return user->hasFocus(); }));
    shell.menu.paste->trigger();
    EXPECT_EQ(user->text(), "example.org");

    // A control without the command is skipped for the first one up the chain that has it; nothing has
    // "cut" above a table, so the command does nothing there.
    QTableView* table = controller->localPane->tableView();
    table->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return table->hasFocus(); }));
    shell.menu.selectAll->trigger();
    // Select All works on the table as well. Counting selected rows against the model's rows shows
    // that none was left out.
    EXPECT_EQ(table->selectionModel()->selectedRows().size(), table->model()->rowCount());
    EXPECT_FALSE(detail::sendEditCommand("cut"));
}

// Both tests pass when the event loop returns; a loop that never ends fails them by the test's time-out.
TEST_F(MainWindowTest, QuitFromTheMenuEndsTheEventLoop) {
    buildAndShow();
    // With the application's own rule switched off, closing a window can't end the loop, so only
    // the Quit command can make exec() return.
    QApplication::setQuitOnLastWindowClosed(false);
    // The key press has to wait until exec() runs, because quitting has no effect before the loop
    // has started. A timer of 0 fires on the loop's first round.
    QTimer::singleShot(0, shell.menu.quit,
                       [this] { QTest::keyClick(window(), Qt::Key_Q, Qt::ControlModifier); });
    EXPECT_EQ(QApplication::exec(), 0);
}

TEST_F(MainWindowTest, ClosingTheMainWindowEndsTheEventLoop) {
    buildAndShow();
    // Not the application's own rule for the last window: the controller, as the window's delegate, ends it.
    QApplication::setQuitOnLastWindowClosed(false);
    QTimer::singleShot(0, window(), [this] { window()->close(); });
    EXPECT_EQ(QApplication::exec(), 0);
    // The window object belongs to the fixture's set-up and still exists after the loop, so it can
    // be asked whether it is hidden.
    EXPECT_FALSE(window()->isVisible());
}

} // namespace
} // namespace zorviftp::app::testing
