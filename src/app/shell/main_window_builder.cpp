// Builds the main window's content from the top down: header, connection form, button row, status
// banner, the work split (panes over the transfer area), the centre gutter over the panes, and the four
// transfer path holders that carry state without being shown. Sizes are in layout points, which are
// device-independent pixels here.
#include "app/shell/main_window_builder.h"

#include "app/controller/shell_controller.h"
#include "app/panes/file_pane_controller.h"
#include "app/panes/pane_views.h"
#include "app/shell/log_panel.h"
#include "app/shell/main_menu.h"
#include "app/shell/queue_table_controls.h"
#include "app/shell/shell_widgets.h"
#include "app/shell/window_parts.h"
#include "app/shell/window_wiring.h"
#include "app/toolkit/appearance.h"
#include "app/toolkit/button_styles.h"
#include "app/toolkit/icons.h"
#include "app/toolkit/qt_dialogs.h"

#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QSplitter>
#include <QTableView>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace zorviftp::app {
namespace {

// Assembles the widget tree of the main window and shares it between two holders: the returned
// ShellWindow, which owns the window, and the controller, which gets plain pointers to the
// controls. MainWindowBuilder makes the window and the panes first, because the later steps parent
// widgets to the content and place the panes' views. Each step stores its widgets in members, and
// the hand-over copies them to the controller before actions are wired and the initial state is
// loaded. The divider is placed later, from the event loop, when the builder no longer exists, so
// callbacks must not capture it. RowBuilder and the small make and style helpers serve all the
// rows.
constexpr int kOuterMargin = 14;
// Used in both directions: the least width of each pane container and the least height of the
// split that holds them.
constexpr int kPaneMinimum = 220;
// Left free on the side of each pane that faces the divider, so 2 x 18 = 36 points plus the
// splitter handle lie between the panes for the arrow buttons.
constexpr int kPaneInset = 18;
// Also the least height of the session log panel, which shares the lower part of the work split.
constexpr int kTransferAreaMinimumHeight = 140;
constexpr int kTransferAreaHeight = 260;
// A minimum, not a fixed height. The gap under the banner is worked out from it too, so changing
// it moves the start of the work area.
constexpr int kStatusBannerHeight = 40;
// Above and below the banner's text when it takes more than the usual height.
constexpr int kStatusBannerTextMargin = 6;
constexpr int kQueueRowHeight = 24;

// These colours are set up during static initialisation, normally before a QApplication exists, so
// anything added here must not need one.
const QColor kLightGrey = grey(0.82);
const QColor kDisconnectedText(255, 135, 135);
const QColor kQueueSummaryColor = QColor::fromRgbF(0.4, 0.82, 1.0);

// Labels draw with WindowText and input widgets with Text, so both roles are set. Without a colour
// group the call covers the active, inactive and disabled states, so the colour does not fade when
// the widget is disabled.
void setTextColor(QWidget* widget, const QColor& color) {
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, color);
    palette.setColor(QPalette::Text, color);
    widget->setPalette(palette);
}

// The parent may be null when the label goes into a row, because RowBuilder::add gives it one.
QLabel* makeLabel(const QString& text, QWidget* parent, const QFont& font = systemFont(13),
                  const QColor& color = kLightGrey) {
    auto* label = new QLabel(text, parent);
    label->setFont(font);
    // The mouse cannot select the text, so the labels behave as plain captions.
    label->setTextInteractionFlags(Qt::NoTextInteraction);
    setTextColor(label, color);
    return label;
}

// Inputs: dark fill, near-white text, the style's rounded frame.
void styleInput(QWidget* input) {
    // Base and Text serve line edits, while Button and ButtonText serve the combo box, so one
    // helper suits both kinds of input. It also sets the font, so it must run before a width is
    // measured from the size hint.
    QPalette palette = input->palette();
    palette.setColor(QPalette::Base, grey(0.19));
    palette.setColor(QPalette::Button, grey(0.19));
    palette.setColor(QPalette::Text, grey(0.96));
    palette.setColor(QPalette::ButtonText, grey(0.96));
    input->setPalette(palette);
    input->setFont(systemFont(13));
}

// The width is fixed, so a wider window leaves the field as it is and the row's stretch takes the
// extra room.
QLineEdit* makeTextField(int width, QWidget* parent) {
    auto* field = new QLineEdit(parent);
    styleInput(field);
    field->setFixedWidth(width);
    return field;
}

QPushButton* makeButton(const QString& title, const char* symbol, const char* fallback, QWidget* parent) {
    auto* button = new QPushButton(title, parent);
    button->setIcon(themedIcon(QString::fromLatin1(symbol), QString::fromLatin1(fallback)));
    // Tab still reaches the button, but a click does not take the focus. The control that had the
    // focus keeps it, and with it the target of the Edit menu's commands.
    button->setFocusPolicy(Qt::TabFocus);
    return button;
}

// The button's own width, or more when this system's font needs it to show the whole title.
void setButtonWidth(QPushButton* button, int width) {
    // The size hint depends on font, icon and style, so call this after the button has been
    // styled. With a width of 84 and a hint of 97 the button becomes 97 wide; with a hint of 70 it
    // stays at 84.
    button->setFixedWidth(std::max(width, button->sizeHint().width()));
}

// A button that shows only its image needs the room the titled look gives to its padding.
void makeImageOnly(QAbstractButton* button, QSize size, QSize iconSize) {
    button->setText(QString());
    button->setFixedSize(size);
    button->setIconSize(iconSize);
    // The rule is appended to the sheet the button already has, so this must come after the
    // styling. A style sheet set later would replace it and bring the padding back.
    button->setStyleSheet(button->styleSheet() + QStringLiteral(" QAbstractButton { padding: 0px; }"));
}

// The transfer area asks for 260 points of height; the work split gives it that when there is room and
// gives the rest to the panes.
class TransferAreaFrame final : public QFrame {
public:
    using QFrame::QFrame;
    // Only the height is replaced; the width still comes from the frame's contents. The hint is a
    // wish and not a limit: the splitter may go down to the minimum height set in
    // buildTransferArea.
    [[nodiscard]] QSize sizeHint() const override {
        return {QFrame::sizeHint().width(), kTransferAreaHeight};
    }
};

// A row of controls laid out left to right with explicit gaps, all centred vertically.
class RowBuilder {
public:
    // layout_ is built from row_, so the two members must stay declared in this order. The layout
    // belongs to the row widget, and the builder itself deletes nothing: the caller has to give
    // the row a parent or pass it to something that does.
    explicit RowBuilder(QWidget* parent) : row_(new QWidget(parent)), layout_(new QHBoxLayout(row_)) {
        layout_->setContentsMargins(0, 0, 0, 0);
        layout_->setSpacing(0);
    }

    // The gap is dropped for the first item, so callers can use the same gap for each control in a
    // loop. Gaps are separate spacer items and stay in place when the widget after them is hidden.
    RowBuilder& add(QWidget* widget, int gapBefore = 0) {
        if (gapBefore > 0 && layout_->count() > 0) {
            layout_->addSpacing(gapBefore);
        }
        // Controls are usually made without a parent; this is where the row becomes their owner.
        widget->setParent(row_);
        layout_->addWidget(widget, 0, Qt::AlignVCenter);
        return *this;
    }

    // For callers that need a stretch between controls or a spacing of their own.
    [[nodiscard]] QHBoxLayout* layout() const { return layout_; }
    [[nodiscard]] QWidget* widget() const { return row_; }
    // Ends the row with a stretch, so its controls keep their widths at the left.
    [[nodiscard]] QWidget* finish() {
        layout_->addStretch(1);
        return row_;
    }

private:
    QWidget* row_;
    QHBoxLayout* layout_;
};

class MainWindowBuilder {
public:
    // Only a reference is kept, and the panes take the controller as their parent.
    explicit MainWindowBuilder(ZorviFtpShellController& controller) : controller_(controller) {}

    ShellWindow build();

private:
    void createWindow();
    QWidget* buildHeader();
    QWidget* buildConnectionForm();
    QWidget* buildButtonRow();
    QWidget* buildStatusBanner();
    QSplitter* buildWorkArea();
    QFrame* buildTransferArea();
    void buildCenterGutter();
    void buildHiddenTransferButtons();
    void createPanes();
    void handOverToController();
    void queueDividerPlacement();

    ZorviFtpShellController& controller_;
    // Filled step by step and moved out at the end of build, so one builder makes one window.
    ShellWindow shell_;
    // Set by createWindow; build adds the rows to it from top to bottom.
    QVBoxLayout* contentLayout_ = nullptr;

    // From here on the members are plain pointers filled by the build steps. The widgets belong to
    // their Qt parents, and handOverToController passes the pointers on.
    QLineEdit* hostField_ = nullptr;
    QLineEdit* portField_ = nullptr;
    QComboBox* protocolField_ = nullptr;
    QLineEdit* userField_ = nullptr;
    QLineEdit* secretField_ = nullptr;
    QLabel* keyFileLabel_ = nullptr;
    QLineEdit* keyFileField_ = nullptr;
    QPushButton* keyFileButton_ = nullptr;
    QPushButton* connectButton_ = nullptr;
    QPushButton* disconnectButton_ = nullptr;
    QPushButton* refreshButton_ = nullptr;
    QPushButton* openSavedButton_ = nullptr;
    QPushButton* saveConnectionButton_ = nullptr;
    QPushButton* reportBugButton_ = nullptr;
    QWidget* statusBanner_ = nullptr;
    QLabel* statusLabel_ = nullptr;
    QWidget* connectionLight_ = nullptr;
    QLabel* connectionText_ = nullptr;
    QLabel* queueSummary_ = nullptr;
    QPushButton* clearQueueButton_ = nullptr;
    QPushButton* cancelJobsButton_ = nullptr;
    QPushButton* pauseJobsButton_ = nullptr;
    QPushButton* resumeJobsButton_ = nullptr;
    QPushButton* retryJobsButton_ = nullptr;
    QPushButton* removeFinishedJobsButton_ = nullptr;
    QTableView* queueTable_ = nullptr;
    ZorviQueueTableDataSource* queueDataSource_ = nullptr;
    QPushButton* uploadButton_ = nullptr;
    QPushButton* downloadButton_ = nullptr;
    ZorviFilePaneController* localPane_ = nullptr;
    ZorviFilePaneController* remotePane_ = nullptr;
    QToolButton* bookmarksButton_ = nullptr;
};

// The order of the calls matters: createWindow supplies the content widget and its layout,
// createPanes the views that buildWorkArea puts in containers, and the hand-over needs the widgets
// of all the earlier steps.
ShellWindow MainWindowBuilder::build() {
    createWindow();
    createPanes();

    contentLayout_->addWidget(buildHeader());
    contentLayout_->addSpacing(10);
    contentLayout_->addWidget(buildConnectionForm());
    contentLayout_->addSpacing(12);
    contentLayout_->addWidget(buildButtonRow());
    contentLayout_->addSpacing(10);
    contentLayout_->addWidget(buildStatusBanner());
    // The work area begins 14 points below the bottom of the status text, which is centred in the banner.
    const int textHeight = statusLabel_->fontMetrics().height();
    // With text 16 points high the banner already leaves (40 - 16) / 2 = 12 points under it, so 14
    // - 12 = 2 are added. With text 10 high it leaves 15, and the maximum turns -1 into 0. The
    // font is read here because the banner step has styled the label by now.
    contentLayout_->addSpacing(std::max(0, 14 - (kStatusBannerHeight - textHeight) / 2));
    // The only row with a stretch factor, so it receives the extra height when the window grows.
    contentLayout_->addWidget(buildWorkArea(), 1);
    // Must follow the work area: the gutter's tracker is given the pane split and both containers,
    // and a child made later lies above its earlier siblings.
    buildCenterGutter();
    buildHiddenTransferButtons();

    // Comes before the wiring and the initial state, which both work through the controller and
    // would otherwise meet controls it has not been given.
    handOverToController();
    detail::wireWindowActions(shell_, controller_);
    detail::loadInitialState(controller_);

    // Computes the layout now, although the window has not been shown, instead of waiting for the
    // first layout event.
    shell_.window->layout()->activate();
    // Only queues the work: the divider moves after build has returned and the event loop runs.
    queueDividerPlacement();
    detail::refreshInitialControls(controller_);

    // Set on the content and not on the window, so the menu bar's height comes on top of the
    // minimum, as it does for the starting size.
    shell_.content->setMinimumSize(kMainWindowMinimumWidth, kMainWindowMinimumHeight);
    // The window is returned hidden, and showing it is left to the caller. The divider placement
    // allows for this by waiting for the first showing.
    shell_.window->hide();
    // A member is not moved implicitly on return, so the move is written out; shell_ must not be
    // used after it.
    return std::move(shell_);
}

void MainWindowBuilder::createWindow() {
    shell_.window = std::make_unique<QMainWindow>();
    QMainWindow* window = shell_.window.get();
    window->setObjectName(QStringLiteral("mainWindow"));
    window->setWindowTitle(QStringLiteral("ZorviFtp"));
    // Without an icon of its own the window falls back to the application's icon.
    if (appIconIsBundled()) {
        window->setWindowIcon(appIconImage());
    }
    // menuBar() creates the bar on its first call and the window owns it. It is filled before the
    // resize below, which adds the bar's preferred height.
    shell_.menu = detail::buildMainMenu(window->menuBar());

    shell_.content = new QWidget(window);
    shell_.content->setObjectName(QStringLiteral("windowContent"));
    QPalette palette = shell_.content->palette();
    palette.setColor(QPalette::Window, grey(0.08));
    shell_.content->setPalette(palette);
    // A plain child widget does not paint its Window colour unless it is told to fill its
    // background; without this the dark grey would not be applied.
    shell_.content->setAutoFillBackground(true);
    window->setCentralWidget(shell_.content);

    contentLayout_ = new QVBoxLayout(shell_.content);
    contentLayout_->setContentsMargins(kOuterMargin, kOuterMargin, kOuterMargin, kOuterMargin);
    // The gaps between rows differ, so build adds each one explicitly and the layout adds none.
    contentLayout_->setSpacing(0);

    // Content of 1360 x 740 below the menu bar, centred on the screen.
    window->resize(kMainWindowWidth, kMainWindowHeight + window->menuBar()->sizeHint().height());
    // There may be no primary screen, and then the position is left to the window system. With
    // 1920 x 1050 points available and a window of 1360 x 762 (menu bar 22 high), the top left
    // corner lands at (280, 144). The available area leaves out the space taken by desktop panels.
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        QRect frame = window->frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        window->move(frame.topLeft());
    }
}

void MainWindowBuilder::createPanes() {
    // The panes live as long as the controller that refers to them; their views belong to the window.
    localPane_ = new ZorviFilePaneController(QStringLiteral("Local"), false, &controller_);
    remotePane_ = new ZorviFilePaneController(QStringLiteral("Remote"), true, &controller_);

    // The saved connection's bookmarked folders: a small menu button at the end of the remote path row,
    // its menu made afresh by the controller each time it opens.
    auto* bookmarks = new QToolButton;
    bookmarks->setObjectName(QStringLiteral("bookmarksButton"));
    bookmarks->setIcon(
        themedIcon(QStringLiteral("bookmark.fill"), QString::fromLatin1(fallback_image::kBookmarks)));
    bookmarks->setToolTip(QStringLiteral("Bookmarks"));
    bookmarks->setAccessibleName(QStringLiteral("Bookmarks"));
    bookmarks->setAutoRaise(true);
    bookmarks->setFixedHeight(24);
    // A press opens the menu at once, since the button has no action of its own.
    bookmarks->setPopupMode(QToolButton::InstantPopup);
    // setMenu does not take ownership, so the button is made the menu's parent and deletes it.
    auto* menu = new QMenu(QStringLiteral("Bookmarks"), bookmarks);
    menu->setObjectName(QStringLiteral("bookmarksMenu"));
    bookmarks->setMenu(menu);
    // The lambda captures this reference and not the builder, which is gone by the time the menu
    // is first opened.
    ZorviFtpShellController& controller = controller_;
    // The controller is the context object, so the connection ends with the controller or the
    // menu, whichever goes first.
    QObject::connect(menu, &QMenu::aboutToShow, &controller,
                     [&controller, menu] { controller.fillBookmarksMenu(menu); });
    remotePane_->addPathRowControl(bookmarks);
    bookmarksButton_ = bookmarks;
}

// Unlike the form and the button row, the header goes into the content directly, without a
// ClippingBox.
QWidget* MainWindowBuilder::buildHeader() {
    RowBuilder row(shell_.content);
    shell_.connectionTitle =
        makeLabel(QStringLiteral("Connection"), nullptr, systemFont(15, QFont::DemiBold));
    row.add(shell_.connectionTitle);
    // Pushes the light and its text to the right edge.
    row.layout()->addStretch(1);

    connectionLight_ = new QWidget;
    connectionLight_->setObjectName(QStringLiteral("connectionStatusLight"));
    connectionLight_->setFixedSize(10, 10);
    // Has the plain widget paint its background through the style, which draws the border and the
    // rounded corners as well.
    connectionLight_->setAttribute(Qt::WA_StyledBackground, true);
    // A radius of 5 on a 10 x 10 widget gives a circle, so the size and the radius must change
    // together. The selector works only while it matches the object name set above.
    connectionLight_->setStyleSheet(
        QStringLiteral("QWidget#connectionStatusLight { background-color: %1; border: 1px solid %2;"
                       " border-radius: 5px; }")
            .arg(cssColor(systemColor(SystemColor::Red)), cssColor(QColor(255, 255, 255, 46))));
    row.add(connectionLight_);

    connectionText_ = makeLabel(QStringLiteral("Disconnected"), nullptr, systemFont(12, QFont::DemiBold),
                                kDisconnectedText);
    connectionText_->setObjectName(QStringLiteral("connectionStatusText"));
    row.add(connectionText_, 8);
    return row.widget();
}

QWidget* MainWindowBuilder::buildConnectionForm() {
    // No parent yet: the ClippingBox made at the end takes the finished row.
    RowBuilder row(nullptr);
    hostField_ = makeTextField(280, nullptr);
    userField_ = makeTextField(170, nullptr);
    userField_->setPlaceholderText(QStringLiteral("optional"));
    secretField_ = makeTextField(165, nullptr);
    secretField_->setEchoMode(QLineEdit::Password);
    portField_ = makeTextField(60, nullptr);
    portField_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // The standard FTP control port, which goes with "ftp" as the protocol selected at the start.
    portField_->setText(QStringLiteral("21"));
    protocolField_ = new QComboBox;
    protocolField_->addItems({QStringLiteral("ftp"), QStringLiteral("ftps"), QStringLiteral("sftp"),
                              QStringLiteral("ftps-implicit")});
    protocolField_->setCurrentIndex(0);
    // Styled before the width is measured, because the new font changes the size hint.
    styleInput(protocolField_);
    // Wider than 84 when the font needs it, so that "ftps-implicit" shows whole.
    protocolField_->setFixedWidth(std::max(84, protocolField_->sizeHint().width()));

    // The entries copy the field pointers, so the fields must exist by now. Their order is the
    // order on screen.
    const struct {
        const char* title;
        QWidget* input;
        const char* name;
    } items[] = {
        {"Host", hostField_, "hostField"},
        {"User", userField_, "userField"},
        {"Password", secretField_, "secretField"},
        {"Port", portField_, "portField"},
        {"Protocol", protocolField_, "protocolField"},
    };
    for (const auto& item : items) {
        item.input->setObjectName(QString::fromLatin1(item.name));
        // Each pair has 12 points before the label and 8 before its input; the 12 before "Host" is
        // dropped because the row is still empty.
        row.add(makeLabel(QString::fromLatin1(item.title), nullptr), 12);
        row.add(item.input, 8);
    }
    // The SFTP login's key file, shown only while "sftp" is selected (the controller decides).
    keyFileLabel_ = makeLabel(QStringLiteral("Key"), nullptr);
    keyFileField_ = makeTextField(130, nullptr);
    keyFileField_->setObjectName(QStringLiteral("keyFileField"));
    keyFileField_->setPlaceholderText(QStringLiteral("none"));
    keyFileField_->setToolTip(QStringLiteral("A private key file for the SFTP login"));
    keyFileButton_ = new QPushButton(QStringLiteral("..."));
    keyFileButton_->setObjectName(QStringLiteral("keyFileBrowseButton"));
    keyFileButton_->setToolTip(QStringLiteral("Choose the key file"));
    keyFileButton_->setFocusPolicy(Qt::TabFocus);
    styleSecondaryButton(keyFileButton_, systemColor(SystemColor::Blue));
    keyFileButton_->setFixedWidth(32);
    row.add(keyFileLabel_, 12);
    row.add(keyFileField_, 8);
    row.add(keyFileButton_, 4);
    // The casts give the list a single element type, which a braced list of mixed pointers cannot
    // deduce.
    for (QWidget* widget : {static_cast<QWidget*>(keyFileLabel_), static_cast<QWidget*>(keyFileField_),
                            static_cast<QWidget*>(keyFileButton_)}) {
        // An explicit hide keeps them out of sight when the window is shown. Their gaps (12 + 8 +
        // 4 = 24 points) remain, but they lie at the end of the row, next to the stretch, where
        // they are not noticed.
        widget->hide();
    }
    return new detail::ClippingBox(row.finish(), detail::ClippingBox::Height::OfContent, shell_.content);
}

QWidget* MainWindowBuilder::buildButtonRow() {
    RowBuilder row(nullptr);
    connectButton_ =
        makeButton(QStringLiteral("Connect"), "network", fallback_image::kGenericAction, nullptr);
    stylePrimaryButton(connectButton_, systemColor(SystemColor::Green));
    // The same button reads "Disconnect" while connected: room for the longer title too.
    connectButton_->setText(QStringLiteral("Disconnect"));
    const int disconnectedTitleWidth = connectButton_->sizeHint().width();
    connectButton_->setText(QStringLiteral("Connect"));
    // If the longer title needs 126 points, the width is max(112, 126) = 126 under either title,
    // so the buttons to the right do not move when it changes. The measuring above comes after the
    // styling, whose font and padding count.
    setButtonWidth(connectButton_, std::max(112, disconnectedTitleWidth));

    disconnectButton_ =
        makeButton(QStringLiteral("Disconnect"), "xmark.octagon", fallback_image::kGenericAction, nullptr);
    styleSecondaryButton(disconnectButton_, systemColor(SystemColor::Red));
    // With no width, disabled and hidden, it takes no room in the row, while the controller still
    // receives a valid button.
    disconnectButton_->setFixedWidth(0);
    disconnectButton_->setEnabled(false);
    disconnectButton_->hide();

    refreshButton_ =
        makeButton(QStringLiteral("Refresh"), "arrow.clockwise", fallback_image::kGenericAction, nullptr);
    styleSecondaryButton(refreshButton_, systemColor(SystemColor::Blue));
    setButtonWidth(refreshButton_, 84);
    // There is nothing to refresh before a connection exists.
    refreshButton_->setEnabled(false);

    openSavedButton_ = makeButton(QStringLiteral("Open Saved"), "folder.badge.gearshape",
                                  fallback_image::kSmartFolder, nullptr);
    styleSecondaryButton(openSavedButton_, systemColor(SystemColor::Cyan));
    setButtonWidth(openSavedButton_, 118);

    saveConnectionButton_ =
        makeButton(QStringLiteral("Save Connection"), "bookmark.fill", fallback_image::kBookmarks, nullptr);
    styleSecondaryButton(saveConnectionButton_, systemColor(SystemColor::Yellow));
    setButtonWidth(saveConnectionButton_, 136);

    // A quiet button at the far end of the row; Help > Report Bug... runs the same action.
    reportBugButton_ =
        makeButton(QStringLiteral("Report Bug"), "ladybug.fill", fallback_image::kCaution, nullptr);
    styleSecondaryButton(reportBugButton_, grey(0.6));
    reportBugButton_->setFlat(true);
    setButtonWidth(reportBugButton_, 112);

    // The order here is the order on screen, with the last entry set apart at the right.
    const struct {
        QPushButton* button;
        const char* name;
    } buttons[] = {
        {connectButton_, "connectButton"},
        {disconnectButton_, "disconnectButton"},
        {refreshButton_, "refreshButton"},
        {openSavedButton_, "openSavedConnectionButton"},
        {saveConnectionButton_, "saveConnectionButton"},
        {reportBugButton_, "reportBugButton"},
    };
    // The layout's own spacing leaves out hidden buttons, gap included, so Refresh follows Connect directly.
    row.layout()->setSpacing(8);
    for (const auto& entry : buttons) {
        entry.button->setObjectName(QString::fromLatin1(entry.name));
        if (entry.button == reportBugButton_) {
            row.layout()->addStretch(1);
        }
        row.add(entry.button);
    }
    // widget() and not finish(): a second stretch at the end would pull Report Bug away from the
    // right edge.
    return new detail::ClippingBox(row.widget(), detail::ClippingBox::Height::OfContent, shell_.content);
}

QWidget* MainWindowBuilder::buildStatusBanner() {
    statusBanner_ = new QWidget(shell_.content);
    statusBanner_->setObjectName(QStringLiteral("statusBanner"));
    // One line of text sits in the middle of the banner's usual height; a longer message wraps and the
    // banner grows to show all of it.
    statusBanner_->setMinimumHeight(kStatusBannerHeight);
    auto* layout = new QHBoxLayout(statusBanner_);
    // The margins take 6 + 6 = 12 of the 40 points, so text up to 28 high leaves the banner as it
    // is. Two lines of 17 need 34 + 12 = 46, and the banner grows to that.
    layout->setContentsMargins(12, kStatusBannerTextMargin, 12, kStatusBannerTextMargin);
    statusLabel_ = new QLabel(QStringLiteral("Ready to connect."), statusBanner_);
    statusLabel_->setObjectName(QStringLiteral("statusLabel"));
    styleStatusBanner(statusBanner_, statusLabel_, false);
    // Ignoring the preferred width keeps a long message from widening the window: the label
    // accepts the width it is given.
    QSizePolicy policy(QSizePolicy::Ignored, QSizePolicy::Minimum);
    // A new QSizePolicy starts without this flag. Without it the layout would not ask how high the
    // text becomes at the current width, and wrapped lines could be cut off.
    policy.setHeightForWidth(true);
    statusLabel_->setSizePolicy(policy);
    layout->addWidget(statusLabel_, 1);
    return statusBanner_;
}

QSplitter* MainWindowBuilder::buildWorkArea() {
    shell_.workSplit = new QSplitter(Qt::Vertical, shell_.content);
    shell_.workSplit->setObjectName(QStringLiteral("workSplit"));
    // Dragging a divider stops at a part's minimum height and cannot fold the part away.
    shell_.workSplit->setChildrenCollapsible(false);
    shell_.workSplit->setHandleWidth(8);
    shell_.workSplit->setStyleSheet(
        QStringLiteral("QSplitter#workSplit::handle { background: transparent; }"));

    shell_.paneSplit = new ZorviPaneSplitView(Qt::Horizontal);
    shell_.paneSplit->setObjectName(QStringLiteral("paneSplit"));
    shell_.paneSplit->setChildrenCollapsible(false);
    shell_.paneSplit->setMinimumHeight(kPaneMinimum);

    const auto makeContainer = [](QWidget* paneView, const char* name, bool insetOnRight) {
        auto* container = new QWidget;
        container->setObjectName(QString::fromLatin1(name));
        container->setMinimumWidth(kPaneMinimum);
        auto* layout = new QVBoxLayout(container);
        // For the left pane (true) the margins are 0 on the left and 18 on the right, for the
        // right pane the reverse. The inset always faces the divider.
        layout->setContentsMargins(insetOnRight ? 0 : kPaneInset, 0, insetOnRight ? kPaneInset : 0, 0);
        layout->addWidget(new detail::ClippingBox(paneView, detail::ClippingBox::Height::OfBox, container),
                          1);
        return container;
    };
    shell_.leftContainer = makeContainer(localPane_->view(), "leftPaneContainer", true);
    shell_.rightContainer = makeContainer(remotePane_->view(), "rightPaneContainer", false);
    shell_.paneSplit->addWidget(shell_.leftContainer);
    shell_.paneSplit->addWidget(shell_.rightContainer);
    // Equal factors share a change of the window's width evenly, so the divider keeps its small
    // offset from the middle.
    shell_.paneSplit->setStretchFactor(0, 1);
    shell_.paneSplit->setStretchFactor(1, 1);

    shell_.transferArea = buildTransferArea();
    shell_.logPanel = new detail::SessionLogPanel;
    shell_.logPanel->setMinimumHeight(kTransferAreaMinimumHeight);
    // A hidden child takes no room in a splitter, so the panes and the transfer area have the
    // whole height until the log is shown.
    shell_.logPanel->hide();
    // The order of adding sets the indexes used by the stretch factors below: 0 is the panes, 1
    // the transfer area, 2 the log.
    shell_.workSplit->addWidget(shell_.paneSplit);
    shell_.workSplit->addWidget(shell_.transferArea);
    shell_.workSplit->addWidget(shell_.logPanel);
    // Only the panes have a factor, so extra height goes to them and the two lower parts keep
    // theirs.
    shell_.workSplit->setStretchFactor(0, 1);
    shell_.workSplit->setStretchFactor(1, 0);
    shell_.workSplit->setStretchFactor(2, 0);
    return shell_.workSplit;
}

QFrame* MainWindowBuilder::buildTransferArea() {
    auto* area = new TransferAreaFrame;
    area->setObjectName(QStringLiteral("transferArea"));
    area->setMinimumHeight(kTransferAreaMinimumHeight);
    area->setAttribute(Qt::WA_StyledBackground, true);
    // The object name in the selector matters: labels and table views are QFrames as well, and a
    // rule for QFrame alone would give each of them the border and the rounded corners.
    area->setStyleSheet(QStringLiteral("QFrame#transferArea { background-color: %1; border: 1px solid %2;"
                                       " border-radius: 12px; }")
                            .arg(cssColor(grey(0.15, 0.96)), cssColor(grey(0.75, 0.18))));

    auto* layout = new QVBoxLayout(area);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->setSpacing(10);

    RowBuilder titleRow(area);
    shell_.queueTitle = makeLabel(QStringLiteral("Transfer queue"), nullptr, systemFont(14, QFont::DemiBold));
    titleRow.add(shell_.queueTitle);
    queueSummary_ =
        makeLabel(QStringLiteral("No transfers"), nullptr, systemFont(12, QFont::Medium), kQueueSummaryColor);
    queueSummary_->setObjectName(QStringLiteral("queueSummary"));
    // The summary's length does not count towards the row's width, so a long text is cut short and
    // does not push the buttons out.
    queueSummary_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    titleRow.add(queueSummary_, 12);
    // The summary takes the free room, which keeps the buttons together at the right end.
    titleRow.layout()->setStretchFactor(queueSummary_, 1);

    // The queue controls, enabled by the selected jobs' states (the controller keeps them current).
    const struct {
        // The address of the member and not its value, since these buttons do not exist yet; the
        // loop creates each one and stores it through this pointer.
        QPushButton** button;
        const char* title;
        const char* symbol;
        const char* name;
        const char* tip;
        SystemColor tint;
    } controls[] = {
        {&cancelJobsButton_, "Cancel", "xmark.circle", "cancelJobsButton", "Cancel the selected transfers",
         SystemColor::Red},
        {&pauseJobsButton_, "Pause", "pause.circle", "pauseJobsButton", "Pause the selected transfers",
         SystemColor::Orange},
        {&resumeJobsButton_, "Resume", "play.circle", "resumeJobsButton", "Resume the selected transfers",
         SystemColor::Green},
        {&retryJobsButton_, "Retry", "arrow.clockwise", "retryJobsButton",
         "Try the selected failed or canceled transfers again", SystemColor::Blue},
        {&removeFinishedJobsButton_, "Remove Finished", "checkmark.circle", "removeFinishedJobsButton",
         "Remove the completed, skipped, failed and canceled transfers", SystemColor::Cyan},
    };
    for (const auto& control : controls) {
        QPushButton* button = makeButton(QString::fromLatin1(control.title), control.symbol,
                                         fallback_image::kGenericAction, nullptr);
        button->setObjectName(QString::fromLatin1(control.name));
        button->setToolTip(QString::fromLatin1(control.tip));
        styleSecondaryButton(button, systemColor(control.tint));
        // Set after the styling, so that the smaller font is the one that stays. The height of 24
        // below matches the Clear button at the end of the row.
        button->setFont(systemFont(11, QFont::Medium));
        button->setFixedHeight(24);
        // No job is selected at the start, so there is nothing for the control to act on.
        button->setEnabled(false);
        titleRow.add(button, 6);
        *control.button = button;
    }

    clearQueueButton_ = makeButton(QStringLiteral("Clear"), "trash", fallback_image::kEmptyTrash, nullptr);
    clearQueueButton_->setObjectName(QStringLiteral("clearQueueButton"));
    clearQueueButton_->setToolTip(QStringLiteral("Clear the transfer queue"));
    styleSecondaryButton(clearQueueButton_, systemColor(SystemColor::Red));
    // Removes the title given above, which leaves the tooltip to say what the button does. It
    // follows the styling because it adds to the button's style sheet.
    makeImageOnly(clearQueueButton_, QSize(28, 24), QSize(14, 14));
    clearQueueButton_->setEnabled(false);
    titleRow.add(clearQueueButton_, 8);
    layout->addWidget(titleRow.widget());

    queueTable_ = new QTableView(area);
    queueTable_->setObjectName(QStringLiteral("queueTable"));
    // The table is the parent, so the data source lives exactly as long as the table that shows
    // it.
    queueDataSource_ = new ZorviQueueTableDataSource(queueTable_);
    // The columns have to exist before their widths can be set further down.
    queueDataSource_->attachToTable(queueTable_);
    queueTable_->verticalHeader()->hide();
    queueTable_->horizontalHeader()->setHighlightSections(false);
    queueTable_->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    queueTable_->horizontalHeader()->setFont(systemFont(11, QFont::DemiBold));
    queueTable_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // The style's own minimum may be more than 24 points, so the minimum is set along with the
    // default to get rows of exactly that height.
    queueTable_->verticalHeader()->setMinimumSectionSize(kQueueRowHeight);
    queueTable_->verticalHeader()->setDefaultSectionSize(kQueueRowHeight);
    queueTable_->setAlternatingRowColors(true); // the panes' stripes, from the palette below
    queueTable_->setShowGrid(false);
    queueTable_->setWordWrap(false);
    // A click anywhere in a row selects all of it, which suits buttons that act on whole
    // transfers.
    queueTable_->setSelectionBehavior(QAbstractItemView::SelectRows);
    queueTable_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    queueTable_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    queueTable_->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    queueTable_->setFrameShape(QFrame::NoFrame);
    QPalette tablePalette = queueTable_->palette();
    tablePalette.setColor(QPalette::Base, rowStripeColor(0));
    tablePalette.setColor(QPalette::AlternateBase, rowStripeColor(1));
    tablePalette.setColor(QPalette::Window, rowStripeColor(1));
    tablePalette.setColor(QPalette::Text, grey(0.94));
    // Both groups get the same colours, so the selection looks the same when the window is not the
    // active one.
    for (const auto group : {QPalette::Active, QPalette::Inactive}) {
        tablePalette.setColor(group, QPalette::Highlight, selectionFillColor());
        tablePalette.setColor(group, QPalette::HighlightedText, grey(1.0));
    }
    queueTable_->setPalette(tablePalette);
    const struct {
        const char* identifier;
        int width;
    } columns[] = {{"direction", 90}, {"file", 280},     {"size", 90},    {"progress", 140},
                   {"speed", 100},    {"timeLeft", 110}, {"status", 110}, {"reason", 200}};
    for (const auto& column : columns) {
        // Looking a column up by its identifier keeps these widths right if the data source's
        // column order changes.
        const int index =
            ZorviQueueTableDataSource::columnForIdentifier(QString::fromLatin1(column.identifier));
        // An identifier that gives a negative index is skipped, and the other columns still get
        // their widths.
        if (index >= 0) {
            queueTable_->setColumnWidth(index, column.width);
        }
    }
    // The reason takes what is left, so the rows reach across the whole area.
    queueTable_->horizontalHeader()->setStretchLastSection(true);
    layout->addWidget(queueTable_, 1);
    return area;
}

void MainWindowBuilder::buildCenterGutter() {
    // A child of the content but in no layout, so that it can lie over the panes. Its position has
    // to come from the tracker below.
    shell_.centerGutter = new ZorviPaneOverlayView(shell_.content);
    shell_.centerGutter->setObjectName(QStringLiteral("centerGutter"));
    shell_.centerGutter->setMinimumWidth(detail::kGutterMinimumWidth);

    // The arrows are parented to the gutter, so this may be called only after the gutter has been
    // created.
    const auto makeArrow = [this](const char* symbol, const char* fallback, SystemColor fill,
                                  const char* name) {
        QPushButton* button = makeButton(QString(), symbol, fallback, shell_.centerGutter);
        button->setObjectName(QString::fromLatin1(name));
        detail::styleCenterArrowButton(button, systemColor(fill));
        // After the arrow style, for the same reason as with the Clear button: the padding rule is
        // added to the existing sheet.
        makeImageOnly(button, QSize(34, 44), QSize(18, 18));
        return button;
    };
    shell_.centerUploadButton =
        makeArrow("arrow.right", fallback_image::kRightTriangle, SystemColor::Green, "centerUploadButton");
    shell_.centerUploadButton->setToolTip(QStringLiteral("Upload"));
    shell_.centerDownloadButton =
        makeArrow("arrow.left", fallback_image::kLeftTriangle, SystemColor::Blue, "centerDownloadButton");
    shell_.centerDownloadButton->setToolTip(QStringLiteral("Download"));

    auto* tracker = new detail::GutterTracker(shell_.centerGutter, shell_.paneSplit, shell_.leftContainer,
                                              shell_.rightContainer, shell_.centerUploadButton,
                                              shell_.centerDownloadButton);
    tracker->update();
}

void MainWindowBuilder::buildHiddenTransferButtons() {
    // Parented to the window so they live as long as it does, yet never placed in a layout or shown.
    uploadButton_ = makeButton(QStringLiteral("Upload"), "arrow.up.doc.fill", fallback_image::kGenericAction,
                               shell_.content);
    uploadButton_->setObjectName(QStringLiteral("uploadButton"));
    stylePrimaryButton(uploadButton_, systemColor(SystemColor::Orange));
    uploadButton_->setEnabled(false);
    downloadButton_ = makeButton(QStringLiteral("Download"), "arrow.down.doc.fill",
                                 fallback_image::kGenericAction, shell_.content);
    downloadButton_->setObjectName(QStringLiteral("downloadButton"));
    stylePrimaryButton(downloadButton_, systemColor(SystemColor::Blue));
    downloadButton_->setEnabled(false);
    for (QWidget* holder : {static_cast<QWidget*>(uploadButton_), static_cast<QWidget*>(downloadButton_)}) {
        // A child outside any layout would still appear with its parent, in the top left corner,
        // unless it is hidden explicitly.
        holder->hide();
    }
}

// Copies pointers without passing on ownership. A control created after this call would reach the
// controller as null, so a new build step belongs before it, and a new control needs a line here.
void MainWindowBuilder::handOverToController() {
    ZorviFtpShellController& c = controller_;
    c.hostWindow = shell_.window.get();
    c.localPane = localPane_;
    c.remotePane = remotePane_;
    c.bookmarksButton = bookmarksButton_;
    c.hostField = hostField_;
    c.portField = portField_;
    c.protocolField = protocolField_;
    c.userField = userField_;
    c.secretField = secretField_;
    c.keyFileLabel = keyFileLabel_;
    c.keyFileField = keyFileField_;
    c.keyFileBrowseButton = keyFileButton_;
    c.connectButton = connectButton_;
    c.disconnectButton = disconnectButton_;
    c.refreshButton = refreshButton_;
    c.saveConnectionButton = saveConnectionButton_;
    c.openSavedConnectionButton = openSavedButton_;
    c.reportBugButton = reportBugButton_;
    c.statusBanner = statusBanner_;
    c.statusLabel = statusLabel_;
    c.connectionStatusLight = connectionLight_;
    c.connectionStatusText = connectionText_;
    c.queueSummary = queueSummary_;
    c.queueTable = queueTable_;
    c.queueTableDataSource = queueDataSource_;
    c.clearQueueButton = clearQueueButton_;
    c.cancelJobsButton = cancelJobsButton_;
    c.pauseJobsButton = pauseJobsButton_;
    c.resumeJobsButton = resumeJobsButton_;
    c.retryJobsButton = retryJobsButton_;
    c.removeFinishedJobsButton = removeFinishedJobsButton_;
    c.uploadButton = uploadButton_;
    c.downloadButton = downloadButton_;
    // No widget is given for this one; the session log panel goes out through the ShellWindow
    // instead.
    c.queueLog = nullptr;

    // The controller is the window's delegate: its closing ends the application.
    shell_.window->installEventFilter(&c);
    // The dialog service may be another implementation or absent; the cast then gives null and the
    // step is skipped. Otherwise the dialogs learn which window they belong to.
    if (auto* dialogs = dynamic_cast<QtDialogs*>(c.services().dialogs.get())) {
        dialogs->setHostWindow(shell_.window.get());
    }
    // The panes get their delegate last, when the controller's pointers are already filled in, so
    // a call from a pane finds the controls in place.
    localPane_->setDelegate(&c);
    remotePane_->setDelegate(&c);
}

void MainWindowBuilder::queueDividerPlacement() {
    // Moves the pane divider to the left container's width plus 10 points. Widths are only real once the
    // window has been laid out on screen, so a window that is still hidden waits for its first showing.
    QPointer<ZorviPaneSplitView> split = shell_.paneSplit;
    // Captures the guarded pointer by value, because it runs after the builder is gone. The guard
    // turns null if the split is destroyed in the meantime.
    auto place = [split] {
        if (split.isNull() || split->count() < 2) {
            return;
        }
        // The sizes leave out the handle, so the sum is exactly the width the two containers can
        // share.
        int total = 0;
        for (const int size : split->sizes()) {
            total += size;
        }
        // The two containers are of equal width (a splitter starts from their preferred widths instead);
        // then the divider moves 10 points to the right.
        const int leftWidth = total / 2;
        // A total of 1001 gives 1001 / 2 = 500, then 510 on the left and 491 on the right, which
        // again adds up to 1001. The maximum keeps the right side from going negative when the
        // total is very small.
        split->setSizes({leftWidth + 10, std::max(0, total - leftWidth - 10)});
    };
    // Runs on the next turn of the event loop. With the split as context object the call is
    // dropped if the split no longer exists.
    QTimer::singleShot(0, shell_.paneSplit, [split, place] {
        if (split.isNull()) {
            return;
        }
        // True when the caller has shown the window before the event loop got here; the widths are
        // then real and can be used at once.
        if (split->isVisible()) {
            place();
            return;
        }
        detail::runWhenFirstShown(split->window(), split, place);
    });
}

} // namespace

// Should run before the window is built: the builder's helpers start from each widget's current
// palette and change only some roles, so the rest comes from the appearance set here.
void prepareApplication(QApplication& application) {
    // Qt classes such as QSettings derive their default storage locations from these two names, so
    // renaming either one changes where such data is looked for.
    QApplication::setApplicationName(QStringLiteral("ZorviFtp"));
    QApplication::setOrganizationName(QStringLiteral("ZorviFtp"));
    // Lets the desktop match the windows to the installed zorviftp.desktop entry and its icon.
    QGuiApplication::setDesktopFileName(QStringLiteral("zorviftp"));
    // The fallback for windows that set no icon of their own.
    QApplication::setWindowIcon(appIconImage());
    applyDarkAppearance(application);
}

// The builder is a temporary that ends with this statement. The controller then holds pointers to
// widgets owned by the returned window, so they are valid only as long as the caller keeps that
// window alive.
ShellWindow buildMainWindow(ZorviFtpShellController& controller) {
    return MainWindowBuilder(controller).build();
}

} // namespace zorviftp::app
