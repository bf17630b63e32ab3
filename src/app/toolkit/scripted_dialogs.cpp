// Scripted answers for the dialog interface.
#include "app/toolkit/scripted_dialogs.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QLineEdit>
#include <QThread>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QWidget>

namespace zorviftp::app {
namespace {

// Answers dialog questions from a first-in, first-out queue, without showing a window. The
// shorthand methods build a ScriptedAnswer and pass it to answer(), which queues it. When a
// question arrives it is recorded in asked_ first, then takeAnswerFor() removes the front answer
// and checks it against the question's kind, title and button count. For an alert the answer is
// then applied to the real accessory widgets, and the alert's own check may send the loop back for
// another answer. Mismatches, missing answers and leftovers go through fail().
QString kindName(QuestionKind kind) {
    switch (kind) {
    case QuestionKind::Alert:
        return QStringLiteral("alert");
    case QuestionKind::TextPrompt:
        return QStringLiteral("text prompt");
    case QuestionKind::Confirmation:
        return QStringLiteral("confirmation");
    case QuestionKind::TransferConflict:
        return QStringLiteral("transfer conflict");
    case QuestionKind::ListChoice:
        return QStringLiteral("list choice");
    case QuestionKind::Permissions:
        return QStringLiteral("permissions question");
    case QuestionKind::FileChoice:
        return QStringLiteral("file choice");
    case QuestionKind::SecretPrompt:
        return QStringLiteral("secret prompt");
    }
    // Reached only by a value outside the listed kinds. With no default label, a compiler can warn
    // when a new kind lacks a case.
    return QStringLiteral("question");
}

template <typename Widget> Widget* firstIn(QWidget* accessory) {
    if (accessory == nullptr) {
        return nullptr;
    }
    // findChild() looks at descendants only, so an accessory that is itself the wanted widget has
    // to be tested first.
    if (auto* itself = qobject_cast<Widget*>(accessory)) {
        return itself;
    }
    return accessory->findChild<Widget*>();
}

// Runs before an answer is applied, so the field text and check box state recorded are those the
// user would see on opening.
AskedQuestion describe(const AlertRequest& request) {
    AskedQuestion question;
    question.kind = request.kind;
    question.style = request.style;
    question.title = request.title;
    question.message = request.message;
    for (const AlertButton& button : request.buttons) {
        question.buttons.append(button.title);
    }
    if (auto* field = firstIn<QLineEdit>(request.accessory)) {
        question.fieldText = field->text();
        question.fieldPlaceholder = field->placeholderText();
        // Every echo mode but Normal counts as hidden, including the one that shows nothing at
        // all.
        question.fieldHidesText = field->echoMode() != QLineEdit::Normal;
    }
    if (auto* box = firstIn<QCheckBox>(request.accessory)) {
        question.checkBoxTitle = box->text();
        question.checkBoxEnabled = box->isEnabled();
        question.checkBoxChecked = box->isChecked();
    }
    // Without an application object there is no main thread to compare with, and the question
    // counts as asked on it.
    question.askedOnMainThread = QCoreApplication::instance() == nullptr ||
                                 QThread::currentThread() == QCoreApplication::instance()->thread();
    return question;
}

void applyToAccessory(const ScriptedAnswer& answer, QWidget* accessory) {
    // An unset text leaves the field alone, while a set but empty text clears it.
    if (answer.text) {
        if (auto* field = firstIn<QLineEdit>(accessory)) {
            // setText() does not emit textEdited, so in the permissions editor the boxes do not
            // follow. Its mode() reads the field, so the scripted value still counts.
            field->setText(*answer.text);
        } else if (auto* plain = firstIn<QPlainTextEdit>(accessory)) {
            plain->setPlainText(*answer.text);
        } else if (auto* rich = firstIn<QTextEdit>(accessory)) {
            rich->setPlainText(*answer.text);
        }
    }
    if (answer.checked) {
        if (auto* box = firstIn<QCheckBox>(accessory)) {
            box->setChecked(*answer.checked);
        }
    }
    // Runs last, so it can override what the text and checked steps did. The accessory may be null
    // here, and the callback has to allow for that.
    if (answer.onAccessory) {
        answer.onAccessory(accessory);
    }
}

// An answer to a question of that kind and title (any title when empty), pressing that button.
ScriptedAnswer answerTo(QuestionKind kind, const QString& expectedTitle, int button) {
    ScriptedAnswer next;
    next.kind = kind;
    next.expectedTitle = expectedTitle;
    next.button = button;
    return next;
}

} // namespace

// The failure handler can still be called from here, so whatever it captures must outlive this
// object.
ScriptedDialogs::~ScriptedDialogs() {
    for (const ScriptedAnswer& unused : answers_) {
        fail(QStringLiteral("scripted answer for a %1%2 was never asked for")
                 .arg(kindName(unused.kind), unused.expectedTitle.isEmpty()
                                                 ? QString()
                                                 : QStringLiteral(" \"%1\"").arg(unused.expectedTitle)));
    }
}

ScriptedDialogs& ScriptedDialogs::answer(ScriptedAnswer answer) {
    answers_.push_back(std::move(answer));
    return *this;
}

ScriptedDialogs& ScriptedDialogs::pressButton(int button, const QString& expectedTitle) {
    // The kind is fixed to Alert: a confirmation or another kind of question would reject this
    // answer, so use the matching shorthand.
    return answer(answerTo(QuestionKind::Alert, expectedTitle, button));
}

ScriptedDialogs& ScriptedDialogs::enterText(const QString& text, const QString& expectedTitle) {
    ScriptedAnswer next = answerTo(QuestionKind::TextPrompt, expectedTitle, 0);
    next.text = text;
    return answer(std::move(next));
}

ScriptedDialogs& ScriptedDialogs::cancelTextPrompt(const QString& expectedTitle) {
    return answer(answerTo(QuestionKind::TextPrompt, expectedTitle, 1));
}

ScriptedDialogs& ScriptedDialogs::setPermissions(const QString& value, bool applyInside,
                                                 const QString& expectedTitle) {
    ScriptedAnswer next = answerTo(QuestionKind::Permissions, expectedTitle, 0);
    next.text = value;
    // The permission boxes are check boxes too, so the checked field could set one of them
    // instead. The lookup goes by name for that reason, and applyInside is captured by value
    // because the callback runs long after this call returns.
    next.onAccessory = [applyInside](QWidget* accessory) {
        if (auto* box = accessory != nullptr
                            ? accessory->findChild<QCheckBox*>(QStringLiteral("applyInsideBox"))
                            : nullptr) {
            box->setChecked(applyInside);
        }
    };
    return answer(std::move(next));
}

ScriptedDialogs& ScriptedDialogs::cancelPermissions(const QString& expectedTitle) {
    return answer(answerTo(QuestionKind::Permissions, expectedTitle, 1));
}

ScriptedDialogs& ScriptedDialogs::confirm(bool confirmed, const QString& expectedTitle) {
    return answer(answerTo(QuestionKind::Confirmation, expectedTitle, confirmed ? 0 : 1));
}

ScriptedDialogs& ScriptedDialogs::resolveConflict(ConflictDecision decision, bool remember,
                                                  const QString& expectedTitle) {
    // The decision's numeric value is used as the button index, so the conflict alert's buttons
    // must stand in the order of the ConflictDecision values.
    ScriptedAnswer next = answerTo(QuestionKind::TransferConflict, expectedTitle, static_cast<int>(decision));
    next.checked = remember;
    return answer(std::move(next));
}

ScriptedDialogs& ScriptedDialogs::chooseRow(int button, int row, const QString& expectedTitle) {
    ScriptedAnswer next = answerTo(QuestionKind::ListChoice, expectedTitle, button);
    next.row = row;
    return answer(std::move(next));
}

ScriptedDialogs& ScriptedDialogs::chooseFile(const QString& path, const QString& expectedTitle) {
    // The empty path is still stored as text; button 1 is what makes chooseFileToOpen() return
    // nothing.
    ScriptedAnswer next = answerTo(QuestionKind::FileChoice, expectedTitle, path.isEmpty() ? 1 : 0);
    next.text = path;
    return answer(std::move(next));
}

ScriptedDialogs& ScriptedDialogs::enterSecret(const QString& secret, std::optional<bool> saveInKeyring,
                                              const QString& expectedTitle) {
    ScriptedAnswer next = answerTo(QuestionKind::SecretPrompt, expectedTitle, 0);
    next.text = secret;
    // Left unset, the box keeps the state the prompt gave it.
    next.checked = saveInKeyring;
    return answer(std::move(next));
}

ScriptedDialogs& ScriptedDialogs::cancelSecretPrompt(const QString& expectedTitle) {
    return answer(answerTo(QuestionKind::SecretPrompt, expectedTitle, 1));
}

void ScriptedDialogs::fail(const QString& message) {
    // Recorded before the handler runs, so failures() already contains the message when the
    // handler looks.
    failures_.append(message);
    if (failureHandler_) {
        failureHandler_(message);
    }
}

std::optional<ScriptedAnswer> ScriptedDialogs::takeAnswerFor(const AskedQuestion& question, int buttonCount) {
    const QString asked = QStringLiteral("%1 \"%2\"").arg(kindName(question.kind), question.title);
    if (answers_.empty()) {
        fail(QStringLiteral("unexpected %1: no scripted answer left").arg(asked));
        return std::nullopt;
    }
    ScriptedAnswer next = std::move(answers_.front());
    // The answer is used up even if a test below rejects it. One wrong question therefore costs
    // one answer, and the next question is compared with the one after it.
    answers_.pop_front();
    if (next.kind != question.kind) {
        fail(QStringLiteral("unexpected %1: the next scripted answer is for a %2")
                 .arg(asked, kindName(next.kind)));
        return std::nullopt;
    }
    if (!next.expectedTitle.isEmpty() && next.expectedTitle != question.title) {
        fail(QStringLiteral("unexpected %1: the scripted answer expects \"%2\"")
                 .arg(asked, next.expectedTitle));
        return std::nullopt;
    }
    // With two buttons, 0 and 1 pass and 2 is a failure.
    if (next.button < 0 || next.button >= buttonCount) {
        fail(QStringLiteral("scripted answer presses button %1 of the %2, which has %3")
                 .arg(next.button)
                 .arg(asked)
                 .arg(buttonCount));
        return std::nullopt;
    }
    return next;
}

int ScriptedDialogs::runAlert(const AlertRequest& request) {
    // Recorded before an answer is sought, so a question that nobody scripted still appears in
    // asked().
    asked_.push_back(describe(request));
    auto next = takeAnswerFor(asked_.back(), static_cast<int>(request.buttons.size()));
    if (!next) {
        return kNoButton;
    }
    applyToAccessory(*next, request.accessory);
    // A check that finds fault keeps the alert open, as the real one does: the next answer is for the
    // same alert, with what the user entered still in it.
    const auto pressesCancel = [&request](int button) {
        return button >= 0 && static_cast<std::size_t>(button) < request.buttons.size() &&
               request.buttons[static_cast<std::size_t>(button)].isCancel;
    };
    // Each rejected press takes one more answer from the queue. If the check refuses button 0 and
    // the next answer presses the cancel button, one problem is recorded and the loop ends without
    // checking the cancel. An alert without a check skips the loop.
    while (request.check && !pressesCancel(next->button)) {
        const QString problem = request.check(next->button);
        if (problem.isEmpty()) {
            break;
        }
        asked_.back().problems << problem;
        // The question is the same one, so the follow-up answer must match its kind and title as
        // well.
        next = takeAnswerFor(asked_.back(), static_cast<int>(request.buttons.size()));
        if (!next) {
            return kNoButton;
        }
        applyToAccessory(*next, request.accessory);
    }
    return next->button;
}

ListChoiceAnswer ScriptedDialogs::chooseFromList(const ListChoiceRequest& request) {
    AlertRequest alert = request.alert;
    alert.kind = QuestionKind::ListChoice;
    // No table is built here, so the accessory is cleared and the rows are recorded as plain text
    // instead.
    alert.accessory = nullptr;
    AskedQuestion question = describe(alert);
    question.rows = request.rows;
    asked_.push_back(std::move(question));
    const auto next = takeAnswerFor(asked_.back(), static_cast<int>(alert.buttons.size()));
    if (!next) {
        return {};
    }
    return {next->button, next->row};
}

std::optional<QString> ScriptedDialogs::chooseFileToOpen(const FileChoiceRequest& request) {
    AskedQuestion question;
    question.kind = QuestionKind::FileChoice;
    question.title = request.title;
    // AskedQuestion has no field for a folder, so a test finds the start folder in message.
    question.message = request.startFolder;
    question.buttons = {QStringLiteral("Open"), QStringLiteral("Cancel")};
    asked_.push_back(std::move(question));
    // The 2 must match the number of button titles listed above.
    const auto next = takeAnswerFor(asked_.back(), 2);
    // A failed match, a press on Cancel and an answer without a path all look like a cancelled
    // choice to the caller.
    if (!next || next->button != 0 || !next->text) {
        return std::nullopt;
    }
    return *next->text;
}

} // namespace zorviftp::app
