// Rows of the remote pane dropped on the local pane: a download into the folder they were dropped on.
// (Local files dropped on the remote pane are uploads; transfers.cpp takes those.)
#include "app/controller/shell_controller.h"

#include "app/controller/text_conversion.h"
#include "app/panes/file_pane_controller.h"
#include "transfer/transfer_paths.h"

#include <optional>
#include <vector>

namespace zorviftp::app {

using transfer::JobType;

void ZorviFtpShellController::paneControllerDidDropRemoteItems(ZorviFilePaneController*,
                                                               const PaneEntryList& items,
                                                               const QString& targetPath, bool isRemote) {
    // Only the local pane takes the remote pane's rows.
    if (isRemote || items.isEmpty()) {
        return;
    }
    // A request whose outcome is known at once is presented now; the others when their jobs end.
    if (const std::optional<WorkflowOutcome> outcome =
            droppedRemoteItemsTransferWorkflow(items, targetPath)) {
        presentOutcome(*outcome);
    }
}

std::optional<WorkflowOutcome>
ZorviFtpShellController::droppedRemoteItemsTransferWorkflow(const PaneEntryList& items,
                                                            const QString& targetFolder) {
    std::vector<transfer::SourceItem> sources;
    for (const PaneEntry& item : items) {
        const std::string path = detail::nsToCpp(item.path);
        // A remote row whose name cannot be a local name (a server may list "..") cannot be fetched.
        if (path.empty() || !transfer::isSafeListedName(transfer::itemName(path))) {
            return WorkflowOutcome::error(QStringLiteral("Dropped item path is invalid."));
        }
        sources.push_back(transfer::SourceItem{path, item.dir});
    }
    transfer::TransferRequest request = requestIntoOtherPane(JobType::Download, std::move(sources));
    if (!targetFolder.isEmpty()) {
        request.destinationFolder = detail::nsToCpp(targetFolder);
    }
    return transferRequestWorkflow(request);
}

} // namespace zorviftp::app
