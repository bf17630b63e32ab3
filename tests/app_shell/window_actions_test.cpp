// Every menu item, shortcut and button of the window reaches its controller action, and start-up makes
// its calls in their order. Without a server each action ends in a message of its own in the banner,
// which tells which action ran.
#include "shell_window_fixture.h"

#include "app/panes/file_pane_controller.h"
#include "app/panes/pane_views.h"
#include "app/toolkit/user_defaults.h"
#include "storage/persistent_store.h"
#include "support/status_banner_text.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>

namespace zorviftp::app::testing {
namespace {

class WindowActionsTest : public ShellWindowTest {
protected:
    // Writes the saved connections where the next controller reads them, as an earlier run left them.
    void saveSitesBeforeStart(const storage::Snapshot& snapshot) {
        ZorviFtpShellController probe(services()); // only to learn where the database lives
        ASSERT_TRUE(
            storage::createFileStore(
                QFile::encodeName(QDir(probe.dataFolder()).filePath("zorviftp-sites.db")).toStdString())
                ->save(snapshot));
    }
};

struct ShortcutCase {
    const char* item;
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    const char* status; // what the action reports when not connected and the form is empty
};

const ShortcutCase kShortcuts[] = {
    {"Connect", Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier, "Host and port are required to connect."},
    {"Disconnect", Qt::Key_D, Qt::ControlModifier | Qt::ShiftModifier, "Session already disconnected."},
    {"Save Connection", Qt::Key_S, Qt::ControlModifier, "Host is required before saving a connection."},
    {"Open Saved Connection", Qt::Key_O, Qt::ControlModifier | Qt::ShiftModifier,
     "No saved connections are available yet."},
    {"Refresh Panes", Qt::Key_R, Qt::ControlModifier, "Not connected to remote session. Connect first."},
    // Upload and Download are the centre arrows: with nothing selected they say so.
    {"Upload", Qt::Key_U, Qt::ControlModifier, "Select one or more local files or folders to upload."},
    {"Download", Qt::Key_U, Qt::ControlModifier | Qt::ShiftModifier,
     "Select one or more remote files or folders to download."},
};

TEST_F(WindowActionsTest, EveryShortcutRunsItsActionWhateverTheConnectionState) {
    buildAndShow();
    controller->portField->clear();
    for (const ShortcutCase& shortcut : kShortcuts) {
        controller->setStatusText(QStringLiteral("before"), false);
        window()->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window()));
        QTest::keyClick(window(), shortcut.key, shortcut.modifiers);
        ASSERT_TRUE(QTest::qWaitFor([this] { return controller->statusPopupWindow.isNull(); }, 5000));
        EXPECT_TRUE(statusText().endsWith(QString::fromUtf8(shortcut.status)))
            << shortcut.item << ": " << statusText().toStdString();
    }
}

TEST_F(WindowActionsTest, ShowHiddenFilesIsAViewItemKeptForTheNextWindow) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    QFile dot(folder.path() + "/.hidden-file");
    ASSERT_TRUE(dot.open(QIODevice::WriteOnly));
    dot.close();
    buildAndShow();
    ZorviFilePaneController* local = controller->localPane;
    local->loadLocalDirectory(folder.path());
    QAction* item = shell.menu.showHiddenFiles;
    ASSERT_NE(item, nullptr);
    EXPECT_FALSE(item->isChecked());
    EXPECT_EQ(rowNamed(*local, ".hidden-file"), -1);

    window()->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window()));
    QTest::keyClick(window(), Qt::Key_H, Qt::ControlModifier);
    EXPECT_TRUE(item->isChecked());
    EXPECT_TRUE(controller->remotePane->showsHiddenFiles());
    EXPECT_GE(rowNamed(*local, ".hidden-file"), 0);
    EXPECT_EQ(userDefaults->stringForKey("ZorviFtpShowHiddenFiles"), "1");

    // The next window starts with the kept choice.
    shell.window.reset();
    controller.reset();
    buildAndShow();
    EXPECT_TRUE(shell.menu.showHiddenFiles->isChecked());
    EXPECT_TRUE(controller->localPane->showsHiddenFiles());
    shell.menu.showHiddenFiles->trigger();
    EXPECT_FALSE(controller->localPane->showsHiddenFiles());
    EXPECT_EQ(userDefaults->stringForKey("ZorviFtpShowHiddenFiles"), "0");
}

TEST_F(WindowActionsTest, TabInAPaneTableGoesToTheOtherPane) {
    buildAndShow();
    window()->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window()));
    QWidget* localTable = controller->localPane->tableView();
    QWidget* remoteTable = controller->remotePane->tableView();
    localTable->setFocus();
    QTest::keyClick(localTable, Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), remoteTable);
    QTest::keyClick(remoteTable, Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), localTable);
}

TEST_F(WindowActionsTest, ButtonsRunTheirActions) {
    dialogs->pressButton(1, QStringLiteral("Report Bug")); // "Cancel"
    buildAndShow();
    const struct {
        QPushButton* button;
        const char* status;
    } buttons[] = {
        {controller->saveConnectionButton, "Host is required before saving a connection."},
        {controller->openSavedConnectionButton, "No saved connections are available yet."},
        {controller->reportBugButton, "Bug report canceled."},
        {controller->connectButton, "Host and port are required to connect."},
    };
    controller->portField->clear();
    for (const auto& entry : buttons) {
        controller->setStatusText(QStringLiteral("before"), false);
        QTest::mouseClick(entry.button, Qt::LeftButton);
        EXPECT_TRUE(statusText().endsWith(QString::fromUtf8(entry.status)))
            << entry.button->text().toStdString() << ": " << statusText().toStdString();
    }
    EXPECT_EQ(dialogs->pendingAnswerCount(), 0u);
}

TEST_F(WindowActionsTest, HiddenTransferButtonsAndCentreArrowsAreWired) {
    buildAndShow();
    // The hidden buttons carry the Transfer menu's actions; they are enabled only while connected, so
    // they are enabled here just to press them. With nothing selected each says which pane it reads.
    const std::pair<QPushButton*, QString> hidden[] = {
        {controller->uploadButton.data(), "Select one or more local files or folders to upload."},
        {controller->downloadButton.data(), "Select one or more remote files or folders to download."}};
    for (const auto& [button, status] : hidden) {
        controller->setStatusText(QStringLiteral("before"), false);
        button->setEnabled(true);
        button->click();
        EXPECT_TRUE(statusText().endsWith(status))
            << button->text().toStdString() << ": " << statusText().toStdString();
    }
    QTest::mouseClick(shell.centerUploadButton, Qt::LeftButton);
    EXPECT_TRUE(statusText().endsWith("Select one or more local files or folders to upload."))
        << statusText().toStdString();
    QTest::mouseClick(shell.centerDownloadButton, Qt::LeftButton);
    EXPECT_TRUE(statusText().endsWith("Select one or more remote files or folders to download."))
        << statusText().toStdString();
}

TEST_F(WindowActionsTest, AboutItemShowsTheAboutPanel) {
    dialogs->pressButton(1, QStringLiteral("About ZorviFtp"));
    buildAndShow();
    shell.menu.about->trigger();
    ASSERT_EQ(dialogs->asked().size(), 1u);
    EXPECT_EQ(dialogs->asked().front().title, "About ZorviFtp");
}

TEST_F(WindowActionsTest, ChoosingAProtocolPutsItsDefaultPortIntoTheForm) {
    buildAndShow();
    QComboBox* protocol = controller->protocolField;
    const int sftp = protocol->findText("sftp");
    protocol->setCurrentIndex(sftp);
    Q_EMIT protocol->activated(sftp);
    EXPECT_EQ(controller->portField->text(), "22");
    EXPECT_TRUE(statusText().endsWith("Protocol set to sftp, default port 22."))
        << statusText().toStdString();
}

TEST_F(WindowActionsTest, StartUpWithoutSavedConnectionsShowsTheDefaultPort) {
    buildAndShow();
    EXPECT_EQ(controller->portField->text(), "21");
    EXPECT_TRUE(statusText().endsWith("Protocol set to ftp, default port 21.")) << statusText().toStdString();
    EXPECT_EQ(controller->connectButton->text(), "Connect");
    EXPECT_FALSE(controller->refreshButton->isEnabled());
    ASSERT_EQ(controller->remotePane->entries().size(), 1);
    EXPECT_EQ(controller->remotePane->entries().first().name, "Not connected.");
}

TEST_F(WindowActionsTest, StartUpRestoresTheLocalFolderThenLoadsTheLastUsedConnection) {
    QTemporaryDir remembered;
    QTemporaryDir saved;
    ASSERT_TRUE(remembered.isValid() && saved.isValid());
    userDefaults->setString(QStringLiteral("ZorviFtpLastLocalPanePath"), remembered.path());

    // A saved connection on a port that is not its protocol's default, marked as the last used one.
    storage::SiteProfile site;
    site.name = "Backup server";
    site.protocol = "sftp";
    site.host = "backup.example.org";
    site.port = 2222;
    site.user = "carol";
    site.localRoot = QFile::encodeName(saved.path()).toStdString();
    site.remoteRoot = "/srv/backup";
    site.keyFile = "/home/carol/.ssh/backup key";
    site.quickConnect = true;
    storage::Snapshot snapshot;
    snapshot.sites.push_back(site);
    saveSitesBeforeStart(snapshot);

    buildAndShow();
    // The saved connection came second, so its folder wins over the remembered one.
    EXPECT_EQ(QDir(controller->localPane->pathValue()).canonicalPath(), QDir(saved.path()).canonicalPath());
    EXPECT_EQ(controller->hostField->text(), "backup.example.org");
    EXPECT_EQ(controller->userField->text(), "carol");
    EXPECT_EQ(controller->protocolField->currentText(), "sftp");
    // The saved port stays: start-up does not put the protocol's default port over it.
    EXPECT_EQ(controller->portField->text(), "2222");
    EXPECT_EQ(controller->keyFileField->text(), "/home/carol/.ssh/backup key");
    EXPECT_TRUE(controller->keyFileField->isVisible());
}

// A start asks for nothing: it opens no pop-up and warns of nothing, with or without a saved connection
// loaded into the form (as the demo starts). Only the remote pane says it is not connected; the banner
// warns once the user asks for something that needs a connection.
TEST_F(WindowActionsTest, StartUpOpensNoPopupAndPutsNoWarningInTheBanner) {
    struct StartCase {
        const char* profile;
        bool lastUsedConnection;
        const char* banner;
        const char* kind; // empty: the banner's greeting, no outcome shown
    };
    const StartCase cases[] = {
        {"fresh profile", false, "Protocol set to ftp, default port 21.", "information"},
        {"last used connection", true, "Ready to connect.", ""},
    };
    for (const StartCase& c : cases) {
        SCOPED_TRACE(c.profile);
        if (c.lastUsedConnection) {
            storage::SiteProfile site;
            site.name = "Demo server (SFTP)";
            site.protocol = "sftp";
            site.host = "127.0.0.1";
            site.port = 2222;
            site.user = "demo";
            site.quickConnect = true;
            storage::Snapshot snapshot;
            snapshot.sites.push_back(site);
            saveSitesBeforeStart(snapshot);
        }
        buildAndShow();
        ASSERT_EQ(controller->hostField->text(), c.lastUsedConnection ? "127.0.0.1" : "");
        EXPECT_TRUE(controller->statusPopupWindow.isNull());
        EXPECT_EQ(statusTextWithoutPrefix(*controller->statusLabel), c.banner);
        EXPECT_EQ(statusKindShown(*controller->statusLabel), c.kind);
        ASSERT_EQ(controller->remotePane->entries().size(), 1);
        EXPECT_EQ(controller->remotePane->entries().first().name, "Not connected.");

        controller->refreshSession();
        ASSERT_TRUE(QTest::qWaitFor([this] { return controller->statusPopupWindow.isNull(); }, 5000));
        EXPECT_EQ(statusTextWithoutPrefix(*controller->statusLabel),
                  "Not connected to remote session. Connect first.");
        EXPECT_EQ(statusKindShown(*controller->statusLabel), "warning");
        shell.window.reset();
        controller.reset();
    }
}

TEST_F(WindowActionsTest, TheKeyFileFieldShowsForSftpOnlyAndItsButtonChoosesTheFile) {
    buildAndShow();
    const auto shown = [this] {
        return controller->keyFileLabel->isVisible() && controller->keyFileField->isVisible() &&
               controller->keyFileBrowseButton->isVisible();
    };
    const auto hidden = [this] {
        return !controller->keyFileLabel->isVisible() && !controller->keyFileField->isVisible() &&
               !controller->keyFileBrowseButton->isVisible();
    };
    EXPECT_TRUE(hidden()); // ftp at start
    for (const char* protocol : {"sftp", "ftps", "sftp", "ftps-implicit", "ftp"}) {
        controller->protocolField->setCurrentIndex(controller->protocolField->findText(protocol));
        Q_EMIT controller->protocolField->activated(controller->protocolField->currentIndex());
        EXPECT_EQ(shown(), std::string(protocol) == "sftp") << protocol;
        EXPECT_EQ(hidden(), std::string(protocol) != "sftp") << protocol;
    }

    controller->protocolField->setCurrentIndex(controller->protocolField->findText("sftp"));
    Q_EMIT controller->protocolField->activated(controller->protocolField->currentIndex());
    dialogs->chooseFile(QStringLiteral("/home/someone/.ssh/id_ed25519"), QStringLiteral("Choose Key File"));
    controller->keyFileBrowseButton->click();
    EXPECT_EQ(controller->keyFileField->text(), "/home/someone/.ssh/id_ed25519");
    // Canceled: the field keeps its file.
    dialogs->chooseFile(QString(), QStringLiteral("Choose Key File"));
    controller->keyFileBrowseButton->click();
    EXPECT_EQ(controller->keyFileField->text(), "/home/someone/.ssh/id_ed25519");
}

} // namespace
} // namespace zorviftp::app::testing
