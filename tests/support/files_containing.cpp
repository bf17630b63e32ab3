/*
 * Walks a folder tree, reads each file it can open whole and returns the paths of those whose
 * bytes hold the text.
 */
#include "support/files_containing.h"

#include <QDirIterator>
#include <QFile>

namespace zorviftp::testing {

QStringList filesContaining(const QString& folder, const QByteArray& text) {
    QStringList found;
    // An empty text is contained in any bytes, so every file would match.
    if (folder.isEmpty() || text.isEmpty()) {
        return found;
    }
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile file(it.next());
        if (file.open(QIODevice::ReadOnly) && file.readAll().contains(text)) {
            found.append(file.fileName());
        }
    }
    return found;
}

} // namespace zorviftp::testing
