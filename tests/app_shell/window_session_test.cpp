// A whole session through the window's own controls against the real test servers: connect from the
// form, open a remote folder by double-click, upload a file with the right arrow, download it back with
// the left arrow, find both jobs completed in the queue table, disconnect.
#include "shell_window_fixture.h"

#include "app/shell/log_panel.h"
#include "core/connection_address.h"
#include "protocol/test_servers.h"

#include <QAbstractItemModel>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QToolButton>

#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace zorviftp::app::testing {
namespace {

QByteArray readAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

class WindowSessionTest : public ShellWindowTest, public ::testing::WithParamInterface<std::string> {
protected:
    // The form set for this test's server and protocol, the protocol chosen as a user chooses it.
    void fillForm(const QString& password) {
        QComboBox* protocolField = controller->protocolField;
        protocolField->setCurrentIndex(protocolField->findText(QString::fromStdString(GetParam())));
        Q_EMIT protocolField->activated(protocolField->currentIndex());
        controller->hostField->setText(QString::fromStdString(servers_.host));
        controller->portField->setText(QString::number(servers_.portFor(GetParam())));
        controller->userField->setText("alice");
        controller->secretField->setText(password);
    }

    void SetUp() override {
        ShellWindowTest::SetUp();
        std::string error;
        const auto loaded = zorviftp::testing::loadTestServers(error);
        ASSERT_TRUE(loaded.has_value()) << error;
        servers_ = *loaded;

        // A folder of this test's own on the server, writable by the server's virtual users.
        remoteFolderName_ =
            QStringLiteral("appshell-%1-%2").arg(::getpid()).arg(QString::fromStdString(GetParam()));
        remoteFolderOnDisk_ = servers_.rootDir / remoteFolderName_.toStdString();
        std::filesystem::create_directories(remoteFolderOnDisk_);
        ASSERT_EQ(::chown(remoteFolderOnDisk_.c_str(), 1999, 1999), 0);

        ASSERT_TRUE(localFolder_.isValid());
        payload_.resize(96 * 1024);
        for (char& byte : payload_) {
            byte = static_cast<char>(QRandomGenerator::global()->bounded(256));
        }
        QFile file(localFile());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_EQ(file.write(payload_), payload_.size());
    }

    void TearDown() override {
        ShellWindowTest::TearDown();
        std::error_code ignored;
        std::filesystem::remove_all(remoteFolderOnDisk_, ignored);
    }

    [[nodiscard]] QString localFile() const { return QDir(localFolder_.path()).filePath("hello.txt"); }

    void typeInto(QLineEdit* field, const QString& text) {
        field->selectAll();
        QTest::keyClick(field, Qt::Key_Delete);
        QTest::keyClicks(field, text);
    }

    // Clicks the row of the entry with that name, making it the pane's only selected row.
    void clickRow(ZorviFilePaneController& pane, const QString& name) {
        const int row = rowNamed(pane, name);
        ASSERT_GE(row, 0) << name.toStdString();
        QTableView* table = pane.tableView();
        QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, rowCentre(*table, row));
        ASSERT_EQ(pane.selectedItems().size(), 1);
        ASSERT_EQ(pane.selectedItems().first().name, name);
    }

    // A shortcut of the window's menus; the window is active again once the pop-up has gone.
    void pressShortcut(Qt::Key key, Qt::KeyboardModifiers modifiers) {
        window()->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window()));
        QTest::keyClick(window(), key, modifiers);
    }

    // The pop-up closes 0.6 seconds after each step; the next step waits for it, and for the transfers
    // of the step, which end on the transfer service's workers.
    void waitForPopupToClose() {
        ASSERT_TRUE(QTest::qWaitFor(
            [this] { return !controller->transfersInProgress() && controller->statusPopupWindow.isNull(); },
            20000));
    }

    [[nodiscard]] QStringList queueColumn(const char* identifier) const {
        const QAbstractItemModel* model = controller->queueTable->model();
        const int column = ZorviQueueTableDataSource::columnForIdentifier(QString::fromLatin1(identifier));
        QStringList values;
        for (int row = 0; row < model->rowCount(); ++row) {
            values << model->index(row, column).data().toString();
        }
        return values;
    }

    zorviftp::testing::TestServers servers_;
    QString remoteFolderName_;
    std::filesystem::path remoteFolderOnDisk_;
    QTemporaryDir localFolder_;
    QByteArray payload_;
};

TEST_P(WindowSessionTest, ConnectBrowseUploadDownloadAndDisconnectThroughTheWindow) {
    const QString protocol = QString::fromStdString(GetParam());
    if (protocol == "sftp") {
        // The data folder's known-hosts file is new, so the server's key is asked about once.
        dialogs->pressButton(0, QStringLiteral("Unknown Host Key"));
    }
    folderChooser->enqueue({true, 0, QFile::encodeName(localFolder_.path()) + "\n", {}, {}});
    buildAndShow();
    ZorviFilePaneController& local = *controller->localPane;
    ZorviFilePaneController& remote = *controller->remotePane;

    // The local folder through File > Open Local Folder.
    pressShortcut(Qt::Key_O, Qt::ControlModifier);
    ASSERT_EQ(QDir(local.pathValue()).canonicalPath(), QDir(localFolder_.path()).canonicalPath());
    ASSERT_GE(rowNamed(local, "hello.txt"), 0);

    // The form, as a user fills it in: the protocol first (it sets the default port), then the rest.
    QComboBox* protocolField = controller->protocolField;
    const int protocolIndex = protocolField->findText(protocol);
    ASSERT_GE(protocolIndex, 0);
    protocolField->setCurrentIndex(protocolIndex);
    Q_EMIT protocolField->activated(protocolIndex);
    EXPECT_EQ(controller->portField->text(), protocol == "sftp" ? "22" : "21");
    typeInto(controller->hostField, QString::fromStdString(servers_.host));
    typeInto(controller->portField, QString::number(servers_.portFor(GetParam())));
    typeInto(controller->userField, "alice");
    typeInto(controller->secretField, "secret1");

    QTest::mouseClick(controller->connectButton, Qt::LeftButton);
    waitForPopupToClose();
    EXPECT_EQ(controller->connectionStatusText->text(),
              protocol == "ftp" ? "Connected (not encrypted)" : "Connected"); // a password in plain text
    EXPECT_EQ(controller->connectButton->text(), "Disconnect");
    EXPECT_TRUE(controller->refreshButton->isEnabled());
    ASSERT_GE(rowNamed(remote, remoteFolderName_), 0) << statusText().toStdString();

    // Into the test's folder by double-click.
    // A real double click: a click, then the second press as a double click.
    const QPoint folderRow = rowCentre(*remote.tableView(), rowNamed(remote, remoteFolderName_));
    QTest::mouseClick(remote.tableView()->viewport(), Qt::LeftButton, {}, folderRow);
    QTest::mouseDClick(remote.tableView()->viewport(), Qt::LeftButton, {}, folderRow);
    ASSERT_EQ(remote.pathValue(), "/" + remoteFolderName_) << statusText().toStdString();
    EXPECT_EQ(rowNamed(remote, "hello.txt"), -1);

    // Upload with the right arrow.
    clickRow(local, "hello.txt");
    QTest::mouseClick(shell.centerUploadButton, Qt::LeftButton);
    waitForPopupToClose();
    EXPECT_EQ(readAll(QString::fromStdString((remoteFolderOnDisk_ / "hello.txt").string())), payload_)
        << statusText().toStdString();
    ASSERT_GE(rowNamed(remote, "hello.txt"), 0);

    // Download it back with the left arrow into the emptied local folder.
    ASSERT_TRUE(QFile::remove(localFile()));
    pressShortcut(Qt::Key_R, Qt::ControlModifier); // File > Refresh Panes
    waitForPopupToClose();
    ASSERT_EQ(rowNamed(local, "hello.txt"), -1);
    clickRow(remote, "hello.txt");
    QTest::mouseClick(shell.centerDownloadButton, Qt::LeftButton);
    waitForPopupToClose();
    EXPECT_EQ(readAll(localFile()), payload_) << statusText().toStdString();

    EXPECT_EQ(queueColumn("file"), QStringList({"hello.txt", "hello.txt"}));
    EXPECT_EQ(queueColumn("status"), QStringList({"Completed", "Completed"}));
    EXPECT_EQ(controller->queueSummary->text(), "2 of 2 files, 197 KB of 197 KB");
    EXPECT_TRUE(controller->clearQueueButton->isEnabled());

    // The same button now disconnects.
    QTest::mouseClick(controller->connectButton, Qt::LeftButton);
    waitForPopupToClose();
    EXPECT_EQ(controller->session, nullptr);
    EXPECT_EQ(controller->connectionStatusText->text(), "Disconnected");
    EXPECT_EQ(controller->connectButton->text(), "Connect");
    ASSERT_EQ(remote.entries().size(), 1);
    EXPECT_EQ(remote.entries().first().name, "Not connected.");
    EXPECT_EQ(dialogs->pendingAnswerCount(), 0u);
}

// Transfer > Upload and Transfer > Download with an item selected in each pane: the source pane's item
// goes into the other pane's open folder under its own name, and the other pane's item stays as it is.
TEST_P(WindowSessionTest, TheTransferMenuNeverReplacesTheOtherPanesSelectedItem) {
    if (GetParam() == "sftp") {
        dialogs->pressButton(0, QStringLiteral("Unknown Host Key"));
    }
    buildAndShow();
    ZorviFilePaneController& local = *controller->localPane;
    ZorviFilePaneController& remote = *controller->remotePane;
    const auto writeLocal = [this](const QString& name, const QByteArray& content) {
        QFile file(QDir(localFolder_.path()).filePath(name));
        return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
    };
    ASSERT_TRUE(writeLocal("a.txt", "local a"));
    ASSERT_TRUE(writeLocal("c.txt", "local c"));
    for (const auto& [name, content] : {std::pair{"b.txt", "remote b"}, std::pair{"d.txt", "remote d"}}) {
        std::ofstream(remoteFolderOnDisk_ / name) << content;
        ASSERT_EQ(::chown((remoteFolderOnDisk_ / name).c_str(), 1999, 1999), 0);
    }
    local.loadLocalDirectory(localFolder_.path());
    fillForm("secret1");
    controller->connectSession();
    waitForPopupToClose();
    controller->paneControllerDidRequestOpenPath(&remote, "/" + remoteFolderName_, true);
    ASSERT_EQ(remote.pathValue(), "/" + remoteFolderName_) << statusText().toStdString();

    clickRow(remote, "b.txt");
    clickRow(local, "a.txt");
    shell.menu.upload->trigger();
    waitForPopupToClose();
    EXPECT_EQ(readAll(QString::fromStdString((remoteFolderOnDisk_ / "a.txt").string())), "local a")
        << statusText().toStdString();
    EXPECT_EQ(readAll(QString::fromStdString((remoteFolderOnDisk_ / "b.txt").string())), "remote b");

    clickRow(local, "c.txt");
    clickRow(remote, "d.txt");
    shell.menu.download->trigger();
    waitForPopupToClose();
    EXPECT_EQ(readAll(QDir(localFolder_.path()).filePath("d.txt")), "remote d") << statusText().toStdString();
    EXPECT_EQ(readAll(QDir(localFolder_.path()).filePath("c.txt")), "local c");
    EXPECT_EQ(queueColumn("file"), QStringList({"a.txt", "d.txt"}));
    EXPECT_EQ(queueColumn("status"), QStringList({"Completed", "Completed"}));
    EXPECT_EQ(dialogs->pendingAnswerCount(), 0u);
}

// A server address as the command line hands it over: the form takes it, the password is typed into
// the password field, Connect opens the address's folder, and the log panel shows the session without
// the password anywhere.
TEST_P(WindowSessionTest, AServerAddressFillsTheFormAndOpensItsFolderAfterThePassword) {
    if (GetParam() == "sftp") {
        dialogs->pressButton(0, QStringLiteral("Unknown Host Key"));
    }
    buildAndShow();
    shell.menu.showLog->trigger();
    std::string problem;
    const std::string text = GetParam() + "://alice:secret1@" + servers_.host + ":" +
                             std::to_string(servers_.portFor(GetParam())) + "/" +
                             remoteFolderName_.toStdString();
    const auto address = core::parseConnectionAddress(text, problem);
    ASSERT_TRUE(address.has_value()) << problem;

    controller->openConnectionAddress(*address);
    EXPECT_EQ(controller->session, nullptr) << "a user's address waits for the password";
    EXPECT_EQ(controller->protocolField->currentText(), QString::fromStdString(GetParam()));
    EXPECT_EQ(controller->hostField->text(), QString::fromStdString(servers_.host));
    EXPECT_EQ(controller->portField->text(), QString::number(servers_.portFor(GetParam())));
    EXPECT_EQ(controller->userField->text(), "alice");
    EXPECT_EQ(controller->secretField->text(), "") << "the address's password never reaches the form";
    EXPECT_TRUE(statusText().contains("The password in the address was not used"))
        << statusText().toStdString();
    EXPECT_TRUE(QTest::qWaitFor([this] { return controller->secretField->hasFocus(); }));

    QTest::keyClicks(controller->secretField, "secret1");
    QTest::mouseClick(controller->connectButton, Qt::LeftButton);
    waitForPopupToClose();
    ASSERT_NE(controller->session, nullptr) << statusText().toStdString();
    EXPECT_EQ(controller->remotePane->pathValue(), "/" + remoteFolderName_) << statusText().toStdString();

    const QString log = shell.logPanel->textView()->toPlainText();
    EXPECT_TRUE(log.contains("Connected to " + QString::fromStdString(servers_.host))) << log.toStdString();
    EXPECT_FALSE(log.contains("secret1")) << log.toStdString();
    if (GetParam() == "ftp") {
        // The server's conversation too, its password masked.
        EXPECT_TRUE(log.contains("> USER alice")) << log.toStdString();
        EXPECT_TRUE(log.contains("> PASS ****")) << log.toStdString();
    }
    EXPECT_EQ(dialogs->pendingAnswerCount(), 0u);
}

// Return in the password field connects; the server refuses the first password and asks for another, and
// a Return in the form while that question is open starts no second connect.
TEST_P(WindowSessionTest, ReturnConnectsOnceAndIsIgnoredWhileThePasswordIsAskedFor) {
    if (GetParam() == "sftp") {
        dialogs->pressButton(0, QStringLiteral("Unknown Host Key"));
    }
    int popupsWhileAsked = -1;
    PopupCounter popups;
    ScriptedAnswer password;
    password.kind = QuestionKind::SecretPrompt;
    password.text = QStringLiteral("secret1");
    password.onAccessory = [this, &popups, &popupsWhileAsked](QWidget*) {
        QTest::keyClick(controller->hostField, Qt::Key_Return);
        QTest::keyClick(controller->secretField, Qt::Key_Return);
        popupsWhileAsked = popups.shown;
    };
    dialogs->answer(password);
    buildAndShow();
    fillForm("not-the-password");

    QTest::keyClick(controller->secretField, Qt::Key_Return);
    waitForPopupToClose();
    EXPECT_EQ(popupsWhileAsked, 1); // the Returns during the question opened no pop-up of their own
    EXPECT_EQ(popups.shown, 1);
    ASSERT_NE(controller->session, nullptr) << statusText().toStdString();
    EXPECT_TRUE(controller->session->isConnected());
    EXPECT_EQ(controller->connectButton->text(), "Disconnect");
    ASSERT_GE(rowNamed(*controller->remotePane, remoteFolderName_), 0) << statusText().toStdString();
    // Connected, Return leaves the session as it is.
    QTest::keyClick(controller->hostField, Qt::Key_Return);
    EXPECT_EQ(popups.shown, 1);
    EXPECT_TRUE(controller->session->isConnected());
    EXPECT_EQ(dialogs->pendingAnswerCount(), 0u);
}

// The titles of the menu's items as it shows them, separators left out.
QStringList itemTitles(QMenu* menu) {
    Q_EMIT menu->aboutToShow();
    QStringList titles;
    for (const QAction* action : menu->actions()) {
        if (!action->isSeparator()) {
            titles << action->text();
        }
    }
    return titles;
}

QAction* itemTitled(QMenu* menu, const QString& title) {
    for (QAction* action : menu->actions()) {
        if (action->text() == title) {
            return action;
        }
    }
    return nullptr;
}

// The remote pane's Bookmarks menu: nothing to keep before the connection is saved; then a folder is
// bookmarked, opened from the menu (its listing shown), kept for the next start, and removed for good.
TEST_P(WindowSessionTest, BookmarksOfTheSavedConnectionOpenTheirFolderAndOutliveTheWindow) {
    std::ofstream(remoteFolderOnDisk_ / "inside.txt") << "bookmarked";
    ASSERT_EQ(::chown((remoteFolderOnDisk_ / "inside.txt").c_str(), 1999, 1999), 0);
    const QString folder = "/" + remoteFolderName_;
    buildAndShow();
    ZorviFilePaneController& remote = *controller->remotePane;
    ASSERT_NE(controller->bookmarksButton, nullptr);
    EXPECT_TRUE(controller->bookmarksButton->isVisible());
    QMenu* menu = controller->bookmarksButton->menu();
    ASSERT_NE(menu, nullptr);
    const QStringList unsaved{"Save the connection first to keep bookmarks"};

    fillForm("secret1");
    EXPECT_EQ(itemTitles(menu), unsaved);
    EXPECT_FALSE(menu->actions().first()->isEnabled());

    dialogs->enterText(QStringLiteral("Loopback"), QStringLiteral("Save Connection"));
    if (GetParam() == "sftp") {
        dialogs->pressButton(0, QStringLiteral("Unknown Host Key"));
    }
    controller->saveConnection();
    controller->connectSession();
    waitForPopupToClose();
    ASSERT_TRUE(controller->session != nullptr && controller->session->isConnected())
        << statusText().toStdString();
    EXPECT_EQ(itemTitles(menu), QStringList({"Add Bookmark", "No bookmarks yet"}));

    controller->paneControllerDidRequestOpenPath(&remote, folder, true);
    ASSERT_EQ(remote.pathValue(), folder) << statusText().toStdString();
    itemTitled(menu, "Add Bookmark")->trigger();
    EXPECT_TRUE(statusText().contains("Bookmarked " + folder)) << statusText().toStdString();
    itemTitled(menu, "Add Bookmark")->trigger();
    EXPECT_TRUE(statusText().contains("bookmarked already")) << statusText().toStdString();
    EXPECT_EQ(itemTitles(menu), QStringList({"Add Bookmark", folder, "Remove Bookmark"}));

    // From the login folder back into the bookmarked one.
    controller->paneControllerDidRequestOpenPath(&remote, "/", true);
    ASSERT_EQ(rowNamed(remote, "inside.txt"), -1);
    itemTitled(menu, folder)->trigger();
    EXPECT_EQ(remote.pathValue(), folder);
    EXPECT_GE(rowNamed(remote, "inside.txt"), 0) << statusText().toStdString();

    // Another user in the form is another connection: its bookmarks are not offered.
    controller->userField->setText("bob");
    EXPECT_EQ(itemTitles(menu), unsaved);
    controller->userField->setText("alice");

    // A new start loads the saved connection into the form, and its bookmark with it.
    controller->disconnectSession();
    waitForPopupToClose();
    shell.window.reset();
    controller.reset();
    buildAndShow();
    menu = controller->bookmarksButton->menu();
    EXPECT_EQ(controller->remoteBookmarks(), QStringList({folder}));
    EXPECT_EQ(itemTitles(menu), QStringList({"Add Bookmark", folder, "Remove Bookmark"}));
    QMenu* removeMenu = itemTitled(menu, "Remove Bookmark")->menu();
    ASSERT_NE(removeMenu, nullptr);
    itemTitled(removeMenu, folder)->trigger();
    EXPECT_TRUE(controller->remoteBookmarks().isEmpty());
    EXPECT_EQ(itemTitles(menu), QStringList({"Add Bookmark", "No bookmarks yet"}));

    shell.window.reset();
    controller.reset();
    buildAndShow();
    EXPECT_TRUE(controller->remoteBookmarks().isEmpty());
    EXPECT_EQ(dialogs->pendingAnswerCount(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Protocols, WindowSessionTest, ::testing::Values("ftp", "sftp"),
                         [](const ::testing::TestParamInfo<std::string>& info) { return info.param; });

} // namespace
} // namespace zorviftp::app::testing
