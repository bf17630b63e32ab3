// The external folder chooser: a program started with the start folder as its only argument, which
// prints the chosen folder on standard output and exits 0, or writes why not on standard error and exits
// non-zero. The program is $ZORVIFTP_FOLDER_CHOOSER, or zorviftp-choose-folder beside the executable.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <deque>

namespace zorviftp::app {

struct FolderChooserRun {
    bool started = false;      // false: the program could not be started (see failure)
    int exitStatus = -1;       // the exit code; -1 when it did not exit normally
    QByteArray standardOutput; // everything it wrote, undecoded
    QByteArray standardError;
    QString failure; // why it could not be started or waited for; empty otherwise
};

class IFolderChooserProcess {
public:
    virtual ~IFolderChooserProcess() = default;
    // Runs the chooser to its end. The caller decodes and judges the output.
    [[nodiscard]] virtual FolderChooserRun run(const QString& startFolder) = 0;
};

// The chooser program: $ZORVIFTP_FOLDER_CHOOSER when set and not empty, else zorviftp-choose-folder in
// the folder of the running executable.
[[nodiscard]] QString folderChooserProgram();

class ProcessFolderChooser final : public IFolderChooserProcess {
public:
    [[nodiscard]] FolderChooserRun run(const QString& startFolder) override;
};

// Answers with queued runs and records the start folders it was given; with nothing queued it answers
// as a program that could not be started.
class ScriptedFolderChooser final : public IFolderChooserProcess {
public:
    void enqueue(FolderChooserRun run) { runs_.push_back(std::move(run)); }
    [[nodiscard]] FolderChooserRun run(const QString& startFolder) override;
    [[nodiscard]] const QStringList& startFolders() const { return startFolders_; }

private:
    std::deque<FolderChooserRun> runs_;
    QStringList startFolders_;
};

} // namespace zorviftp::app
