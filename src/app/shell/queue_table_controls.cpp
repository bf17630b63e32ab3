// The queue table's context menu and Delete key.
#include "app/shell/queue_table_controls.h"

#include "app/controller/shell_controller.h"

#include <QAction>
#include <QEvent>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QMenu>
#include <QTableView>

namespace zorviftp::app::detail {

namespace {

// Delete (and Backspace, the key laptops label delete) on the table; other keys pass on.
class QueueTableKeys final : public QObject {
public:
    // The table given as parent owns this filter and deletes it. The controller is held by
    // reference only, so it has to outlive the table.
    QueueTableKeys(ZorviFtpShellController& controller, QObject* parent)
        : QObject(parent), controller_(controller) {}

    // Returning true consumes the key press, so the table's own key handling never sees it. The
    // modifiers must be exactly none: Shift+Delete, for example, goes to the base class and then
    // on to the table.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::KeyPress) {
            const auto* key = static_cast<QKeyEvent*>(event);
            if ((key->key() == Qt::Key_Delete || key->key() == Qt::Key_Backspace) &&
                key->modifiers() == Qt::NoModifier) {
                controller_.deleteKeyOnQueueTable();
                return true;
            }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    ZorviFtpShellController& controller_;
};

} // namespace

// The enabled states are read once, here, so the menu is a snapshot of the moment it is built.
// Build a new one for each opening rather than keeping it.
QMenu* buildQueueContextMenu(ZorviFtpShellController& controller, QWidget* parent) {
    using C = ZorviFtpShellController;
    auto* menu = new QMenu(parent);
    menu->setObjectName(QStringLiteral("queueContextMenu"));
    const QueueControlAvailability available = controller.queueControlAvailability();
    const auto add = [menu, &controller](const QString& title, const char* name, bool enabled,
                                         void (C::*action)()) {
        QAction* item = menu->addAction(title);
        item->setObjectName(QString::fromLatin1(name));
        item->setEnabled(enabled);
        // The controller is the connection's context object, so the connection ends with it and a
        // late click cannot call into a destroyed controller.
        QObject::connect(item, &QAction::triggered, &controller,
                         [&controller, action] { (controller.*action)(); });
    };
    add(QStringLiteral("Cancel"), "cancelJobsItem", available.cancel, &C::cancelSelectedJobs);
    add(QStringLiteral("Pause"), "pauseJobsItem", available.pause, &C::pauseSelectedJobs);
    add(QStringLiteral("Resume"), "resumeJobsItem", available.resume, &C::resumeSelectedJobs);
    add(QStringLiteral("Retry"), "retryJobsItem", available.retry, &C::retrySelectedJobs);
    menu->addSeparator();
    add(QStringLiteral("Remove Finished"), "removeFinishedJobsItem", available.removeFinished,
        &C::removeFinishedJobs);
    add(QStringLiteral("Clear Queue"), "clearQueueItem", available.clear, &C::clearTransferQueue);
    return menu;
}

void wireQueueTable(QTableView* table, ZorviFtpShellController& controller) {
    if (table == nullptr) {
        return;
    }
    table->installEventFilter(new QueueTableKeys(controller, table));
    table->setContextMenuPolicy(Qt::CustomContextMenu);
    QObject::connect(table, &QWidget::customContextMenuRequested, table,
                     [table, &controller](const QPoint& at) {
                         QMenu* menu = buildQueueContextMenu(controller, table);
                         // popup returns at once, so the menu has to outlive this handler. Without
                         // delete-on-close, each right-click would leave one more menu behind as a
                         // child of the table.
                         menu->setAttribute(Qt::WA_DeleteOnClose);
                         // A scroll area reports the requested position in viewport coordinates,
                         // so mapping from the table itself would shift the menu by the height of
                         // the header.
                         menu->popup(table->viewport()->mapToGlobal(at));
                     });
    // The selection model exists only once a model is set, and setModel installs a new one. A
    // model set after this call would therefore need the connection made again.
    if (QItemSelectionModel* selection = table->selectionModel()) {
        QObject::connect(selection, &QItemSelectionModel::selectionChanged, &controller,
                         [&controller] { controller.refreshQueueControlState(); });
    }
}

} // namespace zorviftp::app::detail
