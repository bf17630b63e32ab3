// The process-wide event log of the core: masked messages, a bounded history and observers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace zorviftp::logging {

enum class EventLevel : std::uint32_t { Info = 0, Warning = 1, Error = 2 };

struct LogEvent {
    EventLevel level{EventLevel::Info};
    std::string message;          // always the masked text
    std::uint64_t timestampMs{0}; // wall-clock milliseconds since the Unix epoch
};

class Logger {
public:
    using Observer = std::function<void(const LogEvent&)>;

    [[nodiscard]] static Logger& global();

    void emit(EventLevel level, const std::string& message);
    void info(const std::string& message);
    void warning(const std::string& message);
    void error(const std::string& message);

    void addObserver(Observer observer);

    [[nodiscard]] std::vector<LogEvent> history() const;
    [[nodiscard]] std::vector<LogEvent> history(std::uint8_t minimumLevel) const;

    void setHistoryLimit(std::size_t limit);

    // Writes "timestampMs,level,message\n" per event, oldest first. False for an empty path or a file
    // that cannot be opened.
    [[nodiscard]] bool exportToFile(const std::string& path) const;

    Logger(const Logger&) = delete;
    Logger& operator=(const Logger&) = delete;

private:
    Logger() = default;
    friend Logger& loggerInstance();

    mutable std::mutex mutex_;
    std::vector<LogEvent> history_;
    std::vector<Observer> observers_;
    std::size_t historyLimit_{2500};
};

// Logs `message` at information level on the global logger; a null pointer is the empty text.
void emitInfo(const char* message);

} // namespace zorviftp::logging
