// Dialogs for tests: every question is answered from a queue of scripted answers and recorded. A
// question with no answer left, or one the next answer was not meant for, is a failure: it is recorded,
// reported to the failure handler (a test passes one that fails the test) and answered as a cancel.
// Answers still queued when the object goes away are reported the same way.
#pragma once

#include "app/toolkit/dialogs.h"

#include <QString>
#include <QStringList>

#include <deque>
#include <functional>
#include <optional>
#include <vector>

namespace zorviftp::app {

struct ScriptedAnswer {
    QuestionKind kind = QuestionKind::Alert; // the kind of question it answers
    QString expectedTitle;                   // when not empty, the question's title must be this
    int button = 0;                          // index of the button pressed
    // typed into the accessory's first line edit, or else its first text editor; a file choice's path
    std::optional<QString> text;
    std::optional<bool> checked;                         // the state given to the accessory's first check box
    int row = 0;                                         // the row chosen in a list choice
    std::function<void(QWidget* accessory)> onAccessory; // anything else to do with the accessory first
};

// One question as it was asked.
struct AskedQuestion {
    QuestionKind kind = QuestionKind::Alert;
    AlertStyle style = AlertStyle::Warning;
    QString title;
    QString message;
    QStringList buttons;
    QString fieldText;           // a text prompt's initial text
    QString fieldPlaceholder;    // and its placeholder
    QStringList rows;            // a list choice's rows
    bool fieldHidesText = false; // the field shows dots for what is typed (a secret prompt's)
    // The accessory's first check box, when it has one: its title, and whether it is enabled and ticked.
    QString checkBoxTitle;
    bool checkBoxEnabled = false;
    bool checkBoxChecked = false;
    bool askedOnMainThread = true; // the question ran on the application's thread
    QStringList problems;          // what the alert's check said each time it kept the alert open
};

class ScriptedDialogs final : public IDialogs {
public:
    ScriptedDialogs() = default;
    ~ScriptedDialogs() override;
    ScriptedDialogs(const ScriptedDialogs&) = delete;
    ScriptedDialogs& operator=(const ScriptedDialogs&) = delete;

    ScriptedDialogs& answer(ScriptedAnswer answer);
    // Shorthands for the common questions.
    ScriptedDialogs& pressButton(int button, const QString& expectedTitle = {});
    ScriptedDialogs& enterText(const QString& text, const QString& expectedTitle = {});
    ScriptedDialogs& cancelTextPrompt(const QString& expectedTitle = {});
    ScriptedDialogs& confirm(bool confirmed, const QString& expectedTitle = {});
    // The permissions question: `value` typed into its value field, the "Apply to everything inside" box
    // set to `applyInside` when there is one, then "Apply"; or "Cancel".
    ScriptedDialogs& setPermissions(const QString& value, bool applyInside = false,
                                    const QString& expectedTitle = {});
    ScriptedDialogs& cancelPermissions(const QString& expectedTitle = {});
    ScriptedDialogs& resolveConflict(ConflictDecision decision, bool remember,
                                     const QString& expectedTitle = {});
    ScriptedDialogs& chooseRow(int button, int row, const QString& expectedTitle = {});
    // A file choice that picks the path (button 0), or is canceled (an empty path, button 1).
    ScriptedDialogs& chooseFile(const QString& path, const QString& expectedTitle = {});
    // A secret prompt answered with the text, the keyring box set to `saveInKeyring` when it has one
    // (button 0), or canceled (button 1).
    ScriptedDialogs& enterSecret(const QString& secret, std::optional<bool> saveInKeyring = std::nullopt,
                                 const QString& expectedTitle = {});
    ScriptedDialogs& cancelSecretPrompt(const QString& expectedTitle = {});

    void setFailureHandler(std::function<void(const QString&)> handler) {
        failureHandler_ = std::move(handler);
    }

    [[nodiscard]] const std::vector<AskedQuestion>& asked() const { return asked_; }
    [[nodiscard]] const QStringList& failures() const { return failures_; }
    [[nodiscard]] std::size_t pendingAnswerCount() const { return answers_.size(); }

    [[nodiscard]] int runAlert(const AlertRequest& request) override;
    [[nodiscard]] ListChoiceAnswer chooseFromList(const ListChoiceRequest& request) override;
    [[nodiscard]] std::optional<QString> chooseFileToOpen(const FileChoiceRequest& request) override;

private:
    // The next answer when it fits the question; otherwise records the failure and gives nothing.
    std::optional<ScriptedAnswer> takeAnswerFor(const AskedQuestion& question, int buttonCount);
    void fail(const QString& message);

    std::deque<ScriptedAnswer> answers_;
    std::vector<AskedQuestion> asked_;
    QStringList failures_;
    std::function<void(const QString&)> failureHandler_;
};

} // namespace zorviftp::app
