// Per-user defaults: strings kept under keys between runs. The real store is QSettings with the
// organisation and application "ZorviFtp" (a file under $XDG_CONFIG_HOME); tests use memory.
#pragma once

#include <QString>

#include <map>

namespace zorviftp::app {

class IUserDefaults {
public:
    virtual ~IUserDefaults() = default;
    // The string stored under the key; empty when there is none.
    [[nodiscard]] virtual QString stringForKey(const QString& key) const = 0;
    virtual void setString(const QString& key, const QString& value) = 0;
};

class SettingsUserDefaults final : public IUserDefaults {
public:
    [[nodiscard]] QString stringForKey(const QString& key) const override;
    void setString(const QString& key, const QString& value) override;
};

class MemoryUserDefaults final : public IUserDefaults {
public:
    [[nodiscard]] QString stringForKey(const QString& key) const override;
    void setString(const QString& key, const QString& value) override { values_[key] = value; }

private:
    std::map<QString, QString> values_;
};

} // namespace zorviftp::app
