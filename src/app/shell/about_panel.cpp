// The About panel.
#include "app/shell/about_panel.h"

#include "app/toolkit/appearance.h"
#include "app/toolkit/dialogs.h"
#include "app/toolkit/url_opener.h"
#include "core/build_config.h"

#include <QLabel>
#include <QPushButton>
#include <QWidget>

#include <memory>

namespace zorviftp::app {
namespace {

// Builds the About alert from the version entries and profile address given at construction, and
// opens that address on request. showAboutPanel wraps the widget from makeAccessory in an alert
// and waits, so the profile can be reached in two ways: through the link while the alert is up, or
// through the first button once it has closed. Both ways end in openLinkedInProfile, which passes
// on only what webAddressFrom accepts.
const char* const kDefaultVersion = "0.1.0";

} // namespace

AppVersionEntries buildVersionEntries() {
    // The macro must expand to a string literal, since QStringLiteral builds its data at compile
    // time. The empty second entry makes aboutVersionText skip the build number.
    return {QStringLiteral(ZORVIFTP_VERSION_TEXT), QString()};
}

QString aboutVersionText(const AppVersionEntries& entries) {
    // Only emptiness is tested: {"1.2.0", "42"} gives "1.2.0", and {"", "42"} gives "42".
    if (!entries.shortVersionString.isEmpty()) {
        return entries.shortVersionString;
    }
    if (!entries.bundleVersion.isEmpty()) {
        return entries.bundleVersion;
    }
    return QString::fromLatin1(kDefaultVersion);
}

QString authorProfileAddress() {
    return QStringLiteral(ZORVIFTP_AUTHOR_PROFILE_URL);
}

std::optional<QUrl> webAddressFrom(const QString& text) {
    // Blanks at the ends are trimmed before the parse, because StrictMode rejects malformed text
    // instead of repairing it.
    const QUrl url(text.trimmed(), QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    // A valid QUrl may still be a relative path or a mail address, so the scheme and host are
    // checked as well.
    if (!url.isValid() || (scheme != u"http" && scheme != u"https") || url.host().isEmpty()) {
        return std::nullopt;
    }
    return url;
}

ZorviAboutPanel::ZorviAboutPanel(IDialogs& dialogs, IUrlOpener& urlOpener, AppVersionEntries versions,
                                 QString profileAddress)
    : dialogs_(dialogs), urlOpener_(urlOpener), versions_(std::move(versions)),
      profileAddress_(std::move(profileAddress)) {}

QWidget* ZorviAboutPanel::makeAccessory() {
    auto* area = new QWidget;
    area->setObjectName(QStringLiteral("aboutAccessory"));
    // The height is the sum of the rows: the caption takes 0 to 20, a gap of 2 follows, and the
    // link takes 22 to 44.
    area->setFixedSize(360, 44);

    auto* caption = new QLabel(QStringLiteral("Author LinkedIn"), area);
    caption->setObjectName(QStringLiteral("aboutAuthorCaption"));
    caption->setGeometry(0, 0, 360, 20);
    caption->setFont(systemFont(12, QFont::Medium));
    QPalette captionPalette = caption->palette();
    captionPalette.setColor(QPalette::WindowText, systemColor(SystemColor::SecondaryLabel));
    caption->setPalette(captionPalette);

    auto* link = new QPushButton(profileAddress_, area);
    link->setObjectName(QStringLiteral("aboutProfileLink"));
    link->setGeometry(0, 22, 360, 22);
    link->setFlat(true);
    link->setAutoDefault(false);
    link->setCursor(Qt::PointingHandCursor);
    link->setFocusPolicy(Qt::NoFocus); // Return stays with the panel's default button
    link->setFont(systemFont(12, QFont::DemiBold));
    link->setStyleSheet(QStringLiteral("QPushButton { border: none; background: transparent; padding: 0;"
                                       " text-align: left; color: %1; }")
                            .arg(systemColor(SystemColor::Blue).name()));
    // The area is the context object, so the connection ends with it; the captured panel must live
    // at least as long as the area.
    QObject::connect(link, &QPushButton::clicked, area, [this] { openLinkedInProfile(); });
    return area;
}

void ZorviAboutPanel::showAboutPanel() {
    // Owned here for the whole of runAlert, while the request gets only a raw pointer; the alert
    // must not delete the widget.
    const std::unique_ptr<QWidget> accessory(makeAccessory());

    AlertRequest alert;
    alert.style = AlertStyle::Informational;
    alert.title = QStringLiteral("About ZorviFtp");
    alert.message =
        QStringLiteral("Version %1\nZorviFtp is a desktop FTP client for local and remote file management.")
            .arg(aboutVersionText(versions_));
    alert.buttons = {AlertButton::titled(QStringLiteral("Open LinkedIn")),
                     AlertButton::cancel(QStringLiteral("Close"))};
    alert.accessory = accessory.get();
    // Result 0 means the first entry of alert.buttons, so reordering that list changes which
    // button opens the profile.
    if (dialogs_.runAlert(alert) == 0) {
        openLinkedInProfile();
    }
}

void ZorviAboutPanel::openLinkedInProfile() {
    if (const std::optional<QUrl> address = webAddressFrom(profileAddress_)) {
        (void)urlOpener_.openUrl(*address);
    }
}

} // namespace zorviftp::app
