// The controller as the shell assembles it, for the saved-connection, file-operation, bug-report and
// About tests: the connection form, both panes, the banner and a status log, with the test services of
// the controller tests (scripted dialogs that fail the test on any unexpected question, an in-memory
// keyring unless a test brings another one).
#pragma once

#include "app/controller/shell_controller.h"
#include "app/panes/file_pane_controller.h"
#include "app/toolkit/scripted_dialogs.h"

#include "app_controller/controller_fixture.h"
#include "support/files_containing.h"

#include <QByteArray>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <memory>
#include <ostream>

// Readable Qt strings in the test's failure messages.
inline void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}

namespace zorviftp::app::testing {

class ControllerWindow {
public:
    // Builds the controller with the fixture's services, changed first by `adjust` when given (another
    // keyring, dialogs or clock), then the window around it.
    explicit ControllerWindow(const std::function<void(ShellControllerServices&)>& adjust = {});
    ~ControllerWindow();
    ControllerWindow(const ControllerWindow&) = delete;
    ControllerWindow& operator=(const ControllerWindow&) = delete;

    // The banner's text without its prefix, and whether it carries the error prefix.
    [[nodiscard]] QString statusText() const;
    [[nodiscard]] bool statusIsError() const;
    [[nodiscard]] QStringList logLines() const;

    // Fills the connection form.
    void fillForm(const QString& protocol, const QString& host, const QString& port, const QString& user,
                  const QString& password);

    TestServices services;
    std::unique_ptr<ZorviFtpShellController> controller;
    QWidget window;
    QLineEdit* host = nullptr;
    QLineEdit* port = nullptr;
    QComboBox* protocol = nullptr;
    QLineEdit* user = nullptr;
    QLineEdit* secret = nullptr;
    QLineEdit* keyFile = nullptr; // the SFTP key file
    QWidget* banner = nullptr;
    QLabel* statusLabel = nullptr;
    QPlainTextEdit* statusLog = nullptr;
    std::unique_ptr<ZorviFilePaneController> localPane;
    std::unique_ptr<ZorviFilePaneController> remotePane;

private:
    void assemble();
};

// Files below the folder whose bytes contain the text (the keyring's own files included, so a test
// sees that they hold it only encrypted).
using zorviftp::testing::filesContaining;

// Every place a test may leave files in: the test process's temporary root and, under the keyring
// wrapper, the keyring daemon's home.
[[nodiscard]] QStringList filesHoldingInTheClear(const QByteArray& secret);

// A password no other test uses, with a character outside ASCII.
[[nodiscard]] QString uniquePassword();

} // namespace zorviftp::app::testing
