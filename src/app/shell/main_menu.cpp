// The menu bar and the Edit commands that follow the keyboard focus.
#include "app/shell/main_menu.h"

#include <QAction>
#include <QApplication>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>
#include <QMetaObject>

namespace zorviftp::app::detail {
namespace {

// Builds the menu bar and returns its actions in MainMenuItems for the shell to connect; only the
// Edit commands from Undo to Select All are wired here. Each of those carries a slot name, and
// when triggered it passes the name to sendEditCommand, which climbs from the focused widget
// through its parents and invokes the first match. The target is looked up at each trigger, so the
// menu holds no pointer to any editor.
QAction* addItem(QMenu* menu, const QString& title, const QKeySequence& shortcut = {}) {
    QAction* action = menu->addAction(title);
    if (!shortcut.isEmpty()) {
        action->setShortcut(shortcut);
        // The window's shortcuts work wherever the focus is inside it, like key equivalents of a menu.
        action->setShortcutContext(Qt::WindowShortcut);
    }
    return action;
}

QKeySequence command(Qt::Key key) {
    // On macOS Qt maps CTRL to the Command key, so the same sequence serves both conventions.
    return QKeySequence(Qt::CTRL | key);
}

QKeySequence shiftCommand(Qt::Key key) {
    return QKeySequence(Qt::CTRL | Qt::SHIFT | key);
}

QAction* addEditItem(QMenu* menu, const QString& title, const QKeySequence& shortcut, const char* slotName) {
    QAction* action = addItem(menu, title, shortcut);
    // The lambda keeps the bare pointer, so slotName must outlive the action; the string literals
    // passed by buildMainMenu do.
    QObject::connect(action, &QAction::triggered, action, [slotName] { (void)sendEditCommand(slotName); });
    return action;
}

bool hasSlot(const QObject* object, const char* slotName) {
    // The meta-object is searched by full signature, so "undo" is looked up as "undo()" and a
    // method that needs arguments does not match. Inherited methods are found too, which covers
    // subclasses of Qt's editors.
    const QByteArray signature = QByteArray(slotName) + "()";
    return object->metaObject()->indexOfMethod(signature.constData()) >= 0;
}

} // namespace

// The bar must not be null. The menus and actions belong to it, so the returned pointers are valid
// only as long as it lives.
MainMenuItems buildMainMenu(QMenuBar* bar) {
    MainMenuItems items;
    items.fileMenu = bar->addMenu(QStringLiteral("File"));
    items.editMenu = bar->addMenu(QStringLiteral("Edit"));
    items.viewMenu = bar->addMenu(QStringLiteral("View"));
    items.connectionMenu = bar->addMenu(QStringLiteral("Connection"));
    items.transferMenu = bar->addMenu(QStringLiteral("Transfer"));
    items.helpMenu = bar->addMenu(QStringLiteral("Help"));

    items.openLocalFolder = addItem(items.fileMenu, QStringLiteral("Open Local Folder"), command(Qt::Key_O));
    items.saveConnection = addItem(items.fileMenu, QStringLiteral("Save Connection"), command(Qt::Key_S));
    items.openSavedConnection =
        addItem(items.fileMenu, QStringLiteral("Open Saved Connection"), shiftCommand(Qt::Key_O));
    items.importConnections = addItem(items.fileMenu, QStringLiteral("Import Connections..."));
    items.fileMenu->addSeparator();
    items.refreshPanes = addItem(items.fileMenu, QStringLiteral("Refresh Panes"), command(Qt::Key_R));
    items.fileMenu->addSeparator();
    items.quit = addItem(items.fileMenu, QStringLiteral("Quit"), command(Qt::Key_Q));
    // An explicit role lets macOS move the item to the application menu without Qt guessing from
    // its title.
    items.quit->setMenuRole(QAction::QuitRole);

    items.undo = addEditItem(items.editMenu, QStringLiteral("Undo"), command(Qt::Key_Z), "undo");
    items.redo = addEditItem(items.editMenu, QStringLiteral("Redo"), shiftCommand(Qt::Key_Z), "redo");
    items.editMenu->addSeparator();
    items.cut = addEditItem(items.editMenu, QStringLiteral("Cut"), command(Qt::Key_X), "cut");
    // With the log's text view focused, for example, this reaches QPlainTextEdit::copy() at the
    // first step of the climb.
    items.copy = addEditItem(items.editMenu, QStringLiteral("Copy"), command(Qt::Key_C), "copy");
    items.paste = addEditItem(items.editMenu, QStringLiteral("Paste"), command(Qt::Key_V), "paste");
    items.selectAll =
        addEditItem(items.editMenu, QStringLiteral("Select All"), command(Qt::Key_A), "selectAll");
    items.editMenu->addSeparator();
    // The desktop's preferences key where it has one, Ctrl+, everywhere.
    QList<QKeySequence> preferenceKeys = QKeySequence::keyBindings(QKeySequence::Preferences);
    // The platform's list can be empty, and this step ensures that first() below has an element.
    // An empty list becomes just Ctrl+comma; a list that already holds it keeps its order and
    // gains no duplicate.
    if (!preferenceKeys.contains(command(Qt::Key_Comma))) {
        preferenceKeys.prepend(command(Qt::Key_Comma));
    }
    items.preferences = addItem(items.editMenu, QStringLiteral("Preferences..."), preferenceKeys.first());
    // Replaces the single shortcut set by addItem with the whole list; the window-wide context set
    // there stays.
    items.preferences->setShortcuts(preferenceKeys);
    items.preferences->setMenuRole(QAction::PreferencesRole);

    // The shell connects these to the parts they show; the log starts hidden, the queue shown.
    items.showLog = addItem(items.viewMenu, QStringLiteral("Log"));
    items.showLog->setCheckable(true);
    // The check states are set before the actions are handed out, so no toggled handler hears
    // them; the parts shown must start in the same state.
    items.showLog->setChecked(false);
    items.showTransferQueue = addItem(items.viewMenu, QStringLiteral("Transfer Queue"));
    items.showTransferQueue->setCheckable(true);
    items.showTransferQueue->setChecked(true);

    // Shift keeps this apart from Copy on Ctrl+C. Two active actions with one shortcut in the same
    // window are ambiguous to Qt, and neither would be triggered.
    items.connect = addItem(items.connectionMenu, QStringLiteral("Connect"), shiftCommand(Qt::Key_C));
    items.disconnect = addItem(items.connectionMenu, QStringLiteral("Disconnect"), shiftCommand(Qt::Key_D));

    items.upload = addItem(items.transferMenu, QStringLiteral("Upload"), command(Qt::Key_U));
    items.download = addItem(items.transferMenu, QStringLiteral("Download"), shiftCommand(Qt::Key_U));

    // Added after Log and Transfer Queue, so it stands third in the View menu. A checkable action
    // starts unchecked.
    items.showHiddenFiles = addItem(items.viewMenu, QStringLiteral("Show Hidden Files"), command(Qt::Key_H));
    items.showHiddenFiles->setCheckable(true);
    items.keyboardShortcuts = addItem(items.helpMenu, QStringLiteral("Keyboard Shortcuts"));
    items.reportBug = addItem(items.helpMenu, QStringLiteral("Report Bug..."));
    items.helpMenu->addSeparator();
    items.about = addItem(items.helpMenu, QStringLiteral("About ZorviFtp"));
    items.about->setMenuRole(QAction::AboutRole);
    return items;
}

bool sendEditCommand(const char* slotName) {
    // Without a focused widget the loop does not run and the result is false.
    for (QObject* responder = QApplication::focusWidget(); responder != nullptr;
         responder = responder->parent()) {
        // Asking first avoids the warning that invokeMethod prints for a missing method. The
        // nearest match ends the search, even if its invocation fails, so an outer widget does not
        // get a command meant for an inner one.
        if (hasSlot(responder, slotName)) {
            return QMetaObject::invokeMethod(responder, slotName);
        }
    }
    return false;
}

} // namespace zorviftp::app::detail
