// Rows of the remote pane dropped outside the window. A file manager or the desktop takes files, not
// remote items, and asks for them only once the drop has happened: the items are downloaded then into
// a new private folder under the cache location, as one ordinary download request (queue, progress,
// outcome), and the drop waits for it with the window responsive. The receiving program copies the
// files from there; folders fetched so more than a day ago are removed with the next drop.
#include "app/controller/shell_controller.h"

#include <QDateTime>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QPointer>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>

namespace zorviftp::app {
namespace {

constexpr int kRequestCheckMs = 50;
constexpr qint64 kFetchedFolderLifeSeconds = 24 * 60 * 60;

QString fetchedItemsRoot() {
    return QDir(QStandardPaths::writableLocation(QStandardPaths::CacheLocation))
        .filePath(QStringLiteral("dragged-out"));
}

void removeOldFetchedFolders(const QString& root) {
    const QDateTime oldest = QDateTime::currentDateTimeUtc().addSecs(-kFetchedFolderLifeSeconds);
    for (const QFileInfo& folder :
         QDir(root).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden)) {
        if (!folder.isSymLink() && folder.lastModified().toUTC() < oldest) {
            (void)QDir(folder.absoluteFilePath()).removeRecursively();
        }
    }
}

// A new folder only this user can read; empty when it cannot be made.
QString newFetchFolder() {
    const QString root = fetchedItemsRoot();
    if (!QDir().mkpath(root)) {
        return {};
    }
    removeOldFetchedFolders(root);
    QTemporaryDir folder(QDir(root).filePath(QStringLiteral("drop-XXXXXX")));
    if (!folder.isValid()) {
        return {};
    }
    folder.setAutoRemove(false);
    return folder.path();
}

} // namespace

QList<QUrl> ZorviFtpShellController::paneControllerDidRequestFetchOfDraggedItems(ZorviFilePaneController*,
                                                                                 const PaneEntryList& items) {
    if (items.isEmpty()) {
        return {};
    }
    const QString folder = newFetchFolder();
    if (folder.isEmpty()) {
        presentOutcome(WorkflowOutcome::error(
            QStringLiteral("Could not make a folder for the dragged items in %1.").arg(fetchedItemsRoot())));
        return {};
    }
    const std::uint64_t requestId = nextRequestId_;
    if (const std::optional<WorkflowOutcome> outcome = droppedRemoteItemsTransferWorkflow(items, folder)) {
        presentOutcome(*outcome);
        (void)QDir(folder).removeRecursively();
        return {};
    }
    // The request ends when its last job does (or at once when planning found nothing to fetch).
    const QPointer<ZorviFtpShellController> self(this);
    const auto running = [&] { return self != nullptr && runningRequests_.count(requestId) != 0; };
    if (running()) {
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
    QList<QUrl> urls;
    if (self == nullptr) {
        return urls;
    }
    for (const PaneEntry& item : items) {
        const QString name = item.path.section(u'/', -1, -1, QString::SectionSkipEmpty);
        const QFileInfo fetched(QDir(folder).filePath(name));
        if (!name.isEmpty() && fetched.exists()) {
            urls.append(QUrl::fromLocalFile(fetched.absoluteFilePath()));
        }
    }
    return urls;
}

} // namespace zorviftp::app
