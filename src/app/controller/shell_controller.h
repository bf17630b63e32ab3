// ZorviFtpShellController: the one controller behind the main window. It owns the transfer queue, the
// saved connections and their database, and at most one remote session; the shell assigns the window's
// controls to its properties after construction. Each workflow lives in its own source under
// src/app/controller/ and adds its operations to the section of this header that carries its name.
#pragma once

#include "app/controller/workflow_outcome.h"
#include "app/panes/file_pane_delegate.h"
#include "app/panes/pane_listing_source.h"
#include "app/toolkit/clock.h"
#include "app/toolkit/credential_store.h"
#include "app/toolkit/dialogs.h"
#include "app/toolkit/folder_chooser.h"
#include "app/toolkit/system_log.h"
#include "app/toolkit/user_defaults.h"
#include "operations/remote_file_operations.h"
#include "protocol/remote_session.h"
#include "storage/persistent_store.h"
#include "storage/saved_connections_service.h"
#include "storage/site_manager.h"
#include "storage/site_profile.h"
#include "transfer/transfer_planner.h"
#include "transfer/transfer_queue.h"
#include "transfer/transfer_service.h"

#include <QAbstractTableModel>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStyledItemDelegate>

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <optional>
#include <string>
#include <vector>

class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QToolButton;
class QMenu;
class QTableView;
class QWidget;

namespace zorviftp::core {
struct ConnectionAddress;
} // namespace zorviftp::core

namespace zorviftp::protocol {
struct HostKeyInfo;
struct CertificateInfo;
struct LoginPrompt;
enum class CertificateTrust;
} // namespace zorviftp::protocol

namespace zorviftp::app {

class IUrlOpener;
class JobSpeedMeter;
class ZorviFilePaneController;

// Ends a session the one way it may end: disconnect (result ignored), then delete.
struct RemoteSessionCloser {
    void operator()(protocol::IRemoteSession* ending) const noexcept;
};
using OwnedRemoteSession = std::unique_ptr<protocol::IRemoteSession, RemoteSessionCloser>;

// ---------------------------------------------------------------------------------------------------
// Transfer queue presentation: the rows of the queue table (queue_presentation.cpp)
// ---------------------------------------------------------------------------------------------------

// One row of the queue table, rebuilt from a job on every reload. The table's columns show, in order:
// direction, file, size, progress (a bar from progressValue), speed, timeLeft, status and reason.
struct ZorviQueueRow {
    std::uint64_t id{0}; // the job's id
    transfer::JobState state{transfer::JobState::Queued};
    QString direction;         // "Upload" or "Download"
    QString file;              // the job's file name, or "item" when it is not valid text
    QString size;              // the file's size ("1.5 MB"), or "" while unknown
    double progressValue{0.0}; // percent done, 0 to 100
    QString speed;             // "12.3 MB/s" while running, else ""
    QString timeLeft;          // "about 6 s" while running with a known size and speed, else ""
    QString status;            // display name of the job's state
    QString reason;            // why a job failed or was skipped: its error text; "" otherwise
    QString timestamp;         // time of the job's last change (the state's tool tip), or ""

    friend bool operator==(const ZorviQueueRow&, const ZorviQueueRow&) = default;
};

// The queue table's model: one row per job, eight titled columns. The "progress" column's display value
// is the percentage as a double; attachToTable installs the delegate that draws it as a bar. Failed rows
// take the error colour and the state cell a warning icon.
class ZorviQueueTableDataSource : public QAbstractTableModel {
    Q_OBJECT
public:
    // The column identifier of a cell, for delegates that draw a column their own way.
    static constexpr int ColumnIdentifierRole = Qt::UserRole + 1;
    // The job id of a row (any cell of it), as a qulonglong.
    static constexpr int JobIdRole = Qt::UserRole + 2;

    explicit ZorviQueueTableDataSource(QObject* parent = nullptr);

    [[nodiscard]] const QList<ZorviQueueRow>& items() const { return items_; }
    // Replaces every row. The same jobs in the same order only change the cells (views keep their
    // selection and scrolling); other jobs reset the model.
    void setItems(QList<ZorviQueueRow> items);

    // The column identifiers, in column order, and the titles the header shows.
    [[nodiscard]] static const QStringList& columnIdentifiers();
    [[nodiscard]] static const QStringList& columnTitles();
    [[nodiscard]] static int columnForIdentifier(const QString& identifier);

    // Makes this model the table's model and installs the progress-bar delegate on the table.
    void attachToTable(QTableView* table);

    [[nodiscard]] int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    [[nodiscard]] int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    [[nodiscard]] QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    [[nodiscard]] QVariant headerData(int section, Qt::Orientation orientation,
                                      int role = Qt::DisplayRole) const override;
    [[nodiscard]] Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    QList<ZorviQueueRow> items_;
};

// Draws the "progress" column as a determinate bar from 0 to 100; other columns as plain text cells.
class ZorviQueueProgressDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    [[nodiscard]] QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

// ---------------------------------------------------------------------------------------------------
// Queue controls: what the queue's buttons, context menu and close prompt act on (queue_controls.cpp)
// ---------------------------------------------------------------------------------------------------

// The one seam between the queue's controls and whatever runs the jobs. The controller starts with
// queueControlsOver(its transfer queue); the transfer service replaces the whole set at once. Each
// per-job member says whether it changed the job.
struct QueueControls {
    std::function<bool(std::uint64_t id)> cancel;
    std::function<bool(std::uint64_t id)> pause;
    std::function<bool(std::uint64_t id)> resume;
    std::function<bool(std::uint64_t id)> retry;
    std::function<void()> removeFinished;    // completed, skipped, failed and canceled jobs leave
    std::function<void()> clear;             // every job leaves
    std::function<bool()> hasUnfinishedJobs; // queued, running or paused jobs exist
    std::function<void()> stopAllForQuit;    // the window closes while jobs are unfinished
};

// The controls acting on the queue itself: its transitions, and for quitting a cancel of every
// unfinished job. The queue must outlive them.
[[nodiscard]] QueueControls queueControlsOver(transfer::TransferQueue& queue);

// Bytes per second of a running job, for the Speed and Time left columns and the overall line.
using JobSpeedSource = std::function<double(std::uint64_t id)>;

// Which queue controls the selection allows (removeFinished and clear look at the whole queue).
struct QueueControlAvailability {
    bool cancel{false};         // a selected job is queued, running or paused
    bool pause{false};          // a selected job is queued or running
    bool resume{false};         // a selected job is paused
    bool retry{false};          // a selected job failed or was canceled
    bool removeFinished{false}; // some job is finished
    bool clear{false};          // the queue holds a job

    friend bool operator==(const QueueControlAvailability&, const QueueControlAvailability&) = default;
};

// ---------------------------------------------------------------------------------------------------
// Controller construction: collaborators (construction.cpp)
// ---------------------------------------------------------------------------------------------------

// The services the controller reaches outside itself. Empty members are filled with the real
// implementations at construction; tests pass scripted, in-memory or capturing ones.
struct ShellControllerServices {
    std::shared_ptr<IDialogs> dialogs;                    // every modal question
    std::shared_ptr<ICredentialStore> credentialStore;    // passwords of saved connections
    std::shared_ptr<IFolderChooserProcess> folderChooser; // the external folder chooser program
    std::shared_ptr<ISystemLog> systemLog;                // "[ZorviFtp] ..." diagnostic lines
    std::shared_ptr<IUserDefaults> userDefaults;          // per-user strings kept between runs
    std::shared_ptr<IClock> clock;                        // local time and delayed main-thread tasks
};

// ---------------------------------------------------------------------------------------------------
// The controller
// ---------------------------------------------------------------------------------------------------

class ZorviFtpShellController : public QObject, public ZorviFilePaneControllerDelegate {
    Q_OBJECT
public:
    // ---- Construction, composition and teardown (construction.cpp) ------------------------------

    // Prepares the data folder, runs install tracking once, opens the site database and loads the
    // saved connections. No window exists yet; the shell assigns the properties below afterwards.
    explicit ZorviFtpShellController(ShellControllerServices services = {}, QObject* parent = nullptr);
    // Disconnects and deletes the session and closes the pop-up.
    ~ZorviFtpShellController() override;

    ZorviFtpShellController(const ZorviFtpShellController&) = delete;
    ZorviFtpShellController& operator=(const ZorviFtpShellController&) = delete;

    // The per-user folder holding the site database, the tracker state, the known hosts and the
    // bug-report log.
    [[nodiscard]] const QString& dataFolder() const { return dataFolder_; }
    [[nodiscard]] const ShellControllerServices& services() const { return services_; }

    // The main window's delegate message: its closing ends the application. The shell makes the
    // controller the window's delegate with hostWindow->installEventFilter(controller); a close that
    // shouldCloseWindow refuses is ignored and the window stays.
    void windowWillClose();
    // The application's delegate question; the shell applies the answer to the application object.
    [[nodiscard]] bool applicationShouldTerminateAfterLastWindowClosed() const;

    bool eventFilter(QObject* watched, QEvent* event) override;

    // Ends the session the one way it may end: disconnect (result ignored), delete, null. Does nothing
    // without a session.
    void releaseSession();

    // Members built before the initialiser runs and destroyed after the teardown, in reverse order.
    transfer::TransferQueueService _transferQueue;
    // The site manager and the site store of the saved connections, with their keyring references.
    [[nodiscard]] storage::SavedConnections& savedConnections() { return savedConnections_; }
    [[nodiscard]] const storage::SavedConnections& savedConnections() const { return savedConnections_; }

    // ---- Properties, assigned by the shell after construction ----------------------------------
    // Widgets are owned by the window that shows them; these references go null when a widget dies.

    // Connection form
    QPointer<QLineEdit> hostField;
    QPointer<QLineEdit> portField;
    QPointer<QComboBox> protocolField; // item titles are protocol names
    QPointer<QLineEdit> userField;
    QPointer<QLineEdit> secretField;
    // The private key file of an SFTP login, its label and its "Choose..." button; hidden for the FTP
    // protocols.
    QPointer<QLineEdit> keyFileField;
    QPointer<QLabel> keyFileLabel;
    QPointer<QPushButton> keyFileBrowseButton;

    // File panes; the shell keeps them alive as long as the controller.
    ZorviFilePaneController* localPane{nullptr};
    ZorviFilePaneController* remotePane{nullptr};

    // Hidden buttons the window still builds; the shell connects them to the Transfer menu's commands.
    QPointer<QPushButton> uploadButton;
    QPointer<QPushButton> downloadButton;

    // Queue presentation
    QPointer<QLabel> queueSummary;
    QPointer<QPlainTextEdit> queueLog; // the status log; the main window has none
    QPointer<QTableView> queueTable;
    QPointer<ZorviQueueTableDataSource> queueTableDataSource;
    QPointer<QPushButton> clearQueueButton;
    QPointer<QPushButton> cancelJobsButton;
    QPointer<QPushButton> pauseJobsButton;
    QPointer<QPushButton> resumeJobsButton;
    QPointer<QPushButton> retryJobsButton;
    QPointer<QPushButton> removeFinishedJobsButton;

    // Status
    QPointer<QLabel> statusLabel;
    QPointer<QWidget> statusBanner;
    QPointer<QWidget> connectionStatusLight;
    QPointer<QLabel> connectionStatusText;

    // Command buttons
    QPointer<QPushButton> connectButton;
    // The remote pane's Bookmarks button; its menu is filled by fillBookmarksMenu each time it opens.
    QPointer<QToolButton> bookmarksButton;
    QPointer<QPushButton> disconnectButton;
    QPointer<QPushButton> refreshButton;
    QPointer<QPushButton> saveConnectionButton;
    QPointer<QPushButton> openSavedConnectionButton;
    QPointer<QPushButton> reportBugButton;

    // Windows: the main window, parent of the pop-up and of every prompt
    QPointer<QWidget> hostWindow;

    // Connection pop-up: all null while no pop-up is open, else the current pop-up's elements
    QPointer<QWidget> statusPopupWindow;
    QPointer<QLabel> statusPopupTitle;
    QPointer<QLabel> statusPopupMessage;
    QPointer<QProgressBar> statusPopupProgress;
    QPointer<QLabel> statusPopupIcon;

    // The remote session, owned by the controller; null when not connected. Its deleter disconnects
    // (result ignored) before it deletes, the one way a session ends.
    OwnedRemoteSession session;

    // Transfer conflicts: the answer the user asked to remember for the rest of the current request
    // (the planner applies it); reset when a request starts. A cancel is never remembered.
    bool rememberTransferConflictDecision{false};
    bool replaceOnTransferConflict{false};

    // ---- Status banner and status log (status_banner.cpp) --------------------------------------

    // Shows `text` (a null string shows only the prefix) in the banner with the error or the
    // information look. The flag reads as Error or Success.
    void setStatusText(const QString& text, bool isError);
    // The same with the mark of the kind; only Error takes the error look.
    void setStatusText(const QString& text, OutcomeKind kind);
    // The one presenter of a workflow's outcome: the refreshes it asks for (quietly), then the banner,
    // then the pop-up, when one is open, closes with the outcome's text.
    void presentOutcome(const WorkflowOutcome& outcome);
    // Appends one line to the status log, when there is one.
    void logMessage(const std::string& text);

    // ---- Connection progress pop-up (connection_popup.cpp) -------------------------------------
    // A null title or message means none.

    // Replaces any open pop-up by a new one.
    void showConnectionPopupWithTitle(const QString& title, const QString& message);
    // Both do nothing while no pop-up is open.
    void updateConnectionPopupTitle(const QString& title);
    void updateConnectionPopupMessage(const QString& message);
    // Fills the bar, stops the icon and closes whatever pop-up is open 0.6 seconds later.
    void closeConnectionPopupWithMessage(const QString& message, bool success);

    // ---- Repainting while a request blocks the main thread (connection_popup.cpp) --------------
    // Requests run on the main thread and block it; these let the window paint and run its timers
    // and posted tasks meanwhile, while user input stays queued until the request is over.

    // Processes pending paint, timer and posted events, user input excluded.
    void pumpPaintEvents();
    // The same at most about 20 times a second; for transfer progress. True when it pumped.
    bool pumpPaintEventsThrottled();

    // ---- Transfer queue presentation (queue_presentation.cpp) ----------------------------------

    // Rebuilds the overall progress line, the table rows and the controls' enablement from the queue,
    // keeping the selected jobs selected; scrolls to the first running job when that job changes.
    void reloadQueueSummary();
    // Action of the clear-queue button.
    void clearTransferQueue();
    // The overall line: "3 of 12 files, 45.2 MB of 120 MB, 12.3 MB/s, about 6 s left" (the parts that
    // are known), ", 1 failed" when jobs failed; "No transfers" for an empty queue.
    [[nodiscard]] QString
    overallQueueProgressText(const std::vector<transfer::TransferQueueItem>& jobs) const;

    // Where speeds come from: the transfer service's activity(id).bytesPerSecond once it runs the jobs;
    // until then (empty) the controller's own meter over the queue's successive progress changes.
    JobSpeedSource jobSpeedSource;

    // ---- Queue controls (queue_controls.cpp) ---------------------------------------------------
    // The buttons, the table's context menu and its Delete key. Each acts on the selected jobs through
    // queueControls, reloads the queue and says in the banner what it did.

    // What the controls act on; see QueueControls. Set by the constructor over the transfer service.
    QueueControls queueControls;

    // The ids of the jobs selected in the queue table, in row order.
    [[nodiscard]] std::vector<std::uint64_t> selectedJobIds() const;
    [[nodiscard]] QueueControlAvailability queueControlAvailability() const;
    // Enables the control buttons for the selection; called on every selection change and reload.
    void refreshQueueControlState();

    void cancelSelectedJobs();
    void pauseSelectedJobs();
    void resumeSelectedJobs();
    void retrySelectedJobs();
    void removeFinishedJobs();
    // The table's Delete key: cancels the selected jobs that are unfinished. Finished rows stay (Remove
    // Finished takes them away, all at once).
    void deleteKeyOnQueueTable();

    // ---- Preferences (preferences.cpp) ---------------------------------------------------------

    // Edit > Preferences: concurrent transfers (1-10), retry limit (0-10), reconnect automatically and
    // the operation time-out (1-600 s), saved in the site database's settings row. After a save that
    // changed them, transferSettingsDidChange runs with the new settings.
    void showPreferences();
    // The saved application settings (the defaults before anything was saved).
    [[nodiscard]] const storage::AppSettings& appSettings() const { return savedConnections_.settings(); }
    // Called after the preferences were saved; the transfer service takes its settings from here.
    std::function<void(const storage::AppSettings&)> transferSettingsDidChange;

    // ---- Closing while transfers run (queue_controls.cpp) --------------------------------------

    // The window's close question: true at once when no job is unfinished; otherwise asks "Stop the
    // transfers and quit" (then queueControls.stopAllForQuit runs, and true) or "Keep the window open"
    // (false).
    [[nodiscard]] bool shouldCloseWindow();

    // ---- Bookmarked remote folders of the saved connection (remote_bookmarks.cpp) ------------------
    // The bookmarks of the saved connection the form shows; none when it shows none.
    [[nodiscard]] QStringList remoteBookmarks() const;
    // Rebuilds the menu: "Add Bookmark", the bookmarks (choosing one opens it), "Remove Bookmark" with one
    // item per bookmark; while the form shows no saved connection, only why there are none.
    void fillBookmarksMenu(QMenu* menu);
    // Bookmarks the remote folder shown, for the saved connection of the form.
    void addRemoteBookmark();
    // Lists the bookmarked folder in the remote pane.
    void openRemoteBookmark(const QString& path);
    void removeRemoteBookmark(const QString& path);

    // ---- Connection workflow (connection.cpp) ---------------------------------------------------
    // "Connected" means: a session exists and reports that it is connected.

    // Connects with the form's values, closing any previous session first. A connect already under way
    // (its questions to the user included) is not started again.
    void connectSession();
    // Return in a field of the connection form: connects as the Connect button does while disconnected;
    // nothing while connected, while a connect is under way or while a dialog is open.
    void connectFromForm();
    // Ends the current session.
    void disconnectSession();
    // Refreshes both panes, the controls and the queue presentation.
    void refreshSession();
    // Lists the remote pane's folder into the remote pane (the top folder falls back to "/" or the
    // login folder when its listing fails) and presents the listing's outcome, as a workflow's own.
    void refreshRemoteDirectory();
    // The same listing without the banner: a failure goes to the pane and the status log, and the
    // outcome is returned for the caller to present.
    [[nodiscard]] WorkflowOutcome listRemoteDirectory();
    void refreshLocalDirectory();
    // Recomputes the connection controls from the connection state. It also owns the Connect button's
    // click action: connectSession() while disconnected, disconnectSession() while connected.
    void refreshControlState();
    // The Connect button's pulsing border: red while connected, green otherwise.
    void updateConnectButtonAnimationForConnected(bool connected);
    // Puts the default port of the selected protocol into the port field.
    void protocolSelectionDidChange();
    // The form's protocol name: the selected title trimmed and lower-cased; "ftp" when there is none.
    [[nodiscard]] std::string currentProtocolName() const;
    // Shows the key file field for "sftp" and hides it for the FTP protocols.
    void showLoginFieldsForProtocol();
    // The key file field's "Choose..." button: a file dialog starting in the field's folder (else ~/.ssh).
    void chooseKeyFile();

    // ---- A server address from the command line (connection_address.cpp) ----------------------

    // Fills the form from the address and opens its folder after the connect. Without a user it connects
    // at once (an anonymous login); with one it waits in the password field for the password, which an
    // address never carries into the form.
    void openConnectionAddress(const core::ConnectionAddress& address);

    // ---- Transfer workflow (transfers.cpp) ------------------------------------------------------
    // A user action is one request to the transfer planner: the items it names and the folder they go
    // into, the other pane's open folder (or the folder row of a drop). The planner asks every conflict
    // question before anything moves; then each file becomes one queue job, and the request ends with
    // one outcome. An item selected in the other pane is never a destination.

    // The Transfer menu's "Upload" and "Download" (and the hidden buttons): the centre arrows.
    void enqueueUpload();
    void enqueueDownload();
    // The centre arrows: every selected item of the local (upload) or remote (download) pane, as one
    // request into the other pane's open folder, each item under its own name.
    void centerUploadAction();
    void centerDownloadAction();
    // One pane item as a request of its own into the other pane's open folder.
    void startTransferFromPanePath(const QString& path, bool isRemote, bool isDirectory);
    // Runs one request: the pop-up, the plan with its questions, the jobs, the outcome.
    void runTransfer(const transfer::TransferRequest& request);
    // A request from two transfer paths, the source item and where it goes: a destination that is the
    // remote top folder, ends with "/" or is an existing local folder receives the item under its own
    // name; any other names the item at the destination.
    void runTransfer(transfer::JobType direction, const std::string& localPath,
                     const std::string& remotePath);

    // The pane messages of transfers (ZorviFilePaneControllerDelegate).
    void paneControllerDidChangeSelectionPath(ZorviFilePaneController* pane, const QString& path,
                                              bool isRemote) override;
    void paneControllerDidDropPaths(ZorviFilePaneController* pane, const QStringList& paths,
                                    const QString& targetPath, bool isRemote) override;
    void paneControllerDidRequestContextTransferForPath(ZorviFilePaneController* pane, const QString& path,
                                                        bool isRemote, bool isDirectory) override;

    // ---- Queued transfer execution (queued_transfer.cpp) ----------------------------------------

    // Queues one file transfer as a job of the transfer service, which runs it on a worker with its own
    // session; its progress shows in the queue and the pop-up. False (and *failure, when given, says
    // why) when the job could not be queued.
    [[nodiscard]] bool executeQueuedTransfer(transfer::JobType type, const std::string& localPath,
                                             const std::string& remotePath, const std::string& protocolName,
                                             std::string* failure = nullptr);
    // Records a job that never ran (skipped or canceled at a conflict prompt).
    void recordTransferQueueOutcome(transfer::JobType type, const std::string& localPath,
                                    const std::string& remotePath, const std::string& protocolName,
                                    transfer::JobState state, const std::string& error);
    // ---- Transfer jobs (transfer_jobs.cpp) ------------------------------------------------------
    // The transfer service runs the queue's jobs on worker threads, each with a session of its own to
    // the connected server; browsing keeps `session`. The window's queue controls reach the service
    // through queueControls.

    [[nodiscard]] transfer::TransferService& transferService() { return *transferService_; }
    // The transfer settings of the Preferences (concurrent transfers, retry limit, auto-reconnect),
    // applied to jobs that start from now on.
    void applyTransferSettings(const storage::AppSettings& settings);
    // A request is being prepared (its folders walked) or has jobs that have not ended.
    [[nodiscard]] bool transfersInProgress() const;
    // Quitting: stops the running jobs (waiting at most `patience`) and removes their partial files.
    void stopTransfersForQuit(std::chrono::milliseconds patience);

    // ---- File operations (file_operations.cpp) --------------------------------------------------
    // Each asks first (a name or a confirmation), shows the pop-up while it works, reports in the banner
    // and lists the changed pane again after a success.

    // The panes' requests, passed on to the operations below.
    void paneControllerDidRequestCreateFolder(ZorviFilePaneController* pane, bool isRemote) override;
    void paneControllerDidRequestRenamePath(ZorviFilePaneController* pane, const QString& path, bool isRemote,
                                            bool isDirectory) override;
    void paneControllerDidRequestDeletePath(ZorviFilePaneController* pane, const QString& path, bool isRemote,
                                            bool isDirectory) override;
    void paneControllerDidRequestDeletePaths(ZorviFilePaneController* pane, const PaneEntryList& items,
                                             bool isRemote) override;
    void paneControllerDidRequestChangePermissions(ZorviFilePaneController* pane, const PaneEntryList& items,
                                                   bool isRemote) override;

    void createFolderInPane(bool remote);
    void renamePanePath(const QString& path, bool isRemote, bool isDirectory);
    // A remote folder goes with everything in it; a local folder too, a local link alone.
    void deletePanePath(const QString& path, bool isRemote, bool isDirectory);
    // Stops at the first failure; nothing is rolled back.
    void deleteSelectedItems(const PaneEntryList& items, bool isRemote);
    // Remote items only; octal or symbolic permission texts.
    void changePermissionsForItems(const PaneEntryList& items, bool isRemote);
    // Depth first, children before their folder; the first failure stops it (and is logged).
    [[nodiscard]] bool deleteRemotePathRecursive(const std::string& path);

    // ---- Saved connections (saved_connections.cpp) ----------------------------------------------
    // Passwords live in the system keyring under a "zorviftp:site:<uuid>" reference, which is all a
    // site's secretRef ever holds.

    // Saves the connection form as a named site (the "Save Connection" action). Saving under a name in
    // use asks whether to replace that site.
    void saveConnection();
    // "Import Connections...": asks for another site database, shows what it would add and adds it after
    // a confirmation, next to the existing sites (a name in use gets " (imported)").
    void importConnections();
    // Runs the picker that opens, edits or deletes saved sites (the "Open Saved Connection" action).
    void openSavedConnection();
    // Loads a site into the form and the panes.
    void applySavedSiteProfile(const storage::SiteProfile& site);
    // Marks the site of that name as the most recently used one and saves; no match changes nothing.
    void persistLastUsedConnectionNamed(const std::string& name);
    // Start-up: the most recently used site (else the last one) into the form.
    void loadLastUsedConnectionIntoForm();
    // After a connect: the remote folder of the saved connection loaded last, when it can be listed;
    // otherwise "" (the login folder) and the note saying so in fallbackNote. Each loaded folder is
    // offered once.
    [[nodiscard]] QString remoteFolderToOpenAfterConnect(QString& fallbackNote);

    // ---- Bug report (bug_report.cpp) ------------------------------------------------------------

    // Asks for a description and appends it with the connection context to "bug-reports.log".
    void reportBug();

    // ---- About panel (about_operations.cpp) ------------------------------------------------------

    void showAboutPanel();
    // Opens the author's profile address in the default browser.
    void openLinkedInProfile();
    // The opener of web addresses: the desktop's unless a test sets another.
    void setUrlOpener(std::shared_ptr<IUrlOpener> opener);

    // ---- Local folder navigation (local_navigation.cpp) -----------------------------------------

    // A pane's request to open a folder (the path field, and the remote pane's Up, double-click and
    // Refresh). Remote: the remote pane takes the path. Local: the local pane lists the path and the
    // folder it ends up showing is remembered for the next start.
    void paneControllerDidRequestOpenPath(ZorviFilePaneController* pane, const QString& path,
                                          bool isRemote) override;
    // Keeps a non-empty path under "ZorviFtpLastLocalPanePath"; an empty one is ignored.
    void persistLastLocalPanePath(const QString& path);
    // The link of the remote pane's open folder at that path; null when the path names none.
    [[nodiscard]] const PaneEntry* shownRemoteLink(const QString& path) const;
    // Once at start-up: the local pane opens the remembered folder when it still is one.
    void restoreLastLocalPanePath();
    // View > Show Hidden Files: both panes show (or leave out) items whose name starts with "."; the
    // choice is kept under "ZorviFtpShowHiddenFiles" ("1" or "0") for the next start.
    void setShowHiddenFiles(bool shown);
    [[nodiscard]] bool showsHiddenFiles() const { return showsHiddenFiles_; }
    // Once at start-up: the kept choice, off when none was kept.
    void restoreShowHiddenFiles();

    // ---- Pane drops (pane_drops.cpp) ------------------------------------------------------------
    // Rows of the remote pane dropped on the local pane: one download request into the folder they
    // were dropped on.
    void paneControllerDidDropRemoteItems(ZorviFilePaneController* pane, const PaneEntryList& items,
                                          const QString& targetPath, bool isRemote) override;
    // Rows of the remote pane dropped outside the window (remote_drag_out.cpp): one download request
    // into `folder`, the drop waiting (the window stays responsive) until its last job ends.
    void paneControllerDidRequestFetchOfDraggedItems(ZorviFilePaneController* pane,
                                                     const PaneEntryList& items,
                                                     const QString& folder) override;
    // "Open Local Folder": asks the external folder chooser for a folder and lists it in the local
    // pane, or explains in an alert and the banner why not.
    void openLocalFolder();

private:
    // ---- construction.cpp
    void prepareDataFolder();
    void runInstallTracking();
    // Opens the site database in the data folder; a file that could not be read is said so (and was set
    // aside by the service).
    void openSiteDatabase();
    void reportUnreadableSiteDatabase(const storage::OpenReport& report);

    ShellControllerServices services_;
    QString dataFolder_;

    // ---- connection_popup.cpp
    void dismissOpenPopup();
    void setPopupTitle(const QString& title);
    void setPopupMessage(const QString& message);
    // An open pop-up that has not been told to close yet (one that is closing waits only for its delay).
    [[nodiscard]] bool popupAwaitsItsOutcome() const;
    QPointer<QWidget> closingPopup_;

    qint64 lastThrottledPumpMs_{0};
    bool pumpedBefore_{false};

    // ---- local_navigation.cpp and pane_drops.cpp
    bool showsHiddenFiles_{false};
    [[nodiscard]] std::optional<WorkflowOutcome>
    droppedRemoteItemsTransferWorkflow(const PaneEntryList& items, const QString& targetFolder);

    // ---- connection.cpp (the host-key prompt: host_key_trust.cpp)
    [[nodiscard]] WorkflowOutcome connectWithForm();
    // The remote pane's lister: one folder of the session as pane rows (the top folder falls back to its
    // other spellings).
    [[nodiscard]] RemoteFolderRows remoteFolderRows(const QString& folder);
    [[nodiscard]] WorkflowOutcome disconnectCurrentSession();
    [[nodiscard]] bool isSessionConnected() const;
    bool connectedInClear_{false}; // the session sends its password unencrypted (connection_security.h)
    // Sets the SFTP login options for a connect with this password and key file.
    void prepareSshLogin(const std::string& password, const std::string& keyFile,
                         const std::optional<storage::SiteProfile>& site);

    // ---- login_prompts.cpp: the password dialog and the questions of the SSH login
    // One connect from the form while it runs: the saved connection the form shows (when it does) and
    // what the user answered to the login's questions.
    struct LoginAttempt {
        std::string host;
        int port{0};
        std::string user;
        std::optional<storage::SiteProfile> site;
        bool canceled{false};       // the user canceled a question of the login
        std::string passphrase;     // the key passphrase the user gave, when asked
        bool savePassphrase{false}; // and asked to keep it in the keyring
    };
    std::optional<LoginAttempt> loginAttempt_;
    // Asks for the password of `user` on `host`, saying why; the keyring box for a saved connection.
    [[nodiscard]] std::optional<SecretPromptAnswer> askForPassword(const QString& reason, const QString& user,
                                                                   const QString& host, bool forSavedSite);
    // The answer to a question of the SSH login, asked on the main thread (the prompt answerer carries
    // questions of other threads there).
    [[nodiscard]] std::optional<std::string> answerLoginPrompt(const protocol::LoginPrompt& prompt);
    // Keeps what the attempt's user asked to keep in the keyring; a failure goes to the log.
    void keepLoginSecrets(const LoginAttempt& attempt, const std::string& password, bool savePassword);
    // Asks the user whether to trust an SFTP host key the known-hosts file does not know.
    [[nodiscard]] bool askToTrustHostKey(const protocol::HostKeyInfo& key);

    // Answers the protocol layer's question about unknown host keys through this controller's dialogs
    // from construction to teardown.
    class HostKeyTrustPrompt {
    public:
        explicit HostKeyTrustPrompt(ZorviFtpShellController* controller);
        ~HostKeyTrustPrompt();
        HostKeyTrustPrompt(const HostKeyTrustPrompt&) = delete;
        HostKeyTrustPrompt& operator=(const HostKeyTrustPrompt&) = delete;

    private:
        ZorviFtpShellController* controller_;
    };
    HostKeyTrustPrompt hostKeyTrustPrompt_{this};

    // ---- certificate_trust.cpp: the question about an FTPS certificate that did not verify.
    [[nodiscard]] protocol::CertificateTrust
    askToTrustCertificate(const protocol::CertificateInfo& certificate);
    class CertificateTrustPrompt {
    public:
        explicit CertificateTrustPrompt(ZorviFtpShellController* controller);
        ~CertificateTrustPrompt();
        CertificateTrustPrompt(const CertificateTrustPrompt&) = delete;
        CertificateTrustPrompt& operator=(const CertificateTrustPrompt&) = delete;

    private:
        ZorviFtpShellController* controller_;
    };
    CertificateTrustPrompt certificateTrustPrompt_{this};
    // The certificates trusted once during this run ("host:port key"), for the transfer workers'
    // sessions, which ask on their own threads.
    std::mutex trustedOnceMutex_;
    std::set<std::string> certificatesTrustedOnce_;
    QMetaObject::Connection connectButtonAction_;
    // Set while connectSession runs, so that a second Connect meanwhile does nothing.
    bool connectRunning_{false};

    // ---- transfers.cpp: the workflows behind every way a transfer starts, each ending in its outcome
    [[nodiscard]] std::optional<WorkflowOutcome> paneSelectionTransferWorkflow(transfer::JobType direction);
    [[nodiscard]] std::optional<WorkflowOutcome> panePathTransferWorkflow(const QString& path, bool isRemote,
                                                                          bool isDirectory);
    [[nodiscard]] std::optional<WorkflowOutcome> droppedPathsTransferWorkflow(const QStringList& paths,
                                                                              const QString& targetPath);
    [[nodiscard]] std::optional<WorkflowOutcome> pathPairTransferWorkflow(transfer::JobType direction,
                                                                          const std::string& localPath,
                                                                          const std::string& remotePath);
    [[nodiscard]] std::optional<WorkflowOutcome>
    transferRequestWorkflow(const transfer::TransferRequest& request);
    // The planner's conflict asker: the prompt with its "remember" box.
    [[nodiscard]] transfer::ConflictAnswer decideTransferConflict(const transfer::ConflictQuestion& question);
    [[nodiscard]] transfer::TransferRequest
    requestIntoOtherPane(transfer::JobType direction, std::vector<transfer::SourceItem> items) const;
    // The connection check and the pop-up every request starts with; the refusal when not connected.
    [[nodiscard]] std::optional<WorkflowOutcome> beginTransferRun(transfer::JobType direction);
    // Plans, runs and ends a request whose pop-up is open.
    [[nodiscard]] std::optional<WorkflowOutcome> runPlannedTransfer(const transfer::TransferRequest& request);
    // What running a plan came to: the outcome of every item, in no particular order, and what the last
    // file transfer that failed said (the banner's text when a single file fails).
    struct TransferPlanRun {
        std::vector<transfer::JobState> outcomes;
        QString failureText;
    };
    // What the preparation of a request (on a thread of its own) hands back to the window's thread.
    struct PreparedTransfer {
        std::string sessionFailure; // no session could be opened for the preparation
        transfer::TransferPlan plan;
        // For each job of the plan: why its folder step failed, or why it cannot run (empty: fine).
        std::vector<std::string> stepFailures;
    };
    // A request between its preparation and the end of its last job.
    struct RunningRequest {
        transfer::TransferRequest request;
        std::string protocolName;
        transfer::TransferPlan plan;
        bool prepared{false};
        bool single{false};
        bool folder{false};
        TransferPlanRun run;
        std::vector<std::uint64_t> unfinishedJobs;
    };
    // Records what the plan passed over and could not take and the folders that could not be made,
    // and queues its files; their outcomes join `run` as the jobs end.
    void queueTransferPlan(const transfer::TransferPlan& plan, const std::vector<std::string>& stepFailures,
                           const std::string& protocolName, RunningRequest& request);
    // Makes the folder of a folder step (on the preparation thread); false with the reason.
    [[nodiscard]] static bool createDestinationFolder(protocol::IRemoteSession& preparationSession,
                                                      const transfer::PlannedJob& job, std::string& reason);
    // A single item's own texts, else the summary, with the panes to list again.
    [[nodiscard]] WorkflowOutcome transferRequestOutcome(const transfer::TransferRequest& request,
                                                         const transfer::TransferPlan& plan,
                                                         const TransferPlanRun& run, bool single,
                                                         bool folder);
    // An item that failed: a log line naming it and, for an item that never ran (recordJob), a failed
    // job with the reason.
    void recordFailedItem(transfer::JobType direction, const std::string& localPath,
                          const std::string& remotePath, const std::string& protocolName,
                          const std::string& reason, bool recordJob);
    // ---- transfer_jobs.cpp: the service, and the requests whose jobs it runs
    void makeTransferService();
    // The queue controls acting through the transfer service.
    [[nodiscard]] QueueControls transferServiceQueueControls();
    // The opener of worker sessions to the server `session` was connected to with these values.
    void openTransferSessionsLike(const std::string& protocolName, const std::string& host, int port,
                                  const std::string& user, const std::string& password);
    // Runs on the preparation thread: the plan (conflict questions asked on the window's thread) and
    // the folders it makes.
    [[nodiscard]] PreparedTransfer prepareTransfer(protocol::IRemoteSession* preparationSession,
                                                   const std::string& failure,
                                                   const transfer::TransferRequest& request,
                                                   const std::vector<protocol::RemoteEntry>& shown,
                                                   const std::string& shownFolder);
    [[nodiscard]] transfer::ConflictAnswer askOnWindowThread(const transfer::ConflictQuestion& question);
    void transferPrepared(std::uint64_t requestId, PreparedTransfer prepared);
    void transferJobFinished(const transfer::TransferQueueItem& item);
    void endTransferRequest(std::uint64_t requestId);

    std::unique_ptr<transfer::TransferService> transferService_;
    std::map<std::uint64_t, RunningRequest> runningRequests_;
    std::map<std::uint64_t, std::uint64_t> requestOfJob_;
    std::uint64_t nextRequestId_{1};
    // Raised when the controller goes: a preparation waiting for an answer of the window gives up.
    std::shared_ptr<std::atomic<bool>> closing_{std::make_shared<std::atomic<bool>>(false)};

    // ---- queue_presentation.cpp
    // The meter behind the default jobSpeedSource, fed from the running jobs on every reload.
    std::unique_ptr<JobSpeedMeter> speedMeter_;
    [[nodiscard]] double jobSpeed(std::uint64_t id) const;
    void recordJobSpeeds(const std::vector<transfer::TransferQueueItem>& jobs);
    void selectJobs(const std::vector<std::uint64_t>& ids);
    void keepFirstRunningJobInView(const std::vector<transfer::TransferQueueItem>& jobs);
    std::uint64_t firstRunningJobInView_{0};
    // ---- queue_controls.cpp
    // Applies the control to every selected job; the banner says how many changed or `none`.
    void applyToSelectedJobs(const std::function<bool(std::uint64_t)>& control, const QString& done,
                             const QString& none);

    // ---- queued_transfer.cpp
    // The job of one file, 0 (with the reason) when it could not be queued.
    [[nodiscard]] std::uint64_t queueFileTransfer(transfer::JobType type, const std::string& localPath,
                                                  const std::string& remotePath,
                                                  const std::string& protocolName, std::uint64_t size,
                                                  std::string* failure);
    void observeQueue();
    void queueDidChange(const transfer::TransferQueueItem& item);
    // A running job's pop-up line, with how far its request is when the request has several files.
    [[nodiscard]] QString withRequestProgress(const transfer::TransferQueueItem& item,
                                              const QString& message) const;
    void transferProgressDidChange(const QString& message);
    void flushTransferProgress();
    // One observer for the controller's whole life; it reloads the presentation on changes.
    bool queueObserverRegistered_{false};
    // Reloads and pop-up updates are coalesced to about 20 a second while jobs run; the last state is
    // shown once they pause.
    bool queueReloadPending_{false};
    bool queueReloadPosted_{false};
    bool queueingPlan_{false}; // the jobs of a plan are being added: one reload after them
    bool progressMessagePending_{false};
    QString pendingProgressMessage_;
    qint64 lastProgressFlushMs_{0};
    bool progressFlushedBefore_{false};
    // ---- file_operations.cpp: the workflows behind the operations, each ending in its outcome
    [[nodiscard]] WorkflowOutcome createFolderWorkflow(bool remote);
    [[nodiscard]] WorkflowOutcome renameWorkflow(const QString& path, bool isRemote);
    [[nodiscard]] WorkflowOutcome deleteWorkflow(const QString& path, bool isRemote, bool isDirectory);
    [[nodiscard]] WorkflowOutcome deleteSelectedWorkflow(const PaneEntryList& items, bool isRemote);
    [[nodiscard]] WorkflowOutcome changePermissionsWorkflow(const PaneEntryList& items, bool isRemote);
    // The file operations of the connected session; its log lines go to the status log.
    [[nodiscard]] operations::RemoteFileOperations remoteOperations();

    // ---- saved_connections.cpp: the workflows behind the actions, each ending in its outcome
    [[nodiscard]] WorkflowOutcome saveConnectionWorkflow();
    [[nodiscard]] WorkflowOutcome importConnectionsWorkflow();
    // One round of the picker; `reopen` when the picker opens again (after a deletion).
    struct PickerRound {
        WorkflowOutcome outcome;
        bool reopen{false};
    };
    [[nodiscard]] PickerRound savedConnectionPickerRound();
    // Loads the site into the form and the panes; true when the remote pane is to be listed again.
    [[nodiscard]] bool loadSiteIntoForm(const storage::SiteProfile& site);
    void clearConnectionFields();
    [[nodiscard]] bool confirmReplacingSavedConnection(const storage::SiteProfile& existing);
    // Passwords live in the system keyring; the service reaches it through the credential store.
    storage::SavedConnections savedConnections_;

public:
    // The saved connections in memory, for reading; they belong to the service (which also holds the
    // site store, savedConnections().store()), and every change goes through it.
    const storage::SiteManager& _siteManager{savedConnections_.manager()};

private:
    // The remote folder of the site loaded into the form while disconnected, for the next connect.
    QString savedRemoteFolder_;
    // The saved connection last loaded into the form or saved from it (0: none), and whether its saved
    // password was in the keyring but could not be read.
    std::int32_t formSiteId_{0};
    bool formSitePasswordUnreadable_{false};
    // The saved connection the form still shows: the one loaded or saved last, while protocol, host,
    // port and user are still its own.
    [[nodiscard]] std::optional<storage::SiteProfile> savedSiteOfForm() const;

    // ---- remote_bookmarks.cpp
    [[nodiscard]] WorkflowOutcome addRemoteBookmarkWorkflow();
    [[nodiscard]] WorkflowOutcome removeRemoteBookmarkWorkflow(const QString& path);

    // ---- bug_report.cpp
    [[nodiscard]] WorkflowOutcome reportBugWorkflow();
    // ---- about_operations.cpp
    [[nodiscard]] IUrlOpener& urlOpener();
    std::shared_ptr<IUrlOpener> urlOpener_;
    // ---- local_navigation.cpp
    // The chooser's answer as an outcome (an alert first for the failures that need one).
    [[nodiscard]] WorkflowOutcome chooseLocalFolderWorkflow();

    // ---- login_prompts.cpp: answers the protocol layer's login questions through this controller, on
    // the main thread, from construction to teardown. Last, so that it goes first.
    class LoginPromptAnswerer {
    public:
        explicit LoginPromptAnswerer(ZorviFtpShellController* controller);
        ~LoginPromptAnswerer();
        LoginPromptAnswerer(const LoginPromptAnswerer&) = delete;
        LoginPromptAnswerer& operator=(const LoginPromptAnswerer&) = delete;

    private:
        // Questions of other threads still waiting for the main thread; ended unanswered at teardown.
        struct WaitingQuestions;
        ZorviFtpShellController* controller_;
        std::shared_ptr<WaitingQuestions> waiting_;
    };
    LoginPromptAnswerer loginPromptAnswerer_{this};
};

// ---- Status banner helpers (status_banner.cpp), also used by the shell for the initial look -------

// The warning sign for errors, the check mark otherwise, each followed by a blank.
[[nodiscard]] QString statusPrefix(bool isError);
// The mark of each kind followed by a blank: check mark, information mark, warning sign (Warning, Error).
[[nodiscard]] QString statusPrefix(OutcomeKind kind);
// "success", "information", "warning" or "error": the banner label's "statusKind" property.
[[nodiscard]] QString outcomeKindName(OutcomeKind kind);
// Applies the error or the information look to the banner and its text; a null one is skipped.
void styleStatusBanner(QWidget* banner, QLabel* textField, bool isError);

} // namespace zorviftp::app
