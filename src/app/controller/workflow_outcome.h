// WorkflowOutcome: what a workflow of the shell controller ended with, as a value. The controller's one
// presenter (presentOutcome) refreshes what the outcome asks for, then writes the status banner and
// closes the connection pop-up; no workflow writes the banner itself.
#pragma once

#include <QString>

#include <optional>
#include <utility>

namespace zorviftp::app {

// How the banner marks an outcome: a check mark for Success, an information mark for Information and a
// warning sign for Warning and Error. Only Error takes the banner's error look.
enum class OutcomeKind { Success, Information, Warning, Error };

struct WorkflowOutcome {
    QString text;
    OutcomeKind kind{OutcomeKind::Information};
    // Listed again, quietly, before the banner shows the text.
    bool refreshLocalPane{false};
    bool refreshRemotePane{false};
    bool refreshQueue{false};
    // The pop-up's closing message when it differs from the banner's text (a null text: the same).
    QString popupText;
    // Whether the pop-up closes as a success when that differs from the kind.
    std::optional<bool> popupSuccess;

    [[nodiscard]] bool isError() const { return kind == OutcomeKind::Error; }
    [[nodiscard]] QString popupMessage() const { return popupText.isNull() ? text : popupText; }
    [[nodiscard]] bool popupClosesAsSuccess() const { return popupSuccess.value_or(!isError()); }

    [[nodiscard]] static WorkflowOutcome of(QString text, OutcomeKind kind) {
        WorkflowOutcome outcome;
        outcome.text = std::move(text);
        outcome.kind = kind;
        return outcome;
    }
    [[nodiscard]] static WorkflowOutcome success(QString text) {
        return of(std::move(text), OutcomeKind::Success);
    }
    [[nodiscard]] static WorkflowOutcome information(QString text) {
        return of(std::move(text), OutcomeKind::Information);
    }
    [[nodiscard]] static WorkflowOutcome warning(QString text) {
        return of(std::move(text), OutcomeKind::Warning);
    }
    [[nodiscard]] static WorkflowOutcome error(QString text) {
        return of(std::move(text), OutcomeKind::Error);
    }
    // The kind of the older "text, isError" callers.
    [[nodiscard]] static WorkflowOutcome fromErrorFlag(QString text, bool isError) {
        return isError ? error(std::move(text)) : success(std::move(text));
    }

    [[nodiscard]] WorkflowOutcome refreshingLocalPane() && {
        refreshLocalPane = true;
        return std::move(*this);
    }
    [[nodiscard]] WorkflowOutcome refreshingRemotePane() && {
        refreshRemotePane = true;
        return std::move(*this);
    }
    [[nodiscard]] WorkflowOutcome refreshingQueue() && {
        refreshQueue = true;
        return std::move(*this);
    }
    [[nodiscard]] WorkflowOutcome closingPopupWith(QString message, bool asSuccess) && {
        popupText = std::move(message);
        popupSuccess = asSuccess;
        return std::move(*this);
    }
};

} // namespace zorviftp::app
