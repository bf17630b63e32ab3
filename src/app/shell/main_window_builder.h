// The main window of the application, built control by control: the menu bar, the connection header and
// form, the button row, the status banner, the two panes with the centre gutter, and the transfer area.
// buildMainWindow does everything start-up does except the splash and the event loop, so tests build the
// real window with the real controller and drive it without running the application.
#pragma once

#include <QPointer>

#include <memory>

class QAction;
class QApplication;
class QFrame;
class QLabel;
class QMainWindow;
class QMenu;
class QPushButton;
class QSplitter;
class QWidget;

namespace zorviftp::app {

class ZorviFilePaneController;
class ZorviFtpShellController;
class ZorviPaneOverlayView;
class ZorviPaneSplitView;

namespace detail {
class SessionLogPanel;
}

// The menus of the menu bar and their items.
struct MainMenuItems {
    QMenu* fileMenu = nullptr;
    QMenu* editMenu = nullptr;
    QMenu* viewMenu = nullptr;
    QMenu* connectionMenu = nullptr;
    QMenu* transferMenu = nullptr;
    QMenu* helpMenu = nullptr;

    QAction* about = nullptr;
    QAction* quit = nullptr;
    QAction* openLocalFolder = nullptr;
    QAction* saveConnection = nullptr;
    QAction* openSavedConnection = nullptr;
    QAction* importConnections = nullptr;
    QAction* refreshPanes = nullptr;
    QAction* undo = nullptr;
    QAction* redo = nullptr;
    QAction* cut = nullptr;
    QAction* copy = nullptr;
    QAction* paste = nullptr;
    QAction* selectAll = nullptr;
    QAction* preferences = nullptr; // Edit > Preferences..., Ctrl+,
    QAction* connect = nullptr;
    QAction* disconnect = nullptr;
    QAction* upload = nullptr;
    QAction* download = nullptr;
    QAction* showHiddenFiles = nullptr; // checkable
    // View: checkable items that show or hide the log panel and the transfer queue.
    QAction* showLog = nullptr;
    QAction* showTransferQueue = nullptr;
    // Help
    QAction* keyboardShortcuts = nullptr;
    QAction* reportBug = nullptr;
};

// The main window and the parts of it that are not controller properties. The window owns every widget;
// the pane controllers are children of the controller.
struct ShellWindow {
    std::unique_ptr<QMainWindow> window;
    MainMenuItems menu;

    QWidget* content = nullptr; // the window's content area (its central widget)
    QLabel* connectionTitle = nullptr;
    QSplitter* workSplit = nullptr;
    ZorviPaneSplitView* paneSplit = nullptr;
    QWidget* leftContainer = nullptr;
    QWidget* rightContainer = nullptr;
    ZorviPaneOverlayView* centerGutter = nullptr;
    QPushButton* centerUploadButton = nullptr;
    QPushButton* centerDownloadButton = nullptr;
    QFrame* transferArea = nullptr;
    QLabel* queueTitle = nullptr;
    detail::SessionLogPanel* logPanel = nullptr; // the session's log, below the queue; hidden at first
};

// The window's content size when it opens and the smallest one it can be resized to.
inline constexpr int kMainWindowWidth = 1360;
inline constexpr int kMainWindowHeight = 740;
inline constexpr int kMainWindowMinimumWidth = 840;
inline constexpr int kMainWindowMinimumHeight = 520;

// The application object as the shell wants it: names "ZorviFtp" (where settings live), the desktop entry
// "zorviftp", the application icon and the dark appearance.
void prepareApplication(QApplication& application);

// Builds the menus and the main window (not shown), creates both panes, hands every control to the
// controller, makes the controller the window's delegate, and makes the start-up calls in their order:
// restoreLastLocalPanePath, loadLastUsedConnectionIntoForm, then (layout active) refreshControlState,
// refreshSession and protocolSelectionDidChange. The divider placement is queued for the next turn of
// the event loop.
[[nodiscard]] ShellWindow buildMainWindow(ZorviFtpShellController& controller);

} // namespace zorviftp::app
