// syslog(3) behind the system-log interface.
#include "app/toolkit/system_log.h"

#include <syslog.h>

namespace zorviftp::app {

SyslogSystemLog::SyslogSystemLog() {
    // openlog keeps the identity pointer, so it must be a string that lives for the whole process.
    static const char kIdentity[] = "ZorviFtp";
    openlog(kIdentity, LOG_PID, LOG_USER);
}

void SyslogSystemLog::writeLine(const QString& line) {
    const QByteArray text = line.toUtf8();
    // The line is data, never a format: it may contain '%' from paths or server messages.
    syslog(LOG_NOTICE, "%s", text.constData());
}

} // namespace zorviftp::app
