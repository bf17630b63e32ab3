// Edit > Preferences: the transfer settings in an alert with a small form, saved in the site database's
// settings row. The spin boxes hold their ranges, so a value out of range never gets past the keyboard.
#include "app/controller/shell_controller.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QSpinBox>
#include <QWidget>

#include <memory>

namespace zorviftp::app {

namespace {

// These two limits serve both the clamp and the spin box range of the time-out. The row label
// spells out "1-600 s" as plain text, so it has to be changed along with them.
constexpr int kMinimumTimeoutSeconds = 1;
constexpr int kMaximumTimeoutSeconds = 600;

QSpinBox* makeSpinBox(const char* name, int minimum, int maximum, int value, QWidget* parent) {
    auto* box = new QSpinBox(parent);
    box->setObjectName(QString::fromLatin1(name));
    // The range is set before the value: a new spin box runs from 0 to 99, so a time-out of 300
    // set first would be cut to 99.
    box->setRange(minimum, maximum);
    box->setValue(value);
    box->setAccelerated(true);
    box->setMinimumWidth(90);
    return box;
}

} // namespace

void ZorviFtpShellController::showPreferences() {
    // This copy is both the base of the settings to save and what they are compared with to see
    // whether anything changed.
    const storage::AppSettings current = appSettings();
    auto form = std::make_unique<QWidget>();
    form->setObjectName(QStringLiteral("preferencesForm"));
    auto* layout = new QFormLayout(form.get());
    layout->setContentsMargins(0, 0, 0, 0);
    // A stored number outside the range is shown at the nearest limit, and that shown value is
    // what Save writes: a stored 15 becomes 10 even if the user leaves the field alone. The limits
    // stand in the clamp, the box's range and the label, and all three must agree.
    QSpinBox* concurrent = makeSpinBox("concurrentTransfersField", 1, 10,
                                       qBound(1, current.concurrentTransfers, 10), form.get());
    QSpinBox* retries = makeSpinBox("retryLimitField", 0, 10, qBound(0, current.retryLimit, 10), form.get());
    auto* reconnect = new QCheckBox(QStringLiteral("Reconnect automatically"), form.get());
    reconnect->setObjectName(QStringLiteral("autoReconnectField"));
    reconnect->setChecked(current.autoReconnect);
    // Milliseconds are rounded to the nearest second, then clamped: 1499 gives 1, 1500 gives 2,
    // and 0 gives 0, which is raised to 1.
    const int timeoutSeconds =
        qBound(kMinimumTimeoutSeconds, (current.operationTimeoutMs + 500) / 1000, kMaximumTimeoutSeconds);
    QSpinBox* timeout = makeSpinBox("operationTimeoutField", kMinimumTimeoutSeconds, kMaximumTimeoutSeconds,
                                    timeoutSeconds, form.get());
    timeout->setSuffix(QStringLiteral(" s"));
    layout->addRow(QStringLiteral("Concurrent transfers (1-10):"), concurrent);
    layout->addRow(QStringLiteral("Retry limit (0-10):"), retries);
    layout->addRow(QString(), reconnect);
    layout->addRow(QStringLiteral("Operation time-out (1-600 s):"), timeout);

    AlertRequest request;
    request.style = AlertStyle::Informational;
    request.title = QStringLiteral("Preferences");
    request.message = QStringLiteral("How transfers run. Changes apply to transfers that start later.");
    request.showsAppIcon = false;
    request.buttons = {AlertButton::titled(QStringLiteral("Save")),
                       AlertButton::cancel(QStringLiteral("Cancel"))};
    // The alert gets a plain pointer while the unique_ptr keeps the form until this method
    // returns, because the fields are read after the alert has closed.
    request.accessory = form.get();
    // The result is the index of the pressed button, so 0 is Save, the first in the list; with any
    // other result nothing is stored.
    if (services_.dialogs->runAlert(request) != 0) {
        return;
    }

    // Starting from a copy carries over settings that have no field in the form.
    storage::AppSettings chosen = current;
    chosen.concurrentTransfers = concurrent->value();
    chosen.retryLimit = retries->value();
    chosen.autoReconnect = reconnect->isChecked();
    // A time-out the spin box shows rounded keeps its milliseconds unless its seconds changed.
    if (timeout->value() != timeoutSeconds) {
        // With 1499 ms stored the box shows 1: left at 1 it stays 1499, while choosing 2 stores
        // 2000.
        chosen.operationTimeoutMs = timeout->value() * 1000;
    }
    if (chosen == current) {
        return;
    }
    // Saving comes before applying, so when it fails the transfers go on with the settings they
    // had.
    if (!savedConnections_.saveSettings(chosen)) {
        presentOutcome(WorkflowOutcome::error(QStringLiteral("The preferences could not be saved in %1.")
                                                  .arg(QString::fromStdString(savedConnections_.path()))));
        return;
    }
    presentOutcome(WorkflowOutcome::success(QStringLiteral("Preferences saved.")));
    // The settings are read back through appSettings() instead of being passed on from the form.
    applyTransferSettings(appSettings());
    // The callback is optional and runs last, once the new settings have been applied.
    if (transferSettingsDidChange) {
        transferSettingsDidChange(appSettings());
    }
}

} // namespace zorviftp::app
