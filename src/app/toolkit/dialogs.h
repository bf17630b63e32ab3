// The one door for every modal question the shell asks. Three questions are primitive: an alert (title,
// informative text, style, ordered buttons, an optional accessory widget; the answer is the index of
// the button that closed it), a choice from a list (the saved-connection picker) and the choice of an
// existing file (the import of saved connections). The text prompt,
// the confirmation, the transfer-conflict prompt and the single-button warning are built on the alert
// here, once, with their texts and accessory sizes, so every implementation asks them the same way.
#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

class QWidget;

namespace zorviftp::app {

enum class AlertStyle { Warning, Informational };

// What an alert asks; the Qt dialogs do not care, scripted answers are checked against it.
enum class QuestionKind {
    Alert,
    TextPrompt,
    Confirmation,
    TransferConflict,
    ListChoice,
    FileChoice,
    SecretPrompt,
    Permissions
};

inline constexpr int kNoButton = -1;

struct AlertButton {
    QString title;
    QString symbolName;    // a themed image left of the title (see icons.h); none when empty
    QString fallbackImage; // the fallback image name for symbolName
    bool isCancel = false; // Escape and closing the window press this button

    [[nodiscard]] static AlertButton titled(const QString& title) { return {title, {}, {}, false}; }
    [[nodiscard]] static AlertButton cancel(const QString& title) { return {title, {}, {}, true}; }
    [[nodiscard]] static AlertButton withImage(const QString& title, const QString& symbolName,
                                               const QString& fallbackImage, bool isCancel = false) {
        return {title, symbolName, fallbackImage, isCancel};
    }
};

struct AlertRequest {
    QuestionKind kind = QuestionKind::Alert;
    AlertStyle style = AlertStyle::Warning;
    QString title;   // the alert's message text
    QString message; // its informative text
    bool showsAppIcon = true;
    std::vector<AlertButton> buttons; // in order; the first is the default button (Return)
    // Shown below the texts while the alert runs and handed back unparented afterwards, so the caller
    // (which keeps ownership) reads what the user entered in it.
    QWidget* accessory = nullptr;
    // Asked before a button other than the cancel button closes the alert: a text that is not empty
    // keeps the alert open and shows the text below the accessory, for the user to correct the entry.
    std::function<QString(int button)> check;
};

// The saved-connection picker: an alert whose accessory is a list of one-line rows, row 0 selected.
struct ListChoiceRequest {
    AlertRequest alert; // its accessory is ignored: the list is the accessory
    QStringList rows;
};

struct ListChoiceAnswer {
    int button = kNoButton;
    int row = -1; // the row last clicked or moved to; -1 when there is none
};

// An existing file to open.
struct FileChoiceRequest {
    QString title;
    QString startFolder;
    QString nameFilter; // as the file dialog takes it: "Label (*.ext);;All files (*)"
};

struct TextPromptRequest {
    QString title; // "Input" when empty
    QString message;
    QString initialText;
    QString placeholder;
};

// A password, a key's passphrase or the answer to a server's login prompt.
struct SecretPromptRequest {
    QString title;
    QString message;
    bool echo = false; // the answer shows as it is typed (a server prompt that asks for it so)
    // The "Save in the keyring" box: shown only when the answer can be kept for a saved connection;
    // enabled and ticked only when the keyring answers.
    bool offerKeyring = false;
    bool keyringAnswers = false;
};

struct SecretPromptAnswer {
    QString secret; // as typed, not trimmed: blanks may belong to it
    bool saveInKeyring = false;
};

// The permissions of one item, or of several that start from the first one's.
struct PermissionsRequest {
    QString itemName;          // the item named in the question; empty for several items
    int itemCount = 1;         // how many items the answer goes to
    int mode = 0644;           // the twelve mode bits shown at first
    bool offersInside = false; // a folder is among them: offer "Apply to everything inside"
};

struct PermissionsAnswer {
    int mode = 0;
    bool applyInside = false; // the folders' contents too, at every depth
};

// The decision of a transfer conflict, with the values the transfer workflow works with.
enum class ConflictDecision : int { Replace = 0, Skip = 1, Cancel = 2 };

class IDialogs {
public:
    virtual ~IDialogs() = default;

    // Index of the button that closed the alert, or kNoButton when it closed without one.
    [[nodiscard]] virtual int runAlert(const AlertRequest& request) = 0;
    [[nodiscard]] virtual ListChoiceAnswer chooseFromList(const ListChoiceRequest& request) = 0;
    // The chosen file's path; nothing when the dialog was canceled.
    [[nodiscard]] virtual std::optional<QString> chooseFileToOpen(const FileChoiceRequest& request) = 0;

    // Buttons "OK" and "Cancel", a 280 x 24 field holding the initial text and the placeholder. The text
    // entered, trimmed of white space at both ends; nothing when not "OK" or when the result is empty.
    [[nodiscard]] std::optional<QString> promptForText(const TextPromptRequest& request);

    // Warning with "Delete" and "Cancel" (title "Confirm" when empty): true only for "Delete".
    [[nodiscard]] bool confirmAction(const QString& title, const QString& message);

    // Warning with "Replace", "Skip", "Cancel" and the 272 x 20 check box "Remember this decision for
    // next conflict" (wider when the font needs it), initially off (title "Conflict" when empty). Sets
    // *remember (when given) to the box's state; "Replace" is Replace, "Skip" Skip, anything else Cancel.
    [[nodiscard]] ConflictDecision promptTransferConflict(const QString& title, const QString& message,
                                                          bool* remember);

    // Buttons "OK" and "Cancel" and a 280 x 24 field, hidden as typed unless the request echoes, with the
    // keyring box below it when offered. Nothing when not "OK"; an empty answer is an answer.
    [[nodiscard]] std::optional<SecretPromptAnswer> promptForSecret(const SecretPromptRequest& request);

    // "Apply" and "Cancel" with the permissions editor: read, write and execute boxes for the owner, the
    // group and the others, and the octal value (or a symbolic text) kept in step with them. A text that
    // is not a permission keeps the dialog open with a message. Nothing when canceled.
    [[nodiscard]] std::optional<PermissionsAnswer> askForPermissions(const PermissionsRequest& request);

    // A warning with the single button "OK".
    void showWarning(const QString& title, const QString& message);
};

} // namespace zorviftp::app
