// Saving the connection form as a named site, the picker that opens, edits and deletes sites (answered
// by the scripted dialogs, and driven with the mouse in the real picker), and loading the most recently
// used site at start-up. The keyring here is the in-memory one; the real Secret Service has its own
// tests (keyring_test.cpp). No test may leave a password in any file.
#include "operations_fixture.h"

#include "app_controller/controller_test_environment.h"

#include "app/toolkit/alert_dialog.h"
#include "app/toolkit/qt_dialogs.h"
#include "app/toolkit/saved_connection_table.h"
#include "storage/persistent_store.h"
#include "support/site_builder.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace zorviftp::app;
using namespace zorviftp::app::testing;
using zorviftp::storage::SiteProfile;
using zorviftp::storage::Snapshot;
using zorviftp::testing::SiteBuilder;

// The anchors make the whole reference match: the prefix, then lower-case hex digits in groups of
// 8, 4, 4, 4 and 12. A reference with upper-case digits, or with a password tacked on at the end,
// would not match.
const QRegularExpression kReferenceForm(
    QStringLiteral("^zorviftp:site:[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$"));

// The start-up tests write to this path and the other tests read from it, so it has to name the
// same file the controller opens.
std::string siteDatabasePath() {
    return QDir(expectedDataFolder()).filePath(QStringLiteral("zorviftp-sites.db")).toStdString();
}

// Opens a new store on each call, so the result is what the file holds and not what a controller
// has in memory. A load that gives no snapshot becomes an empty list, so an empty result does not
// tell a missing database from one without sites.
std::vector<SiteProfile> sitesOnDisk() {
    const std::optional<Snapshot> snapshot = zorviftp::storage::createFileStore(siteDatabasePath())->load();
    return snapshot ? snapshot->sites : std::vector<SiteProfile>{};
}

// Writes the sites into the site database before a controller opens it.
void writeSitesBeforeStart(std::vector<SiteProfile> sites) {
    Snapshot snapshot;
    for (std::size_t i = 0; i < sites.size(); ++i) {
        // Ids count from 1 in list order, replacing whatever the caller set: three sites get 1, 2
        // and 3.
        sites[i].id = static_cast<std::int32_t>(i + 1);
    }
    snapshot.sites = std::move(sites);
    // A failed ASSERT leaves only this helper, not the calling test, which then goes on and fails
    // at its own checks.
    ASSERT_TRUE(QDir().mkpath(expectedDataFolder()));
    ASSERT_TRUE(zorviftp::storage::createFileStore(siteDatabasePath())->save(snapshot));
}

// Keeps the order of the list and returns every marked name, so comparing the result with a
// one-element vector checks two things: the right site is marked, and no other one is.
std::vector<std::string> namesMarkedLastUsed(const std::vector<SiteProfile>& sites) {
    std::vector<std::string> names;
    for (const SiteProfile& s : sites) {
        if (s.quickConnect) {
            names.push_back(s.name);
        }
    }
    return names;
}

// Gives each test a window with its controller, scripted dialogs and in-memory keyring. GoogleTest
// builds a new fixture object for every test, so the remembered passwords start empty each time.
class SavedConnectionsTest : public ::testing::Test {
protected:
    void SetUp() override { window_ = std::make_unique<ControllerWindow>(); }

    void TearDown() override {
        // The window goes first, so the search also covers whatever reaches the disk while the
        // controller is being destroyed.
        window_.reset();
        for (const QString& password : passwords_) {
            // Searches for the UTF-8 bytes of each password; the expected result is an empty list
            // of files, and a failure names the files found.
            EXPECT_EQ(filesHoldingInTheClear(password.toUtf8()), QStringList()) << password.toStdString();
        }
    }

    // A fresh password, remembered for the check that no file holds it.
    QString password() {
        // Only passwords made here are searched for at the end. A literal typed straight into the
        // form, such as "typed" further down, is not covered by that check.
        passwords_.append(uniquePassword());
        return passwords_.back();
    }

    // Fills the form and saves it under the name; `replace` answers the question whether to replace the
    // site of that name (asked only when one exists).
    void saveAs(const QString& name, const QString& protocol, const QString& host, const QString& port,
                const QString& user, const QString& secret, std::optional<bool> replace = std::nullopt) {
        w().fillForm(protocol, host, port, user, secret);
        // Answers are queued before the save because the questions are asked, and answered, inside
        // saveConnection().
        w().services.dialogs->enterText(name, QStringLiteral("Save Connection"));
        if (replace) {
            // Button 0 is Replace and button 1 is Cancel. The three states of `replace` differ:
            // true queues 0, false queues 1, and no value queues nothing, for saves where the
            // question must not come up.
            w().services.dialogs->pressButton(*replace ? 0 : 1, QStringLiteral("Replace Saved Connection"));
        }
        w().controller->saveConnection();
    }

    [[nodiscard]] ControllerWindow& w() { return *window_; }
    [[nodiscard]] ZorviFtpShellController& c() { return *window_->controller; }
    // The sites as the controller holds them in memory, returned as a copy. Compare with
    // sitesOnDisk() to see whether a change also reached the file.
    [[nodiscard]] std::vector<SiteProfile> sites() { return c().savedConnections().list(); }

    std::unique_ptr<ControllerWindow> window_;
    QStringList passwords_;
};

// ---- Saving -------------------------------------------------------------------------------------------

TEST_F(SavedConnectionsTest, FormsWithoutHostOrWithAPortOutOfRangeAreNotSaved) {
    // One form that must be refused, with the exact status text it must produce.
    struct Case {
        QString host;
        QString port;
        QString message;
    };
    // The range is tested just outside both ends, 0 and 65536, and then with a negative number and
    // with text that is no number. All four share one message.
    const Case cases[] = {
        {QString(), QStringLiteral("21"), QStringLiteral("Host is required before saving a connection.")},
        {QStringLiteral("example.org"), QStringLiteral("0"),
         QStringLiteral("Port must be between 1 and 65535 before saving.")},
        {QStringLiteral("example.org"), QStringLiteral("65536"),
         QStringLiteral("Port must be between 1 and 65535 before saving.")},
        {QStringLiteral("example.org"), QStringLiteral("-21"),
         QStringLiteral("Port must be between 1 and 65535 before saving.")},
        {QStringLiteral("example.org"), QStringLiteral("port"),
         QStringLiteral("Port must be between 1 and 65535 before saving.")},
    };
    for (const Case& c : cases) {
        w().fillForm(QStringLiteral("ftp"), c.host, c.port, QStringLiteral("alice"), password());
        // The loop variable hides the fixture's c(), so the controller has to be reached through
        // `this`.
        this->c().saveConnection();
        EXPECT_EQ(w().statusText(), c.message) << c.host.toStdString() << ":" << c.port.toStdString();
        EXPECT_TRUE(w().statusIsError());
    }
    EXPECT_TRUE(w().services.dialogs->asked().empty()); // no name was asked for
    EXPECT_TRUE(sites().empty());
    // Every form above carried a password, so an empty keyring shows that the form is checked
    // before the password is stored.
    EXPECT_TRUE(w().services.credentials->entries().empty());
}

TEST_F(SavedConnectionsTest, ACanceledOrBlankNameSavesNothing) {
    w().fillForm(QStringLiteral("sftp"), QStringLiteral("files.example.org"), QStringLiteral("22"),
                 QStringLiteral("alice"), password());
    // The first of two ways to give no name: the prompt itself is canceled.
    w().services.dialogs->cancelTextPrompt(QStringLiteral("Save Connection"));
    c().saveConnection();
    EXPECT_EQ(w().statusText(), QStringLiteral("Save connection canceled."));
    EXPECT_FALSE(w().statusIsError());

    // The second way: the prompt is confirmed, but the name holds only spaces and a tab. It must
    // end with the same status text as a cancel.
    w().services.dialogs->enterText(QStringLiteral(" \t  "), QStringLiteral("Save Connection"));
    c().saveConnection();
    EXPECT_EQ(w().statusText(), QStringLiteral("Save connection canceled."));

    // The first prompt, which shows the suggestion for a form not loaded from a saved site: the
    // host name. The reference points into the recorded list, so it is taken after the last
    // question has been asked.
    const AskedQuestion& prompt = w().services.dialogs->asked().front();
    EXPECT_EQ(prompt.kind, QuestionKind::TextPrompt);
    EXPECT_EQ(prompt.message, QStringLiteral("Enter a saved connection name."));
    EXPECT_EQ(prompt.fieldText, QStringLiteral("files.example.org"));
    EXPECT_EQ(prompt.fieldPlaceholder, QStringLiteral("My Server"));
    EXPECT_TRUE(sites().empty());
    EXPECT_TRUE(w().services.credentials->entries().empty());
    EXPECT_TRUE(sitesOnDisk().empty());
}

TEST_F(SavedConnectionsTest, ANewNameAddsASiteThatBecomesTheLastUsedOne) {
    const QString firstPassword = password();
    const QString secondPassword = password();
    // Gives the local pane a known folder, because a save also records the panes' folders; it is
    // compared with localRoot below.
    w().localPane->loadLocalDirectory(QDir::tempPath());
    saveAs(QStringLiteral("First"), QStringLiteral("ftp"), QStringLiteral("one.example.org"),
           QStringLiteral("21"), QStringLiteral("alice"), firstPassword);
    EXPECT_EQ(w().statusText(), QStringLiteral("Saved connection \"First\"."));
    EXPECT_FALSE(w().statusIsError());
    // The host is typed with capitals on purpose: the check below expects it stored exactly as
    // typed.
    saveAs(QStringLiteral("Second"), QStringLiteral("sftp"), QStringLiteral("Two.Example.org"),
           QStringLiteral("2222"), QStringLiteral("bob"), secondPassword);
    EXPECT_EQ(w().statusText(), QStringLiteral("Saved connection \"Second\"."));

    const std::vector<SiteProfile> saved = sitesOnDisk();
    ASSERT_EQ(saved.size(), 2U);
    EXPECT_EQ(saved[0].id, 1);
    EXPECT_EQ(saved[1].id, 2);
    // "First" held the mark after its own save, so this also shows that the second save took it
    // away.
    EXPECT_EQ(namesMarkedLastUsed(saved), std::vector<std::string>{"Second"});
    const SiteProfile& second = saved[1];
    EXPECT_EQ(second.protocol, "sftp");
    EXPECT_EQ(second.host, "Two.Example.org");
    EXPECT_EQ(second.port, 2222);
    EXPECT_EQ(second.user, "bob");
    EXPECT_EQ(second.profileGroup, "General");
    EXPECT_EQ(second.localRoot, QDir::tempPath().toStdString());
    // Nothing in this test moves the remote pane, so its root folder is what gets saved.
    EXPECT_EQ(second.remoteRoot, "/");

    // The database holds two different references; the passwords are in the keyring only.
    for (const SiteProfile& s : saved) {
        EXPECT_TRUE(kReferenceForm.match(QString::fromStdString(s.secretRef)).hasMatch()) << s.secretRef;
    }
    // If both sites shared one reference, the second password would overwrite the first in the
    // keyring.
    EXPECT_NE(saved[0].secretRef, saved[1].secretRef);
    const auto& keyring = w().services.credentials->entries();
    ASSERT_EQ(keyring.size(), 2U);
    // Looks the password up through the reference read from disk, which ties the stored site to
    // its keyring entry. The map's at() throws when the reference is missing, and that fails the
    // test too.
    EXPECT_EQ(keyring.at(QString::fromStdString(saved[0].secretRef)), firstPassword);
    EXPECT_EQ(keyring.at(QString::fromStdString(saved[1].secretRef)), secondPassword);
}

TEST_F(SavedConnectionsTest, AnExistingNameIsUpdatedInPlaceAndTakesTheLastUsedMark) {
    saveAs(QStringLiteral("Main"), QStringLiteral("ftp"), QStringLiteral("main.example.org"),
           QStringLiteral("21"), QStringLiteral("alice"), password());
    saveAs(QStringLiteral("Other"), QStringLiteral("ftp"), QStringLiteral("other.example.org"),
           QStringLiteral("21"), QStringLiteral("alice"), password());
    const QString newPassword = password();
    // The third save reuses the first name with another protocol, port, user and password, and
    // answers the question with Replace.
    saveAs(QStringLiteral("Main"), QStringLiteral("ftps"), QStringLiteral("main.example.org"),
           QStringLiteral("990"), QStringLiteral("carol"), newPassword, true);
    EXPECT_EQ(w().statusText(), QStringLiteral("Updated saved connection \"Main\"."));
    EXPECT_FALSE(w().statusIsError());

    const std::vector<SiteProfile> saved = sitesOnDisk();
    ASSERT_EQ(saved.size(), 2U);
    EXPECT_EQ(saved[0].name, "Main");
    // The site keeps id 1 and its first place; removing it and adding it again would have moved it
    // behind "Other".
    EXPECT_EQ(saved[0].id, 1);
    EXPECT_EQ(saved[0].protocol, "ftps");
    EXPECT_EQ(saved[0].port, 990);
    EXPECT_EQ(saved[0].user, "carol");
    // The mark moves from "Other", saved just before, back to "Main".
    EXPECT_EQ(namesMarkedLastUsed(saved), std::vector<std::string>{"Main"});
    // The replaced password left the keyring with the update.
    const auto& keyring = w().services.credentials->entries();
    EXPECT_EQ(keyring.size(), 2U);
    EXPECT_EQ(keyring.at(QString::fromStdString(saved[0].secretRef)), newPassword);
}

// Only the name has to be unique. The test saves three names for one server, then tries a blank
// host and a declined replacement, and at the end counts what is left on disk and in the keyring.
TEST_F(SavedConnectionsTest, OneServerMayBeSavedUnderSeveralNamesAndRefusalsNameTheirReason) {
    saveAs(QStringLiteral("A"), QStringLiteral("sftp"), QStringLiteral("files.example.org"),
           QStringLiteral("22"), QStringLiteral("alice"), password());
    // The same host, user and protocol under another name and port.
    saveAs(QStringLiteral("B"), QStringLiteral("sftp"), QStringLiteral("FILES.example.org"),
           QStringLiteral("2222"), QStringLiteral("alice"), password());
    EXPECT_EQ(w().statusText(), QStringLiteral("Saved connection \"B\"."));
    EXPECT_FALSE(w().statusIsError());
    // And under a third name with the very same details.
    saveAs(QStringLiteral("A again"), QStringLiteral("sftp"), QStringLiteral("files.example.org"),
           QStringLiteral("22"), QStringLiteral("alice"), password());
    EXPECT_EQ(w().statusText(), QStringLiteral("Saved connection \"A again\"."));

    // Three spaces are not the same case as an empty host: the empty one gives "Host is required
    // before saving a connection.", this one a message of its own.
    saveAs(QStringLiteral("Blank"), QStringLiteral("ftp"), QStringLiteral("   "), QStringLiteral("21"),
           QStringLiteral("alice"), password());
    EXPECT_EQ(w().statusText(), QStringLiteral("Host is blank: enter a host name before saving."));
    EXPECT_TRUE(w().statusIsError());

    // Saving under a name in use asks first; declining keeps the site as it was.
    saveAs(QStringLiteral("B"), QStringLiteral("ftp"), QStringLiteral("other.example.org"),
           QStringLiteral("21"), QStringLiteral("bob"), password(), false);
    EXPECT_EQ(w().statusText(), QStringLiteral("Save connection canceled; \"B\" was kept as it was."));
    EXPECT_FALSE(w().statusIsError());
    // Saving under a used name asks twice, first for the name and then whether to replace, so the
    // last recorded question is the replacement.
    const AskedQuestion& asked = w().services.dialogs->asked().back();
    // The question describes the site that would be lost, with user alice and port 2222, and not
    // the form that was just filled with bob and port 21.
    EXPECT_TRUE(
        asked.message.contains(QStringLiteral("\"B\" already exists (alice@FILES.example.org:2222 (sftp))")))
        << asked.message.toStdString();
    EXPECT_EQ(asked.buttons, (QStringList{"Replace", "Cancel"}));

    const std::vector<SiteProfile> saved = sitesOnDisk();
    ASSERT_EQ(saved.size(), 3U);
    EXPECT_EQ(saved[0].name, "A");
    EXPECT_EQ(saved[1].name, "B");
    // Port 2222 is the value from the accepted save of "B"; the declined one would have left 21.
    EXPECT_EQ(saved[1].port, 2222);
    EXPECT_EQ(saved[2].name, "A again");
    // The refused and declined saves left no password in the keyring.
    EXPECT_EQ(w().services.credentials->entries().size(), 3U);
}

// Without a password there is nothing to look up later, so the reference stays empty and the
// keyring gets no entry.
TEST_F(SavedConnectionsTest, AnEmptyPasswordFieldSavesNoReference) {
    saveAs(QStringLiteral("Anonymous"), QStringLiteral("ftp"), QStringLiteral("ftp.example.org"),
           QStringLiteral("21"), QStringLiteral("anonymous"), QString());
    ASSERT_EQ(sitesOnDisk().size(), 1U);
    EXPECT_EQ(sitesOnDisk()[0].secretRef, "");
    EXPECT_TRUE(w().services.credentials->entries().empty());
}

TEST_F(SavedConnectionsTest, AKeyringThatRefusesThePasswordSavesTheSiteWithoutItAndSaysSo) {
    // The failure stays set for both saves below, so adding a site and updating one are each tried
    // with a refusing keyring.
    w().services.credentials->setFailure(QStringLiteral("The collection is locked."));
    saveAs(QStringLiteral("Locked"), QStringLiteral("ftp"), QStringLiteral("ftp.example.org"),
           QStringLiteral("21"), QStringLiteral("alice"), password());
    EXPECT_EQ(
        w().statusText(),
        QStringLiteral(
            "Saved connection \"Locked\", but the password could not be stored in the system keyring."));
    EXPECT_TRUE(w().statusIsError());
    // Saves under the same name with port 2121 in place of 21. The new port on disk shows that the
    // site itself is still updated when its password is refused.
    saveAs(QStringLiteral("Locked"), QStringLiteral("ftp"), QStringLiteral("ftp.example.org"),
           QStringLiteral("2121"), QStringLiteral("alice"), password(), true);
    EXPECT_EQ(w().statusText(), QStringLiteral("Updated saved connection \"Locked\", but the password could "
                                               "not be stored in the system keyring."));
    EXPECT_TRUE(w().statusIsError());

    const std::vector<SiteProfile> saved = sitesOnDisk();
    ASSERT_EQ(saved.size(), 1U);
    // A reference written here would point to a keyring entry that does not exist.
    EXPECT_EQ(saved[0].secretRef, "");
    EXPECT_EQ(saved[0].port, 2121);
    EXPECT_TRUE(saved[0].quickConnect);
    // The status line carries a general sentence; the reason given by the keyring appears only in
    // the log.
    EXPECT_TRUE(w().logLines().join('\n').contains(QStringLiteral("The collection is locked.")));
}

TEST_F(SavedConnectionsTest, ADatabaseThatCannotBeWrittenIsReported) {
    // A folder where the database file belongs cannot be written over.
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(siteDatabasePath())));
    saveAs(QStringLiteral("Unsaved"), QStringLiteral("ftp"), QStringLiteral("ftp.example.org"),
           QStringLiteral("21"), QStringLiteral("alice"), password());
    EXPECT_EQ(w().statusText(), QStringLiteral("Connection updated in memory, but saving to disk failed."));
    EXPECT_TRUE(w().statusIsError());
    // The site stays usable in memory for this session even though the file could not be written,
    // which is what the status text promises.
    EXPECT_EQ(sites().size(), 1U);
}

// ---- The picker, answered by the scripted dialogs ---------------------------------------------------------

class SavedConnectionPickerTest : public SavedConnectionsTest {
protected:
    void SetUp() override {
        // The base SetUp creates the window, so it has to run before the first save.
        SavedConnectionsTest::SetUp();
        saveAs(QStringLiteral("One"), QStringLiteral("ftp"), QStringLiteral("one.example.org"),
               QStringLiteral("21"), QStringLiteral("alice"), password());
        // "Two" has no user on purpose: the picker's row text and the form must both cope with an
        // empty one.
        saveAs(QStringLiteral("Two"), QStringLiteral("sftp"), QStringLiteral("two.example.org"),
               QStringLiteral("22"), QString(), password());
        // Where "Three" is saved from, and the panes elsewhere afterwards: the tests then look for what
        // they load.
        threeLocalRoot_ = QDir(testRoot()).filePath(QStringLiteral("three-local"));
        ASSERT_TRUE(QDir().mkpath(threeLocalRoot_));
        w().localPane->setPathValue(threeLocalRoot_);
        w().remotePane->setPathValue(QStringLiteral("/pub/three"));
        // "Three" is saved last, which two things rely on: it bears the last-used mark, and its
        // password is the last entry in passwords_.
        saveAs(QStringLiteral("Three"), QStringLiteral("ftps"), QStringLiteral("three.example.org"),
               QStringLiteral("990"), QStringLiteral("carol"), password());
        w().localPane->setPathValue(testRoot());
        w().remotePane->setPathValue(QStringLiteral("/"));
        // Leaves the host empty, so a test that later finds a host in the form knows that the
        // picker put it there.
        w().fillForm(QStringLiteral("ftp"), QString(), QStringLiteral("21"), QString(), QString());
    }

    // The local folder saved with "Three", kept to compare with the pane once the site is loaded.
    QString threeLocalRoot_;
};

TEST_F(SavedConnectionPickerTest, ListsEverySiteAndCancelsWithoutChanges) {
    // SetUp has already asked for three names, so the count is compared with this starting value
    // and not with zero.
    const std::size_t before = w().services.dialogs->asked().size();
    // The first argument is the button, 0 Open, 1 Edit, 2 Delete, 3 Cancel; the second is the row,
    // counted from 0. This answer is Cancel with the first row selected.
    w().services.dialogs->chooseRow(3, 0, QStringLiteral("Open Saved Connection"));
    c().openSavedConnection();
    EXPECT_EQ(w().statusText(), QStringLiteral("Open saved connection canceled."));
    EXPECT_FALSE(w().statusIsError());
    EXPECT_EQ(w().host->text(), QString());

    ASSERT_EQ(w().services.dialogs->asked().size(), before + 1);
    const AskedQuestion& picker = w().services.dialogs->asked().back();
    EXPECT_EQ(picker.kind, QuestionKind::ListChoice);
    EXPECT_EQ(picker.message, QStringLiteral("Select a saved connection to load."));
    EXPECT_EQ(picker.buttons, (QStringList{"Open", "Edit", "Delete", "Cancel"}));
    // The columns are name, user and host. For "Two" the empty user is left out together with its
    // gap, so the host follows the name directly.
    EXPECT_EQ(picker.rows, (QStringList{"One    alice    one.example.org", "Two    two.example.org",
                                        "Three    carol    three.example.org"}));
}

TEST_F(SavedConnectionPickerTest, OpenLoadsTheChosenRowIntoTheFormAndThePanes) {
    // Works because no password has been made since SetUp saved "Three".
    const QString threePassword = passwords_.back();
    w().services.dialogs->chooseRow(0, 2, QStringLiteral("Open Saved Connection"));
    c().openSavedConnection();
    EXPECT_EQ(w().statusText(), QStringLiteral("Loaded saved connection \"Three\"."));
    EXPECT_FALSE(w().statusIsError());
    EXPECT_EQ(w().protocol->currentText(), QStringLiteral("ftps"));
    EXPECT_EQ(w().host->text(), QStringLiteral("three.example.org"));
    EXPECT_EQ(w().port->text(), QStringLiteral("990"));
    EXPECT_EQ(w().user->text(), QStringLiteral("carol"));
    EXPECT_EQ(w().secret->text(), threePassword);
    EXPECT_EQ(w().localPane->pathValue(), threeLocalRoot_);
    EXPECT_EQ(w().remotePane->pathValue(), QStringLiteral("/pub/three"));
    // Loading a site sets the remote path but does not connect, so the pane holds a single
    // placeholder row in place of a listing.
    ASSERT_EQ(w().remotePane->entries().size(), 1);
    EXPECT_TRUE(w().remotePane->entries()[0].placeholder);
    EXPECT_EQ(w().remotePane->entries()[0].name,
              QStringLiteral("Saved remote path loaded. Connect to browse."));
    // "Three" had the mark already from being saved last. The check shows that opening keeps it
    // there and marks no second site.
    EXPECT_EQ(namesMarkedLastUsed(sitesOnDisk()), std::vector<std::string>{"Three"});
}

// The key file is an SFTP login's: saved with an sftp site and loaded back with it; an FTP site keeps
// none, whatever the field held; a site without one empties the field.
TEST_F(SavedConnectionPickerTest, AKeyFileIsKeptWithAnSftpSiteOnly) {
    // The spaces at both ends must be trimmed and the one inside the file name kept, as the checks
    // below expect.
    w().keyFile->setText(QStringLiteral(" /home/alice/.ssh/id ed25519 "));
    saveAs(QStringLiteral("Keyed"), QStringLiteral("sftp"), QStringLiteral("keyed.example.org"),
           QStringLiteral("22"), QStringLiteral("alice"), QString());
    saveAs(QStringLiteral("Plain"), QStringLiteral("ftp"), QStringLiteral("plain.example.org"),
           QStringLiteral("21"), QStringLiteral("alice"), QString());
    EXPECT_EQ(c().savedConnections().findByName("Keyed")->keyFile, "/home/alice/.ssh/id ed25519");
    EXPECT_EQ(c().savedConnections().findByName("Plain")->keyFile, "");
    const std::vector<SiteProfile> stored = sitesOnDisk();
    // The iterator points into `stored`, so that vector has to live as long as `keyed` is used.
    const auto keyed =
        std::find_if(stored.begin(), stored.end(), [](const SiteProfile& s) { return s.name == "Keyed"; });
    ASSERT_NE(keyed, stored.end());
    EXPECT_EQ(keyed->keyFile, "/home/alice/.ssh/id ed25519");

    // Rows: One, Two, Three, Keyed, Plain.
    w().services.dialogs->chooseRow(0, 0, QStringLiteral("Open Saved Connection"));
    c().openSavedConnection();
    EXPECT_EQ(w().keyFile->text(), QString());
    w().services.dialogs->chooseRow(0, 3, QStringLiteral("Open Saved Connection"));
    c().openSavedConnection();
    EXPECT_EQ(w().keyFile->text(), QStringLiteral("/home/alice/.ssh/id ed25519"));
}

TEST_F(SavedConnectionPickerTest, EditLoadsTheRowAndSavingUnderItsNameUpdatesIt) {
    // Button 1 is Edit, row 1 is "Two".
    w().services.dialogs->chooseRow(1, 1, QStringLiteral("Open Saved Connection"));
    c().openSavedConnection();
    EXPECT_EQ(w().statusText(),
              QStringLiteral("Editing saved connection \"Two\". Update the form and save it."));
    EXPECT_EQ(w().host->text(), QStringLiteral("two.example.org"));
    EXPECT_EQ(w().user->text(), QString());

    // Changes one field only; the rest of the form is what Edit loaded.
    w().port->setText(QStringLiteral("2222"));
    w().services.dialogs->enterText(QStringLiteral("Two"), QStringLiteral("Save Connection"));
    // Edit does not skip the question about replacing: the site is still saved under a name in
    // use, so a second answer is needed.
    w().services.dialogs->pressButton(0, QStringLiteral("Replace Saved Connection"));
    c().saveConnection();
    // The name field starts from the loaded connection's own name, not its host.
    const std::vector<AskedQuestion>& asked = w().services.dialogs->asked();
    ASSERT_GE(asked.size(), 2U);
    // The last two questions are the name prompt and then the replacement, so the prompt is the
    // last but one.
    EXPECT_EQ(asked[asked.size() - 2].title, QStringLiteral("Save Connection"));
    EXPECT_EQ(asked[asked.size() - 2].fieldText, QStringLiteral("Two"));
    EXPECT_EQ(w().statusText(), QStringLiteral("Updated saved connection \"Two\"."));
    EXPECT_EQ(sitesOnDisk()[1].port, 2222);
    // Still id 2, so the edit changed the existing site and added none.
    EXPECT_EQ(sitesOnDisk()[1].id, 2);
}

TEST_F(SavedConnectionPickerTest, ARowOutsideTheListIsRefused) {
    // Three sites give the rows 0 to 2, so -1 and 3 are the nearest values outside on either side.
    for (const int row : {-1, 3}) {
        w().services.dialogs->chooseRow(0, row, QStringLiteral("Open Saved Connection"));
        c().openSavedConnection();
        EXPECT_EQ(w().statusText(), QStringLiteral("Saved connection selection is invalid."));
        EXPECT_TRUE(w().statusIsError());
    }
    EXPECT_EQ(w().host->text(), QString());
}

TEST_F(SavedConnectionPickerTest, DeletingOneOfThreeReopensThePickerWithTheOthers) {
    // Read before the deletion, because afterwards no site carries this reference any more.
    const QString deletedReference = QString::fromStdString(sites()[0].secretRef);
    ASSERT_EQ(w().services.credentials->entries().count(deletedReference), 1U);
    // Three answers are used in this order: Delete on row 0, yes to the confirmation, and Cancel
    // in the picker that opens again with the remaining sites.
    w().services.dialogs->chooseRow(2, 0, QStringLiteral("Open Saved Connection"));
    w().services.dialogs->confirm(true, QStringLiteral("Delete Saved Connection"));
    w().services.dialogs->chooseRow(3, 0, QStringLiteral("Open Saved Connection"));
    c().openSavedConnection();

    const AskedQuestion& reopened = w().services.dialogs->asked().back();
    EXPECT_EQ(reopened.rows, (QStringList{"Two    two.example.org", "Three    carol    three.example.org"}));
    const std::vector<SiteProfile> saved = sitesOnDisk();
    ASSERT_EQ(saved.size(), 2U);
    EXPECT_EQ(saved[0].name, "Two");
    // The deleted site was not the marked one, so the mark must stay where it was.
    EXPECT_EQ(namesMarkedLastUsed(saved), std::vector<std::string>{"Three"});
    EXPECT_EQ(w().services.credentials->entries().count(deletedReference), 0U);
    // Three entries less the deleted one: the passwords of the other sites are untouched.
    EXPECT_EQ(w().services.credentials->entries().size(), 2U);
}

TEST_F(SavedConnectionPickerTest, DeletingTheOnlySiteEmptiesTheFormAndEndsThePicker) {
    // sites() returns a copy, so removing sites inside the loop does not disturb the iteration.
    for (const SiteProfile& s : sites()) {
        if (s.name != "Two") {
            // Removes directly through the controller's site list, without any dialog, until only
            // "Two" is left.
            ASSERT_EQ(c().savedConnections().remove(s.id), zorviftp::storage::DeleteStatus::Deleted);
        }
    }
    w().fillForm(QStringLiteral("sftp"), QStringLiteral("two.example.org"), QStringLiteral("22"),
                 QStringLiteral("someone"), QStringLiteral("typed"));
    // Row 0 is "Two" now that it is the only site; in the full list it was row 1.
    w().services.dialogs->chooseRow(2, 0, QStringLiteral("Open Saved Connection"));
    w().services.dialogs->confirm(true, QStringLiteral("Delete Saved Connection"));
    c().openSavedConnection(); // a second picker would be an unexpected question
    EXPECT_EQ(w().statusText(), QStringLiteral("No saved connections are available yet."));
    EXPECT_FALSE(w().statusIsError());
    EXPECT_EQ(w().host->text(), QString());
    EXPECT_EQ(w().user->text(), QString());
    EXPECT_EQ(w().secret->text(), QString());
    EXPECT_TRUE(sitesOnDisk().empty());
}

TEST_F(SavedConnectionsTest, OpeningWithoutSavedSitesEmptiesTheForm) {
    w().fillForm(QStringLiteral("ftp"), QStringLiteral("typed.example.org"), QStringLiteral("21"),
                 QStringLiteral("typed"), QStringLiteral("typed"));
    c().openSavedConnection();
    EXPECT_EQ(w().statusText(), QStringLiteral("No saved connections are available yet."));
    EXPECT_FALSE(w().statusIsError());
    EXPECT_EQ(w().host->text(), QString());
    EXPECT_EQ(w().user->text(), QString());
    EXPECT_EQ(w().secret->text(), QString());
    // With nothing to choose from, the picker is not opened at all.
    EXPECT_TRUE(w().services.dialogs->asked().empty());
}

// ---- The real picker, driven with the mouse
// -----------------------------------------------------------------

// Real dialogs for the picker, with a step that acts on the open picker like a user; every other
// question goes to the scripted dialogs.
class MousePickerDialogs final : public IDialogs {
public:
    // The scripted dialogs are shared with the test, which goes on queuing answers for the other
    // questions there.
    explicit MousePickerDialogs(std::shared_ptr<ScriptedDialogs> scripted) : scripted_(std::move(scripted)) {}

    using PickerStep = std::function<void(ZorviAlertDialog*, ZorviSavedConnectionTableView*)>;
    // Steps run in the order they were added, one for each time the picker opens.
    void then(PickerStep step) { steps_.push_back(std::move(step)); }
    [[nodiscard]] std::size_t pendingSteps() const { return steps_.size(); }

    // The delete confirmation is an ordinary alert, so it takes this route even in the tests that
    // use the mouse.
    int runAlert(const AlertRequest& request) override { return scripted_->runAlert(request); }
    std::optional<QString> chooseFileToOpen(const FileChoiceRequest& request) override {
        return scripted_->chooseFileToOpen(request);
    }

    ListChoiceAnswer chooseFromList(const ListChoiceRequest& request) override {
        // Checked before the real picker opens: with no step to press a button, the modal dialog
        // would wait for a user for ever. The answer returned here only serves to end the call.
        if (steps_.empty()) {
            ADD_FAILURE() << "the picker opened without a step for it";
            return {};
        }
        PickerStep step = std::move(steps_.front());
        // Taken off the queue when the picker opens, so pendingSteps() counts the openings that
        // are still expected.
        steps_.pop_front();
        // The real picker blocks in its own event loop until it is answered. A zero timer set
        // beforehand fires inside that loop, when the dialog is already on screen.
        QTimer::singleShot(0, [step] {
            auto* dialog = qobject_cast<ZorviAlertDialog*>(QApplication::activeModalWidget());
            if (dialog == nullptr) {
                ADD_FAILURE() << "no picker on screen";
                return;
            }
            auto* table = dialog->findChild<ZorviSavedConnectionTableView*>();
            if (table == nullptr) {
                ADD_FAILURE() << "the picker has no saved-connection table";
                // Closes the dialog, so that the test fails with the message above and does not
                // hang.
                dialog->reject();
                return;
            }
            step(dialog, table);
        });
        // Returns the answer of the real dialog, produced by what the step did to it.
        return real_.chooseFromList(request);
    }

private:
    std::shared_ptr<ScriptedDialogs> scripted_;
    QtDialogs real_;
    std::deque<PickerStep> steps_;
};

// visualRect() works in the coordinates of the viewport, so the point has to be used in events
// sent to table->viewport() and not to the table itself.
QPoint rowCentre(ZorviSavedConnectionTableView* table, int row) {
    return table->visualRect(table->model()->index(row, 0)).center();
}

class MousePickerTest : public SavedConnectionPickerTest {
protected:
    void SetUp() override {
        // The same sites as the scripted picker tests, then a controller whose picker is the real one.
        SavedConnectionPickerTest::SetUp();
        // The first window is destroyed before the second is built, so two controllers do not work
        // on the same database at once. The new one finds the three sites on disk.
        window_.reset();
        auto scripted = std::make_shared<ScriptedDialogs>();
        // A question nobody queued an answer for becomes a test failure.
        scripted->setFailureHandler([](const QString& message) { ADD_FAILURE() << message.toStdString(); });
        // Has to be set before the window is built, because the lambda below hands it to the
        // controller during construction.
        dialogs_ = std::make_shared<MousePickerDialogs>(scripted);
        scripted_ = scripted;
        window_ = std::make_unique<ControllerWindow>(
            [this](ShellControllerServices& services) { services.dialogs = dialogs_; });
        w().window.show();
    }

    void TearDown() override {
        // A step left over means that the picker opened fewer times than the test planned.
        EXPECT_EQ(dialogs_->pendingSteps(), 0U);
        SavedConnectionPickerTest::TearDown();
    }

    std::shared_ptr<MousePickerDialogs> dialogs_;
    std::shared_ptr<ScriptedDialogs> scripted_; // the questions other than the picker
};

TEST_F(MousePickerTest, ClickingTheThirdRowAndPressingOpenLoadsIt) {
    dialogs_->then([](ZorviAlertDialog* dialog, ZorviSavedConnectionTableView* table) {
        // The click only selects the row; the picker stays open until the button is pressed.
        QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, rowCentre(table, 2));
        QTest::mouseClick(dialog->buttonTitled(QStringLiteral("Open")), Qt::LeftButton);
    });
    c().openSavedConnection();
    EXPECT_EQ(w().statusText(), QStringLiteral("Loaded saved connection \"Three\"."));
    EXPECT_EQ(w().host->text(), QStringLiteral("three.example.org"));
}

// The step touches no row, so the site that loads is the one the picker selects by itself when it
// opens.
TEST_F(MousePickerTest, PressingOpenWithoutAClickLoadsTheFirstRow) {
    dialogs_->then([](ZorviAlertDialog* dialog, ZorviSavedConnectionTableView*) {
        QTest::mouseClick(dialog->buttonTitled(QStringLiteral("Open")), Qt::LeftButton);
    });
    c().openSavedConnection();
    EXPECT_EQ(w().statusText(), QStringLiteral("Loaded saved connection \"One\"."));
    EXPECT_EQ(w().host->text(), QStringLiteral("one.example.org"));
}

TEST_F(MousePickerTest, DoubleClickingARowOpensIt) {
    dialogs_->then([](ZorviAlertDialog*, ZorviSavedConnectionTableView* table) {
        // No button is pressed, so the double click alone has to choose the row and close the
        // picker with Open.
        QTest::mouseDClick(table->viewport(), Qt::LeftButton, {}, rowCentre(table, 1));
    });
    c().openSavedConnection();
    EXPECT_EQ(w().statusText(), QStringLiteral("Loaded saved connection \"Two\"."));
    EXPECT_EQ(w().host->text(), QStringLiteral("two.example.org"));
}

TEST_F(MousePickerTest, DeleteRemovesTheClickedRowAndTheNextPickerShowsTheRest) {
    // No table has -1 rows, so the check below also fails if the second step never runs.
    int rowsInSecondPicker = -1;
    // The confirmation comes up between the two pickers and is answered by the scripted dialogs.
    scripted_->confirm(true, QStringLiteral("Delete Saved Connection"));
    dialogs_->then([](ZorviAlertDialog* dialog, ZorviSavedConnectionTableView* table) {
        QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, rowCentre(table, 1));
        QTest::mouseClick(dialog->buttonTitled(QStringLiteral("Delete")), Qt::LeftButton);
    });
    // Capturing the local by reference works because the step runs inside openSavedConnection(),
    // while the variable still exists.
    dialogs_->then([&rowsInSecondPicker](ZorviAlertDialog* dialog, ZorviSavedConnectionTableView* table) {
        rowsInSecondPicker = table->model()->rowCount();
        // Escape must count as Cancel, which the status text below confirms.
        QTest::keyClick(dialog, Qt::Key_Escape);
    });
    c().openSavedConnection();
    EXPECT_EQ(rowsInSecondPicker, 2);
    EXPECT_EQ(w().statusText(), QStringLiteral("Open saved connection canceled."));
    const std::vector<SiteProfile> saved = sitesOnDisk();
    ASSERT_EQ(saved.size(), 2U);
    EXPECT_EQ(saved[0].name, "One");
    EXPECT_EQ(saved[1].name, "Three");
}

// ---- Start-up
// -----------------------------------------------------------------------------------------------

TEST(SavedConnectionsAtStartUp, TheMarkedSiteIsLoadedIntoTheForm) {
    SiteProfile first = SiteBuilder("First")
                            .protocol("sftp")
                            .host("first.example.org")
                            .port(22)
                            .user("alice")
                            .remoteRoot("/srv/first");
    // The mark sits on the first site and not on the last. Without a mark the last site would be
    // loaded, so "First" in the form can only come from the mark.
    first.quickConnect = true;
    writeSitesBeforeStart(
        {first, SiteBuilder("Second").protocol("ftp").host("second.example.org").port(21).user("bob")});

    // Built only after the file is written, so that the controller finds the sites when it opens
    // the database.
    ControllerWindow w;
    w.controller->loadLastUsedConnectionIntoForm();
    EXPECT_EQ(w.host->text(), QStringLiteral("first.example.org"));
    EXPECT_EQ(w.protocol->currentText(), QStringLiteral("sftp"));
    EXPECT_EQ(w.port->text(), QStringLiteral("22"));
    EXPECT_EQ(w.localPane->pathValue(), QDir::homePath()); // no local folder saved: the home folder
    EXPECT_EQ(w.remotePane->pathValue(), QStringLiteral("/srv/first"));
    EXPECT_EQ(w.statusLabel->text(), QString()); // the start-up load shows no message
}

// Port 2121 differs from the usual one, so a form that merely shows a default port would not pass.
TEST(SavedConnectionsAtStartUp, WithoutAMarkTheLastSiteIsLoaded) {
    writeSitesBeforeStart(
        {SiteBuilder("First").protocol("sftp").host("first.example.org").port(22).user("alice"),
         SiteBuilder("Second").protocol("ftp").host("second.example.org").port(2121).user("bob")});
    ControllerWindow w;
    w.controller->loadLastUsedConnectionIntoForm();
    EXPECT_EQ(w.host->text(), QStringLiteral("second.example.org"));
    EXPECT_EQ(w.port->text(), QStringLiteral("2121"));
    EXPECT_EQ(w.remotePane->pathValue(), QStringLiteral("/"));
}

TEST(SavedConnectionsAtStartUp, NoSitesLeaveTheFormAsItIs) {
    ControllerWindow w;
    // Typed text stands in the form beforehand. Unlike the picker, which empties the form when
    // there are no sites, the start-up load must leave it alone.
    w.fillForm(QStringLiteral("ftp"), QStringLiteral("typed.example.org"), QStringLiteral("21"), QString(),
               QString());
    w.controller->loadLastUsedConnectionIntoForm();
    EXPECT_EQ(w.host->text(), QStringLiteral("typed.example.org"));
}

// An unreadable site database at start: said at once with where it is, copied aside whole under a dated
// name before anything else happens, and a new database takes its place.
TEST(SavedConnectionsAtStartUp, AnUnreadableDatabaseIsReportedAndSetAsideBeforeANewOneStarts) {
    std::vector<SiteProfile> many;
    // Two hundred sites make the file long, so a copy that stopped after its beginning would
    // differ from the original.
    for (int i = 0; i < 200; ++i) {
        many.push_back(SiteBuilder("Site " + std::to_string(i))
                           .protocol("sftp")
                           .host("host.example.org")
                           .port(22)
                           .user("alice"));
    }
    writeSitesBeforeStart(many);
    {
        QFile file(QString::fromStdString(siteDatabasePath()));
        // ReadWrite keeps the rest of the file while its start is overwritten; WriteOnly alone
        // would cut the file to nothing. The enclosing block closes the file, so the bytes are
        // written out before it is read again below.
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_EQ(file.write("damaged header!!", 16), 16); // the first 16 bytes
    }
    QFile original(QString::fromStdString(siteDatabasePath()));
    ASSERT_TRUE(original.open(QIODevice::ReadOnly));
    // The damaged file, byte for byte, taken before the controller sees it; the copy is compared
    // with this twice.
    const QByteArray damaged = original.readAll();
    original.close();

    // The warning is shown while the controller is being built, so its answer has to be queued in
    // this callback; after the constructor it would be too late. The cast to a reference throws if
    // the dialogs are not the scripted ones.
    ControllerWindow w([](ShellControllerServices& services) {
        dynamic_cast<ScriptedDialogs&>(*services.dialogs)
            .pressButton(0, QStringLiteral("Saved Connections Unreadable"));
    });
    // The suffix is a fixed date and time, so the check holds only while the test's controller
    // runs with a clock set to that moment.
    const QString copyPath =
        QString::fromStdString(siteDatabasePath()) + QStringLiteral(".unreadable-20240517-093000");
    ASSERT_FALSE(w.services.dialogs->asked().empty());
    // The first question of all, so nothing else was asked before the warning.
    const AskedQuestion& warning = w.services.dialogs->asked().front();
    EXPECT_TRUE(warning.message.contains(
        QStringLiteral("could not be read from %1").arg(QString::fromStdString(siteDatabasePath()))))
        << warning.message.toStdString();
    EXPECT_TRUE(warning.message.contains(copyPath)) << warning.message.toStdString();
    // The log names the copy as well, so its place can still be found after the dialog is closed.
    EXPECT_TRUE(w.services.systemLog->lines().join('\n').contains(copyPath));

    QFile copy(copyPath);
    ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
    EXPECT_EQ(copy.readAll(), damaged);
    // The damaged database counts as having no sites; none of the 200 is partly taken over.
    EXPECT_TRUE(w.controller->savedConnections().empty());

    // The new database works; the copy stays as it was.
    w.fillForm(QStringLiteral("ftp"), QStringLiteral("new.example.org"), QStringLiteral("21"), QString(),
               QString());
    w.services.dialogs->enterText(QStringLiteral("New"), QStringLiteral("Save Connection"));
    w.controller->saveConnection();
    EXPECT_EQ(w.statusText(), QStringLiteral("Saved connection \"New\"."));
    ASSERT_EQ(sitesOnDisk().size(), 1U);
    // The first readAll() left the position at the end, so without this the second would return
    // nothing.
    copy.seek(0);
    EXPECT_EQ(copy.readAll(), damaged);
}

// ---- Deleting asks first -------------------------------------------------------------------------------

TEST_F(SavedConnectionPickerTest, DeleteAsksNamingTheConnectionAndDecliningKeepsIt) {
    // The whole sites are compared afterwards, so a changed mark or reference would show as well
    // as a missing site.
    const std::vector<SiteProfile> before = sitesOnDisk();
    // Plain `auto` makes a copy here. A reference would follow the live keyring, and the
    // comparison at the end would compare it with itself.
    const auto keyring = w().services.credentials->entries();
    w().services.dialogs->chooseRow(2, 2, QStringLiteral("Open Saved Connection"));
    w().services.dialogs->confirm(false, QStringLiteral("Delete Saved Connection"));
    c().openSavedConnection();

    // The confirmation is the last question recorded, so declining ends the workflow and does not
    // open the picker again.
    const AskedQuestion& asked = w().services.dialogs->asked().back();
    EXPECT_EQ(asked.kind, QuestionKind::Confirmation);
    EXPECT_EQ(asked.message,
              QStringLiteral(
                  "Delete the saved connection \"Three\" (carol@three.example.org) and its saved password?"));
    EXPECT_EQ(asked.buttons, (QStringList{"Delete", "Cancel"}));
    EXPECT_EQ(w().statusText(), QStringLiteral("Kept saved connection \"Three\"."));
    EXPECT_EQ(sitesOnDisk(), before);
    EXPECT_EQ(sites().size(), 3U);
    EXPECT_EQ(w().services.credentials->entries(), keyring);
}

// ---- Importing another site database -------------------------------------------------------------------

class ImportConnectionsTest : public SavedConnectionsTest {
protected:
    // A site database somewhere else, as another installation left it.
    QString otherDatabase(std::vector<SiteProfile> sites) {
        // The file name is the one the controller uses, but the folder is another, so the
        // controller's own database is not touched.
        const QString path = QDir(testRoot()).filePath(QStringLiteral("other/zorviftp-sites.db"));
        Snapshot snapshot;
        for (std::size_t i = 0; i < sites.size(); ++i) {
            sites[i].id = static_cast<std::int32_t>(i + 1);
        }
        snapshot.sites = std::move(sites);
        // EXPECT and not ASSERT, because ASSERT returns without a value and cannot be used in a
        // function that returns one.
        EXPECT_TRUE(zorviftp::storage::createFileStore(path.toStdString())->save(snapshot));
        return path;
    }
};

TEST_F(ImportConnectionsTest, ShowsWhatItAddsAndAddsItNextToTheExistingOnes) {
    saveAs(QStringLiteral("Work"), QStringLiteral("sftp"), QStringLiteral("work.example.org"),
           QStringLiteral("22"), QStringLiteral("alice"), password());
    // Has the name of an existing site but another host, and bears a last-used mark of its own:
    // the two things in which the import could collide with what is there.
    SiteProfile clash = SiteBuilder("Work").protocol("ftp").host("old-work.example.org").port(21).user("bob");
    clash.quickConnect = true;
    const QString path = otherDatabase(
        {clash, SiteBuilder("Mirror").protocol("ftps").host("mirror.example.org").port(990).user("")});

    // The import asks two things under the same title, first for the file and then for the
    // confirmation that lists the sites.
    w().services.dialogs->chooseFile(path, QStringLiteral("Import Connections"));
    w().services.dialogs->pressButton(0, QStringLiteral("Import Connections"));
    c().importConnections();

    const AskedQuestion& confirm = w().services.dialogs->asked().back();
    // The list already shows the new name, so the user sees before confirming that "Work" is added
    // as "Work (imported)".
    EXPECT_TRUE(
        confirm.message.contains(QStringLiteral("Work (imported)    bob@old-work.example.org:21 (ftp)")))
        << confirm.message.toStdString();
    // With an empty user the part up to and including the "@" is left out.
    EXPECT_TRUE(confirm.message.contains(QStringLiteral("Mirror    mirror.example.org:990 (ftps)")))
        << confirm.message.toStdString();
    EXPECT_EQ(confirm.buttons, (QStringList{"Import", "Cancel"}));
    EXPECT_EQ(w().statusText(), QStringLiteral("Imported 2 saved connections from %1.").arg(path));

    const std::vector<SiteProfile> saved = sitesOnDisk();
    ASSERT_EQ(saved.size(), 3U);
    EXPECT_EQ(saved[0].name, "Work");
    EXPECT_EQ(saved[0].host, "work.example.org"); // the existing site is untouched
    EXPECT_EQ(saved[1].name, "Work (imported)");
    EXPECT_EQ(saved[1].host, "old-work.example.org");
    EXPECT_EQ(saved[2].name, "Mirror");
    // The imported site came with a mark but must not bring it along; "Work" stays the only marked
    // one.
    EXPECT_EQ(namesMarkedLastUsed(saved), std::vector<std::string>{"Work"});
}

TEST_F(ImportConnectionsTest, CancelingTheFileOrTheConfirmationAddsNothing) {
    const QString path =
        otherDatabase({SiteBuilder("Mirror").protocol("ftps").host("mirror.example.org").port(990).user("")});
    // An empty path stands for a file dialog closed without a choice, so no confirmation is queued
    // for it.
    w().services.dialogs->chooseFile(QString(), QStringLiteral("Import Connections"));
    c().importConnections();
    EXPECT_EQ(w().statusText(), QStringLiteral("Import canceled."));

    w().services.dialogs->chooseFile(path, QStringLiteral("Import Connections"));
    // The second way out: a readable file is chosen, then button 1, Cancel, is pressed in the
    // confirmation.
    w().services.dialogs->pressButton(1, QStringLiteral("Import Connections"));
    c().importConnections();
    EXPECT_EQ(w().statusText(), QStringLiteral("Import canceled."));
    EXPECT_TRUE(sites().empty());
    EXPECT_TRUE(sitesOnDisk().empty());
}

TEST_F(ImportConnectionsTest, AFileThatIsNoSiteDatabaseIsReportedAndLeftAsItIs) {
    const QString path = QDir(testRoot()).filePath(QStringLiteral("notes.db"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The length is given because the third byte is zero; without it the array would end after two
    // bytes. The ten are three control bytes, a space and "binary".
    file.write(QByteArray("\x01\x02\x00 binary", 10));
    file.close();
    // Only the file choice is queued: with no sites to show, the confirmation must not come up.
    w().services.dialogs->chooseFile(path, QStringLiteral("Import Connections"));
    c().importConnections();
    EXPECT_EQ(w().statusText(), QStringLiteral("No saved connections could be read from %1.").arg(path));
    EXPECT_TRUE(w().statusIsError());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("\x01\x02\x00 binary", 10));
    // The pattern ends in a star so that it would also find files created next to this one, such
    // as a dated copy like the one made of an unreadable site database.
    EXPECT_EQ(QDir(testRoot()).entryList({QStringLiteral("notes.db*")}), QStringList{"notes.db"});
}

} // namespace
