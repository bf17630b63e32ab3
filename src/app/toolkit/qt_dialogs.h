// The dialogs the user sees: every question runs as an application-modal ZorviAlertDialog centred on
// the host window.
#pragma once

#include "app/toolkit/dialogs.h"

#include <QPointer>
#include <QWidget>

namespace zorviftp::app {

class QtDialogs final : public IDialogs {
public:
    explicit QtDialogs(QWidget* hostWindow = nullptr) : hostWindow_(hostWindow) {}
    void setHostWindow(QWidget* hostWindow) { hostWindow_ = hostWindow; }

    [[nodiscard]] int runAlert(const AlertRequest& request) override;
    [[nodiscard]] ListChoiceAnswer chooseFromList(const ListChoiceRequest& request) override;
    [[nodiscard]] std::optional<QString> chooseFileToOpen(const FileChoiceRequest& request) override;

private:
    [[nodiscard]] QWidget* parentWindow() const;

    QPointer<QWidget> hostWindow_;
};

} // namespace zorviftp::app
