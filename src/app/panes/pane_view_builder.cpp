// The pane's view builder: the widgets of a file pane (its panel, path field, table, buttons and context
// menu) and their layout. The pane controller's behaviour lives in file_pane_controller.cpp; this file
// only builds and connects what the user sees.
#include "app/panes/file_pane_controller.h"

#include "app/panes/pane_views.h"
#include "app/toolkit/appearance.h"
#include "app/toolkit/button_styles.h"
#include "app/toolkit/icons.h"

#include <QAction>
#include <QBoxLayout>
#include <QCompleter>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>

#include <algorithm>

namespace zorviftp::app {

namespace {

constexpr int kRowHeight = 24;
constexpr int kRowSpacing = 4;

// The pane's panel: rounded corners, a translucent dark fill and a faint border.
class PaneHostView final : public QWidget {
protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF frame = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        painter.setPen(QPen(grey(0.65, 0.24), 1.0));
        painter.setBrush(grey(0.14, 0.95));
        painter.drawRoundedRect(frame, 10, 10);
    }
};

struct PaneButtonLook {
    const char* title;
    const char* symbol;
    const char* fallback;
    QColor tint;
    int width;
};

} // namespace

// --- Construction ---------------------------------------------------------------------------------

void ZorviFilePaneController::buildViews() {
    hostView_ = new PaneHostView;

    pathField_ = new ZorviPathField(hostView_);
    pathField_->setFrame(true);
    pathField_->setFixedHeight(24);
    QPalette fieldPalette = pathField_->palette();
    fieldPalette.setColor(QPalette::Base, grey(0.2));
    fieldPalette.setColor(QPalette::Text, grey(0.98));
    pathField_->setPalette(fieldPalette);
    connect(pathField_, &QLineEdit::returnPressed, this, &ZorviFilePaneController::pathFieldCommitted);
    if (side_.choosesLocalFolders) {
        pathField_->setDoubleClickTarget(this);
        pathField_->setDoubleClickAction([this](ZorviPathField*) { pathFieldDoubleClicked(); });
        // Typed paths complete to this computer's folders.
        auto* folders = new QFileSystemModel(pathField_);
        folders->setFilter(QDir::AllDirs | QDir::NoDotAndDotDot | QDir::Drives);
        folders->setRootPath(QString());
        pathCompleter_ = new QCompleter(folders, pathField_);
        pathCompleter_->setCompletionMode(QCompleter::PopupCompletion);
        pathField_->setCompleter(pathCompleter_);
        // The model reads a folder only once it is asked for it: each edit asks for the folder the typed
        // name is in, so its folders are there for the completion.
        connect(pathField_, &QLineEdit::textEdited, folders, [folders](const QString& typed) {
            if (typed.startsWith(u'/')) {
                (void)folders->index(typed.left(typed.lastIndexOf(u'/') + 1));
            }
        });
    }

    PaneIcons icons{themedIcon("info.circle", fallback_image::kInformation),
                    themedIcon("folder.fill", fallback_image::kFolder),
                    themedIcon("doc.fill", fallback_image::kMultipleDocuments)};
    PaneDropHandlers drops{[this](const QMimeData* data, int row) { return validateDrop(data, row); },
                           [this](const QMimeData* data, int row) { return acceptDrop(data, row); }};
    tableModel_ =
        new ZorviPaneTableModel(paneColumns(side_.remote), std::move(icons), std::move(drops), this);

    tableView_ = new ZorviPaneTableView(this, hostView_);
    tableView_->setModel(tableModel_);
    tableView_->setItemDelegate(new ZorviFileCellDelegate(tableView_));
    tableView_->setSelectionBehavior(QAbstractItemView::SelectRows);
    tableView_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    tableView_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tableView_->setShowGrid(false);
    tableView_->setAlternatingRowColors(false);
    tableView_->setWordWrap(false);
    tableView_->setFrameShape(QFrame::NoFrame);
    tableView_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    tableView_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    tableView_->verticalHeader()->hide();
    tableView_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    tableView_->verticalHeader()->setDefaultSectionSize(kRowHeight + kRowSpacing);
    QPalette tablePalette = tableView_->palette();
    tablePalette.setColor(QPalette::Base, grey(0.1));
    tablePalette.setColor(QPalette::Window, grey(0.1));
    tableView_->setPalette(tablePalette);
    tableView_->setAutoFillBackground(true);

    // Rows are dragged out as file locations (local) or remote items (remote) and dropped on the other
    // pane; the pane decides which drops it takes.
    tableModel_->setDragKind(side_.remote ? PaneDragKind::RemoteItems : PaneDragKind::LocalFiles);
    if (side_.remote) {
        // Dropped outside the window, remote rows become files once the owner has fetched them.
        tableModel_->setRemoteItemsFetcher([pane = QPointer<ZorviFilePaneController>(this)](
                                               const PaneEntryList& items, const QString& folder) {
            if (pane == nullptr || pane->tableView_->dragInProgress()) {
                return false;
            }
            if (pane->delegate_ != nullptr) {
                pane->delegate_->paneControllerDidRequestFetchOfDraggedItems(pane, items, folder);
            }
            return true;
        });
    }
    tableView_->setDragEnabled(true);
    tableView_->setAcceptDrops(true);
    tableView_->setDragDropMode(QAbstractItemView::DragDrop);
    tableView_->setDragDropOverwriteMode(true); // a drop lands on the row under the pointer
    tableView_->setDefaultDropAction(Qt::CopyAction);
    tableView_->setDropIndicatorShown(true);

    QHeaderView* header = tableView_->horizontalHeader();
    header->setSectionsClickable(true);
    header->setHighlightSections(false);
    // The rows start sorted by name; a side that sorts by header shows it.
    header->setSortIndicatorShown(side_.sortsByHeader);
    header->setSortIndicator(0, Qt::AscendingOrder);
    header->setStretchLastSection(false);
    const QList<PaneColumn>& columns = tableModel_->columns();
    for (int i = 0; i < columns.size(); ++i) {
        int width = columns.at(i).width;
        // Sizes read best whole: the column widens when this system's font needs more room for them.
        if (columns.at(i).identifier == u"size") {
            const QFontMetrics metrics = tableView_->fontMetrics();
            const int widest = std::max(metrics.horizontalAdvance(QStringLiteral("999.9 MB")),
                                        metrics.horizontalAdvance(QStringLiteral("999 bytes")));
            width = std::max(width, ZorviFileCellDelegate::labelOffset() + widest + 4);
        }
        header->resizeSection(i, width);
    }
    // The Name column takes what the pane's width leaves over, so the other columns stay whole.
    header->setSectionResizeMode(0, QHeaderView::Stretch);
    connect(header, &QHeaderView::sectionClicked, this, &ZorviFilePaneController::headerClicked);

    connect(tableView_, &QAbstractItemView::doubleClicked, this,
            [this](const QModelIndex& index) { tableViewDoubleClicked(index.row()); });
    connect(tableView_->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &ZorviFilePaneController::tableViewSelectionDidChange);
    // The table opens the menu itself; the pane only notes which row the menu was opened on.
    tableView_->viewport()->installEventFilter(this);
    // Tab goes to the other pane, not from cell to cell.
    tableView_->setTabKeyNavigation(false);
}

void ZorviFilePaneController::buildButtons() {
    const auto make = [this](const PaneButtonLook& look, void (ZorviFilePaneController::*action)()) {
        auto* button = new QPushButton(QString::fromUtf8(look.title), hostView_);
        button->setIcon(themedIcon(QString::fromLatin1(look.symbol), QString::fromLatin1(look.fallback)));
        styleSecondaryButton(button, look.tint);
        // The button's own width, or more when this system's font needs it to show the whole title.
        button->setMinimumWidth(look.width);
        button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        const QMetaObject::Connection connection = connect(button, &QPushButton::clicked, this, action);
        return std::pair{button, connection};
    };
    upButton_ = make({"Up", "arrow.up", fallback_image::kGenericAction, systemColor(SystemColor::Accent), 52},
                     &ZorviFilePaneController::goUp)
                    .first;
    auto [openButton, openConnection] = make(
        {"Open Folder...", "folder", fallback_image::kGenericAction, systemColor(SystemColor::Green), 124},
        &ZorviFilePaneController::openFolderClicked);
    openFolderButton_ = openButton;
    openFolderConnection_ = openConnection;
    createFolderButton_ =
        make({"New", "folder.badge.plus", fallback_image::kFolder, systemColor(SystemColor::Blue), 64},
             &ZorviFilePaneController::createFolderClicked)
            .first;
    renameButton_ = make({"Rename", "pencil", fallback_image::kCompose, systemColor(SystemColor::Yellow), 82},
                         &ZorviFilePaneController::renameClicked)
                        .first;
    deleteButton_ = make({"Delete", "trash", fallback_image::kEmptyTrash, systemColor(SystemColor::Red), 78},
                         &ZorviFilePaneController::deleteClicked)
                        .first;
    uploadButton_ =
        make({"Upload", "arrow.up.doc", fallback_image::kGenericAction, systemColor(SystemColor::Orange), 84},
             &ZorviFilePaneController::uploadClicked)
            .first;
    downloadButton_ = make({"Download", "arrow.down.doc", fallback_image::kGenericAction,
                            systemColor(SystemColor::Teal), 92},
                           &ZorviFilePaneController::downloadClicked)
                          .first;

    const auto makeStep = [this](Qt::ArrowType arrow, const QString& tip,
                                 void (ZorviFilePaneController::*action)()) {
        auto* button = new QToolButton(hostView_);
        button->setArrowType(arrow);
        button->setToolTip(tip);
        button->setAutoRaise(true);
        button->setFixedSize(24, 24);
        button->setEnabled(false);
        connect(button, &QToolButton::clicked, this, action);
        return button;
    };
    backButton_ =
        makeStep(Qt::LeftArrow, QStringLiteral("Back (Alt+Left)"), &ZorviFilePaneController::goBack);
    forwardButton_ =
        makeStep(Qt::RightArrow, QStringLiteral("Forward (Alt+Right)"), &ZorviFilePaneController::goForward);

    openFolderButton_->setEnabled(side_.choosesLocalFolders);
    openFolderButton_->setVisible(side_.choosesLocalFolders);
    // A pane offers only the transfer that starts from its side; the other never applies there.
    uploadButton_->setEnabled(side_.transfer == PaneTransferDirection::Upload);
    uploadButton_->setVisible(side_.transfer == PaneTransferDirection::Upload);
    downloadButton_->setEnabled(side_.transfer == PaneTransferDirection::Download);
    downloadButton_->setVisible(side_.transfer == PaneTransferDirection::Download);
}

void ZorviFilePaneController::buildContextMenu() {
    contextMenu_ = new QMenu(QStringLiteral("Pane Actions"), tableView_);
    contextTransferItem_ =
        contextMenu_->addAction(side_.transferTitle(), this, &ZorviFilePaneController::contextTransferAction);
    contextMenu_->addSeparator();
    createFolderItem_ = contextMenu_->addAction(QStringLiteral("Create Folder"), this,
                                                &ZorviFilePaneController::createFolderClicked);
    if (side_.offersPermissions) {
        permissionItem_ = contextMenu_->addAction(QStringLiteral("Permission..."), this,
                                                  &ZorviFilePaneController::contextPermissionAction);
    }
    refreshItem_ = contextMenu_->addAction(QStringLiteral("Refresh"), this,
                                           &ZorviFilePaneController::contextRefreshAction);
    renameItem_ = contextMenu_->addAction(QStringLiteral("Rename"), this,
                                          &ZorviFilePaneController::contextRenameAction);
    deleteItem_ = contextMenu_->addAction(QStringLiteral("Delete"), this,
                                          &ZorviFilePaneController::contextDeleteAction);
    connect(contextMenu_, &QMenu::aboutToShow, this, &ZorviFilePaneController::menuNeedsUpdate);
    // A chosen item runs right after the menu hides, so the clicked row is forgotten only afterwards.
    connect(contextMenu_, &QMenu::aboutToHide, this,
            [this] { QTimer::singleShot(0, this, [this] { clickedRow_ = -1; }); });
    tableView_->setContextMenu(contextMenu_);
}

void ZorviFilePaneController::layOutViews() {
    auto* buttonRow = new QHBoxLayout;
    buttonRow->setSpacing(6);
    buttonRow->addStretch(1);
    buttonRow->addWidget(createFolderButton_);
    if (side_.choosesLocalFolders) {
        buttonRow->addWidget(openFolderButton_);
    }
    buttonRow->addWidget(renameButton_);
    buttonRow->addWidget(deleteButton_);
    buttonRow->addWidget(uploadButton_);
    buttonRow->addWidget(downloadButton_);

    auto* pathRow = new QHBoxLayout;
    pathRow_ = pathRow;
    pathRow->setSpacing(8);
    pathRow->addWidget(backButton_, 0, Qt::AlignTop);
    pathRow->addWidget(forwardButton_, 0, Qt::AlignTop);
    pathRow->addWidget(pathField_, 1, Qt::AlignTop);
    pathRow->addWidget(upButton_, 0, Qt::AlignTop);

    auto* column = new QVBoxLayout(hostView_);
    column->setContentsMargins(8, 10, 8, 8);
    column->setSpacing(0);
    column->addLayout(buttonRow);
    column->addSpacing(8);
    column->addLayout(pathRow);
    column->addSpacing(6);
    column->addWidget(tableView_, 1);
}

} // namespace zorviftp::app
