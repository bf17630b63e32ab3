// The real main window for tests: the controller with test services (scripted dialogs that fail the test
// on any unexpected question, an in-memory keyring and user defaults, a scripted folder chooser, a
// capturing system log) and the window built by buildMainWindow, shown on the offscreen platform.
#pragma once

#include "app/controller/shell_controller.h"
#include "app/panes/file_pane_controller.h"
#include "app/shell/main_window_builder.h"
#include "app/panes/pane_views.h"
#include "app/toolkit/scripted_dialogs.h"
#include "app/toolkit/wrapped_text.h"
#include "support/pane_rows.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QMainWindow>
#include <QTableView>
#include <QTest>

#include <memory>
#include <ostream>

// Readable failure messages for texts.
inline void PrintTo(const QString& text, std::ostream* os) {
    *os << '"' << text.toStdString() << '"';
}

namespace zorviftp::app::testing {

class ShellWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        prepareApplication(*qApp);
        dialogs->setFailureHandler([](const QString& message) { ADD_FAILURE() << message.toStdString(); });
    }

    void TearDown() override {
        shell.window.reset();
        controller.reset();
    }

    [[nodiscard]] ShellControllerServices services() const {
        ShellControllerServices result;
        result.dialogs = dialogs;
        result.credentialStore = credentials;
        result.folderChooser = folderChooser;
        result.systemLog = systemLog;
        result.userDefaults = userDefaults;
        return result;
    }

    // Builds the controller and the window as start-up does, then shows the window and lets the queued
    // start-up work (the divider placement) run.
    void buildAndShow() {
        controller = std::make_unique<ZorviFtpShellController>(services());
        shell = buildMainWindow(*controller);
        window()->show();
        window()->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window()));
        settle();
    }

    // Runs the event loop until what is posted now (and the divider placement after the first showing)
    // has run.
    static void settle() {
        for (int turn = 0; turn < 3; ++turn) {
            QCoreApplication::sendPostedEvents();
            QCoreApplication::processEvents();
        }
    }

    [[nodiscard]] QMainWindow* window() const { return shell.window.get(); }
    [[nodiscard]] QRect geometryIn(const QWidget* widget, const QWidget* ancestor) const {
        return QRect(widget->mapTo(ancestor, QPoint(0, 0)), widget->size());
    }
    [[nodiscard]] QString statusText() const {
        // Without the invisible break points the banner puts into words too long to wrap.
        return controller->statusLabel.isNull() ? QString()
                                                : withoutWrapPoints(controller->statusLabel->text());
    }

    std::shared_ptr<ScriptedDialogs> dialogs = std::make_shared<ScriptedDialogs>();
    std::shared_ptr<MemoryCredentialStore> credentials = std::make_shared<MemoryCredentialStore>();
    std::shared_ptr<ScriptedFolderChooser> folderChooser = std::make_shared<ScriptedFolderChooser>();
    std::shared_ptr<CapturingSystemLog> systemLog = std::make_shared<CapturingSystemLog>();
    std::shared_ptr<MemoryUserDefaults> userDefaults = std::make_shared<MemoryUserDefaults>();
    std::unique_ptr<ZorviFtpShellController> controller;
    ShellWindow shell;
};

// Counts the pop-ups of connects shown: every connect opens one titled "Connecting".
class PopupCounter final : public QObject {
public:
    PopupCounter() { qApp->installEventFilter(this); }
    ~PopupCounter() override { qApp->removeEventFilter(this); }
    PopupCounter(const PopupCounter&) = delete;
    PopupCounter& operator=(const PopupCounter&) = delete;

    int shown = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show && watched->objectName() == u"ZorviConnectionPopup") {
            const auto* title = watched->findChild<QLabel*>(QStringLiteral("statusPopupTitle"));
            shown += title != nullptr && title->text() == u"Connecting" ? 1 : 0;
        }
        return false;
    }
};

// The centre of a table row on the table's viewport.
[[nodiscard]] inline QPoint rowCentre(const QTableView& table, int row) {
    return table.visualRect(table.model()->index(row, 0)).center();
}

} // namespace zorviftp::app::testing
