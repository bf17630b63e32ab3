// app_shell_screenshot_tour OUTPUT_DIR: the pictures of the user guide. Not a test: scripts/screenshot.sh
// runs it under Xvfb against the demo server, in the demo's profile (its saved connection is loaded into
// the form at start). It builds the real window with the real controller and dialogs, drives it through
// its own controls like a user, and writes:
//   main-window.png                the window at start
//   connected.png                  connected, with the server's listing
//   queue-after-folder-upload.png  after uploading a folder with the right arrow
//   conflict-prompt.png            the question when the folder is uploaded again
//   log-panel.png                  the session's log (View > Log)
//   permissions.png                the permissions of the uploaded folder
//   keyboard-shortcuts.png         Help > Keyboard Shortcuts
//   saved-connections.png          the saved-connection picker
#include "support/pane_rows.h"
#include "app/controller/shell_controller.h"
#include "app/panes/file_pane_controller.h"
#include "app/shell/main_window_builder.h"
#include "app/panes/pane_views.h"
#include "app/toolkit/alert_dialog.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPushButton>
#include <QScreen>
#include <QTableView>
#include <QTest>
#include <QTimer>

#include <cstdio>
#include <functional>

namespace {

using namespace zorviftp::app;
using zorviftp::app::testing::rowNamed;

constexpr int kStepTimeoutMs = 20000;

class Tour {
public:
    Tour(QString outputFolder, ZorviFtpShellController& controller, ShellWindow& shell)
        : output_(std::move(outputFolder)), controller_(controller), shell_(shell) {}

    bool run() {
        QMainWindow* window = shell_.window.get();
        window->show();
        window->raise();
        window->activateWindow();
        if (!QTest::qWaitForWindowExposed(window) || !settle()) {
            return fail("the main window did not appear");
        }
        if (!capture("main-window.png")) {
            return false;
        }

        if (controller_.secretField->text().isEmpty()) {
            // No keyring held the demo password: type it as the user would.
            controller_.secretField->setText(qEnvironmentVariable("DEMO_PASSWORD"));
        }
        QTest::mouseClick(controller_.connectButton, Qt::LeftButton);
        if (!waitForPopupToClose() || rowNamed(*controller_.remotePane, "Documents") < 0) {
            return fail("connecting to the demo server failed: " + controller_.statusLabel->text());
        }
        if (!capture("connected.png")) {
            return false;
        }

        const QString folder = QStringLiteral("Holiday photos");
        if (!selectRow(*controller_.localPane, folder)) {
            return fail("the demo's local folder has no \"" + folder + "\"");
        }
        QTest::mouseClick(shell_.centerUploadButton, Qt::LeftButton);
        if (!waitForTransfers() || !waitForPopupToClose() || rowNamed(*controller_.remotePane, folder) < 0) {
            return fail("the folder upload failed: " + controller_.statusLabel->text());
        }
        if (!capture("queue-after-folder-upload.png")) {
            return false;
        }

        // The same folder again: the destination exists now, so the conflict prompt comes up.
        selectRow(*controller_.localPane, folder);
        bool prompted = false;
        answerNextAlert("conflict-prompt.png", QStringLiteral("Skip"), &prompted);
        QTest::mouseClick(shell_.centerUploadButton, Qt::LeftButton);
        // The question comes while the request is planned, on the window's thread.
        if (!waitForTransfers() || !prompted || !waitForPopupToClose()) {
            return fail("the conflict prompt did not come up");
        }

        // The session's log under the queue, as View > Log shows it.
        shell_.menu.showLog->trigger();
        settle();
        if (!capture("log-panel.png")) {
            return false;
        }
        shell_.menu.showLog->trigger();

        // The permissions of the uploaded folder on the server.
        if (!selectRow(*controller_.remotePane, folder)) {
            return fail("the uploaded folder is not listed");
        }
        bool asked = false;
        answerNextAlert("permissions.png", QStringLiteral("Cancel"), &asked);
        controller_.changePermissionsForItems(controller_.remotePane->selectedItems(), true);
        if (!asked) {
            return fail("the permissions dialog did not come up");
        }

        bool listed = false;
        answerNextAlert("keyboard-shortcuts.png", QStringLiteral("Close"), &listed);
        shell_.menu.keyboardShortcuts->trigger();
        if (!listed) {
            return fail("the keyboard shortcuts did not come up");
        }

        bool picked = false;
        answerNextAlert("saved-connections.png", QStringLiteral("Cancel"), &picked);
        QTest::mouseClick(controller_.openSavedConnectionButton, Qt::LeftButton);
        if (!picked) {
            return fail("the saved-connection picker did not come up");
        }
        return captureFailure_.isEmpty() || fail(captureFailure_);
    }

private:
    static bool selectRow(ZorviFilePaneController& pane, const QString& name) {
        const int row = rowNamed(pane, name);
        if (row < 0) {
            return false;
        }
        QTableView* table = pane.tableView();
        QTest::mouseClick(table->viewport(), Qt::LeftButton, {},
                          table->visualRect(table->model()->index(row, 0)).center());
        return pane.selectedItems().size() == 1;
    }

    // Queued work and the repaints it causes land within a few frames.
    static bool settle() {
        QTest::qWait(150);
        return true;
    }

    // Transfers run in the background: the request's jobs end (and its questions are answered) first.
    bool waitForTransfers() {
        return QTest::qWaitFor([this] { return !controller_.transfersInProgress(); }, kStepTimeoutMs);
    }

    bool waitForPopupToClose() {
        const bool closed =
            QTest::qWaitFor([this] { return controller_.statusPopupWindow.isNull(); }, kStepTimeoutMs);
        return closed && settle();
    }

    // The screen under the main window, so a dialog in front of it is part of the picture.
    bool capture(const QString& name) {
        QScreen* screen = shell_.window->screen();
        const QRect frame = shell_.window->frameGeometry();
        const QPixmap picture = screen->grabWindow(0, frame.x(), frame.y(), frame.width(), frame.height());
        const QString path = QDir(output_).filePath(name);
        if (picture.isNull() || !picture.save(path, "PNG")) {
            captureFailure_ = "could not write " + path;
            return false;
        }
        std::printf("wrote %s\n", qPrintable(path));
        return true;
    }

    // When the next alert is up and painted, captures the window with it and presses the titled button.
    void answerNextAlert(const QString& pictureName, const QString& buttonTitle, bool* seen) {
        auto* poll = new QTimer(shell_.window.get());
        poll->setInterval(20);
        QObject::connect(poll, &QTimer::timeout, poll, [this, poll, pictureName, buttonTitle, seen] {
            auto* alert = qobject_cast<ZorviAlertDialog*>(QApplication::activeModalWidget());
            if (alert == nullptr || !alert->isVisible()) {
                return;
            }
            poll->stop();
            poll->deleteLater();
            *seen = true;
            QTimer::singleShot(150, alert, [this, alert, pictureName, buttonTitle] {
                (void)capture(pictureName);
                for (int index = 0; index < alert->buttonCount(); ++index) {
                    if (alert->button(index)->text() == buttonTitle) {
                        alert->finishWithButton(index);
                        return;
                    }
                }
                captureFailure_ = "the alert has no button \"" + buttonTitle + "\"";
                alert->finishWithButton(alert->buttonCount() - 1);
            });
        });
        poll->start();
    }

    bool fail(const QString& why) {
        std::fprintf(stderr, "screenshot tour: %s\n", qPrintable(why));
        return false;
    }

    QString output_;
    ZorviFtpShellController& controller_;
    ShellWindow& shell_;
    QString captureFailure_;
};

} // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    if (argc != 2) {
        std::fputs("usage: app_shell_screenshot_tour OUTPUT_DIR\n", stderr);
        return 2;
    }
    prepareApplication(application);
    ZorviFtpShellController controller;
    ShellWindow shell = buildMainWindow(controller);
    Tour tour(QString::fromLocal8Bit(argv[1]), controller, shell);
    return tour.run() ? 0 : 1;
}
