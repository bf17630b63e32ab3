// A first window for the desktop shell; the application object exists only from here on, so the
// banner and smoke mode never need a display.
#include "app/shell/run_shell.h"

#include <QApplication>
#include <QLabel>
#include <QMainWindow>

namespace zorviftp::app {

int run_macos_shell() {
    int argc = 1;
    static char programName[] = "zorviftp";
    char* argv[] = {programName, nullptr};
    QApplication application(argc, argv);
    QApplication::setApplicationName("ZorviFtp");
    QApplication::setOrganizationName("ZorviFtp");

    QMainWindow window;
    window.setWindowTitle("ZorviFtp");
    window.setCentralWidget(new QLabel("ZorviFtp", &window));
    window.resize(1360, 740);
    window.show();
    return QApplication::exec();
}

} // namespace zorviftp::app
