// Every action the window's controls send to the controller, in one place. The controller checks the
// state itself in each action, so no item is ever disabled for it.
#include "app/shell/window_wiring.h"

#include "app/controller/shell_controller.h"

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
    sendTo(controller.clearQueueButton.data(), &QPushButton::clicked, controller,
           &ZorviFtpShellController::clearTransferQueue);
    (void)shell;
}

void loadInitialState(ZorviFtpShellController& controller) {
    (void)controller;
}

void refreshInitialControls(ZorviFtpShellController& controller) {
    (void)controller;
}

} // namespace zorviftp::app::detail
