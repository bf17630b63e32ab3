// The shortcut list and its dialog.
#include "app/shell/shortcuts_help.h"

#include "app/toolkit/dialogs.h"

#include <QAction>
#include <QGridLayout>
#include <QKeySequence>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QWidget>

namespace zorviftp::app::detail {
namespace {

// The keys the file panes answer to themselves, where the keyboard focus is in a pane.
const std::vector<ShortcutRow>& paneKeys() {
    // Written by hand, unlike the menu rows, which are read from the live menus. A change to the
    // panes' key handling has to be repeated here or the help goes out of date.
    static const std::vector<ShortcutRow> keys = {
        {QStringLiteral("Return"), QStringLiteral("Open the selected folder, or transfer the selected file")},
        {QStringLiteral("Backspace or Alt+Up"), QStringLiteral("Go to the enclosing folder")},
        {QStringLiteral("Alt+Left / Alt+Right"), QStringLiteral("Go back / forward in the folder history")},
        {QStringLiteral("Delete"), QStringLiteral("Delete the selected items")},
        {QStringLiteral("F2"), QStringLiteral("Rename the selected item")},
        {QStringLiteral("F5 or Ctrl+R"), QStringLiteral("Refresh the panes")},
        {QStringLiteral("Ctrl+A"), QStringLiteral("Select everything in the pane")},
        {QStringLiteral("Tab"), QStringLiteral("Move between the local and the remote pane")},
    };
    return keys;
}

// Takes the text by value because remove edits it in place; the action or menu keeps its mnemonic.
// "&File" becomes "File".
QString withoutMnemonic(QString text) {
    return text.remove(u'&');
}

} // namespace

// Starts from a copy of the pane keys, so appending menu rows leaves the shared static list
// unchanged. The shortcuts are read at each call, so the rows reflect the menus as they are then.
// A null bar gives the pane keys alone.
std::vector<ShortcutRow> keyboardShortcutRows(const QMenuBar* bar) {
    std::vector<ShortcutRow> rows = paneKeys();
    if (bar == nullptr) {
        return rows;
    }
    for (const QAction* menuAction : bar->actions()) {
        const QMenu* menu = menuAction->menu();
        // An action placed directly on the bar has no menu to look through.
        if (menu == nullptr) {
            continue;
        }
        for (const QAction* item : menu->actions()) {
            const QKeySequence keys = item->shortcut();
            if (item->isSeparator() || keys.isEmpty()) {
                continue;
            }
            // NativeText spells the keys as the platform shows them. A menu "&Edit" with an item
            // "&Preferences..." on Ctrl+, gives the row "Ctrl+," and "Edit > Preferences...".
            rows.emplace_back(keys.toString(QKeySequence::NativeText), withoutMnemonic(menu->title()) +
                                                                           QStringLiteral(" > ") +
                                                                           withoutMnemonic(item->text()));
        }
    }
    return rows;
}

// The list lives on the stack and owns its grid and labels. The alert only borrows it, so runAlert
// must be finished with the widget when it returns and must not delete it.
void showKeyboardShortcuts(IDialogs& dialogs, const QMenuBar* bar) {
    QWidget list;
    list.setObjectName(QStringLiteral("keyboardShortcutList"));
    auto* grid = new QGridLayout(&list);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(18);
    grid->setVerticalSpacing(4);
    int row = 0;
    for (const auto& [keys, meaning] : keyboardShortcutRows(bar)) {
        auto* keyLabel = new QLabel(keys, &list);
        // font() gives the label's current font, so a copy is made bold and set back; family and
        // size stay as they were.
        QFont bold = keyLabel->font();
        bold.setBold(true);
        keyLabel->setFont(bold);
        keyLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
        grid->addWidget(keyLabel, row, 0, Qt::AlignLeft | Qt::AlignTop);
        grid->addWidget(new QLabel(meaning, &list), row, 1, Qt::AlignLeft | Qt::AlignTop);
        ++row;
    }
    // The size is fixed only after all rows are in, since it comes from the finished grid. It
    // keeps the dialog from squeezing the rows together.
    list.adjustSize();
    list.setFixedSize(list.sizeHint());

    AlertRequest alert;
    alert.kind = QuestionKind::Alert;
    alert.style = AlertStyle::Informational;
    alert.title = QStringLiteral("Keyboard Shortcuts");
    alert.message = QStringLiteral("In a file pane, and anywhere in the window for the menu items.");
    alert.buttons = {AlertButton::cancel(QStringLiteral("Close"))};
    alert.accessory = &list;
    (void)dialogs.runAlert(alert);
}

} // namespace zorviftp::app::detail
