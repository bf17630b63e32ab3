// Running alerts and the list choice as real dialogs.
#include "app/toolkit/qt_dialogs.h"

#include "app/toolkit/alert_dialog.h"
#include "app/toolkit/saved_connection_table.h"

#include <QApplication>
#include <QFileDialog>

namespace zorviftp::app {
namespace {

// The dialog lives on the heap under its parent; a guarded pointer notices if the parent takes it along.
int runDialog(const AlertRequest& request, QWidget* parent, ZorviSavedConnectionTableView* list = nullptr) {
    QPointer<ZorviAlertDialog> dialog = new ZorviAlertDialog(request, parent);
    if (list != nullptr) {
        // The table needs its dialog before the modal run starts, because a double-click ends the
        // alert from inside that run.
        list->setModalAlert(dialog);
    }
    const int button = dialog->runModal();
    // If the parent already destroyed the dialog, the guarded pointer is null and the delete does
    // nothing, so it is not freed twice.
    delete dialog.data();
    return button;
}

} // namespace

QWidget* QtDialogs::parentWindow() const {
    // The guarded pointer turns null when the host is destroyed, and the active window, which may
    // be null, takes over.
    if (hostWindow_ != nullptr) {
        return hostWindow_->window();
    }
    return QApplication::activeWindow();
}

int QtDialogs::runAlert(const AlertRequest& request) {
    return runDialog(request, parentWindow());
}

ListChoiceAnswer QtDialogs::chooseFromList(const ListChoiceRequest& request) {
    // Declared before the table so that it is destroyed after it: the view does not own its model.
    ZorviSavedConnectionListDataSource dataSource(request.rows);
    ZorviSavedConnectionTableView table;
    table.setModel(&dataSource);
    table.setExplicitSelectionRow(0);
    if (!request.rows.isEmpty()) {
        table.selectRow(0);
    }
    AlertRequest alert = request.alert;
    alert.kind = QuestionKind::ListChoice;
    alert.accessory = &table;
    const int button = runDialog(alert, parentWindow(), &table);
    return {button, table.chosenRow()};
}

std::optional<QString> QtDialogs::chooseFileToOpen(const FileChoiceRequest& request) {
    const QString path =
        QFileDialog::getOpenFileName(parentWindow(), request.title, request.startFolder, request.nameFilter);
    // Qt returns an empty path when the user cancels.
    if (path.isEmpty()) {
        return std::nullopt;
    }
    return path;
}

} // namespace zorviftp::app
