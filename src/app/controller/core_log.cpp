// The application's logger, reached without Qt in the same source.
#include "app/controller/core_log.h"

#include "logging/logger.h"

namespace zorviftp::app::detail {

void logCoreWarning(const std::string& text) {
    logging::Logger::global().warning(text);
}

void logCoreInfo(const std::string& text) {
    logging::Logger::global().info(text);
}

} // namespace zorviftp::app::detail
