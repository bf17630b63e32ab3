// The pieces the transfer tests share: the window's controls built and handed to a real controller the
// way the shell does it, real panes wired to the controller, a folder of the test on the real server,
// and a stand-in session for what a real server cannot be made to do (hostile listings, failures at a
// chosen moment, progress in chosen steps).
#pragma once

#include "app/controller/shell_controller.h"
#include "app/panes/file_pane_controller.h"
#include "app/panes/file_pane_delegate.h"
#include "app/toolkit/scripted_dialogs.h"
#include "protocol/test_servers.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QString>
#include <QTableView>
#include <QWidget>

#include <atomic>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

// Readable texts in failure messages.
inline void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}
inline std::ostream& operator<<(std::ostream& out, const QString& text) {
    return out << text.toStdString();
}
inline std::ostream& operator<<(std::ostream& out, const QStringList& texts) {
    return out << texts.join(QStringLiteral(" | ")).toStdString();
}

namespace zorviftp::app::testing {

namespace fs = std::filesystem;
using zorviftp::testing::TestServers;

// The panes talk to the controller through this, as the window wires them.
class PaneRequestsToController final : public ZorviFilePaneControllerDelegate {
public:
    explicit PaneRequestsToController(ZorviFtpShellController& controller) : controller_(controller) {}
    QStringList fileOperations; // messages of the file operations, which these tests do not send

    void paneControllerDidRequestOpenPath(ZorviFilePaneController* pane, const QString& path,
                                          bool isRemote) override {
        controller_.paneControllerDidRequestOpenPath(pane, path, isRemote);
    }
    void paneControllerDidChangeSelectionPath(ZorviFilePaneController* pane, const QString& path,
                                              bool isRemote) override {
        controller_.paneControllerDidChangeSelectionPath(pane, path, isRemote);
    }
    void paneControllerDidDropPaths(ZorviFilePaneController* pane, const QStringList& paths,
                                    const QString& targetPath, bool isRemote) override {
        controller_.paneControllerDidDropPaths(pane, paths, targetPath, isRemote);
    }
    void paneControllerDidDropRemoteItems(ZorviFilePaneController* pane, const PaneEntryList& items,
                                          const QString& targetPath, bool isRemote) override {
        controller_.paneControllerDidDropRemoteItems(pane, items, targetPath, isRemote);
    }
    void paneControllerDidRequestFetchOfDraggedItems(ZorviFilePaneController* pane,
                                                     const PaneEntryList& items,
                                                     const QString& folder) override {
        controller_.paneControllerDidRequestFetchOfDraggedItems(pane, items, folder);
    }
    void paneControllerDidRequestContextTransferForPath(ZorviFilePaneController* pane, const QString& path,
                                                        bool isRemote, bool isDirectory) override {
        controller_.paneControllerDidRequestContextTransferForPath(pane, path, isRemote, isDirectory);
    }
    void paneControllerDidRequestCreateFolder(ZorviFilePaneController*, bool) override {
        fileOperations << "create";
    }
    void paneControllerDidRequestRenamePath(ZorviFilePaneController*, const QString&, bool, bool) override {
        fileOperations << "rename";
    }
    void paneControllerDidRequestDeletePath(ZorviFilePaneController*, const QString&, bool, bool) override {
        fileOperations << "delete";
    }
    void paneControllerDidRequestDeletePaths(ZorviFilePaneController*, const PaneEntryList&, bool) override {
        fileOperations << "deleteMany";
    }
    void paneControllerDidRequestChangePermissions(ZorviFilePaneController*, const PaneEntryList&,
                                                   bool) override {
        fileOperations << "permissions";
    }

private:
    ZorviFtpShellController& controller_;
};

// The main window's controls, owned by one top-level widget, assigned to the controller's properties.
struct ShellWindow {
    explicit ShellWindow(ZorviFtpShellController& controller);
    ~ShellWindow();
    ShellWindow(const ShellWindow&) = delete;
    ShellWindow& operator=(const ShellWindow&) = delete;

    // Fills the connection form.
    void fillForm(const QString& protocol, const QString& host, int port, const QString& user,
                  const QString& password);

    // The status banner's text without its prefix, and whether it has the error prefix.
    [[nodiscard]] QString status() const;
    [[nodiscard]] bool statusIsError() const;
    // The open pop-up's message, or "(no pop-up)".
    [[nodiscard]] QString popupMessage() const;
    [[nodiscard]] QString popupTitle() const;
    [[nodiscard]] QStringList logLines() const;

    ZorviFtpShellController& controller;
    std::unique_ptr<QWidget> window;
    QLineEdit* host{};
    QLineEdit* port{};
    QComboBox* protocol{};
    QLineEdit* user{};
    QLineEdit* secret{};
    QLineEdit* keyFile{}; // the SFTP key file
    QPushButton* connectButton{};
    QPushButton* disconnectButton{};
    QPushButton* refreshButton{};
    QPushButton* uploadButton{};
    QPushButton* downloadButton{};
    QPushButton* clearQueueButton{};
    QLabel* queueSummary{};
    QTableView* queueTable{};
    ZorviQueueTableDataSource* queueModel{};
    QPlainTextEdit* queueLog{};
    QWidget* statusBanner{};
    QLabel* statusLabel{};
    QWidget* connectionLight{};
    QLabel* connectionText{};
    std::unique_ptr<ZorviFilePaneController> localPane;
    std::unique_ptr<ZorviFilePaneController> remotePane;
    std::unique_ptr<PaneRequestsToController> paneRequests;
};

// The jobs of the controller's queue.
[[nodiscard]] std::vector<transfer::TransferQueueItem> jobsOf(const ZorviFtpShellController& controller);

// Makes the rows of those names the pane's selection, as clicks with Ctrl held would.
void selectRows(ZorviFilePaneController& pane, const QStringList& names);

// Rows of the remote pane as "name|path|dir" lines.
[[nodiscard]] QStringList remoteRows(const ZorviFilePaneController& pane);

// Folders and files on the server's disk, owned by the server's users (tests/protocol/test_servers.h).
using zorviftp::testing::makeServerFolder;
using zorviftp::testing::putOnServer;
// Every file below a folder, as relative path -> content; folders as relative path -> "<dir>".
[[nodiscard]] std::map<std::string, std::string> treeOf(const fs::path& folder);

// A real controller with the window's controls and the scripted services (a manual clock: the pop-up
// closes only when a test moves time on), connected to nothing yet.
class ShellTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Runs the window's events until every transfer request has ended (its jobs run on the transfer
    // service's workers); a failure when they do not within two minutes.
    void waitForTransfers();
    // Runs the window's events until `done` holds (a failure after a minute without it).
    void runEventsUntil(const std::function<bool()>& done);
    // The transfer workers' sessions run every call on the window's thread through the controller's
    // browsing session (set up for every test; a connect through the form replaces it with sessions of
    // their own to the server).
    void useBrowsingSessionForTransfers();

    std::shared_ptr<ScriptedDialogs> dialogs_;
    std::shared_ptr<ManualClock> clock_;
    std::unique_ptr<ZorviFtpShellController> controller_;
    std::unique_ptr<ShellWindow> shell_;
    fs::path localRoot_; // an empty folder for this test's local files
    // Raised when the test ends: a worker waiting for the window's thread gives up.
    std::shared_ptr<std::atomic<bool>> testEnded_ = std::make_shared<std::atomic<bool>>(false);
};

// ShellTest with the real test servers: a fresh folder of the test on the server (remote "/<folder>",
// on disk serverFolder()) and the SFTP host key already known, so that only the host-key tests meet
// the trust question.
class ServerShellTest : public ShellTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // Connects alice with the protocol through the form; true when the controller is connected after.
    bool connectAs(const std::string& protocol, const QString& user = QStringLiteral("alice"),
                   const QString& password = QStringLiteral("secret1"));
    // Shows the test's server folder (or a folder below it) in the remote pane.
    void openRemote(const std::string& relative = "");
    [[nodiscard]] std::string remote(const std::string& name = "") const;
    [[nodiscard]] fs::path serverFolder(const std::string& name = "") const;
    void trustServerHostKey();

    TestServers servers_;
    std::string folder_;
};

// A session whose answers a test decides. It reports itself connected until disconnected.
class StandInSession final : public protocol::IRemoteSession {
public:
    struct Journal {
        int disconnects{0};
        bool destroyed{false};
        std::vector<std::string> listed;
        std::vector<protocol::TransferParams> transfers;
    };

    explicit StandInSession(std::shared_ptr<Journal> journal = std::make_shared<Journal>())
        : journal_(std::move(journal)) {}
    ~StandInSession() override { journal_->destroyed = true; }

    std::function<protocol::SessionResult(const std::string&, std::vector<protocol::RemoteEntry>&)> onList;
    std::function<protocol::SessionResult(const protocol::TransferParams&, protocol::TransferCallback)>
        onUpload;
    std::function<protocol::SessionResult(const protocol::TransferParams&, protocol::TransferCallback)>
        onDownload;

    protocol::SessionResult connect(const std::string&, int, const std::string&, const std::string&) override;
    protocol::SessionResult disconnect() override;
    protocol::SessionResult list(const std::string& path,
                                 std::vector<protocol::RemoteEntry>& entries) override;
    protocol::SessionResult upload(const protocol::TransferParams& params,
                                   protocol::TransferCallback callback) override;
    protocol::SessionResult download(const protocol::TransferParams& params,
                                     protocol::TransferCallback callback) override;
    protocol::SessionResult rename(const std::string&, const std::string&) override;
    protocol::SessionResult remove(const std::string&) override;
    protocol::SessionResult mkdir(const std::string&) override;
    protocol::SessionResult chmod(const std::string&, int) override;
    [[nodiscard]] bool isConnected() const override { return connected_; }

    [[nodiscard]] Journal& journal() { return *journal_; }

private:
    std::shared_ptr<Journal> journal_;
    bool connected_{true};
};

// Wraps a real session and counts the listings it is asked for, by path.
class CountingSession final : public protocol::IRemoteSession {
public:
    explicit CountingSession(protocol::IRemoteSession* inner) : inner_(inner) {}
    ~CountingSession() override;

    std::map<std::string, int> listings;

    protocol::SessionResult connect(const std::string& h, int p, const std::string& u,
                                    const std::string& w) override {
        return inner_->connect(h, p, u, w);
    }
    protocol::SessionResult disconnect() override { return inner_->disconnect(); }
    protocol::SessionResult list(const std::string& path,
                                 std::vector<protocol::RemoteEntry>& entries) override {
        ++listings[path];
        return inner_->list(path, entries);
    }
    protocol::SessionResult upload(const protocol::TransferParams& params,
                                   protocol::TransferCallback c) override {
        return inner_->upload(params, std::move(c));
    }
    protocol::SessionResult download(const protocol::TransferParams& params,
                                     protocol::TransferCallback c) override {
        return inner_->download(params, std::move(c));
    }
    protocol::SessionResult rename(const std::string& a, const std::string& b) override {
        return inner_->rename(a, b);
    }
    protocol::SessionResult remove(const std::string& p) override { return inner_->remove(p); }
    protocol::SessionResult mkdir(const std::string& p) override { return inner_->mkdir(p); }
    protocol::SessionResult chmod(const std::string& p, int m) override { return inner_->chmod(p, m); }
    [[nodiscard]] bool isConnected() const override { return inner_->isConnected(); }

private:
    protocol::IRemoteSession* inner_;
};

[[nodiscard]] protocol::RemoteEntry fileEntry(const std::string& name, std::uint64_t size = 0);
[[nodiscard]] protocol::RemoteEntry folderEntry(const std::string& name);

} // namespace zorviftp::app::testing
