// Edit > Preferences: the values go into the site database's settings row in the data folder and come
// back in the next controller; the spin boxes refuse values out of range as they are typed; Cancel and
// an unchanged form save nothing; the transfer settings hook hears of every saved change.
#include "controller_fixture.h"
#include "controller_test_environment.h"

#include "app/toolkit/alert_dialog.h"
#include "protocol/server_wait_limit.h"
#include "storage/persistent_store.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDir>
#include <QImage>
#include <QPushButton>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>
#include <QTest>
#include <QWidget>

#include <memory>
#include <optional>
#include <vector>

namespace {

using zorviftp::app::ScriptedAnswer;
using zorviftp::app::ZorviFtpShellController;
using zorviftp::app::testing::expectedDataFolder;
using zorviftp::app::testing::TestServices;
using zorviftp::storage::AppSettings;

// What the database file in the data folder holds, read by a store of its own.
AppSettings settingsOnDisk() {
    auto store = zorviftp::storage::createFileStore(
        QDir(expectedDataFolder()).filePath(QStringLiteral("zorviftp-sites.db")).toStdString());
    const auto snapshot = store->load();
    return snapshot ? snapshot->settings : AppSettings{};
}

// Types the text into the spin box as a user would: everything selected first, then key by key.
void typeInto(QSpinBox* box, const QString& text) {
    box->selectAll();
    QTest::keyClicks(box, text);
    QTest::keyClick(box, Qt::Key_Return);
}

struct FormValues {
    std::optional<QString> concurrent;
    std::optional<QString> retries;
    std::optional<bool> reconnect;
    std::optional<QString> timeout;
    // What the fields show once typed into, before the dialog closes.
    int shownConcurrent{0};
    int shownRetries{0};
    int shownTimeout{0};
};

class PreferencesTest : public ::testing::Test {
protected:
    void SetUp() override {
        controller = services.makeController();
        controller->statusBanner = new QWidget(&window);
        controller->statusLabel = new QLabel(controller->statusBanner);
        controller->transferSettingsDidChange = [this](const AppSettings& settings) {
            heard.push_back(settings);
        };
    }

    // Answers the Preferences alert with `button` after filling the form with the values.
    void answerPreferences(int button, FormValues& values) {
        ScriptedAnswer answer;
        answer.expectedTitle = QStringLiteral("Preferences");
        answer.button = button;
        answer.onAccessory = [&values](QWidget* form) {
            auto* concurrent = form->findChild<QSpinBox*>(QStringLiteral("concurrentTransfersField"));
            auto* retries = form->findChild<QSpinBox*>(QStringLiteral("retryLimitField"));
            auto* timeout = form->findChild<QSpinBox*>(QStringLiteral("operationTimeoutField"));
            auto* reconnect = form->findChild<QCheckBox*>(QStringLiteral("autoReconnectField"));
            ASSERT_TRUE(concurrent && retries && timeout && reconnect);
            if (values.concurrent) {
                typeInto(concurrent, *values.concurrent);
            }
            if (values.retries) {
                typeInto(retries, *values.retries);
            }
            if (values.timeout) {
                typeInto(timeout, *values.timeout);
            }
            if (values.reconnect) {
                reconnect->setChecked(*values.reconnect);
            }
            values.shownConcurrent = concurrent->value();
            values.shownRetries = retries->value();
            values.shownTimeout = timeout->value();
        };
        services.dialogs->answer(answer);
    }

    // The limit is the process's: the next test starts from the program's own default.
    void TearDown() override { zorviftp::protocol::setServerWaitLimit(std::chrono::seconds(60)); }

    TestServices services;
    std::unique_ptr<ZorviFtpShellController> controller;
    QWidget window;
    std::vector<AppSettings> heard;
};

TEST_F(PreferencesTest, SavedValuesAreInTheDatabaseAndTheNextStartReadsThem) {
    FormValues values{QStringLiteral("7"), QStringLiteral("0"), false, QStringLiteral("45")};
    answerPreferences(0, values);
    controller->showPreferences();

    AppSettings expected = AppSettings{};
    expected.concurrentTransfers = 7;
    expected.retryLimit = 0;
    expected.autoReconnect = false;
    expected.operationTimeoutMs = 45'000;
    EXPECT_EQ(controller->appSettings(), expected);
    EXPECT_EQ(settingsOnDisk(), expected);
    ASSERT_EQ(heard.size(), 1U);
    EXPECT_EQ(heard[0], expected);
    EXPECT_EQ(controller->statusLabel->text(), QString::fromUtf8("\u2705 Preferences saved."));
    // The time-out is the one every session waits for a silent server.
    EXPECT_EQ(zorviftp::protocol::serverWaitLimit(), std::chrono::seconds(45));

    // The next start reads them, applies them, and the form opens with them.
    zorviftp::protocol::setServerWaitLimit(std::chrono::seconds(60));
    controller.reset();
    controller = services.makeController();
    EXPECT_EQ(controller->appSettings(), expected);
    EXPECT_EQ(zorviftp::protocol::serverWaitLimit(), std::chrono::seconds(45));
    FormValues untouched;
    answerPreferences(1, untouched);
    controller->showPreferences();
    EXPECT_EQ(untouched.shownConcurrent, 7);
    EXPECT_EQ(untouched.shownRetries, 0);
    EXPECT_EQ(untouched.shownTimeout, 45);
}

TEST_F(PreferencesTest, ValuesOutOfRangeAreRefusedAsTheyAreTyped) {
    const AppSettings before = controller->appSettings();
    // "12" and "11" stop at their first digit; "6000" stops at "600"; "0" is no time-out at all.
    FormValues values{QStringLiteral("12"), QStringLiteral("11"), std::nullopt, QStringLiteral("6000")};
    answerPreferences(0, values);
    controller->showPreferences();
    EXPECT_EQ(values.shownConcurrent, 1);
    EXPECT_EQ(values.shownRetries, 1);
    EXPECT_EQ(values.shownTimeout, 600);
    EXPECT_EQ(controller->appSettings().concurrentTransfers, 1);
    EXPECT_EQ(controller->appSettings().retryLimit, 1);
    EXPECT_EQ(controller->appSettings().operationTimeoutMs, 600'000);
    EXPECT_EQ(controller->appSettings().autoReconnect, before.autoReconnect);
    EXPECT_EQ(settingsOnDisk(), controller->appSettings());

    FormValues zero{std::nullopt, std::nullopt, std::nullopt, QStringLiteral("0")};
    answerPreferences(0, zero);
    controller->showPreferences();
    EXPECT_GE(zero.shownTimeout, 1);
    EXPECT_GE(controller->appSettings().operationTimeoutMs, 1'000);
}

TEST_F(PreferencesTest, CancelAndAnUnchangedFormSaveNothing) {
    const AppSettings before = controller->appSettings();
    FormValues changed{QStringLiteral("9"), std::nullopt, std::nullopt, std::nullopt};
    answerPreferences(1, changed);
    controller->showPreferences();
    EXPECT_EQ(changed.shownConcurrent, 9);
    EXPECT_EQ(controller->appSettings(), before);
    EXPECT_EQ(settingsOnDisk().concurrentTransfers, before.concurrentTransfers);

    FormValues same;
    answerPreferences(0, same);
    controller->showPreferences();
    EXPECT_EQ(controller->appSettings(), before);
    EXPECT_TRUE(heard.empty());
}

// The real alert window shows the form: every field visible inside the alert, the buttons in order.
// With ZORVIFTP_PREFERENCES_PICTURE set, the alert's picture is written there for a look by eye.
class ShownAlertDialogs final : public zorviftp::app::IDialogs {
public:
    int runAlert(const zorviftp::app::AlertRequest& request) override {
        zorviftp::app::ZorviAlertDialog dialog(request);
        dialog.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&dialog));
        QWidget* form = dialog.accessory();
        EXPECT_NE(form, nullptr);
        if (form != nullptr) {
            for (const char* name : {"concurrentTransfersField", "retryLimitField", "autoReconnectField",
                                     "operationTimeoutField"}) {
                auto* field = form->findChild<QWidget*>(QString::fromLatin1(name));
                EXPECT_TRUE(field != nullptr && field->isVisible()) << name;
                if (field != nullptr) {
                    EXPECT_TRUE(
                        dialog.rect().contains(QRect(field->mapTo(&dialog, QPoint(0, 0)), field->size())))
                        << name << " is cut off";
                }
            }
        }
        EXPECT_EQ(dialog.buttonCount(), 2);
        if (const QString path = qEnvironmentVariable("ZORVIFTP_PREFERENCES_PICTURE"); !path.isEmpty()) {
            EXPECT_TRUE(dialog.grab().toImage().save(path, "PNG"));
        }
        ++shown;
        dialog.finishWithButton(1);
        return 1;
    }
    zorviftp::app::ListChoiceAnswer chooseFromList(const zorviftp::app::ListChoiceRequest&) override {
        return {};
    }
    std::optional<QString> chooseFileToOpen(const zorviftp::app::FileChoiceRequest&) override { return {}; }
    int shown = 0;
};

TEST(PreferencesAlert, TheRealAlertShowsEveryField) {
    TestServices services;
    auto shownDialogs = std::make_shared<ShownAlertDialogs>();
    zorviftp::app::ShellControllerServices withAlert = services.forController();
    withAlert.dialogs = shownDialogs;
    ZorviFtpShellController controller(withAlert);
    const AppSettings before = controller.appSettings();
    controller.showPreferences();
    EXPECT_EQ(shownDialogs->shown, 1);
    EXPECT_EQ(controller.appSettings(), before);
}

} // namespace
