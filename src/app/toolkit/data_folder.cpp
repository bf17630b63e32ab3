// Data-folder lookup.
#include "app/toolkit/data_folder.h"

#include <QDir>
#include <QStandardPaths>

namespace zorviftp::app {

// Asks Qt for the user's generic data location and leaves the fallback and the joining to
// dataFolderPathIn, which accepts a given base.
QString dataFolderPath() {
    return dataFolderPathIn(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation));
}

QString dataFolderPathIn(const QString& genericDataLocation) {
    const QString base = genericDataLocation.isEmpty() ? QDir::tempPath() : genericDataLocation;
    return QDir(base).filePath(QStringLiteral("ZorviFtp"));
}

} // namespace zorviftp::app
