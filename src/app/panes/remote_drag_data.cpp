// Rows dragged out of the remote pane: remote items inside the window, fetched files outside it.
#include "app/panes/remote_drag_data.h"

#include "app/panes/pane_table.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUuid>

namespace zorviftp::app {

namespace {

constexpr qint64 kFetchedFolderLifeSeconds = 24 * 60 * 60;

QString uriListType() {
    return QStringLiteral("text/uri-list");
}

QByteArray uriListOf(const QList<QUrl>& urls) {
    QByteArray list;
    for (const QUrl& url : urls) {
        list += url.toEncoded() + "\r\n";
    }
    return list;
}

// Folders of earlier drags are kept for a day: the program that took a drop copies from them.
void removeOldFolders(const QString& root) {
    const QDateTime oldest = QDateTime::currentDateTimeUtc().addSecs(-kFetchedFolderLifeSeconds);
    for (const QFileInfo& folder :
         QDir(root).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden)) {
        if (!folder.isSymLink() && folder.lastModified().toUTC() < oldest) {
            (void)QDir(folder.absoluteFilePath()).removeRecursively();
        }
    }
}

// A new folder only this user can read; empty when it cannot be made.
QString newFolder() {
    const QString root = draggedItemsRoot();
    if (!QDir().mkpath(root)) {
        return {};
    }
    removeOldFolders(root);
    QTemporaryDir folder(QDir(root).filePath(QStringLiteral("drop-XXXXXX")));
    if (!folder.isValid()) {
        return {};
    }
    folder.setAutoRemove(false);
    return folder.path();
}

QString nameOf(const PaneEntry& item) {
    return item.path.section(u'/', -1, -1, QString::SectionSkipEmpty);
}

} // namespace

QString remoteDragProgramToken() {
    static const QString token = QUuid::createUuid().toString(QUuid::WithoutBraces);
    return token;
}

QString draggedItemsRoot() {
    return QDir(QStandardPaths::writableLocation(QStandardPaths::CacheLocation))
        .filePath(QStringLiteral("dragged-out"));
}

ZorviRemoteDragData::ZorviRemoteDragData(const PaneEntryList& items, RemoteItemsFetcher fetch)
    : items_(items), fetch_(std::move(fetch)) {
    QJsonArray list;
    for (const PaneEntry& item : items) {
        list.append(QJsonObject{{QStringLiteral("path"), item.path}, {QStringLiteral("dir"), item.dir}});
    }
    const QJsonObject drag{{QStringLiteral("program"), remoteDragProgramToken()},
                           {QStringLiteral("items"), list}};
    setData(remotePaneItemsMimeType(), QJsonDocument(drag).toJson(QJsonDocument::Compact));
}

QStringList ZorviRemoteDragData::formats() const {
    QStringList types = QMimeData::formats();
    if (fetch_) {
        types.append(uriListType());
    }
    return types;
}

QList<QUrl> ZorviRemoteDragData::copies() const {
    if (folder_.isEmpty()) {
        folder_ = newFolder();
        if (folder_.isEmpty()) {
            return {};
        }
    }
    // A file manager may ask while the pointer passes over it, to pick its drop action: nothing is
    // downloaded before the drop.
    if (!fetched_) {
        fetched_ = fetch_(items_, folder_);
    }
    QList<QUrl> urls;
    for (const PaneEntry& item : items_) {
        const QString name = nameOf(item);
        const QString copy = QDir(folder_).filePath(name);
        // A listed "." or ".." is no item of its own (the download refuses it too).
        const bool ownName = !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..");
        if (ownName && (!fetched_ || QFileInfo::exists(copy))) {
            urls.append(QUrl::fromLocalFile(copy));
        }
    }
    return urls;
}

QVariant ZorviRemoteDragData::retrieveData(const QString& mimeType, QMetaType type) const {
    if (mimeType != uriListType() || !fetch_) {
        return QMimeData::retrieveData(mimeType, type);
    }
    const QList<QUrl> urls = copies();
    // QMimeData::urls() asks for a list of URLs; a program outside for the bytes of the list.
    if (type.id() == QMetaType::QVariantList || type.id() == QMetaType::QUrl) {
        QVariantList list;
        for (const QUrl& url : urls) {
            list.append(url);
        }
        return list;
    }
    return uriListOf(urls);
}

} // namespace zorviftp::app
