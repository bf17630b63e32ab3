// The desktop's URL handler (xdg-open and the like, through Qt).
#include "app/toolkit/url_opener.h"

#include <QDesktopServices>

namespace zorviftp::app {

bool DesktopUrlOpener::openUrl(const QUrl& url) {
    return QDesktopServices::openUrl(url);
}

} // namespace zorviftp::app
