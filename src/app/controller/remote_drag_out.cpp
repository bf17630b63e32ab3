// Rows of the remote pane dropped outside the window (a file manager, the desktop), which takes files:
// the items are downloaded into the folder the drag data made for them, as one ordinary download
// request (queue, progress, outcome), and the drop waits for it with the window responsive.
#include "app/controller/shell_controller.h"

#include <QEventLoop>
#include <QPointer>
#include <QTimer>

namespace zorviftp::app {
namespace {

constexpr int kRequestCheckMs = 50;

} // namespace

void ZorviFtpShellController::paneControllerDidRequestFetchOfDraggedItems(ZorviFilePaneController*,
                                                                          const PaneEntryList& items,
                                                                          const QString& folder) {
    if (items.isEmpty()) {
        return;
    }
    const std::uint64_t requestId = nextRequestId_;
    if (const std::optional<WorkflowOutcome> outcome = droppedRemoteItemsTransferWorkflow(items, folder)) {
        presentOutcome(*outcome);
        return;
    }
    // The request ends when its last job does (or at once when planning found nothing to fetch).
    const QPointer<ZorviFtpShellController> self(this);
    const auto running = [&] { return self != nullptr && runningRequests_.count(requestId) != 0; };
    if (!running()) {
        return;
    }
    QEventLoop loop;
    QTimer check;
    check.setInterval(kRequestCheckMs);
    QObject::connect(&check, &QTimer::timeout, &loop, [&] {
        if (!running()) {
            loop.quit();
        }
    });
    check.start();
    loop.exec();
}

} // namespace zorviftp::app
