// QSettings and in-memory per-user defaults.
#include "app/toolkit/user_defaults.h"

#include <QSettings>

namespace zorviftp::app {
namespace {

constexpr char kOrganisation[] = "ZorviFtp";
constexpr char kApplication[] = "ZorviFtp";

} // namespace

QString SettingsUserDefaults::stringForKey(const QString& key) const {
    return QSettings(kOrganisation, kApplication).value(key).toString();
}

void SettingsUserDefaults::setString(const QString& key, const QString& value) {
    QSettings settings(kOrganisation, kApplication);
    settings.setValue(key, value);
    settings.sync(); // written at once, so a crash later in the run does not lose it
}

QString MemoryUserDefaults::stringForKey(const QString& key) const {
    const auto found = values_.find(key);
    return found == values_.end() ? QString() : found->second;
}

} // namespace zorviftp::app
