// The About panel: the version line and its fallbacks, and the profile link, opened through a
// recording opener instead of a browser.
#include "operations_fixture.h"

#include "app/shell/about_panel.h"
#include "app/toolkit/alert_dialog.h"
#include "app/toolkit/qt_dialogs.h"
#include "app/toolkit/url_opener.h"
#include "core/build_config.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QPushButton>
#include <QTest>
#include <QTimer>

namespace {

using namespace zorviftp::app;
using namespace zorviftp::app::testing;

// Scripted dialogs answer the panel's question and the opener keeps the URLs it is handed, so the
// tests can compare the panel's text with what would have been opened. An answer is queued before
// the panel is shown, because the panel asks during the show call. The last test puts real Qt
// dialogs in place of the scripted ones and goes through the controller, pressing a key from a
// timer while the panel is modal. The leading line break in this text ends the version line it is
// appended to.
const QString kDescription =
    QStringLiteral("\nZorviFtp is a desktop FTP client for local and remote file management.");

struct VersionCase {
    QString shortVersion;
    QString bundleVersion;
    QString shown;
};

TEST(AboutPanel, TheVersionLineFallsBackFromReleaseToBuildNumberToTheDefault) {
    const VersionCase cases[] = {
        {QStringLiteral("2.3"), QStringLiteral("45"), QStringLiteral("2.3")},
        {QString(), QStringLiteral("45"), QStringLiteral("45")},
        {QString(), QString(), QStringLiteral("0.1.0")},
    };
    // Dialogs, opener and panel are built anew for each case, so one recorded question and an
    // empty opener are the right counts every time.
    for (const VersionCase& c : cases) {
        ScriptedDialogs dialogs;
        dialogs.setFailureHandler([](const QString& message) { ADD_FAILURE() << message.toStdString(); });
        CapturingUrlOpener opener;
        ZorviAboutPanel panel(dialogs, opener, {c.shortVersion, c.bundleVersion});
        // Buttons count from 0 in the order shown, so 1 is "Close".
        dialogs.pressButton(1, QStringLiteral("About ZorviFtp"));
        panel.showAboutPanel();
        ASSERT_EQ(dialogs.asked().size(), 1U);
        EXPECT_EQ(dialogs.asked()[0].message, QStringLiteral("Version ") + c.shown + kDescription);
        EXPECT_EQ(dialogs.asked()[0].buttons, (QStringList{"Open LinkedIn", "Close"}));
        EXPECT_TRUE(opener.opened().isEmpty()); // "Close" opens nothing
    }
}

TEST(AboutPanel, TheBuildSuppliesTheVersionAndTheProfileAddress) {
    EXPECT_EQ(buildVersionEntries().shortVersionString, QStringLiteral(ZORVIFTP_VERSION_TEXT));
    EXPECT_FALSE(buildVersionEntries().shortVersionString.isEmpty());
    EXPECT_EQ(authorProfileAddress(), QStringLiteral(ZORVIFTP_AUTHOR_PROFILE_URL));
    // The configured address has to pass the same check that the invalid addresses below fail, or
    // the link would open nothing.
    EXPECT_TRUE(webAddressFrom(authorProfileAddress()).has_value());
}

TEST(AboutPanel, OpenLinkedInAndTheLinkOpenTheProfileOnlyWhenItIsAWebAddress) {
    ScriptedDialogs dialogs;
    dialogs.setFailureHandler([](const QString& message) { ADD_FAILURE() << message.toStdString(); });
    CapturingUrlOpener opener;
    ZorviAboutPanel panel(dialogs, opener, {QStringLiteral("1.0"), QString()},
                          QStringLiteral("https://profiles.example.org/author"));

    // The link opens the profile and leaves the panel open; the first button opens it as it closes.
    ScriptedAnswer clickLinkThenOpen;
    clickLinkThenOpen.expectedTitle = QStringLiteral("About ZorviFtp");
    clickLinkThenOpen.button = 0;
    QString linkTitle;
    // Runs while the panel is still open. The count of 1 after the click shows that the link
    // opened the profile by itself, before button 0 adds the second URL.
    clickLinkThenOpen.onAccessory = [&opener, &linkTitle](QWidget* accessory) {
        auto* link = accessory->findChild<QPushButton*>(QStringLiteral("aboutProfileLink"));
        ASSERT_NE(link, nullptr);
        linkTitle = link->text();
        link->click();
        EXPECT_EQ(opener.opened().size(), 1);
    };
    dialogs.answer(clickLinkThenOpen);
    panel.showAboutPanel();
    EXPECT_EQ(linkTitle, QStringLiteral("https://profiles.example.org/author"));
    EXPECT_EQ(opener.opened(), (QList<QUrl>{QUrl(QStringLiteral("https://profiles.example.org/author")),
                                            QUrl(QStringLiteral("https://profiles.example.org/author"))}));

    // A null text, plain words, two schemes that are not web schemes, and a web scheme without a
    // host. Each is tried through the button and through a direct call, so neither way gets round
    // the check.
    for (const QString& invalid :
         {QString(), QStringLiteral("not a web address"), QStringLiteral("file:///etc/passwd"),
          QStringLiteral("javascript:alert(1)"), QStringLiteral("https://")}) {
        CapturingUrlOpener nothing;
        ZorviAboutPanel broken(dialogs, nothing, {}, invalid);
        dialogs.pressButton(0, QStringLiteral("About ZorviFtp"));
        broken.showAboutPanel();
        broken.openLinkedInProfile();
        EXPECT_TRUE(nothing.opened().isEmpty()) << invalid.toStdString();
    }
}

TEST(AboutPanel, ReturnInTheRealPanelOpensTheProfileThroughTheController) {
    auto opener = std::make_shared<CapturingUrlOpener>();
    ControllerWindow w(
        [](ShellControllerServices& services) { services.dialogs = std::make_shared<QtDialogs>(); });
    w.controller->setUrlOpener(opener);
    w.window.show();

    QString shownText;
    // Queued before the panel is shown, because showAboutPanel blocks in the modal event loop; the
    // timer fires inside that loop, when the panel is the active modal widget.
    QTimer::singleShot(0, [&shownText] {
        auto* panel = qobject_cast<ZorviAlertDialog*>(QApplication::activeModalWidget());
        if (panel == nullptr) {
            ADD_FAILURE() << "no About panel on screen";
            return;
        }
        shownText = panel->messageLabel()->text();
        QTest::keyClick(panel, Qt::Key_Return);
    });
    w.controller->showAboutPanel();
    EXPECT_EQ(shownText, QStringLiteral("Version ") + QStringLiteral(ZORVIFTP_VERSION_TEXT) + kDescription);
    EXPECT_EQ(opener->opened(), QList<QUrl>{QUrl(QStringLiteral(ZORVIFTP_AUTHOR_PROFILE_URL))});
}

} // namespace
