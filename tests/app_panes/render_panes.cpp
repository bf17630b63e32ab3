// Draws both file panes offscreen into a PNG, for looking at them: the local pane on a home folder with
// a few items, the remote pane with a small listing sorted by Size. Usage: app_panes_render OUT.png
#include "app/panes/file_pane_controller.h"
#include "app/panes/pane_views.h"
#include "app/toolkit/appearance.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QHBoxLayout>
#include <QPixmap>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>

using namespace zorviftp::app;

namespace {

// The fixed prefix must match the folder that main() passes to showRemoteEntries, or the rows
// would claim to lie outside the listed folder.
PaneEntry remoteRow(const QString& name, bool dir, quint64 size, const QString& permissions,
                    const QString& when) {
    PaneEntry entry;
    entry.name = name;
    entry.path = "/srv/www/" + name;
    entry.dir = dir;
    entry.permissions = permissions;
    entry.size = dir ? QString() : QString::number(size);
    entry.sizeValue = size;
    entry.modifiedAt = when;
    return entry;
}

// Works only on the folder it is given and skips a file that can't be opened, so a failure here
// shows up as a missing row in the picture and not as an exit code.
void fillHome(const QString& home) {
    for (const char* folder : {"Desktop", "Documents", "Downloads", "Music", "Pictures", ".config"}) {
        QDir(home).mkpath(folder);
    }
    for (const char* file : {"notes.txt", "report.pdf", "photo.jpg", ".profile"}) {
        QFile out(home + "/" + file);
        if (out.open(QIODevice::WriteOnly)) {
            out.write("zorviftp");
        }
    }
}

} // namespace

// Returns 2 for a wrong call, 1 when the temporary folder can't be made or the picture can't be
// saved, and 0 once the picture is written.
int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUT.png\n", argv[0]);
        return 2;
    }
    // Declared before the application, the window and the panes, so it is destroyed after them and
    // the folder stays on disk as long as they exist.
    QTemporaryDir home;
    if (!home.isValid()) {
        return 1;
    }
    // The folder is filled and HOME is changed before the application and the local pane are
    // created, so that whatever they read from HOME at their start is already the prepared folder.
    fillHome(home.path());
    ::setenv("HOME", QFile::encodeName(home.path()).constData(), 1);

    QApplication application(argc, argv);
    applyDarkAppearance(application);

    QWidget window;
    window.resize(1320, 520);
    // palette() gives a copy, so the changed colour has no effect until setPalette() hands it
    // back.
    QPalette background = window.palette();
    background.setColor(QPalette::Window, grey(0.08));
    window.setPalette(background);
    window.setAutoFillBackground(true);
    auto* layout = new QHBoxLayout(&window);
    layout->setContentsMargins(14, 14, 14, 14);
    layout->setSpacing(40);

    ZorviFilePaneController local("Local", false);
    ZorviFilePaneController remote("Remote", true);
    layout->addWidget(local.view());
    layout->addWidget(remote.view());
    // The sizes are deliberately unsorted here, from 900 bytes to 1.5 GiB, so the order in the
    // picture comes from the click on the header below.
    remote.showRemoteEntries({remoteRow("assets", true, 4096, "drwxr-xr-x", "Mar 03 09:00"),
                              remoteRow("backup.tar.gz", false, 1610612736, "-rw-r--r--", "Feb 10 12:00"),
                              remoteRow("index.html", false, 900, "-rw-r--r--", "Jan 05 08:00"),
                              remoteRow("logo.png", false, 1024, "-rw-------", "Apr 01 00:00"),
                              remoteRow("intro.mp4", false, 157286400, "-rw-r--r--", "May 12 18:30"),
                              remoteRow("notes.txt", false, 20480, "-rw-r--r--", "Jun 01 07:15")},
                             "/srv/www");
    remote.headerClicked(2); // by Size

    window.show();
    // Showing, laying out and painting run through events. The first pass lets the window settle
    // before rows are selected, the second lets the selection take effect before the window is
    // grabbed.
    QApplication::processEvents();
    local.tableView()->selectRow(2);
    remote.tableView()->selectRow(1);
    QApplication::processEvents();
    // save() is given no format and takes it from the file name's ending, so a name without a
    // known image ending makes it fail and the program return 1.
    return window.grab().save(QString::fromLocal8Bit(argv[1])) ? 0 : 1;
}
