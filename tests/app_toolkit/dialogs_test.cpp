// The dialog interface: the scripted dialogs that shell tests rely on (answers, records, failures on any
// unexpected question) and the real Qt alerts (texts, buttons and their order, accessories, the picker's
// list), driven from inside their modal loops.
#include "app/toolkit/alert_dialog.h"
#include "app/toolkit/permissions_editor.h"
#include "app/toolkit/qt_dialogs.h"
#include "app/toolkit/saved_connection_table.h"
#include "app/toolkit/scripted_dialogs.h"
#include "app/toolkit/wrapped_text.h"

#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QCheckBox>
#include <QFontMetrics>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>

#include <functional>
#include <memory>

namespace {

using namespace zorviftp::app;

// ---- scripted dialogs -------------------------------------------------------------------------------

class ScriptedDialogsTest : public ::testing::Test {
protected:
    // The handler collects failure messages as data instead of failing the running test, so the
    // tests can provoke a wrong or missing answer and then check what was said about it.
    ScriptedDialogsTest() {
        dialogs.setFailureHandler([this](const QString& message) { reported.append(message); });
    }

    ScriptedDialogs dialogs;
    QStringList reported;
};

// Answers form a queue, and each question takes the next one. The last argument of a scripted
// answer is the title the question must carry, so a workflow that asks in another order would be
// reported.
TEST_F(ScriptedDialogsTest, AnswersTheWorkflowQuestionsInOrderAndRecordsThem) {
    // The scripted entry goes through the same trimming as a typed one, so "  notes.txt \n" comes
    // back as "notes.txt".
    dialogs.enterText("  notes.txt \n", "Rename Item")
        .confirm(true, "Delete Item")
        .resolveConflict(ConflictDecision::Skip, true, "Replace Existing Item?");

    const auto name = dialogs.promptForText({"Rename Item", "Enter the new name.", "a.txt", "a.txt"});
    const bool deleted = dialogs.confirmAction("Delete Item", "Delete \"a.txt\"?");
    // Starts as false so that the true expected below can only have been written through the
    // pointer by the prompt.
    bool remember = false;
    const ConflictDecision decision = dialogs.promptTransferConflict(
        "Replace Existing Item?", "File \"a.txt\" already exists at the destination.", &remember);

    EXPECT_EQ(name, std::optional<QString>("notes.txt"));
    EXPECT_TRUE(deleted);
    EXPECT_EQ(decision, ConflictDecision::Skip);
    EXPECT_TRUE(remember);

    // The record keeps what the user would have seen, including the buttons in index order. The
    // caller of confirmAction passes just a title and a text, so "Delete" and "Cancel" come from
    // the dialogs.
    const auto& asked = dialogs.asked();
    ASSERT_EQ(asked.size(), 3u);
    EXPECT_EQ(asked[0].kind, QuestionKind::TextPrompt);
    EXPECT_EQ(asked[0].message, "Enter the new name.");
    EXPECT_EQ(asked[0].buttons, QStringList({"OK", "Cancel"}));
    EXPECT_EQ(asked[0].fieldText, "a.txt");
    EXPECT_EQ(asked[0].fieldPlaceholder, "a.txt");
    EXPECT_EQ(asked[1].kind, QuestionKind::Confirmation);
    EXPECT_EQ(asked[1].style, AlertStyle::Warning);
    EXPECT_EQ(asked[1].buttons, QStringList({"Delete", "Cancel"}));
    EXPECT_EQ(asked[2].kind, QuestionKind::TransferConflict);
    EXPECT_EQ(asked[2].message, "File \"a.txt\" already exists at the destination.");
    EXPECT_EQ(asked[2].buttons, QStringList({"Replace", "Skip", "Cancel"}));
    EXPECT_TRUE(dialogs.failures().isEmpty());
    EXPECT_EQ(dialogs.pendingAnswerCount(), 0u);
}

// Text that trims to nothing and a canceled prompt give the same nullopt, so a caller needs one
// check for both. A prefilled field does not change this: the canceled prompt held "kept" and
// still returns nothing.
TEST_F(ScriptedDialogsTest, BlankOrCanceledTextGivesNothingAndEmptyTitlesGetTheirDefaults) {
    // These answers name no title, which lets them match a question with any title. That is needed
    // here because three of the questions are asked with an empty one.
    dialogs.enterText(" \t\n ").cancelTextPrompt().confirm(false).resolveConflict(ConflictDecision::Replace,
                                                                                  false);

    EXPECT_EQ(dialogs.promptForText({"Create Folder", "", "", "New Folder"}), std::nullopt);
    EXPECT_EQ(dialogs.promptForText({"", "", "kept", ""}), std::nullopt);
    EXPECT_FALSE(dialogs.confirmAction("", ""));
    // Starts as true, the opposite of the scripted answer, to show that a false is written back as
    // well.
    bool remember = true;
    EXPECT_EQ(dialogs.promptTransferConflict("", "", &remember), ConflictDecision::Replace);
    EXPECT_FALSE(remember);

    ASSERT_EQ(dialogs.asked().size(), 4u);
    EXPECT_EQ(dialogs.asked()[1].title, "Input");
    EXPECT_EQ(dialogs.asked()[2].title, "Confirm");
    EXPECT_EQ(dialogs.asked()[3].title, "Conflict");
    EXPECT_TRUE(reported.isEmpty());
}

// Nothing is scripted here. A question still has to return something after it reports its failure,
// and the returned value is the one that changes nothing: false, Cancel, nullopt or kNoButton.
TEST_F(ScriptedDialogsTest, AQuestionWithoutAnAnswerFailsAndIsAnsweredAsACancel) {
    // True on entry, so the check below proves that an unanswered conflict clears the flag and
    // does not leave the caller's value standing.
    bool remember = true;
    EXPECT_FALSE(dialogs.confirmAction("Delete Items", "Delete 2 selected item(s)?"));
    EXPECT_EQ(dialogs.promptTransferConflict("Replace Existing Item?", "", &remember),
              ConflictDecision::Cancel);
    EXPECT_EQ(dialogs.promptForText({"Save Connection", "", "", ""}), std::nullopt);
    const ListChoiceAnswer choice = dialogs.chooseFromList({{}, {"one"}});

    EXPECT_FALSE(remember);
    EXPECT_EQ(choice.button, kNoButton);
    // Four questions were asked, so four messages are expected. The handler gets the same messages
    // in the same order as failures() keeps them.
    ASSERT_EQ(reported.size(), 4);
    EXPECT_TRUE(reported[0].contains("unexpected confirmation \"Delete Items\""))
        << reported[0].toStdString();
    EXPECT_EQ(dialogs.failures(), reported);
    // A question that fails is still recorded, so the history stays complete when an answer is
    // missing.
    EXPECT_EQ(dialogs.asked().size(), 4u);
}

// One wrong answer for the question confirmAction("Delete Item", ...). The script queues it, and
// expectedInFailure is a part of the message that must say why it does not fit.
struct MismatchCase {
    const char* name;
    std::function<void(ScriptedDialogs&)> script;
    const char* expectedInFailure;
};

TEST_F(ScriptedDialogsTest, AnAnswerMeantForAnotherQuestionFails) {
    const MismatchCase cases[] = {
        {"other kind", [](ScriptedDialogs& d) { d.enterText("x"); },
         "the next scripted answer is for a text prompt"},
        {"other title", [](ScriptedDialogs& d) { d.confirm(true, "Delete Items"); },
         "expects \"Delete Items\""},
        {"no such button",
         [](ScriptedDialogs& d) {
             // A confirmation has two buttons, 0 for "Delete" and 1 for "Cancel", so index 2 is
             // out of range. The title is left empty so that the button is the sole mismatch.
             d.answer({QuestionKind::Confirmation, {}, 2, {}, {}, 0, {}});
         },
         "presses button 2"},
    };
    for (const MismatchCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own dialogs, so neither an answer nor a message from one case can
        // reach the next.
        ScriptedDialogs local;
        QStringList failures;
        local.setFailureHandler([&failures](const QString& m) { failures.append(m); });
        c.script(local);
        // A mismatch is answered like a cancel. The second case scripts true and must still return
        // false, because that answer was meant for "Delete Items".
        EXPECT_FALSE(local.confirmAction("Delete Item", "Delete \"a\"?"));
        ASSERT_EQ(failures.size(), 1);
        EXPECT_TRUE(failures[0].contains(c.expectedInFailure)) << failures[0].toStdString();
    }
}

TEST(ScriptedDialogsLifetime, AnswersNeverAskedForAreReportedWhenTheDialogsGoAway) {
    // Declared outside the inner block because the handler is called while the dialogs are being
    // destroyed and must still have a list to write to.
    QStringList failures;
    {
        ScriptedDialogs dialogs;
        dialogs.setFailureHandler([&failures](const QString& m) { failures.append(m); });
        // Two answers are queued and one question is asked. The confirmation uses up the first
        // answer, so the text entry is left over when the block ends and is the one reported.
        dialogs.confirm(true, "Delete Item").enterText("name");
        EXPECT_TRUE(dialogs.confirmAction("Delete Item", ""));
    }
    ASSERT_EQ(failures.size(), 1);
    EXPECT_TRUE(failures[0].contains("text prompt")) << failures[0].toStdString();
}

// A scripted answer can do what a user does inside an alert before pressing a button: its text
// goes into the text editor found in the accessory, and its row is the one picked in a list.
TEST_F(ScriptedDialogsTest, AnswersFillTheAccessoryAndChooseFromLists) {
    QWidget accessory;
    // The editor is a child of the accessory and is deleted with it, so the plain pointer stays
    // valid for the whole test.
    auto* report = new QPlainTextEdit("What happened?", &accessory);
    ScriptedAnswer submit;
    submit.button = 0;
    submit.text = "It crashed.";
    // The button index comes first and the row second: button 2 is "Delete" in the picker below,
    // and row 1 is its second entry.
    dialogs.answer(submit).chooseRow(2, 1, "Open Saved Connection");

    AlertRequest bugReport;
    bugReport.style = AlertStyle::Informational;
    bugReport.title = "Report Bug";
    bugReport.buttons = {AlertButton::titled("Submit"), AlertButton::cancel("Cancel")};
    bugReport.accessory = &accessory;
    EXPECT_EQ(dialogs.runAlert(bugReport), 0);
    // The answer's text replaces the initial "What happened?" and is not added to it. The caller
    // reads it from its own widget after runAlert returns.
    EXPECT_EQ(report->toPlainText(), "It crashed.");

    ListChoiceRequest picker;
    picker.alert.title = "Open Saved Connection";
    picker.alert.buttons = {AlertButton::titled("Open"), AlertButton::titled("Edit"),
                            AlertButton::titled("Delete"), AlertButton::cancel("Cancel")};
    picker.rows = {"a    host-a", "b    host-b"};
    const ListChoiceAnswer choice = dialogs.chooseFromList(picker);
    EXPECT_EQ(choice.button, 2);
    EXPECT_EQ(choice.row, 1);
    ASSERT_EQ(dialogs.asked().size(), 2u);
    EXPECT_EQ(dialogs.asked()[0].style, AlertStyle::Informational);
    EXPECT_EQ(dialogs.asked()[1].kind, QuestionKind::ListChoice);
    EXPECT_EQ(dialogs.asked()[1].rows, picker.rows);
    EXPECT_TRUE(reported.isEmpty());
}

// ---- real alerts ------------------------------------------------------------------------------------

// Runs the action on the alert once it is open, from inside its modal loop. An alert the action leaves
// open fails the test and is closed, so a broken test cannot hang.
void whenAlertOpens(std::function<void(ZorviAlertDialog&)> action) {
    // Call this before the dialog is opened. The dialog call blocks in its own event loop, and
    // that loop is what fires this timer.
    auto* poll = new QTimer;
    // An interval of zero fires whenever the event loop has handled its waiting events, so the
    // action runs soon after the alert appears without a fixed delay.
    poll->setInterval(0);
    QObject::connect(poll, &QTimer::timeout, [poll, action] {
        // The cast gives null both when no modal widget is open and when it is of another type. In
        // either case the timer keeps running and tries again.
        auto* alert = qobject_cast<ZorviAlertDialog*>(QApplication::activeModalWidget());
        if (alert == nullptr || !alert->isVisible()) {
            return;
        }
        // The timer has to stop before the action runs, because actions process events and a
        // second timeout would run the action again inside itself. deleteLater is used since the
        // timer cannot be deleted from within its own signal.
        poll->stop();
        poll->deleteLater();
        action(*alert);
        // A failed ASSERT inside the action returns from the action alone, so control still
        // arrives here. Without this check the alert would stay open and the blocked dialog call
        // would not return.
        if (alert->isVisible()) {
            ADD_FAILURE() << "the alert was left open";
            alert->done(QDialog::Rejected);
        }
    });
    poll->start();
}

// Fits prompts whose accessory is itself the line edit, and gives null for any other accessory.
// The secret prompt keeps its field inside a container, so its test searches the accessory's
// children instead.
QLineEdit* fieldOf(ZorviAlertDialog& alert) {
    return qobject_cast<QLineEdit*>(alert.accessory());
}

TEST(QtDialogsTest, TextPromptShowsItsTextsAndFieldAndReturnsTheTrimmedEntry) {
    QtDialogs dialogs;
    whenAlertOpens([](ZorviAlertDialog& alert) {
        EXPECT_EQ(alert.titleLabel()->text(), "Save Connection");
        EXPECT_EQ(alert.messageLabel()->text(), "Enter a saved connection name.");
        ASSERT_EQ(alert.buttonCount(), 2);
        EXPECT_EQ(alert.button(0)->text(), "OK");
        EXPECT_TRUE(alert.button(0)->isDefault());
        EXPECT_EQ(alert.button(1)->text(), "Cancel");
        QLineEdit* field = fieldOf(alert);
        ASSERT_NE(field, nullptr);
        EXPECT_EQ(field->size(), QSize(280, 24));
        EXPECT_EQ(field->text(), "example.org");
        EXPECT_EQ(field->placeholderText(), "My Server");
        // The field opens with "example.org" in it. It is emptied first so that the result holds
        // nothing but the typed text, which is then trimmed to "Work server".
        field->clear();
        QTest::keyClicks(field, "  Work server  ");
        QTest::mouseClick(alert.button(0), Qt::LeftButton);
    });
    EXPECT_EQ(dialogs.promptForText(
                  {"Save Connection", "Enter a saved connection name.", "example.org", "My Server"}),
              std::optional<QString>("Work server"));
}

TEST(QtDialogsTest, TextPromptAnswersReturnWithTheFieldAndEscapeWithNothing) {
    QtDialogs dialogs;
    // The key goes to the field, where the focus of a real user would be, and must still reach the
    // default button. The entry is unchanged, so the prefilled "a.txt" is the answer.
    whenAlertOpens([](ZorviAlertDialog& alert) { QTest::keyClick(fieldOf(alert), Qt::Key_Return); });
    EXPECT_EQ(dialogs.promptForText({"Rename Item", "Enter the new name.", "a.txt", "a.txt"}),
              std::optional<QString>("a.txt"));

    whenAlertOpens([](ZorviAlertDialog& alert) { QTest::keyClick(fieldOf(alert), Qt::Key_Escape); });
    EXPECT_EQ(dialogs.promptForText({"Rename Item", "Enter the new name.", "a.txt", "a.txt"}), std::nullopt);
}

// The secret prompt's field hides what is typed unless the question echoes, keeps blanks, and its keyring
// box is there only when offered, usable and ticked only when a keyring answers.
TEST(QtDialogsTest, SecretPromptHidesTheAnswerAndOffersTheKeyringOnlyWhenOneAnswers) {
    // One way to ask for a secret. untick is set just in a case where the box is both offered and
    // usable, since a disabled box would ignore the click.
    struct Case {
        bool echo;
        bool offerKeyring;
        bool keyringAnswers;
        bool untick;
    };
    for (const Case c :
         {Case{false, false, false, false}, Case{true, false, false, false}, Case{false, true, true, false},
          Case{false, true, true, true}, Case{false, true, false, false}}) {
        QtDialogs dialogs;
        whenAlertOpens([c](ZorviAlertDialog& alert) {
            EXPECT_EQ(alert.titleLabel()->text(), "Password Required");
            ASSERT_EQ(alert.buttonCount(), 2);
            EXPECT_EQ(alert.button(0)->text(), "OK");
            auto* field = alert.accessory()->findChild<QLineEdit*>();
            ASSERT_NE(field, nullptr);
            EXPECT_EQ(field->size(), QSize(280, 24));
            EXPECT_EQ(field->echoMode(), c.echo ? QLineEdit::Normal : QLineEdit::Password);
            auto* box = alert.accessory()->findChild<QCheckBox*>();
            // The box must be missing, not merely hidden or disabled, when the keyring is not
            // offered.
            ASSERT_EQ(box != nullptr, c.offerKeyring);
            if (box != nullptr) {
                EXPECT_EQ(box->text(), "Save in the keyring");
                EXPECT_EQ(box->isEnabled(), c.keyringAnswers);
                // Enabled and ticked follow the same flag: with no keyring to answer, the box is
                // shown but is grey and empty, so it promises nothing.
                EXPECT_EQ(box->isChecked(), c.keyringAnswers);
                EXPECT_TRUE(box->isVisible());
                EXPECT_GE(box->width(), box->sizeHint().width());
                if (c.untick) {
                    box->click();
                }
            }
            QTest::keyClicks(field, " pass word ");
            QTest::keyClick(field, Qt::Key_Return);
        });
        SecretPromptRequest request;
        request.title = QStringLiteral("Password Required");
        request.message = QStringLiteral("Enter the password of alice on example.org.");
        request.echo = c.echo;
        request.offerKeyring = c.offerKeyring;
        request.keyringAnswers = c.keyringAnswers;
        const std::optional<SecretPromptAnswer> answer = dialogs.promptForSecret(request);
        ASSERT_TRUE(answer.has_value());
        EXPECT_EQ(answer->secret, " pass word ");
        // All three conditions must hold. With the box offered, usable and then unticked the
        // result is true && true && !true, which is false. With no keyring answering it is false
        // although the box was shown.
        EXPECT_EQ(answer->saveInKeyring, c.offerKeyring && c.keyringAnswers && !c.untick);
    }

    // Escape gives no answer at all, which a caller can tell apart from an answer with an empty
    // secret. The request is left at its defaults, and the prompt must still build its field from
    // them.
    QtDialogs dialogs;
    whenAlertOpens([](ZorviAlertDialog& alert) {
        QTest::keyClick(alert.accessory()->findChild<QLineEdit*>(), Qt::Key_Escape);
    });
    EXPECT_EQ(dialogs.promptForSecret({}), std::nullopt);
}

// How the prompt is left, whether the box is ticked first, and the decision expected. The tick is
// expected back unchanged whatever the decision is.
struct ConflictCase {
    const char* press; // a button title, or "Escape"
    bool tick;
    ConflictDecision decision;
};

TEST(QtDialogsTest, ConflictPromptOrdersItsButtonsAndReportsTheRememberBox) {
    const ConflictCase cases[] = {
        {"Replace", true, ConflictDecision::Replace},
        {"Skip", true, ConflictDecision::Skip},
        {"Cancel", false, ConflictDecision::Cancel},
        {"Escape", true, ConflictDecision::Cancel},
    };
    QtDialogs dialogs;
    for (const ConflictCase& c : cases) {
        SCOPED_TRACE(c.press);
        whenAlertOpens([&c](ZorviAlertDialog& alert) {
            EXPECT_EQ(alert.titleLabel()->text(), "Replace Existing Item?");
            ASSERT_EQ(alert.buttonCount(), 3);
            EXPECT_EQ(alert.button(0)->text(), "Replace");
            EXPECT_EQ(alert.button(1)->text(), "Skip");
            EXPECT_EQ(alert.button(2)->text(), "Cancel");
            // The first button, the default one, ends the row on the right.
            EXPECT_GT(alert.button(0)->x(), alert.button(1)->x());
            EXPECT_GT(alert.button(1)->x(), alert.button(2)->x());
            auto* box = qobject_cast<QCheckBox*>(alert.accessory());
            ASSERT_NE(box, nullptr);
            EXPECT_EQ(box->text(), "Remember this decision for next conflict");
            EXPECT_EQ(box->height(), 20);
            EXPECT_GE(box->width(), 272);
            EXPECT_GE(box->width(), box->sizeHint().width()); // the whole title shows
            // The box starts empty even in the "Cancel" case, where the caller's flag is true on
            // entry. The flag is an output and does not preset the box.
            EXPECT_FALSE(box->isChecked());
            if (c.tick) {
                QTest::mouseClick(box, Qt::LeftButton);
            }
            // No button carries the title "Escape", so this case sends the key to the alert
            // instead of looking up a button.
            if (QString(c.press) == "Escape") {
                QTest::keyClick(&alert, Qt::Key_Escape);
            } else {
                QTest::mouseClick(alert.buttonTitled(c.press), Qt::LeftButton);
            }
        });
        // Starts as the opposite of the expected value, so the check after the call passes only if
        // the prompt wrote the flag. The "Escape" case goes from false to true, which shows that
        // the box is reported for a cancel too.
        bool remember = !c.tick;
        EXPECT_EQ(
            dialogs.promptTransferConflict("Replace Existing Item?", "File \"a\" already exists.", &remember),
            c.decision);
        EXPECT_EQ(remember, c.tick);
    }
}

TEST(QtDialogsTest, ConfirmationIsTrueOnlyForDelete) {
    QtDialogs dialogs;
    whenAlertOpens([](ZorviAlertDialog& alert) {
        EXPECT_EQ(alert.messageLabel()->text(), "Delete \"notes.txt\"?");
        // Sent to the alert and not to a button, so the test depends on "Delete" being the
        // default.
        QTest::keyClick(&alert, Qt::Key_Return); // the default button
    });
    EXPECT_TRUE(dialogs.confirmAction("Delete Item", "Delete \"notes.txt\"?"));

    whenAlertOpens(
        [](ZorviAlertDialog& alert) { QTest::mouseClick(alert.buttonTitled("Cancel"), Qt::LeftButton); });
    EXPECT_FALSE(dialogs.confirmAction("Delete Item", "Delete \"notes.txt\"?"));
}

// The alert borrows the accessory: it takes the widget in as a child while open and must release
// it before it goes away. Otherwise both the alert and the unique_ptr would delete it.
TEST(QtDialogsTest, AlertShowsItsAccessoryAndHandsItBack) {
    auto accessory = std::make_unique<QWidget>();
    auto* label = new QLabel("Author LinkedIn", accessory.get());
    accessory->setFixedSize(360, 44);
    // QPointer turns null when the widget is deleted, so the test can detect a deletion without
    // touching freed memory.
    QPointer<QWidget> watched = accessory.get();

    AlertRequest about;
    about.style = AlertStyle::Informational;
    about.title = "About ZorviFtp";
    about.message = "Version 0.1.0";
    about.buttons = {AlertButton::titled("Open LinkedIn"), AlertButton::titled("Close"),
                     AlertButton::titled("Later")};
    about.accessory = accessory.get();

    QtDialogs dialogs;
    whenAlertOpens([&](ZorviAlertDialog& alert) {
        // While the alert is open the accessory belongs to its window, which is why the label
        // inside becomes visible.
        EXPECT_EQ(accessory->window(), &alert);
        EXPECT_TRUE(label->isVisible());
        QTest::mouseClick(alert.buttonTitled("Later"), Qt::LeftButton);
    });
    EXPECT_EQ(dialogs.runAlert(about), 2);
    // This check has to come before the next one, which reads the accessory and would be invalid
    // if the alert had deleted it.
    ASSERT_FALSE(watched.isNull());
    EXPECT_EQ(accessory->parent(), nullptr);

    // Without a cancel button, Escape closes the alert with no button.
    about.accessory = nullptr;
    whenAlertOpens([](ZorviAlertDialog& alert) { QTest::keyClick(&alert, Qt::Key_Escape); });
    // The result depends on the buttons: here none is a cancel button, so Escape gives kNoButton.
    // In an alert that has one, Escape gives that button's index, as the picker test shows with 3.
    EXPECT_EQ(dialogs.runAlert(about), kNoButton);
}

// What the host-key question shows: a fingerprint is one long word that word wrap cannot break.
TEST(QtDialogsTest, ALongWordShowsWholeCanBeSelectedAndTheAlertResizes) {
    const QString fingerprint = "SHA256:Hn3bqL2c5wW0uYc4bWmYpC4o4y3kLx0VR9RuVMSQ1gEPM";
    AlertRequest request;
    request.title = "Unknown Host Key";
    request.message = "The server 127.0.0.1 (port 2222) identifies itself with a host key that is not known "
                      "on this computer.\n\nKey type: ecdsa-sha2-nistp256\nSHA-256 fingerprint: " +
                      fingerprint +
                      "\n\nTrust this key only if the fingerprint matches the one of your server.";
    request.buttons = {AlertButton::titled("Trust"), AlertButton::cancel("Cancel")};

    QtDialogs dialogs;
    whenAlertOpens([&](ZorviAlertDialog& alert) {
        QLabel* label = alert.messageLabel();
        // The label must be at least as wide as the fingerprint drawn on one line, because a
        // narrower one would cut it off. The next check does the same for the height of the
        // wrapped message.
        EXPECT_GE(label->width(), QFontMetrics(label->font()).horizontalAdvance(fingerprint));
        EXPECT_GE(label->height(), label->heightForWidth(label->width()));

        // Looks for the fingerprint as one unbroken piece. Any character inserted into it to help
        // wrapping would make the search fail and would also end up in what the user copies.
        const qsizetype at = label->text().indexOf(fingerprint);
        ASSERT_GE(at, 0);
        label->setSelection(static_cast<int>(at), static_cast<int>(fingerprint.size()));
        EXPECT_EQ(label->selectedText().toStdString(), fingerprint.toStdString());
        EXPECT_TRUE(label->textInteractionFlags().testFlag(Qt::TextSelectableByMouse));

        EXPECT_TRUE(alert.isSizeGripEnabled());
        const int before = label->width();
        alert.resize(alert.width() + 200, alert.height() + 50);
        // The layout reacts to the new size through events, so they are processed before the label
        // is measured again.
        QApplication::processEvents();
        EXPECT_GT(label->width(), before);
        alert.resize(10, 10); // never smaller than its content
        QApplication::processEvents();
        // The starting width is the lower limit: after a request for 10 by 10 the label is still
        // wide enough for the fingerprint.
        EXPECT_GE(label->width(), before);
        QTest::mouseClick(alert.buttonTitled("Trust"), Qt::LeftButton);
    });
    EXPECT_EQ(dialogs.runAlert(request), 0);
}

// A long server reply holding a path of 200 characters with nowhere to break, and a problem text as long:
// the alert wraps both whole, no wider than the screen, and each label is as tall as its text.
TEST(QtDialogsTest, ALongMessageWithAWordWiderThanTheScreenWrapsWhole) {
    QString path = QStringLiteral("/srv/");
    // The path starts with 5 characters and grows by 24 each time: 197 after eight rounds, 221
    // after nine. It is then cut to exactly 200 and has no space in it.
    while (path.size() < 200) {
        path += QStringLiteral("LongFolderName0123456789");
    }
    path.truncate(200);
    QString message =
        QStringLiteral("The server answered: 550 ") + path + QStringLiteral(" could not be opened. ");
    // The text around the path brings the message to 247 characters, and six sentences of 59 take
    // it to 601, which ends the loop. The message thus has ordinary words as well as one that
    // cannot fit.
    while (message.size() < 600) {
        message += QStringLiteral("The folder may have been moved or removed by another user. ");
    }
    AlertRequest request;
    request.title = "Folder Not Opened";
    request.message = message;
    request.buttons = {AlertButton::titled("Retry"), AlertButton::cancel("Cancel")};
    // Returning a text keeps the alert open and shows that text as the problem. The check refuses
    // whatever button it is given, yet "Cancel" still closes the alert below, so a cancel button
    // is not held back by it. The path is captured by reference and outlives the call.
    request.check = [&path](int) { return QStringLiteral("Still refused: ") + path; };

    const auto fitsWhole = [](QLabel* label) {
        // Measures the text as it wraps within the label's width, with a height large enough to
        // set no limit. A word that could not be broken would make the measured width exceed the
        // label's.
        const QRect wrapped =
            QFontMetrics(label->font())
                .boundingRect(QRect(0, 0, label->width(), 100000), Qt::TextWordWrap, label->text());
        EXPECT_TRUE(label->wordWrap());
        EXPECT_LE(wrapped.width(), label->width());
        EXPECT_GE(label->height(), label->heightForWidth(label->width()));
    };
    QtDialogs dialogs;
    whenAlertOpens([&](ZorviAlertDialog& alert) {
        QLabel* label = alert.messageLabel();
        // The shown text may hold extra points where a long word can break. They are taken out
        // before comparing, so the check is that no character of the message was lost or changed.
        EXPECT_EQ(withoutWrapPoints(label->text()), message);
        fitsWhole(label);
        const QRect screen = alert.screen()->availableGeometry();
        EXPECT_LE(alert.width(), screen.width());
        EXPECT_LE(alert.sizeHint().width(), screen.width());

        QTest::mouseClick(alert.buttonTitled("Retry"), Qt::LeftButton); // the check keeps it open
        // The problem label appears and the alert is laid out again through events, so they have
        // to run before anything is measured.
        QApplication::processEvents();
        ASSERT_TRUE(alert.problemLabel()->isVisible());
        EXPECT_EQ(withoutWrapPoints(alert.problemLabel()->text()), QStringLiteral("Still refused: ") + path);
        fitsWhole(alert.problemLabel());
        EXPECT_LE(alert.width(), screen.width());
        QTest::mouseClick(alert.buttonTitled("Cancel"), Qt::LeftButton);
    });
    EXPECT_EQ(dialogs.runAlert(request), 1);
}

// ---- the picker's list ------------------------------------------------------------------------------

ListChoiceRequest pickerRequest() {
    // The order of the buttons fixes the indexes the tests expect: 0 for "Open", 1 for "Edit", 2
    // for "Delete" and 3 for "Cancel". Inserting a button would shift them.
    ListChoiceRequest request;
    request.alert.title = "Open Saved Connection";
    request.alert.message = "Select a saved connection to load.";
    request.alert.buttons = {
        AlertButton::withImage("Open", "arrow.up.right.square", "go-right"),
        AlertButton::withImage("Edit", "pencil", "compose"),
        AlertButton::withImage("Delete", "trash", "trash-empty"),
        AlertButton::cancel("Cancel"),
    };
    request.rows = {"alpha    ann    a.example", "beta    b.example", "gamma    gil    c.example"};
    return request;
}

ZorviSavedConnectionTableView* tableOf(ZorviAlertDialog& alert) {
    return qobject_cast<ZorviSavedConnectionTableView*>(alert.accessory());
}

// The point is in the coordinates of the table's viewport, so clicks that use it must be sent to
// viewport() and not to the table itself.
QPoint centreOfRow(QTableView* table, int row) {
    return table->visualRect(table->model()->index(row, 0)).center();
}

// What the user does in the open picker, followed by the button and the row the answer must hold.
struct PickerCase {
    const char* name;
    std::function<void(ZorviAlertDialog&, ZorviSavedConnectionTableView*)> act;
    int button;
    int row;
};

TEST(QtDialogsTest, PickerAnswersWithTheButtonAndTheRowLastClickedOrReached) {
    const PickerCase cases[] = {
        {"open without clicking",
         [](ZorviAlertDialog& a, auto*) { QTest::mouseClick(a.button(0), Qt::LeftButton); }, 0, 0},
        {"click the third row, then Open",
         [](ZorviAlertDialog& a, ZorviSavedConnectionTableView* t) {
             // A click in the list just moves the choice to row 2. The alert stays open until a
             // button is pressed.
             QTest::mouseClick(t->viewport(), Qt::LeftButton, {}, centreOfRow(t, 2));
             QTest::mouseClick(a.button(0), Qt::LeftButton);
         },
         0, 2},
        {"double-click the second row",
         [](ZorviAlertDialog&, ZorviSavedConnectionTableView* t) {
             // No button is pressed here: the double-click alone must close the alert and count as
             // button 0.
             QTest::mouseDClick(t->viewport(), Qt::LeftButton, {}, centreOfRow(t, 1));
         },
         0, 1},
        {"right-click the second row, then Delete",
         [](ZorviAlertDialog& a, ZorviSavedConnectionTableView* t) {
             // A right click has to move the choice as well. Otherwise "Delete" would act on row
             // 0, which was selected when the picker opened, and not on the row under the pointer.
             QTest::mouseClick(t->viewport(), Qt::RightButton, {}, centreOfRow(t, 1));
             QTest::mouseClick(a.buttonTitled("Delete"), Qt::LeftButton);
         },
         2, 1},
        {"arrow down, then Return",
         [](ZorviAlertDialog& a, ZorviSavedConnectionTableView* t) {
             // The choice starts at row 0, so one step down gives row 1. Return then goes to the
             // alert and presses the default button.
             QTest::keyClick(t, Qt::Key_Down);
             QTest::keyClick(&a, Qt::Key_Return);
         },
         0, 1},
        {"Escape", [](ZorviAlertDialog& a, auto*) { QTest::keyClick(&a, Qt::Key_Escape); }, 3, 0},
    };
    QtDialogs dialogs;
    for (const PickerCase& c : cases) {
        SCOPED_TRACE(c.name);
        whenAlertOpens([&c](ZorviAlertDialog& alert) {
            ZorviSavedConnectionTableView* table = tableOf(alert);
            ASSERT_NE(table, nullptr);
            EXPECT_EQ(table->modalAlert(), &alert);
            c.act(alert, table);
        });
        const ListChoiceAnswer answer = dialogs.chooseFromList(pickerRequest());
        // A canceled picker still reports a row: Escape gives button 3 with row 0. Callers must
        // therefore look at the button before they use the row.
        EXPECT_EQ(answer.button, c.button);
        EXPECT_EQ(answer.row, c.row);
    }
}

TEST(QtDialogsTest, PickerShowsItsListAndImageButtonsWithTheirSizes) {
    QtDialogs dialogs;
    whenAlertOpens([](ZorviAlertDialog& alert) {
        ZorviSavedConnectionTableView* table = tableOf(alert);
        ASSERT_NE(table, nullptr);
        EXPECT_EQ(table->size(), QSize(520, 180));
        EXPECT_TRUE(table->horizontalHeader()->isHidden());
        EXPECT_EQ(table->rowHeight(0), 24);
        EXPECT_EQ(table->columnWidth(0), 516);
        EXPECT_EQ(table->model()->rowCount(), 3);
        EXPECT_EQ(table->model()->index(1, 0).data().toString(), "beta    b.example");
        // The first row is selected from the start, which is why "Open" without a click answers
        // with row 0.
        EXPECT_TRUE(table->selectionModel()->isRowSelected(0, {}));
        // Covers the three buttons made with an image. The cancel button is made without one and
        // must stay plain.
        for (int i = 0; i < 3; ++i) {
            EXPECT_FALSE(alert.button(i)->icon().isNull()) << alert.button(i)->text().toStdString();
        }
        EXPECT_TRUE(alert.button(3)->icon().isNull());
        QTest::keyClick(&alert, Qt::Key_Escape);
    });
    (void)dialogs.chooseFromList(pickerRequest());
}

TEST(SavedConnectionListDataSourceTest, PassesTheModelTesterThroughResets) {
    ZorviSavedConnectionListDataSource dataSource({"a    host", "b    user    host"});
    // The tester follows the model's signals and stops the program at the first broken model rule.
    // It is declared after the data source, so it is destroyed first and does not outlive the
    // model it watches.
    QAbstractItemModelTester tester(&dataSource, QAbstractItemModelTester::FailureReportingMode::Fatal);
    dataSource.setItems({"c    host"});
    // Goes through the empty list on purpose: shrinking to no rows and growing from none are the
    // changes where row counts and reset signals most easily disagree.
    dataSource.setItems({});
    EXPECT_EQ(dataSource.rowCount(), 0);
    dataSource.setItems({"d    host", "e    host", "f    host"});
    EXPECT_EQ(dataSource.rowCount(), 3);
    EXPECT_FALSE(dataSource.flags(dataSource.index(0)).testFlag(Qt::ItemIsEditable));
}

} // namespace

// ---- the permissions dialog ---------------------------------------------------------------------------

namespace zorviftp_permissions_tests {

using namespace zorviftp::app;

// The boxes follow a typed value (octal or symbolic), the value follows the boxes, and the special bits
// of the value stay through both.
TEST(PermissionsEditorTest, BoxesAndValueStayInStep) {
    // Octal 4750 is a special bit (4), all rights for the owner (7), read and execute for the
    // group (5) and none for others (0). boxFor takes the bit itself, so 0010 is the group's
    // execute box.
    ZorviPermissionsEditor editor(04750, true);
    EXPECT_EQ(editor.valueField()->text(), "4750");
    EXPECT_TRUE(editor.boxFor(0400)->isChecked());
    EXPECT_TRUE(editor.boxFor(0010)->isChecked());
    EXPECT_FALSE(editor.boxFor(0004)->isChecked());
    EXPECT_FALSE(editor.applyInsideBox()->isChecked());

    // Ticking adds the bit, 4750 + 4 = 4754, and unticking the owner's read box takes it away,
    // 4754 - 400 = 4354. The leading 4 survives both.
    editor.boxFor(0004)->click();
    EXPECT_EQ(editor.valueField()->text(), "4754");
    editor.boxFor(0400)->click();
    EXPECT_EQ(editor.valueField()->text(), "4354");
    EXPECT_EQ(editor.mode(), 04354);

    const struct {
        const char* typed;
        int boxes; // the nine bits the boxes show afterwards
    } cases[] = {{"644", 0644}, {"rwxr-x--x", 0751}, {"0700", 0700}, {"7", 0700}, {"rwq", 0700}, {"", 0700}};
    // The cases share one editor and run in order. "7", "rwq" and the empty text are not accepted
    // as values, so the boxes keep the 0700 set by the case before them.
    for (const auto& each : cases) {
        editor.valueField()->selectAll();
        QTest::keyClick(editor.valueField(), Qt::Key_Delete);
        QTest::keyClicks(editor.valueField(), QString::fromUtf8(each.typed));
        int shown = 0;
        // Walks the nine permission bits from 0400 down to 0001 and rebuilds the value the boxes
        // show. The shift after 0001 gives 0 and ends the loop.
        for (int bit = 0400; bit > 0; bit >>= 1) {
            shown |= editor.boxFor(bit)->isChecked() ? bit : 0;
        }
        EXPECT_EQ(shown, each.boxes) << each.typed;
    }
    // The boxes still show 0700 at this point, so mode() has to judge the typed value and not the
    // boxes.
    EXPECT_FALSE(editor.mode().has_value()) << "an empty value is no permission";

    ZorviPermissionsEditor fileEditor(0644, false);
    EXPECT_EQ(fileEditor.applyInsideBox(), nullptr) << "a file has nothing inside";
}

// A value that is no permission keeps the real dialog open with the message under the editor; a good one
// then closes it with the boxes' value.
TEST(PermissionsDialogTest, BadInputKeepsTheDialogOpenWithAMessage) {
    QtDialogs dialogs;
    // Both results are noted inside the modal loop and checked after the call returns, when the
    // alert can no longer be asked.
    bool stayedOpen = false;
    QString problem;
    whenAlertOpens([&](ZorviAlertDialog& alert) {
        auto* editor = qobject_cast<ZorviPermissionsEditor*>(alert.accessory());
        ASSERT_NE(editor, nullptr);
        EXPECT_EQ(alert.messageLabel()->text(), "Permissions of \"www\".");
        EXPECT_FALSE(alert.problemLabel()->isVisible());
        editor->valueField()->setText(QStringLiteral("rwz"));
        QTest::mouseClick(alert.buttonTitled("Apply"), Qt::LeftButton);
        stayedOpen = alert.isVisible();
        // The text is taken only when the label is visible, so a message that was set but not
        // shown would fail the comparison below.
        problem = alert.problemLabel()->isVisible() ? alert.problemLabel()->text() : QString();
        // The bad text left the boxes at 0755, so this click gives 0755 + 0002 = 0757 and replaces
        // "rwz" in the field. Return can then close the dialog.
        editor->boxFor(0002)->click(); // the boxes write a good value again
        editor->applyInsideBox()->click();
        QTest::keyClick(&alert, Qt::Key_Return);
    });
    const std::optional<PermissionsAnswer> answer =
        dialogs.askForPermissions({QStringLiteral("www"), 1, 0755, true});
    EXPECT_TRUE(stayedOpen);
    EXPECT_EQ(problem, "\"rwz\" is not a permission value. Use octal (644) or symbolic (rwxr-xr-x).");
    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(answer->mode, 0757);
    EXPECT_TRUE(answer->applyInside);

    // Cancel closes it whatever the value says.
    whenAlertOpens([](ZorviAlertDialog& alert) {
        qobject_cast<ZorviPermissionsEditor*>(alert.accessory())->valueField()->setText(QStringLiteral("9"));
        QTest::mouseClick(alert.buttonTitled("Cancel"), Qt::LeftButton);
    });
    EXPECT_FALSE(dialogs.askForPermissions({QStringLiteral("www"), 1, 0755, true}).has_value());
}

} // namespace zorviftp_permissions_tests
