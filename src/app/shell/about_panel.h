// The About panel: the version, a one-line description and the author's profile address, which the
// panel's first button and its link both open in the default browser.
#pragma once

#include <QString>
#include <QUrl>

#include <optional>

class QWidget;

namespace zorviftp::app {

class IDialogs;
class IUrlOpener;

// The two version entries an application package carries, in the order the panel tries them.
struct AppVersionEntries {
    QString shortVersionString; // the release version
    QString bundleVersion;      // the build number
};

// This build's entries: the CMake project version as the release version, no build number.
[[nodiscard]] AppVersionEntries buildVersionEntries();

// The release version, else the build number, else "0.1.0".
[[nodiscard]] QString aboutVersionText(const AppVersionEntries& entries);

// The author's profile address this program was configured with (ZORVIFTP_AUTHOR_PROFILE_URL).
[[nodiscard]] QString authorProfileAddress();

// The text as a web address (http or https with a host), or nothing when it is not one.
[[nodiscard]] std::optional<QUrl> webAddressFrom(const QString& text);

class ZorviAboutPanel {
public:
    ZorviAboutPanel(IDialogs& dialogs, IUrlOpener& urlOpener,
                    AppVersionEntries versions = buildVersionEntries(),
                    QString profileAddress = authorProfileAddress());

    // Shows the panel and waits; its first button ("Open LinkedIn") opens the profile as it closes.
    void showAboutPanel();
    // Opens the profile address in the default browser; an address that is not a web address opens
    // nothing and reports nothing.
    void openLinkedInProfile();

    // The area below the text: the "Author LinkedIn" label and the link, which opens the profile and
    // leaves the panel open. The caller owns the widget.
    [[nodiscard]] QWidget* makeAccessory();

    [[nodiscard]] const QString& profileAddress() const { return profileAddress_; }
    [[nodiscard]] const AppVersionEntries& versions() const { return versions_; }

private:
    IDialogs& dialogs_;
    IUrlOpener& urlOpener_;
    AppVersionEntries versions_;
    QString profileAddress_;
};

} // namespace zorviftp::app
