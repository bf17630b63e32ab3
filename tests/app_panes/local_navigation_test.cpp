// The controller's local folder navigation with the real controller and real panes: open requests,
// the folder kept in the per-user settings, and "Open Local Folder" against stand-in chooser programs
// run as real child processes.
#include "app/controller/shell_controller.h"
#include "app/panes/file_pane_controller.h"
#include "app/panes/pane_views.h"
#include "app/toolkit/credential_store.h"
#include "app/toolkit/scripted_dialogs.h"

#include "pane_test_environment.h"
#include "pane_test_support.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QSettings>
#include <QTemporaryDir>

#include <cstdlib>
#include <memory>

namespace zorviftp::app {
namespace {

using testing::namesOf;
using testing::writeFile;

// Drives a shell controller together with a local and a remote pane, and checks what ends up in
// the pane, the settings, the status banner, the dialogs and the system log. A path committed in a
// pane goes through the forwarding delegate to the controller, which has the pane list it and, for
// a local pane, stores the folder under this key. The folder chooser is a shell script named by an
// environment variable, so its output and exit code are chosen by the test. Settings outlive the
// controller and the panes, so building these again stands for a new program start. Scripts and
// settings must therefore be in place before the part of the test that reads them.
const QString kKey = "ZorviFtpLastLocalPanePath";

// Hands the panes' open requests to the controller, the way the shell wires the panes; the tests
// here cause no other message.
class OpenRequestsToController final : public ZorviFilePaneControllerDelegate {
public:
    explicit OpenRequestsToController(ZorviFtpShellController& controller) : controller_(controller) {}
    // Names of the messages other than open requests and selection changes; a test can check that
    // it stayed empty.
    QStringList others;

    // Passed on unchanged, so the real controller decides how the path is opened and whether it is
    // remembered.
    void paneControllerDidRequestOpenPath(ZorviFilePaneController* pane, const QString& path,
                                          bool isRemote) override {
        controller_.paneControllerDidRequestOpenPath(pane, path, isRemote);
    }
    void paneControllerDidChangeSelectionPath(ZorviFilePaneController*, const QString&, bool) override {}
    void paneControllerDidDropPaths(ZorviFilePaneController*, const QStringList&, const QString&,
                                    bool) override {
        others << "drop";
    }
    void paneControllerDidDropRemoteItems(ZorviFilePaneController*, const PaneEntryList&, const QString&,
                                          bool) override {
        others << "drop";
    }
    void paneControllerDidRequestFetchOfDraggedItems(ZorviFilePaneController*, const PaneEntryList&,
                                                     const QString&) override {
        others << "fetch";
    }
    void paneControllerDidRequestContextTransferForPath(ZorviFilePaneController*, const QString&, bool,
                                                        bool) override {
        others << "transfer";
    }
    void paneControllerDidRequestCreateFolder(ZorviFilePaneController*, bool) override { others << "create"; }
    void paneControllerDidRequestRenamePath(ZorviFilePaneController*, const QString&, bool, bool) override {
        others << "rename";
    }
    void paneControllerDidRequestDeletePath(ZorviFilePaneController*, const QString&, bool, bool) override {
        others << "delete";
    }
    void paneControllerDidRequestDeletePaths(ZorviFilePaneController*, const PaneEntryList&, bool) override {
        others << "deleteMany";
    }
    void paneControllerDidRequestChangePermissions(ZorviFilePaneController*, const PaneEntryList&,
                                                   bool) override {
        others << "permissions";
    }

private:
    ZorviFtpShellController& controller_;
};

class LocalNavigationTest : public ::testing::Test {
protected:
    // The folder is made inside the test home, and the settings are emptied so that no remembered
    // folder or hidden-files switch from an earlier test takes effect.
    void SetUp() override {
        folder_ = std::make_unique<QTemporaryDir>(testing::testHome() + "/nav-XXXXXX");
        ASSERT_TRUE(folder_->isValid());
        root_ = folder_->path();
        // Complaints from the scripted dialogs become test failures instead of going unnoticed.
        dialogs_->setFailureHandler([](const QString& message) { ADD_FAILURE() << message.toStdString(); });
        QSettings().clear();
    }

    void TearDown() override {
        ::unsetenv("ZORVIFTP_FOLDER_CHOOSER");
        // The environment variable and the settings belong to the whole process or user, so both
        // are reset for the tests that follow.
        QSettings().clear();
    }

    // The controller with the real chooser process, the real per-user settings and the panes in place.
    void buildController() {
        // May be called repeatedly within a test: each call replaces the controller, the panes and
        // the forwarder, while the settings, dialogs, log and banner widgets stay. What a new set
        // knows of the earlier one can thus come from the settings alone. The controller gets
        // plain pointers to the panes, which the fixture owns.
        ShellControllerServices services;
        services.dialogs = dialogs_;
        services.credentialStore = std::make_shared<MemoryCredentialStore>();
        services.folderChooser = std::make_shared<ProcessFolderChooser>();
        services.systemLog = systemLog_;
        services.userDefaults = std::make_shared<SettingsUserDefaults>();
        controller_ = std::make_unique<ZorviFtpShellController>(services);
        local_ = std::make_unique<ZorviFilePaneController>("Local", false);
        remote_ = std::make_unique<ZorviFilePaneController>("Remote", true);
        forwarder_ = std::make_unique<OpenRequestsToController>(*controller_);
        local_->setDelegate(forwarder_.get());
        remote_->setDelegate(forwarder_.get());
        controller_->localPane = local_.get();
        controller_->remotePane = remote_.get();
        // The look of an outcome is read from the banner's "statusLook" property and its words
        // from the label, so both must be connected.
        controller_->statusBanner = &banner_;
        controller_->statusLabel = &statusText_;
    }

    // A stand-in chooser: a shell script with `body`, made the chooser program of this process.
    void useChooser(const QByteArray& body) {
        const QString path = root_ + "/chooser.sh";
        ASSERT_TRUE(writeFile(path, "#!/bin/sh\n" + body + "\n"));
        // The script is run as a program, so its owner needs the execute permission that a newly
        // written file lacks.
        ASSERT_TRUE(QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        ::setenv("ZORVIFTP_FOLDER_CHOOSER", QFile::encodeName(path).constData(), 1);
    }

    // Reads through a new QSettings object on each call; a key that was never written gives "".
    [[nodiscard]] static QString stored() { return QSettings().value(kKey).toString(); }

    [[nodiscard]] QString shownStatus() const { return statusText_.text(); }
    // The system-log lines of "Open Local Folder" (construction writes its own line before them).
    [[nodiscard]] QStringList chooserLines() const {
        // Matching on the shared beginning leaves out log lines written for other reasons, so
        // tests can count these.
        return systemLog_->lines().filter("[ZorviFtp] Open Local Folder");
    }

    // Path of `folder_`, which owns the directory on disk and removes it when destroyed.
    QString root_;
    std::unique_ptr<QTemporaryDir> folder_;
    // Shared with the controller, so a test can script an answer beforehand and read the questions
    // afterwards.
    std::shared_ptr<ScriptedDialogs> dialogs_ = std::make_shared<ScriptedDialogs>();
    // The log is handed over in buildController(); a replacement takes effect with the next
    // controller built.
    std::shared_ptr<CapturingSystemLog> systemLog_ = std::make_shared<CapturingSystemLog>();
    std::unique_ptr<ZorviFtpShellController> controller_;
    std::unique_ptr<ZorviFilePaneController> local_;
    std::unique_ptr<ZorviFilePaneController> remote_;
    std::unique_ptr<OpenRequestsToController> forwarder_;
    QWidget banner_;
    QLabel statusText_;
};

// --- Open requests and the remembered folder -----------------------------------------------------

TEST_F(LocalNavigationTest, CommittedLocalPathIsListedAndRememberedButDoubleClicksAreNot) {
    ASSERT_TRUE(QDir(root_).mkpath("work/inner"));
    buildController();

    // Blanks around the path, the "." step and the closing slash all have to go: " <root>/work/./
    // " becomes "<root>/work".
    local_->pathField()->setText(" " + root_ + "/work/./ ");
    local_->pathFieldCommitted();
    EXPECT_EQ(local_->pathValue(), root_ + "/work");
    EXPECT_EQ(stored(), root_ + "/work");

    // Row 0 is "inner", the one entry in "work".
    local_->tableViewDoubleClicked(0);
    EXPECT_EQ(local_->pathValue(), root_ + "/work/inner");
    // The two steps lead from "work/inner" to "work" and on to the root, and neither touches the
    // stored "work".
    local_->goUp();
    local_->goUp();
    EXPECT_EQ(local_->pathValue(), root_);
    EXPECT_EQ(stored(), root_ + "/work")
        << "only the path field and the chooser change the remembered folder";

    // A path that is no folder ends in the home folder, and that is what is remembered.
    controller_->paneControllerDidRequestOpenPath(local_.get(), root_ + "/missing", false);
    EXPECT_EQ(local_->pathValue(), testing::testHome());
    EXPECT_EQ(stored(), testing::testHome());
    EXPECT_TRUE(forwarder_->others.isEmpty());
}

TEST_F(LocalNavigationTest, RemoteOpenRequestsGoToTheRemotePane) {
    buildController();
    // The doubled and the closing slash are dropped, giving "/srv/www".
    remote_->pathField()->setText("/srv//www/");
    remote_->pathFieldCommitted();
    EXPECT_EQ(remote_->pathValue(), "/srv/www");
    EXPECT_EQ(stored(), "") << "remote folders are not remembered";
}

TEST_F(LocalNavigationTest, RestoringOpensTheRememberedFolderWhenItStillIsOne) {
    ASSERT_TRUE(QDir(root_).mkdir("kept"));
    ASSERT_TRUE(writeFile(root_ + "/kept/inside.txt"));
    ASSERT_TRUE(writeFile(root_ + "/plain.txt"));
    // `remembered` is what the settings hold before the start, and `shown` is the folder the pane
    // must then display.
    struct Case {
        QString remembered;
        QString shown;
    };
    const Case cases[] = {
        {root_ + "/kept", root_ + "/kept"},
        {root_ + "/plain.txt", testing::testHome()},
        {root_ + "/gone", testing::testHome()},
        {"", testing::testHome()},
    };
    for (const Case& c : cases) {
        // The value is stored before the build, as it would be when the program starts.
        QSettings().setValue(kKey, c.remembered);
        buildController();
        controller_->restoreLastLocalPanePath();
        EXPECT_EQ(local_->pathValue(), c.shown) << c.remembered.toStdString();
        // Falling back to the home folder must not overwrite the setting, so a folder that is away
        // for a while can be restored on a later start.
        EXPECT_EQ(stored(), c.remembered) << "the stored value is left as it is";
    }
    // The loop ended with "" stored, so the folder is set again. This round checks the rows as
    // well: the folder has to be listed, not just named in the path field.
    QSettings().setValue(kKey, root_ + "/kept");
    buildController();
    controller_->restoreLastLocalPanePath();
    EXPECT_EQ(namesOf(local_->entries()), QStringList{"inside.txt"});
}

// --- Hidden files --------------------------------------------------------------------------------

TEST_F(LocalNavigationTest, ShowHiddenFilesReachesBothPanesAndIsKeptForTheNextStart) {
    ASSERT_TRUE(writeFile(root_ + "/.dot"));
    ASSERT_TRUE(writeFile(root_ + "/plain"));
    const QString key = "ZorviFtpShowHiddenFiles";
    // Plays one program start: new controller and panes, the switch restored from the settings,
    // then the same rows loaded into both. The switch is restored first, so each listing is made
    // with it already in force.
    const auto start = [&] {
        buildController();
        controller_->restoreShowHiddenFiles();
        local_->loadLocalDirectory(root_);
        remote_->showRemoteEntries(
            {testing::remoteEntry("/", ".env", false, 1), testing::remoteEntry("/", "site", true, 0)}, "/");
    };
    start();
    EXPECT_FALSE(controller_->showsHiddenFiles()) << "hidden at first";
    EXPECT_EQ(namesOf(local_->entries()), QStringList{"plain"});
    EXPECT_EQ(namesOf(remote_->entries()), QStringList{"site"});

    controller_->setShowHiddenFiles(true);
    EXPECT_EQ(namesOf(local_->entries()), (QStringList{".dot", "plain"}));
    // "site" comes before ".env" because folders are placed ahead of files, whatever their names.
    EXPECT_EQ(namesOf(remote_->entries()), (QStringList{"site", ".env"}));
    // The switch is kept as the text "1" or "0".
    EXPECT_EQ(QSettings().value(key).toString(), "1");

    // These panes have never been told about the switch; they learn it from the stored "1".
    start();
    EXPECT_TRUE(controller_->showsHiddenFiles());
    EXPECT_TRUE(local_->showsHiddenFiles());
    EXPECT_EQ(namesOf(local_->entries()), (QStringList{".dot", "plain"}));
    EXPECT_EQ(namesOf(remote_->entries()), (QStringList{"site", ".env"}));

    controller_->setShowHiddenFiles(false);
    EXPECT_EQ(QSettings().value(key).toString(), "0");
    // A stored "0" must be read as off, not as on merely because a value is present.
    start();
    EXPECT_FALSE(remote_->showsHiddenFiles());
    EXPECT_EQ(namesOf(local_->entries()), QStringList{"plain"});
}

TEST_F(LocalNavigationTest, EmptyPathsAreNotStored) {
    buildController();
    controller_->persistLastLocalPanePath(root_);
    // An empty path is ignored, so the root stored one line earlier survives.
    controller_->persistLastLocalPanePath("");
    EXPECT_EQ(stored(), root_);
}

// --- Open Local Folder ---------------------------------------------------------------------------

TEST_F(LocalNavigationTest, ChosenFolderIsListedRememberedAndReported) {
    ASSERT_TRUE(QDir(root_).mkpath("picked/deeper"));
    // The script prints two blanks, "<root>/picked/deeper/../" and a newline. The reader has to
    // trim the blanks and the line end and resolve "..", which leaves "<root>/picked".
    useChooser("printf '  %s/picked/deeper/../\\n' '" + QFile::encodeName(root_) + "'");
    buildController();

    controller_->openLocalFolder();

    EXPECT_EQ(local_->pathValue(), root_ + "/picked");
    EXPECT_EQ(namesOf(local_->entries()), QStringList{"deeper"});
    EXPECT_EQ(stored(), root_ + "/picked");
    EXPECT_EQ(shownStatus(), statusPrefix(false) + "Opened local folder: " + root_ + "/picked");
    EXPECT_EQ(banner_.property("statusLook").toString(), "information");
    // The log shows the path after cleaning, with the exit code and an empty error text.
    EXPECT_EQ(chooserLines(),
              (QStringList{"[ZorviFtp] Open Local Folder triggered",
                           "[ZorviFtp] Open Local Folder exit=0 path='" + root_ + "/picked' error=''"}));
    // A successful choice is reported in the banner and raises no alert.
    EXPECT_TRUE(dialogs_->asked().empty());
}

// One run of the chooser and its expected effects. `script` is the shell body, `status` the banner
// text without its prefix, and `isError` selects both the prefix and the look of the banner.
struct OutcomeCase {
    const char* name;
    QByteArray script;
    QString alertTitle; // empty: no alert
    QString alertText;
    QString status;
    bool isError;
};

TEST_F(LocalNavigationTest, EveryOtherOutcomeLeavesThePaneAndTheStoredFolderAlone) {
    const QString permissionText = "The system blocked folder access or automation for the folder chooser. "
                                   "Check Privacy & Security settings and try again.";
    // The rows fix how a run is judged. A refusal by the system outranks a cancellation in the
    // same text; exit 0 without a usable path counts as cancelled; any other failure shows the
    // error output, trimmed, or a standard sentence if there was none.
    const OutcomeCase cases[] = {
        {"cancelled", "echo 'execution error: User canceled. (-128)' >&2; exit 1", "", "",
         "Folder selection canceled.", false},
        {"refused and cancelled: the refusal wins",
         "echo 'Not authorized to send Apple events to System Events. User canceled.' >&2; exit 1",
         "Folder access permission required", permissionText, "The system blocked folder chooser access.",
         true},
        {"refused by the system", "echo 'Operation not permitted' >&2; exit 1",
         "Folder access permission required", permissionText, "The system blocked folder chooser access.",
         true},
        {"exit 0 with nothing", "exit 0", "", "", "Folder selection canceled.", false},
        {"exit 0 with output that is not UTF-8", "printf '\\377\\376\\n'; exit 0", "", "",
         "Folder selection canceled.", false},
        {"failure with a message", "echo '  cannot open display  ' >&2; exit 3", "Folder chooser failed",
         "cannot open display", "Folder chooser failed.", true},
        {"failure without a message", "exit 4", "Folder chooser failed",
         "The system folder chooser did not return a folder.", "Folder chooser failed.", true},
    };
    for (const OutcomeCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A value that no code here would produce, so a write to the setting would show up.
        QSettings().setValue(kKey, "/before");
        useChooser(c.script);
        buildController();
        // Gives the pane a known folder that differs from the home folder, so a fallback to home
        // would be noticed too.
        local_->loadLocalDirectory(root_);
        if (!c.alertTitle.isEmpty()) {
            // An answer is scripted just for the cases that expect an alert.
            dialogs_->pressButton(0, c.alertTitle);
        }
        // The dialogs object is shared by all cases and keeps its questions, so the number before
        // the call is the base to compare with: one more for an alert, the same without.
        const std::size_t askedBefore = dialogs_->asked().size();

        controller_->openLocalFolder();

        EXPECT_EQ(local_->pathValue(), root_);
        EXPECT_EQ(stored(), "/before");
        // A cancellation is news, not a success: it carries the information mark.
        EXPECT_EQ(shownStatus(),
                  statusPrefix(c.isError ? OutcomeKind::Error : OutcomeKind::Information) + c.status);
        EXPECT_EQ(banner_.property("statusLook").toString(), c.isError ? "error" : "information");
        const auto& asked = dialogs_->asked();
        if (c.alertTitle.isEmpty()) {
            EXPECT_EQ(asked.size(), askedBefore);
        } else {
            // Must stop here on a mismatch, since back() below needs an entry and has to be the
            // one from this case.
            ASSERT_EQ(asked.size(), askedBefore + 1);
            EXPECT_EQ(asked.back().title, c.alertTitle);
            EXPECT_EQ(asked.back().message, c.alertText);
            EXPECT_EQ(asked.back().style, AlertStyle::Warning);
            EXPECT_EQ(asked.back().buttons, QStringList{"OK"});
        }
        // Exactly one line for the start and one for the exit; a third would mean a second run or
        // a double report.
        ASSERT_EQ(chooserLines().size(), 2);
        EXPECT_EQ(chooserLines().first(), "[ZorviFtp] Open Local Folder triggered");
        EXPECT_TRUE(chooserLines().last().startsWith("[ZorviFtp] Open Local Folder exit="));
        // A new log lets the next case count from zero, once buildController() has passed it on.
        systemLog_ = std::make_shared<CapturingSystemLog>();
    }
}

TEST_F(LocalNavigationTest, ChooserThatCannotStartIsReported) {
    ::setenv("ZORVIFTP_FOLDER_CHOOSER", QFile::encodeName(root_ + "/no-such-chooser").constData(), 1);
    buildController();
    local_->loadLocalDirectory(root_);
    // A chooser that cannot be started has its own alert, apart from that of one that ran and
    // failed.
    dialogs_->pressButton(0, "Unable to open folder picker");

    controller_->openLocalFolder();

    ASSERT_EQ(dialogs_->asked().size(), 1u);
    EXPECT_EQ(
        dialogs_->asked().front().message,
        "ZorviFtp could not start the system folder chooser. Please check system permissions and try again.");
    EXPECT_EQ(shownStatus(), statusPrefix(true) + "Unable to open local folder picker.");
    EXPECT_EQ(local_->pathValue(), root_);
    // The settings were emptied in SetUp, and loading a folder directly does not store it.
    EXPECT_EQ(stored(), "");
    ASSERT_EQ(chooserLines().size(), 2);
    EXPECT_EQ(chooserLines().first(), "[ZorviFtp] Open Local Folder triggered");
    // Just the fixed beginning is compared, because the reason after it comes from the system.
    EXPECT_TRUE(chooserLines().last().startsWith("[ZorviFtp] Open Local Folder launch failed: "))
        << chooserLines().last().toStdString();
    // Some reason must follow the prefix; a bare "launch failed: " is not enough.
    EXPECT_GT(chooserLines().last().size(), QString("[ZorviFtp] Open Local Folder launch failed: ").size());
}

TEST_F(LocalNavigationTest, StartFolderReachesTheChooserIntact) {
    const QString awkward = QString::fromUtf8("it's \"quoted\" \\ back\\slashed $HOME `x`");
    ASSERT_TRUE(QDir(root_).mkdir(awkward));
    const QByteArray received = QFile::encodeName(root_ + "/received.txt");
    // The script writes its first argument to a file exactly as received, without a newline, then
    // ends as a cancelled choice so that the pane stays where it is.
    useChooser("printf '%s' \"$1\" > '" + received + "'; echo 'User canceled.' >&2; exit 1");
    buildController();
    local_->loadLocalDirectory(root_ + "/" + awkward);
    ASSERT_EQ(local_->pathValue(), root_ + "/" + awkward);

    controller_->openLocalFolder();

    QFile file(QString::fromLocal8Bit(received));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // Equality here shows that the path arrived as one argument, with nothing expanded or split.
    EXPECT_EQ(QString::fromUtf8(file.readAll()), root_ + "/" + awkward);
    EXPECT_EQ(shownStatus(), statusPrefix(OutcomeKind::Information) + "Folder selection canceled.");
}

// Notes what the banner said while the chooser was open, then answers as a cancelled chooser.
class BannerWatchingChooser final : public IFolderChooserProcess {
public:
    explicit BannerWatchingChooser(const QLabel& banner) : banner_(banner) {}
    QString bannerWhileOpen;

    // The banner is copied first, because the controller replaces its text as soon as this call
    // returns. Exit 1 with "User canceled." is the form the controller treats as a cancellation.
    FolderChooserRun run(const QString&) override {
        bannerWhileOpen = banner_.text();
        FolderChooserRun run;
        run.started = true;
        run.exitStatus = 1;
        run.standardError = "User canceled.";
        return run;
    }

private:
    // Held by reference, so the label must outlive the chooser; the test passes the fixture's own
    // label.
    const QLabel& banner_;
};

TEST_F(LocalNavigationTest, BannerSaysThePickerIsOpeningWhileItRuns) {
    // The test keeps its own pointer, so the noted text can be read after the controller has used
    // the chooser.
    auto chooser = std::make_shared<BannerWatchingChooser>(statusText_);
    ShellControllerServices services;
    services.dialogs = dialogs_;
    services.credentialStore = std::make_shared<MemoryCredentialStore>();
    services.folderChooser = chooser;
    services.systemLog = systemLog_;
    services.userDefaults = std::make_shared<MemoryUserDefaults>();
    // Built by hand rather than with buildController(), which would install the process chooser.
    // No panes are set, as a cancelled choice lists nothing.
    ZorviFtpShellController controller(services);
    controller.statusLabel = &statusText_;

    controller.openLocalFolder();

    // The opening message has to be set before run(), since the controller waits there until the
    // chooser has finished.
    EXPECT_EQ(chooser->bannerWhileOpen,
              statusPrefix(OutcomeKind::Information) + "Opening local folder picker...");
    EXPECT_EQ(shownStatus(), statusPrefix(OutcomeKind::Information) + "Folder selection canceled.");
}

} // namespace
} // namespace zorviftp::app
