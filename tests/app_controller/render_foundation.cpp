// Renders a window holding the status banner in both looks, the connection pop-up and the queue table
// with a few jobs into PNG files (the folder given by ZORVIFTP_RENDER_DIR, else /tmp), to be looked at.
#include "controller_fixture.h"
#include "controller_test_environment.h"

#include "app/toolkit/appearance.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

#include <cstdlib>

namespace {

using zorviftp::app::grey;
using zorviftp::app::styleStatusBanner;
using zorviftp::app::systemFont;
using zorviftp::app::ZorviQueueTableDataSource;
using zorviftp::app::testing::TestServices;
using zorviftp::transfer::JobType;

// An empty variable counts as unset. The folder is not created here, so one that doesn't exist
// makes the saves at the end of the test fail.
QString renderFolder() {
    const char* folder = std::getenv("ZORVIFTP_RENDER_DIR");
    return folder != nullptr && *folder != '\0' ? QString::fromLocal8Bit(folder) : QStringLiteral("/tmp");
}

// Returns the banner and hands its label back through the pointer, which must not be null. The
// label is the banner's child, and the caller still has to place the banner in a layout.
QWidget* makeBanner(QWidget* parent, QLabel** label) {
    auto* banner = new QWidget(parent);
    banner->setMinimumHeight(40);
    *label = new QLabel(banner);
    auto* layout = new QHBoxLayout(banner);
    layout->setContentsMargins(12, 6, 12, 6);
    layout->addWidget(*label);
    return banner;
}

TEST(RenderFoundation, WritesTheWindowAndItsPartsAsPng) {
    // Declared before the controller, so the services outlive it.
    TestServices services;
    auto controller = services.makeController();

    QWidget window;
    window.setWindowTitle(QStringLiteral("ZorviFtp"));
    window.resize(900, 560);
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->setSpacing(10);

    // The controller knows one banner at a time, so two are built here to show both looks in one
    // picture.
    QLabel* errorLabel = nullptr;
    QWidget* errorBanner = makeBanner(&window, &errorLabel);
    layout->addWidget(errorBanner);
    QLabel* infoLabel = nullptr;
    QWidget* infoBanner = makeBanner(&window, &infoLabel);
    layout->addWidget(infoBanner);

    auto* area = new QWidget(&window);
    area->setObjectName(QStringLiteral("transferArea"));
    area->setAttribute(Qt::WA_StyledBackground, true);
    // The selector names this one object; otherwise the border and background would also apply to
    // the labels and other widgets inside. HexArgb keeps the alpha of the colours, which the plain
    // name() would lose.
    area->setStyleSheet(
        QStringLiteral("QWidget#transferArea { background-color: %1; border: 1px solid %2; "
                       "border-radius: 12px; }")
            .arg(grey(0.15, 0.96).name(QColor::HexArgb), grey(0.75, 0.18).name(QColor::HexArgb)));
    auto* areaLayout = new QVBoxLayout(area);
    areaLayout->setContentsMargins(8, 8, 8, 8);
    auto* header = new QHBoxLayout();
    auto* title = new QLabel(QStringLiteral("Transfer queue"), area);
    title->setFont(systemFont(14, QFont::DemiBold));
    auto* summary = new QLabel(area);
    summary->setStyleSheet(QStringLiteral("color: %1;").arg(QColor::fromRgbF(0.4, 0.82, 1.0).name()));
    auto* clearButton = new QPushButton(QStringLiteral("Clear"), area);
    header->addWidget(title);
    header->addSpacing(12);
    // The stretch gives the summary the spare width and so keeps the Clear button at the right
    // edge.
    header->addWidget(summary, 1);
    header->addWidget(clearButton);
    areaLayout->addLayout(header);
    auto* table = new QTableView(area);
    table->verticalHeader()->hide();
    table->verticalHeader()->setDefaultSectionSize(24);
    table->setShowGrid(false);
    table->setStyleSheet(
        QStringLiteral("QTableView { background-color: %1; border: none; }").arg(grey(0.11).name()));
    auto* model = new ZorviQueueTableDataSource(table);
    model->attachToTable(table);
    // One width for each column but the last, which stretches instead. The loop's bound has to
    // match the length of this list.
    const int widths[] = {90, 220, 80, 140, 90, 100, 100};
    for (int column = 0; column < 7; ++column) {
        table->setColumnWidth(column, widths[column]);
    }
    table->horizontalHeader()->setStretchLastSection(true);
    areaLayout->addWidget(table, 1);
    layout->addWidget(area, 1);

    // All of these must be set before the reload below, which fills them.
    controller->hostWindow = &window;
    controller->queueSummary = summary;
    controller->clearQueueButton = clearButton;
    controller->queueTable = table;
    controller->queueTableDataSource = model;

    // The five jobs end up completed, running at 62 %, failed at 30 %, skipped and still queued,
    // so the picture holds five different states. Results are ignored, as the outcome is judged by
    // eye.
    auto& queue = controller->_transferQueue.queue();
    const auto done =
        queue.enqueue(JobType::Upload, "sftp", "/home/ana/photos/harbour.jpg", "/pub/harbour.jpg", 1, 3);
    const auto running =
        queue.enqueue(JobType::Download, "sftp", "/home/ana/backup.tar", "/srv/backup.tar", 1, 3);
    const auto failed =
        queue.enqueue(JobType::Upload, "sftp", "/home/ana/notes/plan.md", "/pub/plan.md", 1, 3);
    const auto skipped = queue.enqueue(JobType::Upload, "sftp", "/home/ana/music/", "/pub/music", 1, 3);
    (void)queue.enqueue(JobType::Download, "sftp", "/home/ana/report.pdf", "/pub/report.pdf", 1, 3);
    (void)queue.complete(done, true, "");
    (void)queue.simulateProgress(running, 6200, 10000);
    (void)queue.simulateProgress(failed, 300, 1000);
    (void)queue.complete(failed, false, "sftp upload: connection lost");
    (void)queue.skip(skipped, "skipped by user");
    // The jobs were changed directly in the queue, so the widgets are brought up to date here.
    controller->reloadQueueSummary();

    // The error message goes to the first banner. The pointers then move to the second, and the
    // first keeps its look because the controller no longer writes to it.
    controller->statusBanner = errorBanner;
    controller->statusLabel = errorLabel;
    controller->setStatusText(QStringLiteral("Connect failed: sftp connect: Login denied"), true);
    controller->statusBanner = infoBanner;
    controller->statusLabel = infoLabel;
    controller->setStatusText(QStringLiteral("Connected (sftp)"), false);

    window.show();
    controller->showConnectionPopupWithTitle(QStringLiteral("Connecting"),
                                             QStringLiteral("Resolving files.example.org:22 via sftp..."));
    // qWait keeps the event loop running, which the animations need; a plain sleep would freeze
    // them.
    QTest::qWait(500); // let the icon swim a little and the bar move
    QWidget* popup = controller->statusPopupWindow;
    // An ASSERT, because the pop-up is dereferenced below.
    ASSERT_NE(popup, nullptr);

    const QString folder = renderFolder();
    // The pop-up is grabbed by itself and painted onto the window's picture, so one file shows
    // both together.
    QPixmap composite = window.grab();
    const QPixmap popupImage = popup->grab();
    {
        // The block ends the painter before the pixmap is saved.
        QPainter painter(&composite);
        // Centred across the window and 140 pixels from the top: a pop-up 300 wide on a picture
        // 900 wide starts at x = 300.
        painter.drawPixmap((composite.width() - popupImage.width()) / 2, 140, popupImage);
    }
    // save returns false when the folder is missing or can't be written to, and that is what fails
    // this test; how the pictures look is not checked.
    EXPECT_TRUE(composite.save(QDir(folder).filePath("zorviftp-foundation.png")));
    EXPECT_TRUE(popupImage.save(QDir(folder).filePath("zorviftp-foundation-popup.png")));
    EXPECT_TRUE(table->grab().save(QDir(folder).filePath("zorviftp-foundation-queue.png")));
}

} // namespace
