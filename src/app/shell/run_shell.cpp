// The whole graphical application: the dark application object, the controller, the splash, the main
// window and the event loop. The application object exists only from here on, so the banner and the
// smoke mode never need a display.
#include "app/shell/run_shell.h"

#include "app/controller/shell_controller.h"
#include "app/shell/main_window_builder.h"
#include "app/shell/shell_widgets.h"
#include "app/toolkit/icons.h"

#include <QApplication>
#include <QEventLoop>
#include <QGuiApplication>
#include <QMainWindow>
#include <QScreen>

#include <memory>

namespace zorviftp::app {
namespace {

void centreOnScreen(QWidget& window) {
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        QRect frame = window.frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        window.move(frame.topLeft());
    }
}

} // namespace

int run_macos_shell() {
    int argc = 1;
    static char programName[] = "zorviftp";
    char* argv[] = {programName, nullptr};
    QApplication application(argc, argv);
    prepareApplication(application);

    ZorviFtpShellController controller;
    QApplication::setQuitOnLastWindowClosed(controller.applicationShouldTerminateAfterLastWindowClosed());

    // The splash is up while the window is built; it goes when the window comes to the front.
    std::shared_ptr<detail::ZorviSplashWindow> splash =
        detail::createSplashWindow(appIconIsBundled() ? appIconImage() : QIcon());
    centreOnScreen(*splash);
    splash->show();
    splash->raise();
    splash->activateWindow();
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);

    ShellWindow shell = buildMainWindow(controller);
    // Start-up's refresh opened the connection pop-up over the same spot; the splash stays in front.
    splash->raise();
    detail::handOverFromSplash(*controller.services().clock, std::move(splash), shell.window.get());

    (void)QApplication::exec();
    return 0;
}

} // namespace zorviftp::app
