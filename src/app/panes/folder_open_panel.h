// The folder open panel of the local pane: a modal, folders-only chooser behind an interface so that
// tests can answer it without showing a dialog.
#pragma once

#include <QString>

#include <optional>

class QWidget;

namespace zorviftp::app {

class IFolderOpenPanel {
public:
    virtual ~IFolderOpenPanel() = default;
    // Runs modally and returns the chosen folder; nothing when the user cancels or the panel gives no
    // item or an empty path. `startFolder` is where the panel opens when that folder exists.
    [[nodiscard]] virtual std::optional<QString> chooseFolder(QWidget* parent,
                                                              const QString& startFolder) = 0;
};

// A QFileDialog limited to one folder, with folder creation allowed.
class QtFolderOpenPanel final : public IFolderOpenPanel {
public:
    [[nodiscard]] std::optional<QString> chooseFolder(QWidget* parent, const QString& startFolder) override;
};

} // namespace zorviftp::app
