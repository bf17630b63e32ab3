// The "Report Bug" dialog: a free-text description, appended with the connection context to
// "bug-reports.log" in the data folder. Nothing leaves the computer, and no password is written.
#include "app/controller/shell_controller.h"

#include "app/panes/file_pane_controller.h"
#include "app/toolkit/appearance.h"
#include "app/toolkit/data_folder.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QVBoxLayout>
#include <QWidget>

#include <cstdlib>
#include <memory>

namespace zorviftp::app {
namespace {

const char* const kBugReportLogName = "bug-reports.log";

const char* const kReportTemplate =
    "What happened?\n\nSteps to reproduce:\n1. \n2. \n\nExpected result:\nActual result:\n";

// "yyyy-MM-dd HH:mm:ss +hhmm" in the time's own offset from UTC.
QString reportTimestamp(const QDateTime& time) {
    const int offsetSeconds = time.offsetFromUtc();
    const int offsetMinutes = std::abs(offsetSeconds) / 60;
    return QStringLiteral("%1 %2%3%4")
        .arg(time.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")),
             offsetSeconds < 0 ? QStringLiteral("-") : QStringLiteral("+"))
        .arg(offsetMinutes / 60, 2, 10, QLatin1Char('0'))
        .arg(offsetMinutes % 60, 2, 10, QLatin1Char('0'));
}

// The label "Bug details" over the report's text view, 560 x 214 in all.
struct ReportAccessory {
    std::unique_ptr<QWidget> area;
    QPlainTextEdit* text = nullptr;
};

ReportAccessory makeReportAccessory() {
    ReportAccessory accessory;
    accessory.area = std::make_unique<QWidget>();
    accessory.area->setObjectName(QStringLiteral("bugReportAccessory"));
    accessory.area->setFixedSize(560, 214);
    auto* layout = new QVBoxLayout(accessory.area.get());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);

    auto* caption = new QLabel(QStringLiteral("Bug details"), accessory.area.get());
    caption->setObjectName(QStringLiteral("bugReportCaption"));
    caption->setFont(systemFont(12, QFont::DemiBold));
    QPalette captionPalette = caption->palette();
    // The caption sits on the alert's dark background, where it needs a light grey to be read.
    captionPalette.setColor(QPalette::WindowText, grey(0.78));
    caption->setPalette(captionPalette);
    layout->addWidget(caption);

    auto* text = new QPlainTextEdit(accessory.area.get());
    text->setObjectName(QStringLiteral("bugReportText"));
    text->setFixedHeight(182);
    text->setMinimumWidth(560);
    text->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    text->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    text->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    text->setFrameShape(QFrame::StyledPanel);
    text->setFont(systemFont(13));
    text->document()->setDocumentMargin(10);
    QPalette textPalette = text->palette();
    textPalette.setColor(QPalette::Base, grey(0.14));
    textPalette.setColor(QPalette::Text, grey(0.96));
    text->setPalette(textPalette);
    text->setPlainText(QString::fromLatin1(kReportTemplate));
    layout->addWidget(text);

    accessory.text = text;
    return accessory;
}

} // namespace

void ZorviFtpShellController::reportBug() {
    presentOutcome(reportBugWorkflow());
}

WorkflowOutcome ZorviFtpShellController::reportBugWorkflow() {
    ReportAccessory accessory = makeReportAccessory();
    AlertRequest alert;
    alert.style = AlertStyle::Informational;
    alert.title = QStringLiteral("Report Bug");
    alert.message =
        QStringLiteral("Describe what went wrong. The report will be saved locally on this computer.");
    alert.buttons = {AlertButton::titled(QStringLiteral("Submit")),
                     AlertButton::cancel(QStringLiteral("Cancel"))};
    alert.accessory = accessory.area.get();
    if (services_.dialogs->runAlert(alert) != 0) {
        return WorkflowOutcome::information(QStringLiteral("Bug report canceled."));
    }
    const QString report = accessory.text->toPlainText().trimmed();
    if (report.isEmpty()) {
        return WorkflowOutcome::error(QStringLiteral("Bug report not saved because the message was empty."));
    }

    const QString folder = dataFolderPath();
    (void)QDir().mkpath(folder); // a folder that cannot be made shows up as a file that cannot be opened
    const QString logPath = QDir(folder).filePath(QString::fromLatin1(kBugReportLogName));

    const QString protocolTitle = protocolField != nullptr ? protocolField->currentText() : QString();
    const QString entry =
        QStringLiteral(
            "[%1]\nHost: %2\nProtocol: %3\nConnected: %4\nLocal Path: %5\nRemote Path: %6\nReport:\n%7"
            "\n\n---\n\n")
            .arg(reportTimestamp(services_.clock->now()),
                 hostField != nullptr ? hostField->text() : QString(), protocolTitle,
                 session != nullptr && session->isConnected() ? QStringLiteral("yes") : QStringLiteral("no"),
                 localPane != nullptr ? localPane->pathValue() : QString(),
                 remotePane != nullptr ? remotePane->pathValue() : QString(), report);

    QFile log(logPath);
    if (!log.open(QIODevice::WriteOnly | QIODevice::Append)) {
        return WorkflowOutcome::error(QStringLiteral("Bug report could not be saved to disk."));
    }
    // A short write (a full disk) loses the report just as surely as a file that cannot be opened.
    const QByteArray bytes = entry.toUtf8();
    const bool written = log.write(bytes) == bytes.size() && log.flush();
    log.close();
    if (!written) {
        return WorkflowOutcome::error(QStringLiteral("Bug report could not be saved to disk."));
    }
    return WorkflowOutcome::success(QStringLiteral("Bug report saved to %1").arg(logPath));
}

} // namespace zorviftp::app
