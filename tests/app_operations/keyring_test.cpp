// Saved connections against the real system keyring: a private gnome-keyring on its own D-Bus session
// (tests/support/with-keyring.sh), and a session bus without any Secret Service
// (with-no-secret-service.sh). Passwords must reach the keyring and no file in the clear, an unavailable
// keyring must be said as an error, and passwords of an older database move into the keyring at start.
#include "operations_fixture.h"

#include "app_controller/controller_test_environment.h"

#include "app/toolkit/keychain_credential_store.h"
#include "storage/persistent_store.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QRegularExpression>

#include <optional>
#include <string>
#include <vector>

namespace {

using namespace zorviftp::app;
using namespace zorviftp::app::testing;
using zorviftp::storage::SiteProfile;
using zorviftp::storage::Snapshot;

// The wrapper scripts say which kind of session they set up.
#define REQUIRE_SESSION(kind)                                                                                \
    if (qEnvironmentVariable("ZORVIFTP_TEST_SECRET_SERVICE") != kind) {                                      \
        GTEST_SKIP() << "needs the D-Bus session of tests/support (ZORVIFTP_TEST_SECRET_SERVICE=" kind ")";  \
    }

const QRegularExpression kReferenceForm(QStringLiteral("^zorviftp:site:[0-9a-f-]{36}$"));

std::string siteDatabasePath() {
    return QDir(expectedDataFolder()).filePath(QStringLiteral("zorviftp-sites.db")).toStdString();
}

std::vector<SiteProfile> sitesOnDisk() {
    const std::optional<Snapshot> snapshot = zorviftp::storage::createFileStore(siteDatabasePath())->load();
    return snapshot ? snapshot->sites : std::vector<SiteProfile>{};
}

// An older database: the password itself in secret_ref.
void writeOlderDatabase(const QString& password) {
    Snapshot snapshot;
    SiteProfile withPassword;
    withPassword.id = 1;
    withPassword.name = "Old";
    withPassword.protocol = "sftp";
    withPassword.host = "old.example.org";
    withPassword.port = 22;
    withPassword.user = "alice";
    withPassword.secretRef = password.toStdString();
    withPassword.quickConnect = true;
    SiteProfile withoutPassword = withPassword;
    withoutPassword.id = 2;
    withoutPassword.name = "Anonymous";
    withoutPassword.user = "anonymous";
    withoutPassword.secretRef.clear();
    withoutPassword.quickConnect = false;
    snapshot.sites = {withPassword, withoutPassword};
    ASSERT_TRUE(QDir().mkpath(expectedDataFolder()));
    // Exactly these two sites: saves add to a database, so an earlier test's one goes first.
    for (const char* suffix : {"", "-wal", "-shm"}) {
        QFile::remove(QString::fromStdString(siteDatabasePath() + suffix));
    }
    ASSERT_TRUE(zorviftp::storage::createFileStore(siteDatabasePath())->save(snapshot));
    ASSERT_FALSE(filesHoldingInTheClear(password.toUtf8()).isEmpty()); // the fixture is what it claims
}

std::unique_ptr<ControllerWindow> windowWithSystemKeyring() {
    return std::make_unique<ControllerWindow>([](ShellControllerServices& services) {
        services.credentialStore = std::make_shared<KeychainCredentialStore>();
    });
}

TEST(SavedConnectionsWithSecretService, ThePasswordGoesToTheKeyringAndComesBackFromIt) {
    REQUIRE_SESSION("keyring");
    const QString password = uniquePassword();
    auto w = windowWithSystemKeyring();
    w->fillForm(QStringLiteral("sftp"), QStringLiteral("files.example.org"), QStringLiteral("22"),
                QStringLiteral("alice"), password);
    w->services.dialogs->enterText(QStringLiteral("Files"), QStringLiteral("Save Connection"));
    w->controller->saveConnection();
    EXPECT_EQ(w->statusText(), QStringLiteral("Saved connection \"Files\"."));
    EXPECT_FALSE(w->statusIsError());

    ASSERT_EQ(sitesOnDisk().size(), 1U);
    const QString reference = QString::fromStdString(sitesOnDisk()[0].secretRef);
    EXPECT_TRUE(kReferenceForm.match(reference).hasMatch()) << reference.toStdString();
    KeychainCredentialStore keyring;
    EXPECT_EQ(keyring.readSecret(reference).secret, password);
    EXPECT_EQ(filesHoldingInTheClear(password.toUtf8()), QStringList());

    // A new start reads it back from the keyring into the form.
    w = windowWithSystemKeyring();
    w->controller->loadLastUsedConnectionIntoForm();
    EXPECT_EQ(w->secret->text(), password);

    // Deleting the site takes its password out of the keyring.
    w->services.dialogs->chooseRow(2, 0, QStringLiteral("Open Saved Connection"));
    w->services.dialogs->confirm(true, QStringLiteral("Delete Saved Connection"));
    w->controller->openSavedConnection();
    EXPECT_EQ(w->statusText(), QStringLiteral("No saved connections are available yet."));
    EXPECT_EQ(keyring.readSecret(reference).status, CredentialStatus::NotFound);
    w.reset();
    EXPECT_EQ(filesHoldingInTheClear(password.toUtf8()), QStringList());
}

TEST(SavedConnectionsWithSecretService, PasswordsOfAnOlderDatabaseMoveIntoTheKeyringAtStart) {
    REQUIRE_SESSION("keyring");
    // Longer than the reference that replaces it, so a row written over the old one cannot hide it.
    const QString password = uniquePassword() + QStringLiteral(" and a long tail ") + uniquePassword();
    writeOlderDatabase(password);

    auto w = windowWithSystemKeyring();
    const std::vector<SiteProfile> migrated = sitesOnDisk();
    ASSERT_EQ(migrated.size(), 2U);
    const QString reference = QString::fromStdString(migrated[0].secretRef);
    EXPECT_TRUE(kReferenceForm.match(reference).hasMatch()) << reference.toStdString();
    EXPECT_EQ(migrated[1].secretRef, ""); // nothing to move
    EXPECT_EQ(KeychainCredentialStore().readSecret(reference).secret, password);
    EXPECT_EQ(filesHoldingInTheClear(password.toUtf8()), QStringList());

    w->controller->loadLastUsedConnectionIntoForm();
    EXPECT_EQ(w->host->text(), QStringLiteral("old.example.org"));
    EXPECT_EQ(w->secret->text(), password);

    // A second start finds nothing more to move.
    w = windowWithSystemKeyring();
    EXPECT_EQ(QString::fromStdString(sitesOnDisk()[0].secretRef), reference);
}

TEST(SavedConnectionsWithoutSecretService, TheSiteIsSavedWithoutThePasswordAndTheStatusSaysSo) {
    REQUIRE_SESSION("none");
    const QString password = uniquePassword();
    auto w = windowWithSystemKeyring();
    w->fillForm(QStringLiteral("ftp"), QStringLiteral("ftp.example.org"), QStringLiteral("21"),
                QStringLiteral("alice"), password);
    w->services.dialogs->enterText(QStringLiteral("Plain"), QStringLiteral("Save Connection"));
    w->controller->saveConnection();
    EXPECT_EQ(w->statusText(),
              QStringLiteral(
                  "Saved connection \"Plain\", but the password could not be stored in the system keyring."));
    EXPECT_TRUE(w->statusIsError());

    const std::vector<SiteProfile> saved = sitesOnDisk();
    ASSERT_EQ(saved.size(), 1U);
    EXPECT_EQ(saved[0].secretRef, "");
    EXPECT_TRUE(saved[0].quickConnect);
    w.reset();
    EXPECT_EQ(filesHoldingInTheClear(password.toUtf8()), QStringList());
}

TEST(SavedConnectionsWithoutSecretService, AnOlderDatabaseKeepsItsPasswordsUntilAKeyringIsThere) {
    REQUIRE_SESSION("none");
    const QString password = uniquePassword();
    writeOlderDatabase(password);

    auto w = windowWithSystemKeyring();
    ASSERT_EQ(sitesOnDisk().size(), 2U);
    EXPECT_EQ(QString::fromStdString(sitesOnDisk()[0].secretRef), password); // left as it was
    w->controller->loadLastUsedConnectionIntoForm();
    EXPECT_EQ(w->secret->text(), password); // and read as before
    w.reset();

    // The fixture's own plain-text password goes with the data folder.
    ASSERT_TRUE(QDir(expectedDataFolder()).removeRecursively());
    EXPECT_EQ(filesHoldingInTheClear(password.toUtf8()), QStringList());
}

// The password dialog's keyring box is usable only while a keyring answers: asked of the real ones.
TEST(SavedConnectionsWithSecretService, TheKeyringAnswers) {
    REQUIRE_SESSION("keyring");
    EXPECT_TRUE(windowWithSystemKeyring()->controller->savedConnections().keyringAnswers());
}

TEST(SavedConnectionsWithoutSecretService, NoKeyringAnswers) {
    REQUIRE_SESSION("none");
    EXPECT_FALSE(windowWithSystemKeyring()->controller->savedConnections().keyringAnswers());
}

} // namespace
