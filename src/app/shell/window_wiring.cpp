// Every action the window's controls send to the controller, in one place. The controller checks the
// state itself in each action, so no item is ever disabled for it.
#include "app/shell/window_wiring.h"

#include "app/controller/shell_controller.h"
#include "app/panes/file_pane_controller.h"

#include <QAction>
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
    sendTo(menu.openLocalFolder, &QAction::triggered, controller, &C::openLocalFolder);

    sendTo(controller.clearQueueButton.data(), &QPushButton::clicked, controller, &C::clearTransferQueue);

    // The local pane's "Open Folder..." runs the same action as the File menu's "Open Local Folder".
    if (controller.localPane != nullptr) {
        controller.localPane->retargetOpenFolderButton([&controller] { controller.openLocalFolder(); });
    }
}

void loadInitialState(ZorviFtpShellController& controller) {
    controller.restoreLastLocalPanePath();
}

void refreshInitialControls(ZorviFtpShellController& controller) {
    (void)controller;
}

} // namespace zorviftp::app::detail
