// The Qt folder open panel of the local pane.
#include "app/panes/folder_open_panel.h"

#include "app/panes/local_paths.h"

#include <QFileDialog>
#include <QStringList>

namespace zorviftp::app {

// Runs a modal folder chooser and turns every way of ending without a folder, whether a cancel, an
// empty selection or an empty path, into nullopt.
std::optional<QString> QtFolderOpenPanel::chooseFolder(QWidget* parent, const QString& startFolder) {
    QFileDialog dialog(parent, QStringLiteral("Select a local folder"));
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly, true);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    // A start folder that is empty or gone is skipped, leaving the dialog at its own default
    // directory.
    if (isExistingFolder(startFolder)) {
        dialog.setDirectory(startFolder);
    }
    if (dialog.exec() != QDialog::Accepted) {
        return std::nullopt;
    }
    const QStringList chosen = dialog.selectedFiles();
    if (chosen.isEmpty() || chosen.first().isEmpty()) {
        return std::nullopt;
    }
    return chosen.first();
}

} // namespace zorviftp::app
