// The controller's About operations: the panel shown over the window, and the author's profile
// opened through the desktop's browser.
#include "app/controller/shell_controller.h"

#include "app/shell/about_panel.h"
#include "app/toolkit/url_opener.h"

#include <memory>
#include <utility>

namespace zorviftp::app {

void ZorviFtpShellController::showAboutPanel() {
    ZorviAboutPanel panel(*services().dialogs, urlOpener());
    panel.showAboutPanel();
}

void ZorviFtpShellController::openLinkedInProfile() {
    ZorviAboutPanel panel(*services().dialogs, urlOpener());
    panel.openLinkedInProfile();
}

void ZorviFtpShellController::setUrlOpener(std::shared_ptr<IUrlOpener> opener) {
    urlOpener_ = std::move(opener);
}

IUrlOpener& ZorviFtpShellController::urlOpener() {
    if (!urlOpener_) {
        urlOpener_ = std::make_shared<DesktopUrlOpener>();
    }
    return *urlOpener_;
}

} // namespace zorviftp::app
