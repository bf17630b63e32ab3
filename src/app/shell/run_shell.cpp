// The whole graphical application: the dark application object, the controller, the splash, the main
// window and the event loop. The application object exists only from here on, so the banner and the
// smoke mode never need a display.
#include "app/shell/run_shell.h"

#include "app/controller/shell_controller.h"
#include "app/shell/main_window_builder.h"
#include "app/shell/shell_widgets.h"
#include "app/shell/window_parts.h"
#include "app/toolkit/icons.h"

#include <QApplication>
#include <QEventLoop>
#include <QGuiApplication>
#include <QMainWindow>
#include <QScreen>

#include <QtGlobal>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <utility>
#include <vector>

namespace zorviftp::app {
namespace {

// While the application object connects to the display, Qt's own messages are held back: when no
// display can be reached, Qt ends the process with a fatal message about platform plugins and a core
// dump. One sentence and status 1 say it better; when the display answers, the held messages are
// passed on as they came.
class DisplayConnectionGuard {
public:
    DisplayConnectionGuard() { previous_ = qInstallMessageHandler(&DisplayConnectionGuard::hold); }
    ~DisplayConnectionGuard() { release(); }
    DisplayConnectionGuard(const DisplayConnectionGuard&) = delete;
    DisplayConnectionGuard& operator=(const DisplayConnectionGuard&) = delete;

    void release() {
        if (!active_) {
            return;
        }
        active_ = false;
        qInstallMessageHandler(previous_);
        for (const auto& [type, text] : held()) {
            qt_message_output(type, QMessageLogContext(), text);
        }
        held().clear();
    }

private:
    static std::vector<std::pair<QtMsgType, QString>>& held() {
        static std::vector<std::pair<QtMsgType, QString>> messages;
        return messages;
    }

    static void hold(QtMsgType type, const QMessageLogContext&, const QString& text) {
        if (type == QtFatalMsg) {
            std::fputs("zorviftp: no graphical display could be reached; start ZorviFtp from a desktop "
                       "session (DISPLAY or WAYLAND_DISPLAY must name a running display).\n",
                       stderr);
            std::_Exit(1);
        }
        held().emplace_back(type, text);
    }

    QtMessageHandler previous_{nullptr};
    bool active_{true};
};

void centreOnScreen(QWidget& window) {
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        QRect frame = window.frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        window.move(frame.topLeft());
    }
}

} // namespace

int run_macos_shell(const std::optional<core::ConnectionAddress>& address) {
    int argc = 1;
    static char programName[] = "zorviftp";
    char* argv[] = {programName, nullptr};
    DisplayConnectionGuard displayGuard;
    QApplication application(argc, argv);
    displayGuard.release();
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
    if (address) {
        // The connection's pop-up and questions come over the window, once it is on screen.
        detail::runWhenFirstShown(shell.window.get(), &controller,
                                  [&controller, address] { controller.openConnectionAddress(*address); });
    }

    (void)QApplication::exec();
    return 0;
}

} // namespace zorviftp::app
