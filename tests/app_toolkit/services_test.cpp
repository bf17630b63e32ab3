// The small desktop services: per-user defaults on QSettings, the data-folder lookup, the folder
// chooser process against stand-in programs, the manual clock, and the test doubles other shell tests
// build on (in-memory credentials, scripted folder chooser).
#include "app/toolkit/clock.h"
#include "app/toolkit/credential_store.h"
#include "app/toolkit/data_folder.h"
#include "app/toolkit/folder_chooser.h"
#include "app/toolkit/user_defaults.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidget>
#include <QTest>

#include <memory>
#include <vector>

namespace {

using namespace zorviftp::app;
using namespace std::chrono_literals;

// Sets an environment variable for one test and puts the old value back afterwards.
class ScopedEnvironment {
public:
    ScopedEnvironment(const char* name, const QByteArray& value)
        : name_(name), hadValue_(qEnvironmentVariableIsSet(name)), oldValue_(qgetenv(name)) {
        // The initializers have already read the old value by the time this line overwrites it, so
        // swapping that order would lose what has to be restored.
        qputenv(name, value);
    }
    ~ScopedEnvironment() {
        // A variable that was unset has to be removed again, not set to an empty string. qgetenv
        // gives an empty array in both cases, so only hadValue_ can tell them apart.
        if (hadValue_) {
            qputenv(name_, oldValue_);
        } else {
            qunsetenv(name_);
        }
    }

private:
    // Only the pointer is stored, so the name has to outlive the object. The string literals used
    // in these tests do.
    const char* name_;
    bool hadValue_;
    QByteArray oldValue_;
};

// ---- per-user defaults and the data folder ----------------------------------------------------------

TEST(SettingsUserDefaultsTest, KeepsAStringInTheUsersConfigurationFile) {
    const QString key = "ZorviFtpLastLocalPanePath";
    const QString path = "/home/ann/Projekte/Grüße & \"Tests\"";
    // Needs a configuration folder in which this key was never written. Each step uses a fresh
    // SettingsUserDefaults, so the value read back below cannot come from a member of the object
    // that stored it.
    EXPECT_EQ(SettingsUserDefaults().stringForKey(key), QString());

    SettingsUserDefaults().setString(key, path);

    EXPECT_EQ(SettingsUserDefaults().stringForKey(key), path);
    // The test run has to set XDG_CONFIG_HOME. Without it the folder name is empty and the path
    // would be looked up relative to the current directory.
    const QString file = QDir(qEnvironmentVariable("XDG_CONFIG_HOME")).filePath("ZorviFtp/ZorviFtp.conf");
    ASSERT_TRUE(QFile::exists(file)) << file.toStdString();
    // Opening the file by explicit path and format fixes its location and its INI syntax too, with
    // umlauts, an ampersand and quotes in the value.
    QSettings onDisk(file, QSettings::IniFormat);
    EXPECT_EQ(onDisk.value(key).toString(), path);
}

TEST(DataFolderTest, FollowsTheGenericDataLocationOrTheTemporaryFolder) {
    QTemporaryDir dataHome;
    ASSERT_TRUE(dataHome.isValid());
    // Declared after dataHome, so the variable is restored before the temporary folder is deleted.
    ScopedEnvironment xdg("XDG_DATA_HOME", dataHome.path().toLocal8Bit());

    EXPECT_EQ(dataFolderPath(), dataHome.path() + "/ZorviFtp");
    EXPECT_EQ(dataFolderPathIn("/srv/data"), "/srv/data/ZorviFtp");
    // A null location stands for a system without a data folder: with /tmp as temporary folder the
    // result is /tmp/ZorviFtp.
    EXPECT_EQ(dataFolderPathIn(QString()), QDir(QDir::tempPath()).filePath("ZorviFtp"));
    EXPECT_FALSE(QDir(dataFolderPath()).exists()); // looking it up creates nothing
}

// ---- the folder chooser process ---------------------------------------------------------------------

class FolderChooserProcessTest : public ::testing::Test {
protected:
    // Writes an executable stand-in chooser with the given shell body and returns its path.
    QString standIn(const QString& name, const QByteArray& body) {
        const QString path = folder.filePath(name);
        QFile file(path);
        // EXPECT rather than ASSERT, because the fatal form can only be used in a function
        // returning void.
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("#!/bin/sh\n" + body + "\n");
        // The script has to be closed before it is run: Linux refuses to execute a file that is
        // still open for writing.
        file.close();
        // setPermissions replaces the whole set, so reading is listed too; the shell has to read
        // the script to run it.
        file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        return path;
    }

    QTemporaryDir folder;
};

struct ChooserCase {
    const char* name;
    QByteArray body;
    bool started;
    int exitStatus;
    QByteArray standardOutput;
    QByteArray standardError;
};

TEST_F(FolderChooserProcessTest, ReportsExitStatusAndBothStreams) {
    // The trailing newline stays in the captured output: for "/start here" the first script prints
    // "/start here/chosen" and a newline, and exactly that is expected. The last script kills
    // itself with a signal, which counts as started with exit status -1.
    const std::vector<ChooserCase> cases = {
        {"chosen", "printf '%s/chosen\\n' \"$1\"", true, 0, "/start here/chosen\n", ""},
        {"canceled", "echo 'User canceled.' >&2; exit 1", true, 1, "", "User canceled.\n"},
        {"both streams", "echo partial; echo 'not authorized' >&2; exit 3", true, 3, "partial\n",
         "not authorized\n"},
        {"crashed", "kill -SEGV $$", true, -1, "", ""},
    };
    for (const ChooserCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Lives for one pass, so each row gets its own program. The script is named after the row,
        // so "both streams" also covers a program path containing a blank.
        ScopedEnvironment program("ZORVIFTP_FOLDER_CHOOSER", standIn(c.name, c.body).toLocal8Bit());
        const FolderChooserRun run = ProcessFolderChooser().run("/start here");
        EXPECT_EQ(run.started, c.started);
        EXPECT_EQ(run.exitStatus, c.exitStatus);
        EXPECT_EQ(run.standardOutput, c.standardOutput);
        EXPECT_EQ(run.standardError, c.standardError);
        // A nonzero exit or a crash is not a failure in this sense; the field is filled when the
        // program could not be started.
        EXPECT_TRUE(run.failure.isEmpty());
    }
}

TEST_F(FolderChooserProcessTest, PassesTheStartFolderAsOneUntouchedArgument) {
    // Quotes, a backslash, a command substitution, a semicolon and a wildcard: a shell in between
    // would change the text or run touch.
    const QString start = R"(/tmp/it's "quoted" \ $(touch x) ; a*b)";
    // printf repeats its format for each argument, so the script prints the argument count and
    // then every argument, each followed by a bar. One intact argument gives "1|", the text and
    // "|"; splitting at the blanks would raise the count.
    ScopedEnvironment program("ZORVIFTP_FOLDER_CHOOSER",
                              standIn("echo-args", "printf '%s|' \"$#\" \"$@\"").toLocal8Bit());
    const FolderChooserRun run = ProcessFolderChooser().run(start);
    ASSERT_TRUE(run.started) << run.failure.toStdString();
    EXPECT_EQ(QString::fromUtf8(run.standardOutput), "1|" + start + "|");
    EXPECT_FALSE(QFile::exists(QDir::current().filePath("x")));
}

TEST_F(FolderChooserProcessTest, AProgramThatCannotStartIsAFailureWithItsReason) {
    // This file has a valid script body but is never given execute permission, so it fails for a
    // different reason than the missing path.
    QFile notExecutable(folder.filePath("plain-file"));
    ASSERT_TRUE(notExecutable.open(QIODevice::WriteOnly));
    notExecutable.write("#!/bin/sh\nexit 0\n");
    notExecutable.close();

    for (const QString& program : {folder.filePath("missing-chooser"), notExecutable.fileName()}) {
        SCOPED_TRACE(program.toStdString());
        ScopedEnvironment chooser("ZORVIFTP_FOLDER_CHOOSER", program.toLocal8Bit());
        const FolderChooserRun run = ProcessFolderChooser().run("/");
        EXPECT_FALSE(run.started);
        EXPECT_FALSE(run.failure.isEmpty());
        EXPECT_TRUE(run.standardOutput.isEmpty());
    }
}

// While the chooser runs, the window it came from takes no input and the chooser knows its native id;
// afterwards the window is enabled again.
TEST_F(FolderChooserProcessTest, TheActiveWindowWaitsDisabledWhileTheChooserRuns) {
    QWidget window;
    window.show();
    QApplication::setActiveWindow(&window);
    // Activation is granted by the window system some time after the request. Without the wait,
    // run() could start before there is an active window to disable.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    // The sleep keeps the chooser alive long enough for the timer below to sample the window while
    // it runs.
    ScopedEnvironment program(
        "ZORVIFTP_FOLDER_CHOOSER",
        standIn("parent", "sleep 0.3; printf '%s' \"$ZORVIFTP_CHOOSER_PARENT\"").toLocal8Bit());
    bool disabledMeanwhile = false;
    QTimer sample;
    // A zero timer fires on every turn of the event loop, so this also requires run() to keep
    // events flowing while it waits. One sighting of the disabled window is enough, as |= never
    // clears it.
    QObject::connect(&sample, &QTimer::timeout, &window, [&] { disabledMeanwhile |= !window.isEnabled(); });
    sample.start(0);
    const FolderChooserRun run = ProcessFolderChooser().run("/");
    sample.stop();
    ASSERT_TRUE(run.started) << run.failure.toStdString();
    EXPECT_EQ(QString::fromUtf8(run.standardOutput), QString::number(window.winId()));
    EXPECT_TRUE(disabledMeanwhile);
    EXPECT_TRUE(window.isEnabled());
}

TEST(FolderChooserProgramTest, DefaultsToTheChooserBesideTheExecutable) {
    qunsetenv("ZORVIFTP_FOLDER_CHOOSER");
    EXPECT_EQ(folderChooserProgram(), QCoreApplication::applicationDirPath() + "/zorviftp-choose-folder");
    // Set but empty has to count the same as unset, which the first expectation covers.
    ScopedEnvironment empty("ZORVIFTP_FOLDER_CHOOSER", "");
    EXPECT_EQ(folderChooserProgram(), QCoreApplication::applicationDirPath() + "/zorviftp-choose-folder");
}

TEST(ScriptedFolderChooserTest, AnswersWithQueuedRunsThenAsAProgramThatCannotStart) {
    ScriptedFolderChooser chooser;
    FolderChooserRun chosen;
    chosen.started = true;
    chosen.exitStatus = 0;
    chosen.standardOutput = "/data\n";
    chooser.enqueue(chosen);

    EXPECT_EQ(chooser.run("/home/ann").standardOutput, "/data\n");
    // The only queued run was used up by the first call. This call gets a failure with a reason,
    // yet its start folder is still recorded.
    const FolderChooserRun none = chooser.run("/data");
    EXPECT_FALSE(none.started);
    EXPECT_FALSE(none.failure.isEmpty());
    EXPECT_EQ(chooser.startFolders(), QStringList({"/home/ann", "/data"}));
}

// ---- clocks -----------------------------------------------------------------------------------------

TEST(ManualClockTest, RunsDueTasksInOrderOnlyWhenTimeIsAdvancedPastThem) {
    ManualClock clock(QDateTime(QDate(2024, 1, 2), QTime(10, 0)));
    std::vector<QString> ran;
    // Registered out of due order on purpose: the task for 100 ms comes after one for 600 ms.
    clock.runAfter(600ms, nullptr, [&] { ran.push_back("close at 600"); });
    clock.runAfter(100ms, nullptr, [&] {
        ran.push_back("at 100");
        // Scheduled while advance() is running. The delay counts from this task's due time, 100 +
        // 100 = 200 ms; counted from the end of the advance it would be 699 ms and the task would
        // not run yet.
        clock.runAfter(100ms, nullptr, [&] { ran.push_back("scheduled by a task, at 200"); });
    });
    clock.runAfter(600ms, nullptr, [&] { ran.push_back("second at 600"); });

    clock.advance(599ms);
    EXPECT_EQ(ran, (std::vector<QString>{"at 100", "scheduled by a task, at 200"}));
    EXPECT_EQ(clock.now(), QDateTime(QDate(2024, 1, 2), QTime(10, 0, 0, 599)));

    // 599 + 1 = 600 ms: a task runs as soon as its due time is reached, and tasks due at the same
    // moment run in the order they were registered.
    clock.advance(1ms);
    EXPECT_EQ(ran, (std::vector<QString>{"at 100", "scheduled by a task, at 200", "close at 600",
                                         "second at 600"}));
    EXPECT_EQ(clock.pendingTaskCount(), 0u);
}

TEST(ManualClockTest, ATaskWhoseContextIsGoneDoesNotRun) {
    ManualClock clock;
    auto context = std::make_unique<QObject>();
    int runs = 0;
    clock.runAfter(600ms, context.get(), [&] { ++runs; });
    // The different increments show which task ran: 10 means only this one, 11 both, 1 only the
    // one whose context was deleted.
    clock.runAfter(600ms, nullptr, [&] { runs += 10; });
    context.reset();
    clock.advance(1s);
    EXPECT_EQ(runs, 10);
}

TEST(SystemClockTest, RunsADelayedTaskFromTheEventLoop) {
    SystemClock clock;
    QObject context;
    bool ran = false;
    clock.runAfter(1ms, &context, [&] { ran = true; });
    EXPECT_FALSE(ran); // never inside the call itself
    // Runs the event loop until the flag is set, giving up after ten seconds.
    EXPECT_TRUE(QTest::qWaitFor([&] { return ran; }, 10000));
}

// ---- in-memory credentials --------------------------------------------------------------------------

TEST(MemoryCredentialStoreTest, BehavesLikeAKeyringAndFailsOnRequest) {
    MemoryCredentialStore store;
    EXPECT_TRUE(store.writeSecret("site-1", "pw").ok());
    // A second write under the same name replaces the secret instead of failing.
    EXPECT_TRUE(store.writeSecret("site-1", "pw2").ok());
    EXPECT_EQ(store.readSecret("site-1").secret, "pw2");
    EXPECT_EQ(store.readSecret("site-2").status, CredentialStatus::NotFound);
    EXPECT_EQ(store.writeSecret("", "pw").status, CredentialStatus::Failed);
    EXPECT_EQ(store.removeSecret("site-1").status, CredentialStatus::Ok);
    EXPECT_EQ(store.removeSecret("site-1").status, CredentialStatus::NotFound);

    store.setFailure("The name org.freedesktop.secrets was not provided by any .service files");
    const CredentialResult failed = store.writeSecret("site-3", "pw");
    EXPECT_EQ(failed.status, CredentialStatus::Failed);
    EXPECT_EQ(failed.error, "The name org.freedesktop.secrets was not provided by any .service files");
    // site-1 was removed above, so an empty store shows that the failed write left nothing behind.
    EXPECT_TRUE(store.entries().empty());
}

} // namespace
