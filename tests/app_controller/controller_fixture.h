// A controller built the way the shell builds it, with the test services: scripted dialogs that fail the
// test on any unexpected question, an in-memory credential store and user defaults, a scripted folder
// chooser, a capturing system log and the real clock.
#pragma once

#include "app/controller/shell_controller.h"
#include "app/toolkit/scripted_dialogs.h"

#include <gtest/gtest.h>

#include <memory>

namespace zorviftp::app::testing {

struct TestServices {
    std::shared_ptr<ScriptedDialogs> dialogs = std::make_shared<ScriptedDialogs>();
    std::shared_ptr<MemoryCredentialStore> credentials = std::make_shared<MemoryCredentialStore>();
    std::shared_ptr<ScriptedFolderChooser> folderChooser = std::make_shared<ScriptedFolderChooser>();
    std::shared_ptr<CapturingSystemLog> systemLog = std::make_shared<CapturingSystemLog>();
    std::shared_ptr<MemoryUserDefaults> userDefaults = std::make_shared<MemoryUserDefaults>();
    std::shared_ptr<IClock> clock = std::make_shared<SystemClock>();

    TestServices() {
        dialogs->setFailureHandler([](const QString& message) { ADD_FAILURE() << message.toStdString(); });
    }

    [[nodiscard]] ShellControllerServices forController() const {
        ShellControllerServices services;
        services.dialogs = dialogs;
        services.credentialStore = credentials;
        services.folderChooser = folderChooser;
        services.systemLog = systemLog;
        services.userDefaults = userDefaults;
        services.clock = clock;
        return services;
    }

    [[nodiscard]] std::unique_ptr<ZorviFtpShellController> makeController() const {
        return std::make_unique<ZorviFtpShellController>(forController());
    }
};

} // namespace zorviftp::app::testing
