// The application's logger for the controller's sources, which include Qt: the logger's header cannot
// share a source file with Qt's keywords.
#pragma once

#include <string>

namespace zorviftp::app::detail {

void logCoreWarning(const std::string& text);
void logCoreInfo(const std::string& text);

} // namespace zorviftp::app::detail
