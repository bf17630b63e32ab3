// Renders a window after connecting to the test FTP server and uploading a folder (remote listing,
// queue with completed jobs, banner) into a PNG, to be looked at: $ZORVIFTP_RENDER_DIR, else /tmp.
// Needs the test servers (ZORVIFTP_TEST_SERVERS), as the server tests do.
#include "transfer_fixture.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QHeaderView>
#include <QPixmap>

#include <chrono>
#include <cstdlib>

namespace zorviftp::app::testing {
namespace {

QString renderFolder() {
    const char* folder = std::getenv("ZORVIFTP_RENDER_DIR");
    return folder != nullptr && *folder != '\0' ? QString::fromLocal8Bit(folder) : QStringLiteral("/tmp");
}

class RenderTransfers : public ServerShellTest {};

TEST_F(RenderTransfers, WritesTheWindowAfterAFolderUpload) {
    ASSERT_TRUE(connectAs("ftp"));
    const fs::path tree = localRoot_ / "website";
    fs::create_directories(tree / "assets" / "img");
    fs::create_directories(tree / "drafts");
    zorviftp::testing::writeFile(tree / "index.html", "<html></html>\n");
    zorviftp::testing::writeFile(tree / "about us.html", "<html>about</html>\n");
    zorviftp::testing::writeFile(tree / "assets" / "site.css", "body { color: #eee; }\n");
    zorviftp::testing::writeFile(tree / "assets" / "img" / "logo.png",
                                 zorviftp::testing::randomBytes(48 * 1024));
    openRemote();
    shell_->localPane->loadLocalDirectory(QString::fromStdString(localRoot_.string()));

    controller_->startTransferFromPanePath(QString::fromStdString(tree.string()), false, true);
    waitForTransfers();
    ASSERT_EQ(shell_->status(), "Folder upload completed.");
    openRemote("website");
    controller_->setStatusText(QStringLiteral("Folder upload completed."), false);

    QHeaderView* columns = shell_->queueTable->horizontalHeader();
    columns->setSectionResizeMode(0, QHeaderView::Stretch);
    columns->resizeSection(3, 170);
    shell_->queueTable->verticalHeader()->hide();
    shell_->window->show();
    clock_->advance(std::chrono::seconds(1)); // the pop-up has closed
    QApplication::processEvents();
    const QString path = QDir(renderFolder()).filePath("zorviftp-transfers.png");
    ASSERT_TRUE(shell_->window->grab().save(path)) << path.toStdString();
    std::printf("wrote %s\n", path.toLocal8Bit().constData());
}

} // namespace
} // namespace zorviftp::app::testing
