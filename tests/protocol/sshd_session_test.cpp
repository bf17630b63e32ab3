// The libssh SFTP session against OpenSSH's sshd: listings, transfers byte for byte, replacing
// uploads, commands, logins, host keys, and servers that stop or die in the middle of a transfer.
#include "sshd_server.h"

#include "protocol/login_prompts.h"
#include "protocol/security_settings.h"
#include "protocol/ssh/ssh_session_adapter.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <map>
#include <thread>

namespace zorviftp::testing {
namespace {

namespace fs = std::filesystem;
using protocol::RemoteEntry;
using protocol::SessionResult;
using protocol::TransferEventType;
using Clock = std::chrono::steady_clock;

// A name that appears twice collapses into one entry, the later one winning, so a size check on
// the result counts distinct names.
std::map<std::string, RemoteEntry> byName(const std::vector<RemoteEntry>& entries) {
    std::map<std::string, RemoteEntry> out;
    for (const RemoteEntry& e : entries) {
        out[e.name] = e;
    }
    return out;
}

// Adds nothing to SshdTest; it gives these tests a suite of their own that needs no extra set-up.
class SshdSession : public SshdTest {};

TEST_F(SshdSession, ListsNamesTypesSizesAndModes) {
    putOnServer("hello.txt", "hello\n");
    // Leading, doubled and trailing-side blanks plus "#", "?" and "%" must come back unchanged:
    // the lookup further down uses the same literal as its key.
    putOnServer(" two  blanks #?%", std::string(1234, 'b'));
    putOnServer("sub/inner.txt", "i");
    // The target is given relative to the folder. The listing has to describe the link itself,
    // hence the 'l' expected below and not the type of hello.txt.
    fs::create_symlink("hello.txt", fs::path(remote("link")));
    ::chmod(remote("hello.txt").c_str(), 0640);

    std::vector<RemoteEntry> entries;
    const SessionResult r = session_->list(remote(), entries);
    ASSERT_TRUE(r.ok) << r.message;
    EXPECT_EQ(r.message, "sftp list");
    const auto items = byName(entries);
    // The four are hello.txt, the name with blanks, sub and link. A listing that went down into
    // sub would also bring inner.txt and fail here.
    ASSERT_EQ(items.size(), 4U); // no "." or ".."
    EXPECT_EQ(items.at("hello.txt").size, 6U);
    // The text form of 0640 set above: '-' for a regular file, 6 is "rw-", 4 is "r--" and 0 is
    // "---".
    EXPECT_EQ(items.at("hello.txt").permissions, "-rw-r-----");
    EXPECT_FALSE(items.at("hello.txt").isDirectory);
    EXPECT_FALSE(items.at("hello.txt").modified.empty());
    EXPECT_EQ(items.at(" two  blanks #?%").size, 1234U);
    EXPECT_TRUE(items.at("sub").isDirectory);
    EXPECT_EQ(items.at("sub").permissions.front(), 'd');
    EXPECT_EQ(items.at("link").permissions.front(), 'l');

    std::vector<RemoteEntry> slashed;
    // A folder path that already ends in "/" must list the same way; the entry's name comes back
    // without any part of the path.
    ASSERT_TRUE(session_->list(remote("sub") + "/", slashed).ok);
    ASSERT_EQ(slashed.size(), 1U);
    EXPECT_EQ(slashed[0].name, "inner.txt");
}

TEST_F(SshdSession, TransfersKeepEveryByte) {
    // The sizes sit on edges: nothing at all, a single byte, one byte more than 255 KiB (255 *
    // 1024 = 261120), and a few bytes past a whole number of MiB, so the last block is a short
    // one.
    for (const std::size_t size :
         {std::size_t{0}, std::size_t{1}, std::size_t{261121}, std::size_t{5 * 1024 * 1024 + 3}}) {
        const std::string name = "f" + std::to_string(size);
        // The bytes are seeded from the size, so a failing size fails with the same content on the
        // next run.
        const std::string content = randomBytes(size);
        writeFile(local(name), content);
        EventLog up;
        const SessionResult sent = session_->upload({local(name).string(), remote(name)}, up.callback());
        ASSERT_TRUE(sent.ok) << sent.message;
        EXPECT_EQ(readFile(remote(name)), content) << size;
        // Started and Completed are due even for the empty file. Progress events in between are
        // not demanded, since a small file may finish without one.
        ASSERT_GE(up.events.size(), 2U);
        EXPECT_EQ(up.events.front().type, TransferEventType::Started);
        EXPECT_EQ(up.events.back().type, TransferEventType::Completed);
        // For the empty file this must be 0, for the largest 5242883.
        EXPECT_EQ(up.events.back().progress.transferredBytes, size);

        EventLog down;
        // The download goes to a name of its own, so the comparison below cannot be met by the
        // file that was uploaded.
        const SessionResult got =
            session_->download({local(name + ".back").string(), remote(name)}, down.callback());
        ASSERT_TRUE(got.ok) << got.message;
        EXPECT_EQ(readFile(local(name + ".back")), content) << size;
        ASSERT_FALSE(down.events.empty());
        EXPECT_EQ(down.events.back().type, TransferEventType::Completed);
    }
    // Nothing but the uploaded files is left in the folder: no temporary names.
    EXPECT_EQ(namesIn(remote()), (std::vector<std::string>{"f0", "f1", "f261121", "f5242883"}));
}

TEST_F(SshdSession, ShortReadsArePutTogether) {
    // Reads of 1 MiB, which the server answers with at most 255 KiB each.
    protocol::ssh::detail::setReadRequestBytes(1024 * 1024);
    // The fixture's own session was connected before the request size was changed, so the test
    // makes and connects one afterwards.
    const SessionPtr session = newSession();
    ASSERT_TRUE(connect(*session).ok);
    // 3145745 bytes. Twelve answers of 255 KiB hold 3133440, so at least thirteen are needed and
    // the end of the file falls inside one. An answer taken for a full 1 MiB would leave gaps or
    // shift the bytes after it.
    const std::string content = randomBytes(3 * 1024 * 1024 + 17);
    putOnServer("big.bin", content);
    // This download also runs without a callback, which a transfer has to accept.
    const SessionResult r = session->download({local("big.bin").string(), remote("big.bin")}, nullptr);
    ASSERT_TRUE(r.ok) << r.message;
    EXPECT_EQ(readFile(local("big.bin")), content);
}

TEST_F(SshdSession, ReplacingUploadSwapsInTheNewFileWholeAndKeepsTheMode) {
    putOnServer("target.txt", "old content");
    ::chmod(remote("target.txt").c_str(), 0640);
    // Large enough that a progress event is expected before the upload ends. Without one the
    // two-name check below fails, as nothing would have been recorded.
    const std::string content = randomBytes(2 * 1024 * 1024);
    writeFile(local("new.bin"), content);

    // While the new bytes travel, the target still holds the old file and the new ones sit beside it.
    std::string seenDuringUpload;
    std::vector<std::string> namesDuringUpload;
    // Looks at the first progress event and then no more: a filled name list marks the look as
    // taken. It reads the server's folder straight from the disk, because the session is busy with
    // the upload at that moment.
    const auto callback = [&](TransferEventType type, const protocol::TransferProgress&) {
        if (type == TransferEventType::Progress && namesDuringUpload.empty()) {
            seenDuringUpload = readFile(remote("target.txt"));
            namesDuringUpload = namesIn(remote());
        }
    };
    const SessionResult r = session_->upload({local("new.bin").string(), remote("target.txt")}, callback);
    ASSERT_TRUE(r.ok) << r.message;
    EXPECT_EQ(seenDuringUpload, "old content");
    // The target and the temporary file beside it. The temporary name itself is left open.
    ASSERT_EQ(namesDuringUpload.size(), 2U);
    EXPECT_EQ(readFile(remote("target.txt")), content);
    // The new file has to take over the mode of the one it replaced; 0640 was set by hand above,
    // so a default mode would show here.
    EXPECT_EQ(fileMode(remote("target.txt")), 0640U);
    EXPECT_EQ(namesIn(remote()), std::vector<std::string>{"target.txt"});

    // A failed replacing upload leaves the old file and no temporary file.
    writeFile(local("shrinks.bin"), randomBytes(1024 * 1024));
    // Cuts the source to 1000 bytes once the upload has started, after 1 MiB was there to send.
    // The upload runs out of bytes early and must give up instead of swapping in a short file.
    const auto shrink = [&](TransferEventType type, const protocol::TransferProgress&) {
        if (type == TransferEventType::Started) {
            fs::resize_file(local("shrinks.bin"), 1000);
        }
    };
    const SessionResult failed =
        session_->upload({local("shrinks.bin").string(), remote("target.txt")}, shrink);
    EXPECT_FALSE(failed.ok);
    EXPECT_EQ(failed.message, "sftp upload: the local file could not be read to its end");
    // Still the content of the first, successful upload: the swap must not have taken place.
    EXPECT_EQ(readFile(remote("target.txt")), content);
    EXPECT_EQ(namesIn(remote()), std::vector<std::string>{"target.txt"});
    // The fault lay with the local file, so the connection has to survive it.
    EXPECT_TRUE(session_->isConnected());
}

TEST_F(SshdSession, CallsFromInsideATransferWaitForItsEnd) {
    // The shell handles events while a transfer reports progress and lists the folder when an upload
    // completes: a call while requests are in flight is refused, one from the final event is served.
    const std::string content = randomBytes(3 * 1024 * 1024);
    writeFile(local("up.bin"), content);
    // Starts as ok, which doubles as "not tried yet" in the callback. The first refusal turns it
    // false and later progress events leave the stored message alone.
    SessionResult duringProgress{true, 0, ""};
    std::vector<RemoteEntry> afterCompletion;
    bool listedAfterCompletion = false;
    const auto callback = [&](TransferEventType type, const protocol::TransferProgress&) {
        std::vector<RemoteEntry> entries;
        if (type == TransferEventType::Progress && duringProgress.ok) {
            duringProgress = session_->list(remote(), entries);
        }
        // By the time of this event the upload no longer holds the session, so the nested listing
        // must succeed and already show the file under its final name.
        if (type == TransferEventType::Completed) {
            listedAfterCompletion = session_->list(remote(), afterCompletion).ok;
        }
    };
    const SessionResult up = session_->upload({local("up.bin").string(), remote("up.bin")}, callback);
    ASSERT_TRUE(up.ok) << up.message;
    // Also shows that a progress event took place and that the nested call came back at once with
    // an answer, not after a wait for the upload.
    EXPECT_EQ(duringProgress.message, "sftp list: busy with another operation");
    EXPECT_TRUE(listedAfterCompletion);
    ASSERT_EQ(afterCompletion.size(), 1U);
    EXPECT_EQ(afterCompletion[0].name, "up.bin");
    // The refused call in the middle must not have disturbed the bytes in flight.
    EXPECT_EQ(readFile(remote("up.bin")), content);

    // A disconnect from a progress event stops the transfer and takes effect when it returns.
    bool disconnected = false;
    // The flag takes the result of disconnect(), which has to report success although the
    // connection ends later. Once set, it keeps further progress events from asking again.
    const auto disconnectOnce = [&](TransferEventType type, const protocol::TransferProgress&) {
        if (type == TransferEventType::Progress && !disconnected) {
            disconnected = session_->disconnect().ok;
        }
    };
    const SessionResult down =
        session_->download({local("down.bin").string(), remote("up.bin")}, disconnectOnce);
    EXPECT_TRUE(disconnected);
    EXPECT_FALSE(down.ok);
    EXPECT_EQ(down.message, "sftp download: the transfer was stopped");
    // By now the transfer has returned, so the postponed disconnect must have been carried out.
    EXPECT_FALSE(session_->isConnected());
    // up.bin is the source of the first part. A partial down.bin left by the stopped download
    // would appear beside it.
    EXPECT_EQ(namesIn(local("")), std::vector<std::string>{"up.bin"});
}

TEST_F(SshdSession, CommandsChangeTheServer) {
    putOnServer("a.txt", "a");
    putOnServer("b.txt", "b");
    // The commands share one success text, so the check is kept in one place. Results are then
    // confirmed on the disk, not through the session.
    const auto expectOperation = [](const SessionResult& r) {
        EXPECT_TRUE(r.ok) << r.message;
        EXPECT_EQ(r.message, "sftp operation");
    };
    expectOperation(session_->mkdir(remote("new folder")));
    EXPECT_TRUE(fs::is_directory(remote("new folder")));
    expectOperation(session_->rename(remote("a.txt"), remote("b.txt"))); // over an existing file
    // The content tells which file survived: "a" came from a.txt, while b.txt held "b" before the
    // rename.
    EXPECT_EQ(readFile(remote("b.txt")), "a");
    EXPECT_FALSE(fs::exists(remote("a.txt")));
    expectOperation(session_->chmod(remote("b.txt"), 0600));
    EXPECT_EQ(fileMode(remote("b.txt")), 0600U);
    // The same command has to work on a folder, and the fixture reads the bits back from the disk.
    expectOperation(session_->chmod(remote("new folder"), 0711));
    EXPECT_EQ(fileMode(remote("new folder")), 0711U);
    // Moves the file across folders, then the next step deletes it there; the folder has to be
    // empty before it can be removed itself.
    expectOperation(session_->rename(remote("b.txt"), remote("new folder/b.txt")));
    expectOperation(session_->remove(remote("new folder/b.txt")));
    expectOperation(session_->remove(remote("new folder"))); // a folder without the trailing "/"
    EXPECT_TRUE(namesIn(remote()).empty());

    const SessionResult missing = session_->remove(remote("missing"));
    EXPECT_FALSE(missing.ok);
    EXPECT_EQ(missing.code, 1);
    EXPECT_EQ(
        missing.message,
        "sftp operation failed: The file or folder was not found on the server. Server reply: No such file");
    // The folder exists already, so this must fail. Just the start of the message is compared:
    // rfind with position 0 matches at the front or not at all, and the reason after it is left
    // open.
    const SessionResult twice = session_->mkdir(remote());
    EXPECT_FALSE(twice.ok);
    EXPECT_EQ(twice.message.rfind("sftp operation failed: ", 0), 0U) << twice.message;
    // Commands the server turned down are answers like others and must not cost the connection.
    EXPECT_TRUE(session_->isConnected());
}

// One session goes through both halves, so a refused login must also leave it fit for another
// connect.
TEST_F(SshdSession, WrongPasswordIsRefusedAndAKeyFileLogsIn) {
    const SessionPtr session = newSession();
    const SessionResult refused = session->connect(server_.host, server_.port, server_.user, "wrong");
    EXPECT_FALSE(refused.ok);
    EXPECT_EQ(refused.code, 1);
    EXPECT_EQ(refused.message, "sftp connect: The server refused the user name or password.");
    // Marks a refusal by the server, as opposed to a canceled question or a lost connection; the
    // prompt tests below check the false side of it.
    EXPECT_TRUE(refused.loginRefused);
    EXPECT_FALSE(session->isConnected());

    // The options are set for the program and not on the session, so they have to be in place
    // before the connect that should use them.
    protocol::ssh::SshLoginOptions options;
    options.privateKeyFile = server_.clientKey;
    protocol::ssh::setSshLoginOptions(options);
    // The password stays wrong on purpose: a login that succeeds now can only have come through
    // the key.
    const SessionResult withKey = session->connect(server_.host, server_.port, server_.user, "wrong");
    ASSERT_TRUE(withKey.ok) << withKey.message;
    std::vector<RemoteEntry> entries;
    // A listing proves that the file channel works too, beyond the login itself.
    EXPECT_TRUE(session->list(remote(), entries).ok);
}

TEST_F(SshdSession, TheAgentsKeyLogsIn) {
    // An agent of this test only, holding the user's key.
    const TestSshAgent agent(clientDir_ / "agent.sock", server_.clientKey);
    ASSERT_TRUE(agent.started()) << agent.startOutput();
    // Checked apart from the start, so that an agent without the key is not mistaken for a login
    // problem.
    ASSERT_TRUE(agent.holdsKey());

    protocol::ssh::SshLoginOptions options;
    options.useAgent = true;
    protocol::ssh::setSshLoginOptions(options);
    const SessionPtr session = newSession();
    // With a wrong password and no key file named in the options, the agent's key is the way in
    // that is left.
    const SessionResult r = session->connect(server_.host, server_.port, server_.user, "wrong");
    ASSERT_TRUE(r.ok) << r.message;
    std::vector<RemoteEntry> entries;
    EXPECT_TRUE(session->list(remote(), entries).ok);
}

TEST_F(SshdSession, APasswordPromptOfTheServerIsAnsweredWithThePassword) {
    // This server takes passwords only through keyboard-interactive (PAM asks "Password: ").
    const int port = server_.keyboardInteractivePort;
    // Host keys are looked up by host and port, in the form "[host]:port" for a port other than
    // 22. Without an entry for this port the key would count as unknown and the connect would fail
    // before the login.
    writeKnownHosts("[" + server_.host + "]:" + std::to_string(port) + " ssh-ed25519 " + server_.ed25519Key +
                    "\n");
    const SessionPtr session = newSession();
    const SessionResult r = session->connect(server_.host, port, server_.user, server_.password);
    ASSERT_TRUE(r.ok) << r.message;
    std::vector<RemoteEntry> entries;
    EXPECT_TRUE(session->list(remote(), entries).ok);

    // Connects again on a session that is already connected. The wrong password must be refused
    // here, so the success above came from the password itself.
    EXPECT_EQ(session->connect(server_.host, port, server_.user, "wrong").message,
              "sftp connect: The server refused the user name or password.");
    protocol::ssh::SshLoginOptions noPrompts;
    // With this method switched off even the right password is refused, which shows that the first
    // login went through the prompt and not through plain password login.
    noPrompts.keyboardInteractive = false;
    protocol::ssh::setSshLoginOptions(noPrompts);
    EXPECT_EQ(session->connect(server_.host, port, server_.user, server_.password).message,
              "sftp connect: The server refused the user name or password.");
}

// The questions of the login, answered by a script: each prompt is recorded, then answered from the
// queue (nothing left: canceled).
class SshdLoginPrompts : public SshdTest {
protected:
    // The base set-up runs first, so asked_ starts with the questions of the test itself. The
    // callback reaches into the fixture through "this".
    void SetUp() override {
        SshdTest::SetUp();
        protocol::setLoginPromptCallback([this](const protocol::LoginPrompt& prompt) {
            asked_.push_back(prompt);
            if (answers_.empty()) {
                return std::optional<std::string>();
            }
            // An entry may itself hold no value, which lets a script cancel at a chosen question
            // and not just at the end of the queue. Taking from the front keeps the order:
            // {"wrong", "open sesame"} answers the first question with "wrong".
            std::optional<std::string> next = answers_.front();
            answers_.erase(answers_.begin());
            return next;
        });
    }
    // The callback points into this fixture, so it has to be taken out before the object goes
    // away; a later login would otherwise call into freed memory.
    void TearDown() override {
        protocol::setLoginPromptCallback(nullptr);
        SshdTest::TearDown();
    }
    // The user's key file, encrypted with the passphrase, in the test's own folder.
    [[nodiscard]] std::string encryptedKey(const std::string& passphrase) const {
        // The passphrase is put on a copy, because server_.clientKey is used without one by other
        // tests.
        const fs::path copy = clientDir_ / "encrypted_key";
        fs::copy_file(server_.clientKey, copy, fs::copy_options::overwrite_existing);
        // ssh-keygen refuses a private key that others can read, so the copy is limited to its
        // owner before the call.
        fs::permissions(copy, fs::perms::owner_read | fs::perms::owner_write);
        // With -p the tool changes the passphrase in place, from the one after -P to the one after
        // -N. The single quotes keep "open sesame" one argument; neither the passphrase nor the
        // path may contain a single quote.
        const std::string command =
            "ssh-keygen -q -p -P '' -N '" + passphrase + "' -f '" + copy.string() + "' >/dev/null 2>&1";
        // A failure is recorded but the path is still returned: ASSERT cannot be used in a
        // function that returns a value.
        EXPECT_EQ(std::system(command.c_str()), 0) << command;
        return copy.string();
    }
    // Starts from fresh options, so settings made by an earlier call, such as an agent or another
    // file, do not carry over.
    void useKeyFile(const std::string& file, const std::string& passphrase = "") {
        protocol::ssh::SshLoginOptions options;
        options.privateKeyFile = file;
        options.privateKeyPassphrase = passphrase;
        protocol::ssh::setSshLoginOptions(options);
    }

    // The questions in the order they came. Tests clear it between logins, or the counts would add
    // up.
    std::vector<protocol::LoginPrompt> asked_;
    // Answers still to be given, used up from the front. An empty queue cancels.
    std::vector<std::optional<std::string>> answers_;
};

TEST_F(SshdLoginPrompts, AnEncryptedKeyAsksForItsPassphraseAgainWhenItIsWrong) {
    const std::string key = encryptedKey("open sesame");
    useKeyFile(key);
    // The first answer fails to open the key and brings the second question; the second opens it.
    answers_ = {"wrong", "open sesame"};
    const SessionPtr session = newSession();
    const SessionResult r = session->connect(server_.host, server_.port, server_.user, "");
    ASSERT_TRUE(r.ok) << r.message;
    ASSERT_EQ(asked_.size(), 2U);
    // The repeated question must carry the same details as the first, so that whoever answers can
    // tell which key and server it is about.
    for (const protocol::LoginPrompt& prompt : asked_) {
        EXPECT_EQ(prompt.kind, protocol::LoginPromptKind::KeyPassphrase);
        EXPECT_EQ(prompt.keyFile, key);
        EXPECT_EQ(prompt.host, server_.host);
        EXPECT_EQ(prompt.port, server_.port);
        EXPECT_EQ(prompt.user, server_.user);
    }
    // The flag separates the first question from the one that follows a wrong answer.
    EXPECT_FALSE(asked_[0].retry);
    EXPECT_TRUE(asked_[1].retry);
    std::vector<RemoteEntry> entries;
    EXPECT_TRUE(session->list(remote(), entries).ok);

    // A passphrase given with the options is not asked for; a wrong one is, as a retry.
    asked_.clear();
    useKeyFile(key, "open sesame");
    EXPECT_TRUE(newSession()->connect(server_.host, server_.port, server_.user, "").ok);
    EXPECT_TRUE(asked_.empty());
    // The wrong passphrase from the options counts as the first try. The first question the user
    // sees is therefore already a retry, though nothing was asked before.
    useKeyFile(key, "stale");
    answers_ = {"open sesame"};
    EXPECT_TRUE(newSession()->connect(server_.host, server_.port, server_.user, "").ok);
    ASSERT_EQ(asked_.size(), 1U);
    EXPECT_TRUE(asked_[0].retry);
}

TEST_F(SshdLoginPrompts, CancelingThePassphraseEndsTheLoginWithoutTryingThePassword) {
    // No answers are queued, so the callback cancels at the first question.
    useKeyFile(encryptedKey("open sesame"));
    const SessionPtr session = newSession();
    // The right password would let the user in: canceling must end the attempt before it is tried.
    const SessionResult r = session->connect(server_.host, server_.port, server_.user, server_.password);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.message, "sftp connect: login canceled");
    // The server refused nothing here. A caller that reacts to refusals must be able to tell the
    // two apart.
    EXPECT_FALSE(r.loginRefused);
    // One question and no more: a cancel must not be taken for a wrong passphrase and asked again.
    EXPECT_EQ(asked_.size(), 1U);
    EXPECT_FALSE(session->isConnected());
}

// The counterpart of canceling: a key file that cannot be used is no reason to end the login.
TEST_F(SshdLoginPrompts, AKeyFileThatIsNoKeyIsPassedOverForThePassword) {
    const fs::path notAKey = clientDir_ / "not_a_key";
    writeFile(notAKey, "just text\n");
    useKeyFile(notAKey.string());
    const SessionResult r = newSession()->connect(server_.host, server_.port, server_.user, server_.password);
    EXPECT_TRUE(r.ok) << r.message;
    // There is nothing to decrypt in such a file, so no passphrase question may come up on the way
    // to the password.
    EXPECT_TRUE(asked_.empty());
}

// This server takes passwords only through keyboard-interactive, PAM asking "Password: ".
class SshdServerPrompts : public SshdLoginPrompts {
protected:
    // Keeps the scripted answers of the base class and adds the entry for the other port; without
    // it the login would stop at the host key and no prompt would arrive.
    void SetUp() override {
        SshdLoginPrompts::SetUp();
        port_ = server_.keyboardInteractivePort;
        writeKnownHosts("[" + server_.host + "]:" + std::to_string(port_) + " ssh-ed25519 " +
                        server_.ed25519Key + "\n");
    }
    int port_{0};
};

TEST_F(SshdServerPrompts, WithoutAPasswordTheServersPromptIsShownAndAnswered) {
    // The password goes into the queue and not into the connect call, so it reaches the server as
    // the answer to its prompt.
    answers_ = {server_.password};
    const SessionPtr session = newSession();
    const SessionResult r = session->connect(server_.host, port_, server_.user, "");
    ASSERT_TRUE(r.ok) << r.message;
    ASSERT_EQ(asked_.size(), 1U);
    EXPECT_EQ(asked_[0].kind, protocol::LoginPromptKind::ServerPrompt);
    // Leaves out the first letter, so "Password" and "password" both match; the wording belongs to
    // the server.
    EXPECT_NE(asked_[0].text.find("assword"), std::string::npos) << asked_[0].text;
    // The server asks for hidden input, and the prompt has to pass that on so that the answer is
    // not shown while it is typed.
    EXPECT_FALSE(asked_[0].echo);
    EXPECT_EQ(asked_[0].user, server_.user);
    EXPECT_EQ(asked_[0].port, port_);
    std::vector<RemoteEntry> entries;
    EXPECT_TRUE(session->list(remote(), entries).ok);

    // The password given answers the first prompt without a question.
    asked_.clear();
    EXPECT_TRUE(newSession()->connect(server_.host, port_, server_.user, server_.password).ok);
    EXPECT_TRUE(asked_.empty());
}

TEST_F(SshdServerPrompts, AWrongAnswerIsARefusalAndACancelIsNot) {
    // The password given answers the prompt; PAM refuses it and the server asks no more.
    const SessionResult wrongPassword = newSession()->connect(server_.host, port_, server_.user, "wrong");
    EXPECT_FALSE(wrongPassword.ok);
    EXPECT_EQ(wrongPassword.message, "sftp connect: The server refused the user name or password.");
    EXPECT_TRUE(wrongPassword.loginRefused);
    EXPECT_TRUE(asked_.empty());

    answers_ = {"wrong answer"};
    const SessionResult wrongAnswer = newSession()->connect(server_.host, port_, server_.user, "");
    // An answer typed by the user and refused must count the same as a refused password.
    EXPECT_TRUE(wrongAnswer.loginRefused) << wrongAnswer.message;
    EXPECT_EQ(asked_.size(), 1U);

    asked_.clear();
    // The one queued answer was used up by the login before, so this question finds an empty queue
    // and is canceled.
    const SessionResult canceled = newSession()->connect(server_.host, port_, server_.user, "");
    EXPECT_FALSE(canceled.ok);
    EXPECT_EQ(canceled.message, "sftp connect: login canceled");
    EXPECT_FALSE(canceled.loginRefused);
    EXPECT_EQ(asked_.size(), 1U);
}

// Records the questions about host keys and connects with new sessions, so that what one login
// learned reaches the next through the known hosts file and not through the session.
class SshdHostKeys : public SshdTest {
protected:
    // Calling it again replaces the answer but keeps the questions recorded so far; a test that
    // counts them clears asked_ itself.
    void trustWith(bool answer) {
        protocol::setHostKeyTrustCallback([this, answer](const protocol::HostKeyInfo& info) {
            asked_.push_back(info);
            return answer;
        });
    }
    // The session ends with this call and just the result is handed back. An empty host stands for
    // the server's own address; another spelling can be passed to reach the same server.
    SessionResult connectFresh(const std::string& host = "") {
        const SessionPtr session = newSession();
        return session->connect(host.empty() ? server_.host : host, server_.port, server_.user,
                                server_.password);
    }
    std::vector<protocol::HostKeyInfo> asked_;
};

TEST_F(SshdHostKeys, UnknownKeyIsAskedAboutAndRememberedOnce) {
    writeKnownHosts("");
    trustWith(false);
    const SessionResult refused = connectFresh();
    EXPECT_FALSE(refused.ok);
    // A match at position 0 means the message starts with this text. The port changes between
    // runs, so it is left out of the comparison.
    EXPECT_EQ(
        refused.message.rfind("sftp connect: host key not accepted: the host key of 127.0.0.1 port ", 0), 0U)
        << refused.message;
    EXPECT_NE(refused.message.find("not trusted"), std::string::npos);
    ASSERT_EQ(asked_.size(), 1U);
    EXPECT_EQ(asked_[0].keyType, "ssh-ed25519");
    // The user decides by the fingerprint, so it has to be the one of the key the server really
    // holds.
    EXPECT_EQ(asked_[0].sha256Fingerprint, server_.ed25519Fingerprint);
    EXPECT_EQ(readFile(knownHosts_), "");

    trustWith(true);
    ASSERT_TRUE(connectFresh().ok);
    // Accepting writes one complete line ending in a newline, in the same form the tests
    // themselves write.
    EXPECT_EQ(readFile(knownHosts_), knownHostsLine("ssh-ed25519", server_.ed25519Key) + "\n");
    asked_.clear();
    // The answer is now read from the file. A question here would mean that the line was written
    // in a form that the next login does not find.
    ASSERT_TRUE(connectFresh().ok);
    EXPECT_TRUE(asked_.empty());
}

TEST_F(SshdHostKeys, ChangedKeyIsRefusedWithoutAQuestion) {
    // The host is on record with a different key, of another type than the ed25519 one. That must
    // count as changed and not as unknown, which would merely bring up the question.
    const std::string line = knownHostsLine("ecdsa-sha2-nistp256", server_.otherEcdsaKey) + "\n";
    writeKnownHosts(line);
    // The callback would accept, so a refusal shows that it was not consulted.
    trustWith(true);
    const SessionResult r = connectFresh();
    EXPECT_FALSE(r.ok);
    EXPECT_NE(r.message.find("has changed"), std::string::npos) << r.message;
    EXPECT_NE(r.message.find("ecdsa-sha2-nistp256 key SHA256:"), std::string::npos) << r.message;
    EXPECT_TRUE(asked_.empty());
    // A changed key must not be written over the stored one or added beside it.
    EXPECT_EQ(readFile(knownHosts_), line);
}

// The lines before the good one are broken in different ways, among them a key that is not base64
// and a host with nothing after it. The valid entry comes last, so the reader has to get past
// them.
TEST_F(SshdHostKeys, MalformedLinesDoNotHideTheLinesAfterThem) {
    // libssh itself stops reading at a broken line for the host and would call the key unknown.
    writeKnownHosts(knownHostsLine("ssh-ed25519", "AAAAbroken!!") + "\n" + knownHostsLine("ssh-ed25519", "") +
                    "\n" + "[127.0.0.1]:" + std::to_string(server_.port) + "\n" +
                    knownHostsLine("ssh-ed25519", server_.ed25519Key) + "\n");
    // The answer would be no. If the good line were missed, the login would ask and then fail, so
    // success proves that the line was found.
    trustWith(false);
    const SessionResult r = connectFresh();
    EXPECT_TRUE(r.ok) << r.message;
    EXPECT_TRUE(asked_.empty());
}

TEST_F(SshdHostKeys, BracketedIpv6HostMatchesItsEntry) {
    writeKnownHosts(knownHostsLine("ssh-ed25519", server_.ed25519Key, "::1") + "\n");
    trustWith(false);
    // Both spellings have to find the single entry written above. With the callback answering no,
    // a miss shows up as a failed connect.
    for (const std::string host : {"::1", "[::1]"}) {
        const SessionResult r = connectFresh(host);
        EXPECT_TRUE(r.ok) << host << ": " << r.message;
    }
    EXPECT_TRUE(asked_.empty());

    // A key trusted for "[::1]" is remembered under the address, once.
    writeKnownHosts("");
    trustWith(true);
    ASSERT_TRUE(connectFresh("[::1]").ok);
    ASSERT_EQ(asked_.size(), 1U);
    // The brackets belong to the way the address was typed and are gone before the question is
    // put.
    EXPECT_EQ(asked_[0].host, "::1");
    // A line under the typed form, or a second one beside it, would break this comparison.
    EXPECT_EQ(readFile(knownHosts_), knownHostsLine("ssh-ed25519", server_.ed25519Key, "::1") + "\n");
}

// A server that stops answering or dies in the middle of a transfer fails it within the stall limit,
// without keeping a processor busy while it waits; the session connects again.
class SshdStall : public SshdTest {
protected:
    // Short, to keep the tests quick. The upload test looks for "1500 ms" in the message, so a
    // change here has to be made there too.
    static constexpr auto stallLimit = std::chrono::milliseconds(1500);

    // The limit is set before the base set-up, so the fixture's session is made and connected
    // under it.
    void SetUp() override {
        protocol::ssh::detail::setStallLimit(stallLimit);
        SshdTest::SetUp();
    }
    // Processes halted by SIGSTOP would otherwise outlive the test. The results of kill are
    // ignored, since a process may be gone already.
    void TearDown() override {
        for (const pid_t pid : stopped_) {
            ::kill(pid, SIGKILL);
            ::kill(pid, SIGCONT);
        }
        SshdTest::TearDown();
    }
    // Sends the signal to the server processes of our connection at the first progress event, and
    // notes when.
    protocol::TransferCallback signalAtFirstProgress(int signal) {
        // An ASSERT in here leaves just the callback; the transfer goes on and the test judges its
        // result.
        return [this, signal](TransferEventType type, const protocol::TransferProgress&) {
            if (type != TransferEventType::Progress || signalled_) {
                return;
            }
            // Set before the steps that can fail, so the signal is tried once even if one of them
            // does.
            signalled_ = true;
            // TearDown kills the processes kept here.
            stopped_ = serverProcessesOfOurConnection(server_.port);
            ASSERT_FALSE(stopped_.empty());
            // Time and processor use are noted after the search for the processes, so its cost is
            // not counted as waiting.
            signalledAt_ = Clock::now();
            cpuAtSignal_ = cpuSeconds();
            ASSERT_GT(signalProcesses(stopped_, signal), 0);
        };
    }
    // Sends the signal to each process and counts those that got it. A process of the connection may
    // end between the listing and its signal (sshd's helper processes come and go): one that is gone
    // already is no failure.
    static int signalProcesses(const std::vector<pid_t>& pids, int signal) {
        int signalled = 0;
        for (const pid_t pid : pids) {
            if (::kill(pid, signal) == 0) {
                ++signalled;
            } else {
                EXPECT_EQ(errno, ESRCH) << "pid " << pid;
            }
        }
        return signalled;
    }
    // User and system time of the whole test program, in seconds. With 1 s 250000 us of user time
    // and 0 s 500000 us of system time it gives 1 + 750000 / 1e6 = 1.75.
    static double cpuSeconds() {
        rusage usage{};
        ::getrusage(RUSAGE_SELF, &usage);
        return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
               static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    }
    void expectFailedInTime(const SessionResult& r, const std::string& direction, const std::string& reason) {
        // Both measures are taken first, before the reconnect at the end adds its own time.
        const auto waited = Clock::now() - signalledAt_;
        const double cpu = cpuSeconds() - cpuAtSignal_;
        // Without a signal the stored time and processor use mean nothing. This happens if the
        // transfer ended with no progress event.
        ASSERT_TRUE(signalled_);
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.code, 5);
        EXPECT_EQ(r.message.rfind("sftp " + direction + ": ", 0), 0U) << r.message;
        EXPECT_NE(r.message.find(reason), std::string::npos) << r.message;
        // 1500 ms plus 2 s of slack for a loaded machine, so the failure has to arrive in under
        // 3.5 s.
        EXPECT_LT(waited, stallLimit + std::chrono::seconds(2));
        const double seconds = std::chrono::duration<double>(waited).count();
        // A wait of 1.5 s allows 0.5 * 1.5 + 0.2 = 0.95 s of processor time, while a loop polling
        // without sleeping would use close to 1.5 s. The fixed 0.2 s leaves room for the ordinary
        // work when the wait is very short.
        EXPECT_LT(cpu, 0.5 * seconds + 0.2) << "busy while waiting: " << cpu << " s of " << seconds << " s";

        // A lost connection may pass: the session says it is no longer connected, and connecting the
        // same session again makes it usable.
        EXPECT_TRUE(r.transient) << r.message;
        // Nobody asked for the transfer to end, so it must not look like one stopped by the user.
        EXPECT_FALSE(r.stopped);
        EXPECT_FALSE(session_->isConnected());
        ASSERT_TRUE(connect(*session_).ok);
        std::vector<RemoteEntry> entries;
        const SessionResult again = session_->list(remote(), entries);
        EXPECT_TRUE(again.ok) << again.message;
    }

    // Limits the signal to one per test; it is not reset between transfers.
    bool signalled_{false};
    std::vector<pid_t> stopped_;
    // Taken just before the signal. The kill tests read it again after expectFailedInTime.
    Clock::time_point signalledAt_;
    double cpuAtSignal_{0};
};

// 268435456 bytes, so that the transfer is still far from its end when the first progress event
// sends the signal.
constexpr std::uintmax_t hugeFile = 256ULL * 1024 * 1024;

TEST_F(SshdStall, ServerThatStopsMidDownload) {
    // Creates the file with the right owner and mode first; resize_file then extends it with zero
    // bytes, without holding 256 MiB in memory.
    putOnServer("huge.bin", "");
    fs::resize_file(remote("huge.bin"), hugeFile);
    // SIGSTOP leaves the connection open but silent, so no error comes from the network and the
    // stall limit has to end the transfer.
    const SessionResult r =
        session_->download({local("huge.bin").string(), remote("huge.bin")}, signalAtFirstProgress(SIGSTOP));
    expectFailedInTime(r, "download", "no data moved");
    EXPECT_TRUE(namesIn(local("")).empty()); // no partial file left
}

TEST_F(SshdStall, ServerThatStopsMidUpload) {
    writeFile(local("huge.bin"), "");
    fs::resize_file(local("huge.bin"), hugeFile);
    const SessionResult r =
        session_->upload({local("huge.bin").string(), remote("huge.bin")}, signalAtFirstProgress(SIGSTOP));
    // The message must name the limit in force, here the 1500 ms set by the fixture.
    expectFailedInTime(r, "upload", "for 1500 ms");
    // The new connection removed the temporary file the lost one left behind.
    EXPECT_TRUE(namesIn(remote()).empty()) << ::testing::PrintToString(namesIn(remote()));
}

TEST_F(SshdStall, ServerKilledMidDownload) {
    putOnServer("huge.bin", "");
    fs::resize_file(remote("huge.bin"), hugeFile);
    const SessionResult r =
        session_->download({local("huge.bin").string(), remote("huge.bin")}, signalAtFirstProgress(SIGKILL));
    expectFailedInTime(r, "download", "");
    // Measured after expectFailedInTime has also reconnected and listed, so the failure and those
    // steps together must fit into 1500 ms.
    EXPECT_LT(Clock::now() - signalledAt_, stallLimit); // a closed connection needs no waiting
}

TEST_F(SshdStall, ServerKilledMidUpload) {
    writeFile(local("huge.bin"), "");
    fs::resize_file(local("huge.bin"), hugeFile);
    const SessionResult r =
        session_->upload({local("huge.bin").string(), remote("huge.bin")}, signalAtFirstProgress(SIGKILL));
    expectFailedInTime(r, "upload", "");
    // As for the download, this span includes the reconnect and the listing.
    EXPECT_LT(Clock::now() - signalledAt_, stallLimit);
    EXPECT_TRUE(namesIn(remote()).empty()) << ::testing::PrintToString(namesIn(remote()));
}

TEST_F(SshdStall, ASessionWhoseConnectionWentAwayWhileIdleConnectsAgain) {
    putOnServer("a.txt", "a");
    // The server side of the idle connection ends, as when a server drops idle sessions: noticed
    // before the next request (after a pause) or only by it (at once), a listing and a download work.
    for (const bool pause : {true, false, false}) {
        // At least one process must be found in every round, which also proves that the round
        // before left a live connection.
        ASSERT_GT(signalProcesses(serverProcessesOfOurConnection(server_.port), SIGKILL), 0);
        if (pause) {
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
        }
        std::vector<RemoteEntry> entries;
        // No connect call comes first: the session has to renew the connection by itself and still
        // answer this request.
        const SessionResult r = session_->list(remote(), entries);
        ASSERT_TRUE(r.ok) << r.message;
        ASSERT_EQ(entries.size(), 1U);
        EXPECT_EQ(entries[0].name, "a.txt");
        EXPECT_TRUE(session_->isConnected());
    }
    ASSERT_GT(signalProcesses(serverProcessesOfOurConnection(server_.port), SIGKILL), 0);
    // The same for a download, which has to start over on a new connection and deliver the whole
    // file.
    const SessionResult down = session_->download({local("a.txt").string(), remote("a.txt")}, nullptr);
    ASSERT_TRUE(down.ok) << down.message;
    EXPECT_EQ(readFile(local("a.txt")), "a");
}

} // namespace
} // namespace zorviftp::testing
