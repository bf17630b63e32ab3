// The workflow questions built on the alert.
#include "app/toolkit/dialogs.h"

#include "app/toolkit/permissions_editor.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QVBoxLayout>
#include <QWidget>

namespace zorviftp::app {
namespace {

// Builds the text, secret, confirmation, conflict, permissions and warning questions as alert
// requests and leaves showing them to the virtual runAlert. A question with an entry widget
// creates it as a local, lends the alert a pointer and reads the widget once runAlert has
// returned. Button indexes follow the order of the buttons list, so that order and the comparisons
// with the result have to change together.
QString orDefault(const QString& text, const char* fallback) {
    return text.isEmpty() ? QString::fromUtf8(fallback) : text;
}

// A question answered in its accessory, with OK and Cancel.
AlertRequest promptAlert(QuestionKind kind, const QString& title, const QString& message,
                         QWidget* accessory) {
    AlertRequest alert;
    alert.kind = kind;
    alert.title = title;
    alert.message = message;
    alert.buttons = {AlertButton::titled(QStringLiteral("OK")),
                     AlertButton::cancel(QStringLiteral("Cancel"))};
    alert.accessory = accessory;
    return alert;
}

} // namespace

std::optional<QString> IDialogs::promptForText(const TextPromptRequest& request) {
    // Lives on the stack, so runAlert must hand it back unparented: a parent still holding it
    // would try to delete it.
    QLineEdit field;
    field.setFixedSize(280, 24);
    field.setText(request.initialText);
    field.setPlaceholderText(request.placeholder);

    if (runAlert(promptAlert(QuestionKind::TextPrompt, orDefault(request.title, "Input"), request.message,
                             &field)) != 0) {
        return std::nullopt;
    }
    // "  docs " gives "docs", while blanks alone give nothing, which the caller cannot tell from
    // Cancel.
    const QString entered = field.text().trimmed();
    if (entered.isEmpty()) {
        return std::nullopt;
    }
    return entered;
}

std::optional<SecretPromptAnswer> IDialogs::promptForSecret(const SecretPromptRequest& request) {
    QWidget accessory;
    // The layout, field and box belong to the accessory and are destroyed with it on return, so
    // the answer has to be copied out before then.
    auto* layout = new QVBoxLayout(&accessory);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    auto* field = new QLineEdit(&accessory);
    field->setFixedSize(280, 24);
    field->setEchoMode(request.echo ? QLineEdit::Normal : QLineEdit::Password);
    layout->addWidget(field);
    // Stays null when the box is not offered; the answer below tests for that.
    QCheckBox* keyringBox = nullptr;
    if (request.offerKeyring) {
        keyringBox = new QCheckBox(QStringLiteral("Save in the keyring"), &accessory);
        keyringBox->setChecked(request.keyringAnswers);
        keyringBox->setEnabled(request.keyringAnswers);
        if (!request.keyringAnswers) {
            keyringBox->setToolTip(QStringLiteral("No system keyring answers."));
        }
        layout->addWidget(keyringBox);
    }
    field->setFocus();

    if (runAlert(promptAlert(QuestionKind::SecretPrompt, orDefault(request.title, "Password"),
                             request.message, &accessory)) != 0) {
        return std::nullopt;
    }
    // Saving needs a box that was offered, is enabled and is ticked; a box disabled for lack of a
    // keyring never counts.
    return SecretPromptAnswer{field->text(),
                              keyringBox != nullptr && keyringBox->isEnabled() && keyringBox->isChecked()};
}

bool IDialogs::confirmAction(const QString& title, const QString& message) {
    AlertRequest alert;
    alert.kind = QuestionKind::Confirmation;
    alert.title = orDefault(title, "Confirm");
    alert.message = message;
    alert.buttons = {AlertButton::titled(QStringLiteral("Delete")),
                     AlertButton::cancel(QStringLiteral("Cancel"))};
    // Cancel (1) and kNoButton (-1) both give false.
    return runAlert(alert) == 0;
}

ConflictDecision IDialogs::promptTransferConflict(const QString& title, const QString& message,
                                                  bool* remember) {
    QCheckBox rememberBox(QStringLiteral("Remember this decision for next conflict"));
    // 272 points hold the title in the layout's own font; a wider system font gets the width it needs.
    rememberBox.setFixedSize(qMax(272, rememberBox.sizeHint().width()), 20);
    rememberBox.setChecked(false);

    AlertRequest alert;
    alert.kind = QuestionKind::TransferConflict;
    alert.title = orDefault(title, "Conflict");
    alert.message = message;
    alert.buttons = {AlertButton::titled(QStringLiteral("Replace")),
                     AlertButton::titled(QStringLiteral("Skip")),
                     AlertButton::cancel(QStringLiteral("Cancel"))};
    alert.accessory = &rememberBox;
    const int button = runAlert(alert);
    // Written for every outcome, Cancel included, so the caller has to look at the decision too.
    if (remember != nullptr) {
        *remember = rememberBox.isChecked();
    }
    // The default case takes both the Cancel button (2) and kNoButton (-1), so an alert that
    // closes without a button never replaces a file.
    switch (button) {
    case 0:
        return ConflictDecision::Replace;
    case 1:
        return ConflictDecision::Skip;
    default:
        return ConflictDecision::Cancel;
    }
}

std::optional<PermissionsAnswer> IDialogs::askForPermissions(const PermissionsRequest& request) {
    ZorviPermissionsEditor editor(request.mode, request.offersInside);

    AlertRequest alert;
    alert.kind = QuestionKind::Permissions;
    alert.style = AlertStyle::Informational;
    alert.title = QStringLiteral("Change Permissions");
    // The name is used only for a single named item; a count of 3 gives "Permissions of the 3
    // selected items."
    alert.message = request.itemCount == 1 && !request.itemName.isEmpty()
                        ? QStringLiteral("Permissions of \"%1\".").arg(request.itemName)
                        : QStringLiteral("Permissions of the %1 selected items.").arg(request.itemCount);
    alert.buttons = {AlertButton::titled(QStringLiteral("Apply")),
                     AlertButton::cancel(QStringLiteral("Cancel"))};
    alert.accessory = &editor;
    // An empty text lets the alert close. Capturing the editor by reference works because it is
    // declared before the alert and so outlives this function object.
    alert.check = [&editor](int /*button*/) {
        return editor.mode() ? QString()
                             : QStringLiteral("\"%1\" is not a permission value. Use octal (644) or symbolic "
                                              "(rwxr-xr-x).")
                                   .arg(editor.valueField()->text());
    };
    if (runAlert(alert) != 0) {
        return std::nullopt;
    }
    // Read again because calling check is up to the runAlert implementation; a 0 returned without
    // it could arrive with an entry that has no mode.
    const std::optional<int> mode = editor.mode();
    if (!mode) {
        return std::nullopt;
    }
    return PermissionsAnswer{*mode, editor.applyInside()};
}

void IDialogs::showWarning(const QString& title, const QString& message) {
    AlertRequest alert;
    alert.title = title;
    alert.message = message;
    // As the cancel button, the only button also answers Escape and closing the window. Kind and
    // style keep their defaults, Alert and Warning.
    alert.buttons = {AlertButton::cancel(QStringLiteral("OK"))};
    (void)runAlert(alert);
}

} // namespace zorviftp::app
