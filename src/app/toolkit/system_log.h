// The system log: one diagnostic line at a time. On Linux it is syslog(3) with the identity "ZorviFtp"
// (the journal shows it too); tests capture the lines instead.
#pragma once

#include <QString>
#include <QStringList>

namespace zorviftp::app {

class ISystemLog {
public:
    virtual ~ISystemLog() = default;
    // Writes the line as given; callers pass the whole text, including its "[ZorviFtp] " prefix.
    virtual void writeLine(const QString& line) = 0;
};

class SyslogSystemLog final : public ISystemLog {
public:
    SyslogSystemLog();
    void writeLine(const QString& line) override;
};

class CapturingSystemLog final : public ISystemLog {
public:
    void writeLine(const QString& line) override { lines_.append(line); }
    [[nodiscard]] const QStringList& lines() const { return lines_; }

private:
    QStringList lines_;
};

} // namespace zorviftp::app
