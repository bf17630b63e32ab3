// Running the folder chooser program with piped output, as the modal dialog of the active window.
#include "app/toolkit/folder_chooser.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QPointer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QScopeGuard>
#include <QWidget>

namespace zorviftp::app {

QString folderChooserProgram() {
    const QString configured = qEnvironmentVariable("ZORVIFTP_FOLDER_CHOOSER");
    if (!configured.isEmpty()) {
        return configured;
    }
    return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("zorviftp-choose-folder"));
}

FolderChooserRun ProcessFolderChooser::run(const QString& startFolder) {
    FolderChooserRun result;
    QProcess process;
    process.setProgram(folderChooserProgram());
    process.setArguments({startFolder}); // an argument, never shell text: no quoting can break out
    process.setProcessChannelMode(QProcess::SeparateChannels);
    process.setStandardInputFile(QProcess::nullDevice());

    // The chooser acts as the window's modal dialog: the window takes no input and shows it is waiting
    // while the chooser is open, and the chooser learns which window to stay in front of.
    QPointer<QWidget> host = QApplication::activeWindow();
    if (host != nullptr) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("ZORVIFTP_CHOOSER_PARENT"), QString::number(host->winId()));
        process.setProcessEnvironment(environment);
        host->setEnabled(false);
    }
    const auto enableHost = qScopeGuard([&host] {
        if (host != nullptr) {
            host->setEnabled(true);
        }
    });

    // The chooser stays open as long as the user needs. Waiting in a local loop that excludes user input
    // keeps the window painting meanwhile without letting other commands start.
    QEventLoop loop;
    bool startFailed = false;
    QObject::connect(&process, &QProcess::finished, &loop, &QEventLoop::quit);
    QObject::connect(&process, &QProcess::errorOccurred, &loop, [&](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart) {
            startFailed = true;
            loop.quit();
        }
    });
    process.start();
    if (!startFailed && process.state() != QProcess::NotRunning) {
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    }
    if (startFailed || process.error() == QProcess::FailedToStart) {
        result.failure = process.errorString();
        return result;
    }
    result.started = true;
    result.standardOutput = process.readAllStandardOutput();
    result.standardError = process.readAllStandardError();
    result.exitStatus = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    return result;
}

FolderChooserRun ScriptedFolderChooser::run(const QString& startFolder) {
    startFolders_.append(startFolder);
    if (runs_.empty()) {
        FolderChooserRun notStarted;
        notStarted.failure = QStringLiteral("no scripted folder chooser run is queued");
        return notStarted;
    }
    FolderChooserRun next = std::move(runs_.front());
    runs_.pop_front();
    return next;
}

} // namespace zorviftp::app
