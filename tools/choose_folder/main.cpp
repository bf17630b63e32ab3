// zorviftp-choose-folder START: the folder chooser that the shell runs as a separate process. It shows
// a folder dialog opening in START, in the program's dark appearance, prints the chosen folder on
// standard output and exits 0, or prints "User canceled." on standard error and exits 1. When
// ZORVIFTP_CHOOSER_PARENT holds the main window's native id, the dialog stays in front of that window
// (on window systems that let one process name another's window).
#include "app/toolkit/appearance.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QStringList>
#include <QWindow>

#include <cstdio>

namespace {

// The main window of the program that started the chooser, when it said which and the platform can reach it.
QWindow* parentWindow() {
    bool ok = false;
    const qulonglong id = qEnvironmentVariable("ZORVIFTP_CHOOSER_PARENT").toULongLong(&ok);
    if (!ok || id == 0 || QGuiApplication::platformName() != QLatin1String("xcb")) {
        return nullptr;
    }
    return QWindow::fromWinId(static_cast<WId>(id));
}

} // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("ZorviFtp"));
    QApplication::setOrganizationName(QStringLiteral("ZorviFtp"));
    QGuiApplication::setDesktopFileName(QStringLiteral("zorviftp"));
    zorviftp::app::applyDarkAppearance(application);

    const QStringList arguments = QApplication::arguments();
    QString start = arguments.size() > 1 ? arguments.at(1) : QString();
    if (start.isEmpty() || !QFileInfo(start).isDir()) {
        start = QDir::homePath();
    }

    // Qt's own dialog, not the desktop's: only it takes the program's palette.
    QFileDialog dialog(nullptr, QStringLiteral("Select a local folder"), start);
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOptions(QFileDialog::ShowDirsOnly | QFileDialog::DontUseNativeDialog);
    dialog.setWindowModality(Qt::ApplicationModal);
    if (QWindow* parent = parentWindow()) {
        dialog.winId(); // the native window exists from here on
        dialog.windowHandle()->setTransientParent(parent);
    }
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        std::fputs("User canceled.\n", stderr);
        return 1;
    }
    const QString chosen = dialog.selectedFiles().constFirst();
    std::fputs(chosen.toUtf8().constData(), stdout);
    std::fputc('\n', stdout);
    return 0;
}
