// The keyring credential store against a real Secret Service (a private gnome-keyring), and against a
// session bus without any, where every operation must fail as a value and nothing may land on disk in
// the clear. Run through tests/support/with-keyring.sh and with-no-secret-service.sh.
#include "app/toolkit/keychain_credential_store.h"
#include "support/files_containing.h"

#include <gtest/gtest.h>

#include <QUuid>

namespace {

using namespace zorviftp::app;
using zorviftp::testing::filesContaining;

// The wrapper scripts say which kind of session they set up.
#define REQUIRE_SESSION(kind)                                                                                \
    if (qEnvironmentVariable("ZORVIFTP_TEST_SECRET_SERVICE") != kind) {                                      \
        GTEST_SKIP() << "needs the D-Bus session of tests/support (ZORVIFTP_TEST_SECRET_SERVICE=" kind ")";  \
    }

QStringList placesHoldingInTheClear(const QByteArray& secret) {
    QStringList found;
    for (const char* variable : {"HOME", "ZORVIFTP_TEST_KEYRING_HOME"}) {
        found += filesContaining(qEnvironmentVariable(variable), secret);
    }
    return found;
}

QString uniqueSecret() {
    return "pässwörd " + QUuid::createUuid().toString(QUuid::WithoutBraces);
}

TEST(KeychainWithSecretService, WritesReadsReplacesAndRemovesASecret) {
    REQUIRE_SESSION("keyring");
    KeychainCredentialStore store;
    const QString reference = "zorviftp-test/site-" + QUuid::createUuid().toString(QUuid::WithoutBraces);
    const QString other = reference + "-other";
    const QString secret = uniqueSecret();

    const CredentialResult written = store.writeSecret(reference, secret);
    ASSERT_EQ(written.status, CredentialStatus::Ok) << written.error.toStdString();
    ASSERT_TRUE(store.writeSecret(other, "second").ok());

    const CredentialResult read = store.readSecret(reference);
    ASSERT_EQ(read.status, CredentialStatus::Ok) << read.error.toStdString();
    EXPECT_EQ(read.secret, secret);

    ASSERT_TRUE(store.writeSecret(reference, "replaced").ok());
    EXPECT_EQ(store.readSecret(reference).secret, "replaced");
    EXPECT_EQ(store.readSecret(other).secret, "second");

    EXPECT_TRUE(store.removeSecret(reference).ok());
    EXPECT_EQ(store.readSecret(reference).status, CredentialStatus::NotFound);
    EXPECT_EQ(store.readSecret(other).secret, "second");
    EXPECT_EQ(store.readSecret("zorviftp-test/never-written").status, CredentialStatus::NotFound);
    EXPECT_EQ(store.writeSecret("", "x").status, CredentialStatus::Failed);

    // The keyring file on disk is encrypted: the secret appears in no file in the clear.
    EXPECT_EQ(placesHoldingInTheClear(secret.toUtf8()), QStringList());
    EXPECT_EQ(placesHoldingInTheClear("second"), QStringList());
}

TEST(KeychainWithoutSecretService, FailsAsAValueAndStoresNothingElsewhere) {
    REQUIRE_SESSION("none");
    KeychainCredentialStore store;
    const QString secret = uniqueSecret();

    const CredentialResult written = store.writeSecret("zorviftp-test/site-1", secret);
    EXPECT_EQ(written.status, CredentialStatus::Failed);
    EXPECT_FALSE(written.error.isEmpty());
    const CredentialResult read = store.readSecret("zorviftp-test/site-1");
    EXPECT_NE(read.status, CredentialStatus::Ok);
    EXPECT_TRUE(read.secret.isEmpty());

    EXPECT_EQ(placesHoldingInTheClear(secret.toUtf8()), QStringList());
}

} // namespace
