// The "Report Bug" dialog and the entries it appends to bug-reports.log in the data folder.
#include "fake_session.h"
#include "operations_fixture.h"

#include "app_controller/controller_test_environment.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPlainTextEdit>
#include <QTimeZone>

namespace {

using namespace zorviftp::app;
using namespace zorviftp::app::testing;

// The tests queue an answer for the dialog, call reportBug on the controller, and then compare the
// status line with the bytes in the log file. The fixture pins the clock, so the time in an
// entry's heading can be compared exactly. Successful reports add to the same file, while
// canceled, empty and unwritable ones differ only in the status text, its error flag and what is
// left on disk.
const QString kTemplate =
    QStringLiteral("What happened?\n\nSteps to reproduce:\n1. \n2. \n\nExpected result:\nActual result:\n");

QString logPath() {
    return QDir(expectedDataFolder()).filePath(QStringLiteral("bug-reports.log"));
}

// A log that cannot be opened reads as empty, just like one without content, so a test that needs
// the file to be absent has to check for its existence.
QByteArray logContent() {
    QFile file(logPath());
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Submits the dialog with the text typed over the template; checks the dialog on the way.
ScriptedAnswer submit(const std::optional<QString>& text, QString* shownTemplate = nullptr) {
    ScriptedAnswer answer;
    answer.kind = QuestionKind::Alert;
    answer.expectedTitle = QStringLiteral("Report Bug");
    answer.button = 0;
    // No value leaves the editor's template as it is, whereas a null or blank QString replaces it
    // and counts as an empty message.
    answer.text = text;
    // The pointer is captured by value because the lambda runs after submit has returned; the
    // string it points to must live until the dialog has been answered.
    answer.onAccessory = [shownTemplate](QWidget* accessory) {
        auto* editor = accessory != nullptr ? accessory->findChild<QPlainTextEdit*>() : nullptr;
        ASSERT_NE(editor, nullptr);
        if (shownTemplate != nullptr) {
            *shownTemplate = editor->toPlainText();
        }
    };
    return answer;
}

// The offset of -12600 seconds is -3.5 hours, which the log writes as "-0330". A half-hour zone
// shows that the minutes of the offset are kept, and a negative one that its sign is.
class BugReportTest : public ::testing::Test {
protected:
    BugReportTest()
        : w_([](ShellControllerServices& services) {
              // Half past nine on 17 May 2024, three and a half hours west of UTC.
              services.clock = std::make_shared<ManualClock>(
                  QDateTime(QDate(2024, 5, 17), QTime(9, 30, 5), QTimeZone(-12600)));
          }) {}

    ControllerWindow w_;
};

TEST_F(BugReportTest, TwoReportsInARowAreAppendedInOrder) {
    w_.fillForm(QStringLiteral("sftp"), QStringLiteral("files.example.org"), QStringLiteral("22"),
                QStringLiteral("alice"), QStringLiteral("never-in-the-log"));
    const QString localFolder = QDir(testRoot()).filePath(QStringLiteral("home"));
    w_.localPane->loadLocalDirectory(localFolder);
    w_.remotePane->setPathValue(QStringLiteral("/pub"));

    // The surrounding blanks and line breaks are there to be trimmed: the entry expected below
    // holds just "The listing froze.".
    w_.services.dialogs->answer(submit(QStringLiteral("  The listing froze.\n\n")));
    w_.controller->reportBug();
    EXPECT_EQ(w_.statusText(), QStringLiteral("Bug report saved to %1").arg(logPath()));
    EXPECT_FALSE(w_.statusIsError());
    const AskedQuestion& dialog = w_.services.dialogs->asked().back();
    EXPECT_EQ(dialog.message,
              QStringLiteral("Describe what went wrong. The report will be saved locally on this computer."));
    EXPECT_EQ(dialog.buttons, (QStringList{"Submit", "Cancel"}));
    EXPECT_EQ(dialog.style, AlertStyle::Informational);

    // Changing the protocol between the reports shows that the form is read anew for each entry,
    // since the first must say sftp and the second ftp.
    w_.protocol->setCurrentIndex(w_.protocol->findText(QStringLiteral("ftp")));
    w_.services.dialogs->answer(submit(QStringLiteral("Second: ünïcödé, %2 as typed")));
    w_.controller->reportBug();

    // One arg call fills both %1 markers, as it replaces every occurrence of the lowest number.
    // The typed "%2" stays in the text, which also shows that the report is not itself treated as
    // a format.
    const QString expected =
        QStringLiteral("[2024-05-17 09:30:05 -0330]\nHost: files.example.org\nProtocol: sftp\nConnected: no\n"
                       "Local Path: %1\nRemote Path: /pub\nReport:\nThe listing froze.\n\n---\n\n"
                       "[2024-05-17 09:30:05 -0330]\nHost: files.example.org\nProtocol: ftp\nConnected: no\n"
                       "Local Path: %1\nRemote Path: /pub\nReport:\nSecond: ünïcödé, %2 as typed\n\n---\n\n")
            .arg(localFolder);
    EXPECT_EQ(QString::fromUtf8(logContent()), expected);
    EXPECT_FALSE(logContent().contains("never-in-the-log"));
}

TEST_F(BugReportTest, AConnectedSessionIsNoted) {
    // The controller takes ownership of the session, and the fake counts as connected from the
    // start.
    w_.controller->session.reset(new FakeSession);
    w_.services.dialogs->answer(submit(QStringLiteral("While connected")));
    w_.controller->reportBug();
    EXPECT_TRUE(logContent().contains("\nConnected: yes\n"));
}

TEST_F(BugReportTest, TheUnchangedTemplateIsSavedWithoutItsLastLineBreak) {
    QString shownTemplate;
    w_.services.dialogs->answer(submit(std::nullopt, &shownTemplate));
    w_.controller->reportBug();
    EXPECT_EQ(shownTemplate, kTemplate);
    // The template ends in one line break. chopped(1) removes it, and the entry's own
    // "\n\n---\n\n" follows directly after "Actual result:".
    EXPECT_TRUE(
        QString::fromUtf8(logContent())
            .contains(QStringLiteral("Report:\n") + kTemplate.chopped(1) + QStringLiteral("\n\n---\n\n")));
}

TEST_F(BugReportTest, ACanceledOrEmptyReportWritesNothing) {
    w_.services.dialogs->pressButton(1, QStringLiteral("Report Bug"));
    w_.controller->reportBug();
    EXPECT_EQ(w_.statusText(), QStringLiteral("Bug report canceled."));
    EXPECT_FALSE(w_.statusIsError());

    // The second text has blanks, a tab and line breaks but nothing else, so trimming leaves it as
    // empty as the first.
    for (const QString& text : {QString(), QStringLiteral("  \n\t \n")}) {
        w_.services.dialogs->answer(submit(text));
        w_.controller->reportBug();
        EXPECT_EQ(w_.statusText(), QStringLiteral("Bug report not saved because the message was empty."));
        EXPECT_TRUE(w_.statusIsError());
    }
    EXPECT_FALSE(QFileInfo::exists(logPath()));
}

TEST_F(BugReportTest, ADataFolderThatCannotBeWrittenIsReported) {
    // A file where the data folder belongs (the tests run as root, so permissions would not stop it).
    ASSERT_TRUE(QDir(expectedDataFolder()).removeRecursively());
    // Opening the blocker creates an empty file at the folder's path, so neither the folder nor a
    // log below it can be created.
    QFile blocker(expectedDataFolder());
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();

    w_.services.dialogs->answer(submit(QStringLiteral("Lost report")));
    w_.controller->reportBug();
    EXPECT_EQ(w_.statusText(), QStringLiteral("Bug report could not be saved to disk."));
    EXPECT_TRUE(w_.statusIsError());
    // The failed save must leave the blocking file in place rather than replace it with a folder.
    EXPECT_TRUE(QFileInfo(expectedDataFolder()).isFile());
}

TEST_F(BugReportTest, AFullDiskIsReportedRatherThanSaved) {
    if (!QFileInfo::exists(QStringLiteral("/dev/full"))) {
        GTEST_SKIP() << "no /dev/full on this system";
    }
    // Writes to this device fail for lack of space although opening it succeeds, so the failure
    // shows up only when the data is written out. The link can be made only while no log exists at
    // that path.
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/full"), logPath()));
    w_.services.dialogs->answer(submit(QStringLiteral("Nowhere to go")));
    w_.controller->reportBug();
    EXPECT_EQ(w_.statusText(), QStringLiteral("Bug report could not be saved to disk."));
    EXPECT_TRUE(w_.statusIsError());
}

} // namespace
