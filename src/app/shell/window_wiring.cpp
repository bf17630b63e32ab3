// Every action the window's controls send to the controller, in one place. The controller checks the
// state itself in each action, so no item is ever disabled for it.
#include "app/shell/window_wiring.h"

#include "app/controller/shell_controller.h"
#include "app/panes/file_pane_controller.h"
#include "app/shell/log_panel.h"
#include "app/shell/queue_table_controls.h"
#include "app/shell/shortcuts_help.h"

#include <QAction>
#include <QComboBox>
#include <QFrame>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenuBar>
#include <QPushButton>

namespace zorviftp::app::detail {
namespace {

// Runs the controller's action whenever the item is chosen (the sender's arguments are not passed on).
template <typename Sender, typename Signal>
void sendTo(Sender* sender, Signal signal, ZorviFtpShellController& controller,
            void (ZorviFtpShellController::*action)()) {
    if (sender != nullptr) {
        QObject::connect(sender, signal, &controller, [&controller, action] { (controller.*action)(); });
    }
}

} // namespace

void wireWindowActions(ShellWindow& shell, ZorviFtpShellController& controller) {
    using C = ZorviFtpShellController;
    const MainMenuItems& menu = shell.menu;
    sendTo(menu.about, &QAction::triggered, controller, &C::showAboutPanel);
    sendTo(menu.openLocalFolder, &QAction::triggered, controller, &C::openLocalFolder);
    sendTo(menu.saveConnection, &QAction::triggered, controller, &C::saveConnection);
    sendTo(menu.openSavedConnection, &QAction::triggered, controller, &C::openSavedConnection);
    sendTo(menu.importConnections, &QAction::triggered, controller, &C::importConnections);
    sendTo(menu.refreshPanes, &QAction::triggered, controller, &C::refreshSession);
    sendTo(menu.connect, &QAction::triggered, controller, &C::connectSession);
    sendTo(menu.disconnect, &QAction::triggered, controller, &C::disconnectSession);
    sendTo(menu.upload, &QAction::triggered, controller, &C::enqueueUpload);
    sendTo(menu.download, &QAction::triggered, controller, &C::enqueueDownload);
    sendTo(menu.preferences, &QAction::triggered, controller, &C::showPreferences);
    if (menu.showHiddenFiles != nullptr) {
        // The item starts with the kept choice and then sets it.
        controller.restoreShowHiddenFiles();
        menu.showHiddenFiles->setChecked(controller.showsHiddenFiles());
        QObject::connect(menu.showHiddenFiles, &QAction::toggled, &controller,
                         [&controller](bool shown) { controller.setShowHiddenFiles(shown); });
    }
    sendTo(menu.reportBug, &QAction::triggered, controller, &C::reportBug);
    // Quit closes the main window, so the question about unfinished transfers is asked either way; the
    // controller, as the window's delegate, then ends the application.
    if (menu.quit != nullptr && shell.window != nullptr) {
        QObject::connect(menu.quit, &QAction::triggered, shell.window.get(), &QWidget::close);
    }
    if (menu.keyboardShortcuts != nullptr) {
        QMenuBar* bar = shell.window != nullptr ? shell.window->menuBar() : nullptr;
        QObject::connect(menu.keyboardShortcuts, &QAction::triggered, &controller, [&controller, bar] {
            detail::showKeyboardShortcuts(*controller.services().dialogs, bar);
        });
    }
    // The View items show and hide parts of the window itself; the controller has no part in it.
    const auto showWith = [](QAction* item, QWidget* part) {
        if (item != nullptr && part != nullptr) {
            part->setVisible(item->isChecked());
            QObject::connect(item, &QAction::toggled, part, &QWidget::setVisible);
        }
    };
    showWith(menu.showLog, shell.logPanel);
    showWith(menu.showTransferQueue, shell.transferArea);

    // The Connect button is left to refreshControlState, which points it at connectSession or at
    // disconnectSession with the connection state; a second connection here would run both.
    sendTo(controller.disconnectButton.data(), &QPushButton::clicked, controller, &C::disconnectSession);
    sendTo(controller.refreshButton.data(), &QPushButton::clicked, controller, &C::refreshSession);
    sendTo(controller.openSavedConnectionButton.data(), &QPushButton::clicked, controller,
           &C::openSavedConnection);
    sendTo(controller.saveConnectionButton.data(), &QPushButton::clicked, controller, &C::saveConnection);
    sendTo(controller.reportBugButton.data(), &QPushButton::clicked, controller, &C::reportBug);
    // Return in a field of the connection form connects (each field sends it once per press).
    for (QLineEdit* field :
         {controller.hostField.data(), controller.portField.data(), controller.userField.data(),
          controller.secretField.data(), controller.keyFileField.data()}) {
        sendTo(field, &QLineEdit::returnPressed, controller, &C::connectFromForm);
    }
    sendTo(controller.keyFileBrowseButton.data(), &QPushButton::clicked, controller, &C::chooseKeyFile);
    sendTo(controller.uploadButton.data(), &QPushButton::clicked, controller, &C::enqueueUpload);
    sendTo(controller.downloadButton.data(), &QPushButton::clicked, controller, &C::enqueueDownload);
    sendTo(controller.clearQueueButton.data(), &QPushButton::clicked, controller, &C::clearTransferQueue);
    sendTo(controller.cancelJobsButton.data(), &QPushButton::clicked, controller, &C::cancelSelectedJobs);
    sendTo(controller.pauseJobsButton.data(), &QPushButton::clicked, controller, &C::pauseSelectedJobs);
    sendTo(controller.resumeJobsButton.data(), &QPushButton::clicked, controller, &C::resumeSelectedJobs);
    sendTo(controller.retryJobsButton.data(), &QPushButton::clicked, controller, &C::retrySelectedJobs);
    sendTo(controller.removeFinishedJobsButton.data(), &QPushButton::clicked, controller,
           &C::removeFinishedJobs);
    wireQueueTable(controller.queueTable.data(), controller);
    sendTo(shell.centerUploadButton, &QPushButton::clicked, controller, &C::centerUploadAction);
    sendTo(shell.centerDownloadButton, &QPushButton::clicked, controller, &C::centerDownloadAction);
    // Only a choice the user makes counts: loading a saved connection selects its protocol and keeps its
    // own port.
    sendTo(controller.protocolField.data(), &QComboBox::activated, controller,
           &C::protocolSelectionDidChange);

    // The local pane's "Open Folder..." runs the same action as the File menu's "Open Local Folder"; the
    // remote pane keeps its own.
    if (controller.localPane != nullptr) {
        controller.localPane->retargetOpenFolderButton([&controller] { controller.openLocalFolder(); });
    }
}

void loadInitialState(ZorviFtpShellController& controller) {
    controller.restoreLastLocalPanePath();
    controller.loadLastUsedConnectionIntoForm();
}

void refreshInitialControls(ZorviFtpShellController& controller) {
    // Both panes listed as they stand, without the Refresh action's pop-up and banner: nothing was asked
    // for yet, so the banner keeps its greeting and the remote pane alone says it is not connected.
    controller.refreshLocalDirectory();
    (void)controller.listRemoteDirectory();
    controller.refreshControlState();
    // The default port of the selected protocol, unless a saved connection filled the form: its own
    // port must stay.
    if (controller.savedConnections().empty()) {
        controller.protocolSelectionDidChange();
    }
}

} // namespace zorviftp::app::detail
