// zorviftp-choose-folder START: the folder chooser that the shell runs as a separate process. It shows
// a folder dialog opening in START, prints the chosen folder on standard output and exits 0, or prints
// "User canceled." on standard error and exits 1.
#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QStringList>

#include <cstdio>

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("ZorviFtp"));
    QApplication::setOrganizationName(QStringLiteral("ZorviFtp"));

    const QStringList arguments = QApplication::arguments();
    QString start = arguments.size() > 1 ? arguments.at(1) : QString();
    if (start.isEmpty() || !QFileInfo(start).isDir()) {
        start = QDir::homePath();
    }

    const QString chosen = QFileDialog::getExistingDirectory(nullptr, QStringLiteral("Select a local folder"),
                                                             start, QFileDialog::ShowDirsOnly);
    if (chosen.isEmpty()) {
        std::fputs("User canceled.\n", stderr);
        return 1;
    }
    std::fputs(chosen.toUtf8().constData(), stdout);
    std::fputc('\n', stdout);
    return 0;
}
