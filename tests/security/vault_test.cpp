// The credential vault's states, the transform round trip, rotation and removal.
#include "security/vault.h"

#include <gtest/gtest.h>

#include <string>

namespace {

namespace vault = zorviftp::security;

// CTest runs every case in a fresh process, so this one sees the vault as the process starts.
TEST(VaultUninitialised, RefusesEverything) {
    // A vault that was never initialised counts as locked, yet lock() reports failure here, unlike
    // on an initialised vault that is already locked.
    EXPECT_TRUE(vault::isLocked());
    EXPECT_FALSE(vault::lock());
    EXPECT_FALSE(vault::unlock(""));
    EXPECT_FALSE(vault::storeCredential("k", "u", "s"));
    EXPECT_FALSE(vault::readCredential("k").has_value());
    EXPECT_FALSE(vault::rotateCredentialKey("", "new"));
    EXPECT_FALSE(vault::removeCredential("k"));
    // clear() may be called before initialize() and leaves the vault locked.
    vault::clear();
    EXPECT_TRUE(vault::isLocked());
}

// With an empty master key there is nothing to compare against: the vault opens at once, and after
// an explicit lock() any key opens it again. Locking still hides the stored entries in between.
TEST(Vault, EmptyKeyStartsUnlockedAndAnyKeyUnlocks) {
    ASSERT_TRUE(vault::initialize(""));
    EXPECT_FALSE(vault::isLocked());
    ASSERT_TRUE(vault::storeCredential("site", "alice", "secret1"));
    EXPECT_EQ(vault::readCredential("site")->secret, "secret1");
    EXPECT_TRUE(vault::lock());
    EXPECT_TRUE(vault::isLocked());
    EXPECT_FALSE(vault::readCredential("site").has_value());
    EXPECT_TRUE(vault::unlock("whatever"));
    EXPECT_FALSE(vault::isLocked());
}

// With a master key, initialize() alone is not enough; storing is refused until unlock() gets
// exactly that key. "Master" fails by case, and the empty key is no way in either. A failed unlock
// leaves the vault locked.
TEST(Vault, NonEmptyKeyStartsLockedUntilTheRightKey) {
    ASSERT_TRUE(vault::initialize("master"));
    EXPECT_TRUE(vault::isLocked());
    EXPECT_FALSE(vault::storeCredential("k", "u", "s"));
    EXPECT_FALSE(vault::unlock("Master"));
    EXPECT_FALSE(vault::unlock(""));
    EXPECT_TRUE(vault::isLocked());
    EXPECT_TRUE(vault::unlock("master"));
    EXPECT_TRUE(vault::storeCredential("k", "u", "s"));
    EXPECT_TRUE(vault::lock());
    EXPECT_TRUE(vault::lock()) << "locking a locked vault stays locked and succeeds";
}

// The parameter is the secret to store; a std::string can carry a zero byte inside it.
class VaultRoundTrip : public ::testing::TestWithParam<std::string> {};

// The master key here is "key", three characters long, and the secrets are chosen in relation to
// that length.
TEST_P(VaultRoundTrip, SecretsOfAnyLengthReadBackExactly) {
    ASSERT_TRUE(vault::initialize("key"));
    ASSERT_TRUE(vault::unlock("key"));
    const std::string secret = GetParam();
    ASSERT_TRUE(vault::storeCredential("entry", "bob", secret));
    const auto read = vault::readCredential("entry");
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(read->user, "bob");
    EXPECT_EQ(read->secret, secret);
    // Checks the length by itself, so that a secret cut at a zero byte or padded to the key's
    // length shows up as such.
    EXPECT_EQ(read->secret.size(), secret.size());
}

// Secrets of 1, 3, 16 and 3 bytes against the 3-byte key: shorter, equal to the key itself,
// longer, and one with a zero byte in the middle. The last needs its explicit length, or only "k"
// would be tested.
INSTANTIATE_TEST_SUITE_P(Lengths, VaultRoundTrip,
                         ::testing::Values(std::string("p"), std::string("key"),
                                           std::string("p@ss:w/rd-longer"), std::string("k\0y", 3)));

// An empty name, user or secret is refused before anything is changed, so the entry "k" keeps its
// first user. A complete second store under the same name replaces both user and secret.
TEST(Vault, RefusedStoreKeepsTheExistingEntryAndSecondStoreReplaces) {
    ASSERT_TRUE(vault::initialize(""));
    ASSERT_TRUE(vault::storeCredential("k", "u1", "s1"));
    EXPECT_FALSE(vault::storeCredential("k", "", "s2"));
    EXPECT_FALSE(vault::storeCredential("k", "u2", ""));
    EXPECT_FALSE(vault::storeCredential("", "u2", "s2"));
    EXPECT_EQ(vault::readCredential("k")->user, "u1");
    ASSERT_TRUE(vault::storeCredential("k", "u2", "s2"));
    EXPECT_EQ(vault::readCredential("k")->user, "u2");
    EXPECT_EQ(vault::readCredential("k")->secret, "s2");
}

// The old key is checked even though the vault is already unlocked. After the refusal the entry is
// still readable and the old key remains the one that unlocks.
TEST(Vault, RotationWithTheWrongOldKeyChangesNothing) {
    ASSERT_TRUE(vault::initialize("old"));
    ASSERT_TRUE(vault::unlock("old"));
    ASSERT_TRUE(vault::storeCredential("a", "u", "alpha"));
    EXPECT_FALSE(vault::rotateCredentialKey("wrong", "new"));
    EXPECT_EQ(vault::readCredential("a")->secret, "alpha");
    // Locking again is the way to find out which key the vault now expects.
    ASSERT_TRUE(vault::lock());
    EXPECT_FALSE(vault::unlock("new"));
    EXPECT_TRUE(vault::unlock("old"));
}

// Two secrets of different lengths, one a single character, must survive the change to a much
// longer key. The vault stays unlocked during the rotation, and the reads before and after a lock
// show that the entries fit the new key in both states.
TEST(Vault, RotationKeepsEverySecretReadableAndOnlyTheNewKeyUnlocks) {
    ASSERT_TRUE(vault::initialize("old"));
    ASSERT_TRUE(vault::unlock("old"));
    ASSERT_TRUE(vault::storeCredential("a", "u", "alpha-secret"));
    ASSERT_TRUE(vault::storeCredential("b", "v", "b"));
    ASSERT_TRUE(vault::rotateCredentialKey("old", "a-much-longer-new-key"));
    EXPECT_FALSE(vault::isLocked());
    EXPECT_EQ(vault::readCredential("a")->secret, "alpha-secret");
    EXPECT_EQ(vault::readCredential("b")->secret, "b");
    ASSERT_TRUE(vault::lock());
    EXPECT_FALSE(vault::unlock("old"));
    EXPECT_TRUE(vault::unlock("a-much-longer-new-key"));
    EXPECT_EQ(vault::readCredential("a")->secret, "alpha-secret");
}

// Knowing the right old key does not replace unlocking first, and the refused rotation leaves that
// key valid.
TEST(Vault, RotationIsRefusedWhileLocked) {
    ASSERT_TRUE(vault::initialize("old"));
    EXPECT_FALSE(vault::rotateCredentialKey("old", "new"));
    EXPECT_TRUE(vault::unlock("old"));
}

// Neither removal nor clearing has to read a secret, so both work on a locked vault. Removing the
// same name twice reports failure the second time.
TEST(Vault, RemovalAndClearWorkWhileLocked) {
    ASSERT_TRUE(vault::initialize(""));
    ASSERT_TRUE(vault::storeCredential("a", "u", "1"));
    ASSERT_TRUE(vault::storeCredential("b", "u", "2"));
    ASSERT_TRUE(vault::storeCredential("c", "u", "3"));
    ASSERT_TRUE(vault::lock());
    EXPECT_FALSE(vault::readCredential("a").has_value());
    EXPECT_TRUE(vault::removeCredential("a"));
    EXPECT_FALSE(vault::removeCredential("a"));
    vault::clear();
    EXPECT_TRUE(vault::isLocked()) << "clear keeps the lock state";
    // The vault has to be opened before the last two checks, because while locked a read returns
    // nothing whether the entry exists or not.
    ASSERT_TRUE(vault::unlock(""));
    EXPECT_FALSE(vault::readCredential("b").has_value());
    EXPECT_FALSE(vault::readCredential("c").has_value());
}

// The vault is state of the whole process, not an object, so initialize() doubles as a reset. The
// other tests rely on this when they run one after another in the same process.
TEST(Vault, SecondInitializeEmptiesAndReplacesTheKey) {
    ASSERT_TRUE(vault::initialize(""));
    ASSERT_TRUE(vault::storeCredential("a", "u", "1"));
    ASSERT_TRUE(vault::initialize("fresh"));
    EXPECT_TRUE(vault::isLocked());
    ASSERT_TRUE(vault::unlock("fresh"));
    EXPECT_FALSE(vault::readCredential("a").has_value());
}

} // namespace
