// The status banner (the outcome under the button row, in an error or an information look, as many lines
// as it takes),
// the presenter that shows a workflow's outcome there and in the pop-up, and the plainer status log.
#include "app/controller/shell_controller.h"

#include "app/controller/core_log.h"
#include "app/panes/file_pane_controller.h"

#include "app/toolkit/appearance.h"
#include "app/toolkit/wrapped_text.h"

#include <QColor>
#include <QFont>
#include <QLabel>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextCursor>
#include <QWidget>

namespace zorviftp::app {

namespace {

// The widest piece a long word of a message is cut into: narrower than the banner's text at the window's
// narrowest, so that the banner wraps every message whole.
constexpr int kBannerWordWidth = 480;

struct BannerLook {
    QColor border;
    QColor background;
    QColor text;
};

BannerLook bannerLook(bool isError) {
    if (isError) {
        return {QColor::fromRgbF(0.91f, 0.24f, 0.24f, 0.62f), QColor::fromRgbF(0.54f, 0.08f, 0.08f, 0.3f),
                QColor::fromRgbF(1.0f, 0.8f, 0.8f, 1.0f)};
    }
    return {QColor::fromRgbF(0.35f, 0.75f, 1.0f, 0.48f), QColor::fromRgbF(0.11f, 0.29f, 0.45f, 0.32f),
            QColor::fromRgbF(0.9f, 0.98f, 1.0f, 1.0f)};
}

void appendStatusLine(QPlainTextEdit* view, const QString& text) {
    if (view == nullptr) {
        return;
    }
    // Inserting at the end keeps a long log cheap; the result is the old text, the line and a line feed.
    QTextCursor cursor(view->document());
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(text + QLatin1Char('\n'));
    view->moveCursor(QTextCursor::End);
    view->ensureCursorVisible();
    if (QScrollBar* bar = view->verticalScrollBar()) {
        bar->setValue(bar->maximum());
    }
}

} // namespace

QString statusPrefix(bool isError) {
    return statusPrefix(isError ? OutcomeKind::Error : OutcomeKind::Success);
}

QString statusPrefix(OutcomeKind kind) {
    switch (kind) {
    case OutcomeKind::Success:
        return QStringLiteral("\u2705 ");
    case OutcomeKind::Information:
        return QStringLiteral("\u2139\uFE0F ");
    case OutcomeKind::Warning:
    case OutcomeKind::Error:
        break;
    }
    return QStringLiteral("\u26A0\uFE0F ");
}

QString outcomeKindName(OutcomeKind kind) {
    switch (kind) {
    case OutcomeKind::Success:
        return QStringLiteral("success");
    case OutcomeKind::Information:
        return QStringLiteral("information");
    case OutcomeKind::Warning:
        return QStringLiteral("warning");
    case OutcomeKind::Error:
        break;
    }
    return QStringLiteral("error");
}

void styleStatusBanner(QWidget* banner, QLabel* textField, bool isError) {
    const BannerLook look = bannerLook(isError);
    if (banner != nullptr) {
        // The rule names the banner alone, so the text inside does not inherit its border.
        if (banner->objectName().isEmpty()) {
            banner->setObjectName(QStringLiteral("statusBanner"));
        }
        banner->setAttribute(Qt::WA_StyledBackground, true);
        banner->setStyleSheet(
            QStringLiteral("QWidget#%1 { background-color: %2; border: 1px solid %3; "
                           "border-radius: 10px; }")
                .arg(banner->objectName(), cssColor(look.background), cssColor(look.border)));
        banner->setProperty("statusLook", isError ? QStringLiteral("error") : QStringLiteral("information"));
    }
    if (textField != nullptr) {
        textField->setFont(systemFont(12, QFont::DemiBold));
        textField->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        textField->setWordWrap(true);
        textField->setFocusPolicy(Qt::NoFocus);
        textField->setAutoFillBackground(false);
        textField->setStyleSheet(
            QStringLiteral("QLabel { color: %1; background: transparent; border: none; }")
                .arg(cssColor(look.text)));
    }
}

void ZorviFtpShellController::setStatusText(const QString& text, bool isError) {
    setStatusText(text, isError ? OutcomeKind::Error : OutcomeKind::Success);
}

void ZorviFtpShellController::setStatusText(const QString& text, OutcomeKind kind) {
    if (statusLabel.isNull()) {
        return;
    }
    statusLabel->setText(
        breakLongWords(statusPrefix(kind) + text, statusLabel->fontMetrics(), kBannerWordWidth));
    statusLabel->setProperty("statusKind", outcomeKindName(kind));
    styleStatusBanner(statusBanner, statusLabel, kind == OutcomeKind::Error);
}

void ZorviFtpShellController::presentOutcome(const WorkflowOutcome& outcome) {
    // The refreshes stay quiet: a listing that fails leaves its line in the status log and its message in
    // the pane, while the banner keeps the outcome of the workflow.
    if (outcome.refreshLocalPane && localPane != nullptr) {
        localPane->refresh();
    }
    if (outcome.refreshRemotePane) {
        (void)listRemoteDirectory();
    }
    if (outcome.refreshQueue) {
        reloadQueueSummary();
    }
    setStatusText(outcome.text, outcome.kind);
    if (popupAwaitsItsOutcome()) {
        closeConnectionPopupWithMessage(outcome.popupMessage(), outcome.popupClosesAsSuccess());
    }
}

void ZorviFtpShellController::logMessage(const std::string& text) {
    // The logger masks what must not be shown and hands the line to the window's log panel.
    detail::logCoreInfo(text);
    appendStatusLine(queueLog, QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
}

} // namespace zorviftp::app
