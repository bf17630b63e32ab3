// Small file helpers for the Qt test programs, whose paths are Qt strings.
#pragma once

#include <QByteArray>
#include <QFile>
#include <QIODevice>
#include <QString>

namespace zorviftp::testing {

// Writes the bytes into a new or emptied file; false when it cannot be written.
inline bool writeFile(const QString& path, const QByteArray& content = "x") {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
}

// The file's bytes; empty when it cannot be read.
inline QByteArray readFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace zorviftp::testing
