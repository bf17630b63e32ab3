// The File, View and Help menus of the real window: Quit closes it, the View items show and hide the
// log panel and the transfer queue, Help lists the shortcuts and reports a bug, and the log panel keeps
// what the program logs, bounded, copyable and read-only.
#include "shell_window_fixture.h"

#include "app/shell/log_panel.h"
#include "app/shell/shortcuts_help.h"
#include "core/connection_address.h"
#include "logging/logger.h"

#include <QAction>
#include <QClipboard>
#include <QFrame>
#include <QLabel>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>

namespace zorviftp::app::testing {
namespace {

using WindowMenusTest = ShellWindowTest;

// Quit is pressed from inside a running event loop, because a quit requested before exec() starts
// would have no effect. If the shortcut failed to end the loop, exec() would not return and the
// test would hang instead of failing.
TEST_F(WindowMenusTest, FileQuitClosesTheWindowAndEndsTheEventLoop) {
    buildAndShow();
    // With this off, closing the last window no longer ends the loop by itself, so exec()
    // returning shows that Quit ends it.
    QApplication::setQuitOnLastWindowClosed(false);
    // The zero timer is queued here but fires only once exec() below is processing events.
    QTimer::singleShot(0, window(), [this] { QTest::keyClick(window(), Qt::Key_Q, Qt::ControlModifier); });
    EXPECT_EQ(QApplication::exec(), 0);
    EXPECT_FALSE(window()->isVisible());
}

TEST_F(WindowMenusTest, ViewItemsShowAndHideTheLogAndTheQueue) {
    buildAndShow();
    ASSERT_NE(shell.logPanel, nullptr);
    EXPECT_FALSE(shell.logPanel->isVisible());
    EXPECT_TRUE(shell.transferArea->isVisible());

    // Each item toggles on trigger. The log starts hidden and the queue visible, so a first
    // trigger shows the one and hides the other, and the second round below restores both.
    shell.menu.showLog->trigger();
    EXPECT_TRUE(shell.menu.showLog->isChecked());
    EXPECT_TRUE(shell.logPanel->isVisible());
    // A widget can be visible and still have no height, so the height is checked as well.
    EXPECT_GT(shell.logPanel->height(), 0);

    shell.menu.showTransferQueue->trigger();
    EXPECT_FALSE(shell.transferArea->isVisible());
    EXPECT_TRUE(shell.logPanel->isVisible());

    shell.menu.showLog->trigger();
    shell.menu.showTransferQueue->trigger();
    EXPECT_FALSE(shell.logPanel->isVisible());
    EXPECT_TRUE(shell.transferArea->isVisible());
}

TEST_F(WindowMenusTest, KeyboardShortcutsListsThePaneKeysAndEveryMenuShortcut) {
    QStringList shown;
    // The answer is queued before the item is triggered. Its callback reads the labels out of the
    // dialog's accessory widget, and the list it fills is examined afterwards.
    ScriptedAnswer close;
    close.expectedTitle = QStringLiteral("Keyboard Shortcuts");
    close.button = 0;
    close.onAccessory = [&shown](QWidget* accessory) {
        for (const QLabel* label : accessory->findChildren<QLabel*>()) {
            shown << label->text();
        }
    };
    dialogs->answer(close);
    buildAndShow();
    shell.menu.keyboardShortcuts->trigger();
    // Fatal on failure, since front() on an empty list would be undefined.
    ASSERT_EQ(dialogs->asked().size(), 1u);
    EXPECT_EQ(dialogs->asked().front().buttons, QStringList({"Close"}));
    for (const char* expected : {"Return", "Backspace or Alt+Up", "Delete", "F2", "F5 or Ctrl+R", "Ctrl+A",
                                 "Tab", "Alt+Left / Alt+Right", "Ctrl+Q", "File > Quit", "Ctrl+Shift+C",
                                 "Connection > Connect", "Edit > Copy"}) {
        EXPECT_TRUE(shown.contains(QString::fromUtf8(expected))) << expected;
    }
    // Each menu shortcut appears once, next to its item.
    const std::vector<detail::ShortcutRow> rows = detail::keyboardShortcutRows(window()->menuBar());
    // A row holds the key text first and the "Menu > Item" title second, so the search goes by
    // title and the key is compared after it.
    const auto quit = std::find_if(
        rows.begin(), rows.end(), [](const detail::ShortcutRow& row) { return row.second == "File > Quit"; });
    ASSERT_NE(quit, rows.end());
    // NativeText spells the keys as the platform does, so the expected text is built the same way
    // instead of being written out.
    EXPECT_EQ(quit->first, QKeySequence(Qt::CTRL | Qt::Key_Q).toString(QKeySequence::NativeText));
}

TEST_F(WindowMenusTest, ReportBugIsAHelpItemAndAQuietButton) {
    dialogs->pressButton(1, QStringLiteral("Report Bug")); // "Cancel"
    buildAndShow();
    shell.menu.reportBug->trigger();
    EXPECT_TRUE(statusText().endsWith("Bug report canceled.")) << statusText().toStdString();
    // Flat and at the far right of the button row, after every connection button.
    QPushButton* reportBug = controller->reportBugButton;
    EXPECT_TRUE(reportBug->isFlat());
    // Both rectangles are taken relative to the window so that their edges can be compared. With
    // the save button's right edge at 500, the bug button has to start at 601 or later.
    EXPECT_GT(geometryIn(reportBug, window()).left(),
              geometryIn(controller->saveConnectionButton, window()).right() + 100);
}

TEST_F(WindowMenusTest, TheLogPanelFollowsTheLoggerMaskedReadOnlyAndCopyable) {
    buildAndShow();
    detail::SessionLogPanel* panel = shell.logPanel;
    QPlainTextEdit* text = panel->textView();
    EXPECT_TRUE(text->isReadOnly());
    EXPECT_TRUE(text->textInteractionFlags() & Qt::TextSelectableByMouse);

    // Two routes lead into the panel: the controller's own message and the global logger. The
    // second line also has its level put in front and only the password's value masked, with the
    // words around it kept.
    controller->logMessage("Remote list failed: example reason");
    logging::Logger::global().warning("login with password=hunter2 refused");
    EXPECT_TRUE(text->toPlainText().contains("Remote list failed: example reason"));
    EXPECT_TRUE(text->toPlainText().contains("Warning: login with password=******* refused"));
    EXPECT_FALSE(text->toPlainText().contains("hunter2"));

    // Emptied first, so that text left from earlier cannot satisfy the comparison. The copy is
    // also checked before Clear, while the panel still has lines to copy.
    QApplication::clipboard()->clear();
    QTest::mouseClick(panel->copyAllButton(), Qt::LeftButton);
    EXPECT_EQ(QApplication::clipboard()->text(), text->toPlainText());

    QTest::mouseClick(panel->clearButton(), Qt::LeftButton);
    EXPECT_TRUE(text->toPlainText().isEmpty());
}

TEST_F(WindowMenusTest, TheLogPanelKeepsOnlyTheNewestLines) {
    detail::SessionLogPanel panel;
    // Counting starts from an empty view, so text already there cannot shift the line numbers
    // expected below.
    panel.textView()->clear();
    for (int line = 0; line < detail::kSessionLogLineLimit + 25; ++line) {
        panel.appendLine(QStringLiteral("line %1").arg(line));
    }
    EXPECT_EQ(panel.textView()->blockCount(), detail::kSessionLogLineLimit);
    EXPECT_TRUE(panel.textView()->toPlainText().startsWith("line 25\n"));
    EXPECT_TRUE(panel.textView()->toPlainText().endsWith(
        QStringLiteral("line %1").arg(detail::kSessionLogLineLimit + 24)));
}

// An address without a user is an anonymous login, tried at once; nothing listens on port 1 of the
// loopback address, so the attempt ends in the connect failure, and the form keeps the address.
TEST_F(WindowMenusTest, AnAddressWithoutAUserConnectsAtOnce) {
    buildAndShow();
    std::string problem;
    const auto address = core::parseConnectionAddress("ftps://127.0.0.1:1/pub", problem);
    ASSERT_TRUE(address.has_value()) << problem;
    // A marker text: the last check sees that the attempt replaced it.
    controller->setStatusText(QStringLiteral("before"), false);
    controller->openConnectionAddress(*address);
    // Waits up to ten seconds for the status pop-up to be gone, so the checks below see the
    // outcome of the attempt.
    ASSERT_TRUE(QTest::qWaitFor([this] { return controller->statusPopupWindow.isNull(); }, 10000));
    EXPECT_EQ(controller->protocolField->currentText(), "ftps");
    EXPECT_EQ(controller->hostField->text(), "127.0.0.1");
    EXPECT_EQ(controller->portField->text(), "1");
    // The anonymous login leaves the user field empty; no name is filled in for it.
    EXPECT_EQ(controller->userField->text(), "");
    EXPECT_EQ(controller->session, nullptr);
    EXPECT_EQ(controller->statusLabel->property("statusKind").toString(), "error")
        << statusText().toStdString();
    EXPECT_FALSE(statusText().endsWith("before"));
}

} // namespace
} // namespace zorviftp::app::testing
