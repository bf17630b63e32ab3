// Renders the dialogs of the saved-connection, file-operation, bug-report and About workflows, as the
// workflows ask them, into PNG files (the folder given by ZORVIFTP_RENDER_DIR, else /tmp), to be
// looked at. Each dialog is built exactly as the real dialogs build it, shown, grabbed and answered.
#include "operations_fixture.h"

#include "app/toolkit/alert_dialog.h"
#include "app/toolkit/saved_connection_table.h"
#include "app/toolkit/url_opener.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QPixmap>

#include <cstdio>
#include <cstdlib>
#include <tuple>

namespace {

using namespace zorviftp::app;
using namespace zorviftp::app::testing;

QString renderFolder() {
    const char* folder = std::getenv("ZORVIFTP_RENDER_DIR");
    return folder != nullptr && *folder != '\0' ? QString::fromLocal8Bit(folder) : QStringLiteral("/tmp");
}

// Shows every question as the real dialog, saves a picture of it and answers with the last button
// (the cancel button of every question here).
class RenderingDialogs final : public IDialogs {
public:
    QStringList written;

    int runAlert(const AlertRequest& request) override {
        ZorviAlertDialog dialog(request);
        save(dialog, request.title);
        return static_cast<int>(request.buttons.size()) - 1;
    }

    std::optional<QString> chooseFileToOpen(const FileChoiceRequest&) override { return std::nullopt; }

    ListChoiceAnswer chooseFromList(const ListChoiceRequest& request) override {
        ZorviSavedConnectionListDataSource dataSource(request.rows);
        ZorviSavedConnectionTableView table;
        table.setModel(&dataSource);
        table.selectRow(0);
        AlertRequest alert = request.alert;
        alert.accessory = &table;
        ZorviAlertDialog dialog(alert);
        table.setModalAlert(&dialog);
        save(dialog, alert.title);
        return {static_cast<int>(alert.buttons.size()) - 1, 0};
    }

private:
    void save(ZorviAlertDialog& dialog, const QString& title) {
        dialog.show();
        QApplication::processEvents();
        const QString path =
            QDir(renderFolder())
                .filePath(QStringLiteral("operations-%1.png")
                              .arg(title.toLower().replace(QLatin1Char(' '), QLatin1Char('-'))));
        EXPECT_TRUE(dialog.grab().save(path)) << path.toStdString();
        written << path;
        dialog.hide();
    }
};

TEST(RenderOperations, WritesTheWorkflowDialogsAsPng) {
    auto dialogs = std::make_shared<RenderingDialogs>();
    ControllerWindow w([&dialogs](ShellControllerServices& services) { services.dialogs = dialogs; });
    w.controller->setUrlOpener(std::make_shared<CapturingUrlOpener>());

    for (const auto& [name, host, user] : {std::tuple{"Production", "files.example.org", "deploy"},
                                           std::tuple{"Mirror", "mirror.example.net", ""},
                                           std::tuple{"Backups (SFTP)", "10.0.0.12", "backup-operator"}}) {
        zorviftp::storage::SiteProfile site;
        site.name = name;
        site.protocol = "sftp";
        site.host = host;
        site.port = 22;
        site.user = user;
        ASSERT_EQ(w.controller->savedConnections().save(site, {}, false).status,
                  zorviftp::storage::SaveStatus::Saved);
    }
    w.controller->openSavedConnection();
    w.fillForm(QStringLiteral("sftp"), QStringLiteral("files.example.org"), QStringLiteral("22"),
               QStringLiteral("deploy"), QString());
    w.controller->saveConnection();
    w.controller->deletePanePath(QStringLiteral("/pub/report.pdf"), true, false);
    w.controller->reportBug();
    w.controller->showAboutPanel();

    for (const QString& path : dialogs->written) {
        std::printf("wrote %s\n", qPrintable(path));
    }
    EXPECT_EQ(dialogs->written.size(), 5);
}

} // namespace
