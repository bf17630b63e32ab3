// Rows dragged out of the remote pane: remote items inside the window, fetched files outside it.
#include "app/panes/remote_drag_data.h"

#include "app/panes/pane_table.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUuid>

namespace zorviftp::app {

namespace {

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

} // namespace

QString remoteDragProgramToken() {
    static const QString token = QUuid::createUuid().toString(QUuid::WithoutBraces);
    return token;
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

QVariant ZorviRemoteDragData::retrieveData(const QString& mimeType, QMetaType type) const {
    if (mimeType != uriListType() || !fetch_) {
        return QMimeData::retrieveData(mimeType, type);
    }
    if (!fetched_) {
        fetched_ = fetch_(items_);
    }
    // QMimeData::urls() asks for a list of URLs; a drop target of another program for the bytes.
    if (type.id() == QMetaType::QVariantList || type.id() == QMetaType::QUrl) {
        QVariantList urls;
        for (const QUrl& url : *fetched_) {
            urls.append(url);
        }
        return urls;
    }
    return uriListOf(*fetched_);
}

} // namespace zorviftp::app
