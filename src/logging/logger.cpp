// Logger implementation: masking of sensitive values, trimming of the history, export to a file.
#include "logging/logger.h"

#include <array>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string_view>

namespace zorviftp::logging {

namespace {

// Keeps a bounded list of events in memory and passes each new one to the registered observers.
// Every message goes through emit, which masks the values after these keys before the event is
// stored or shown to an observer. One mutex guards the history, its limit and the observer list,
// and the readers return copies made under it. The keys must be matched in lower case, since
// findKey lowers only the text.
constexpr std::array<std::string_view, 4> kSensitiveKeys{"password=", "pass=", "secret=", "token="};

char asciiLower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool isValueTerminator(char c) {
    return c == ' ' || c == ';' || c == ',';
}

// Position of the first case-insensitive occurrence of `lowerKey` at or after `from`, or npos.
std::size_t findKey(const std::string& text, std::string_view lowerKey, std::size_t from) {
    if (text.size() < lowerKey.size()) {
        return std::string::npos;
    }
    for (std::size_t p = from; p + lowerKey.size() <= text.size(); ++p) {
        std::size_t i = 0;
        while (i < lowerKey.size() && asciiLower(text[p + i]) == lowerKey[i]) {
            ++i;
        }
        if (i == lowerKey.size()) {
            return p;
        }
    }
    return std::string::npos;
}

std::string maskSensitive(const std::string& text) {
    std::string masked = text;
    for (std::string_view key : kSensitiveKeys) {
        std::string lowerKey(key.size(), '\0');
        for (std::size_t i = 0; i < key.size(); ++i) {
            lowerKey[i] = asciiLower(key[i]);
        }
        std::size_t searchFrom = 0;
        for (std::size_t p = findKey(masked, lowerKey, searchFrom); p != std::string::npos;
             p = findKey(masked, lowerKey, searchFrom)) {
            std::size_t v = p + lowerKey.size();
            // Each character of the value is replaced one for one, so the length stays the same:
            // "PASS=ab;x" becomes "PASS=**;x". The value runs to a space, semicolon, comma or the
            // end of the text.
            while (v < masked.size() && !isValueTerminator(masked[v])) {
                masked[v++] = '*';
            }
            // Going on behind the value moves the search past this key even when the value is
            // empty, so the loop ends.
            searchFrom = v;
        }
    }
    return masked;
}

std::uint64_t nowEpochMs() {
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
}

void truncateHistory(std::vector<LogEvent>& history, std::size_t limit) {
    if (limit == 0) {
        history.clear();
        return;
    }
    if (history.size() > limit) {
        // The oldest events stand at the front and go first: with 2501 events and a limit of 2500,
        // one is erased.
        history.erase(history.begin(), history.begin() + static_cast<std::ptrdiff_t>(history.size() - limit));
    }
}

struct FileCloser {
    // unique_ptr does not call its deleter for a null pointer, so fclose is not reached when fopen
    // failed.
    void operator()(std::FILE* file) const noexcept { std::fclose(file); }
};

} // namespace

Logger& loggerInstance() {
    // Built on the first call, and the language makes that initialization thread-safe. This
    // function is a friend because the constructor is private.
    static Logger instance;
    return instance;
}

Logger& Logger::global() {
    return loggerInstance();
}

void Logger::emit(EventLevel level, const std::string& message) {
    LogEvent event{level, maskSensitive(message), nowEpochMs()};
    std::vector<Observer> observers;
    {
        std::lock_guard lock(mutex_);
        history_.push_back(event);
        truncateHistory(history_, historyLimit_);
        // Observers are copied under the lock and called after it is released. The mutex is not
        // recursive, so an observer that logs or reads the history would otherwise deadlock. One
        // added during the calls sees only later events.
        observers = observers_;
    }
    for (const auto& observer : observers) {
        // An empty std::function may have been registered, and calling it would throw.
        if (observer) {
            observer(event);
        }
    }
}

void Logger::info(const std::string& message) {
    emit(EventLevel::Info, message);
}
void Logger::warning(const std::string& message) {
    emit(EventLevel::Warning, message);
}
void Logger::error(const std::string& message) {
    emit(EventLevel::Error, message);
}

void Logger::addObserver(Observer observer) {
    std::lock_guard lock(mutex_);
    observers_.push_back(std::move(observer));
}

std::vector<LogEvent> Logger::history() const {
    std::lock_guard lock(mutex_);
    return history_;
}

std::vector<LogEvent> Logger::history(std::uint8_t minimumLevel) const {
    std::lock_guard lock(mutex_);
    std::vector<LogEvent> selected;
    for (const auto& event : history_) {
        // The level is a lower bound: 1 selects warnings and errors, 0 everything, and 3 or more
        // nothing.
        if (static_cast<std::uint8_t>(event.level) >= minimumLevel) {
            selected.push_back(event);
        }
    }
    return selected;
}

void Logger::setHistoryLimit(std::size_t limit) {
    std::lock_guard lock(mutex_);
    historyLimit_ = limit;
    // Applied at once, so lowering the limit drops the oldest events now instead of at the next
    // emit. With 0, events still reach observers but none are kept.
    truncateHistory(history_, historyLimit_);
}

bool Logger::exportToFile(const std::string& path) const {
    // Held until the last event is written, so the history cannot change midway; other threads
    // that log wait for that long.
    std::lock_guard lock(mutex_);
    if (path.empty()) {
        return false;
    }
    // Mode "wb" empties an existing file, so each export replaces the earlier contents.
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "wb"));
    if (!file) {
        return false;
    }
    for (const auto& event : history_) {
        std::fprintf(file.get(), "%llu,%u,", static_cast<unsigned long long>(event.timestampMs),
                     static_cast<unsigned>(event.level));
        // Written by length, so a NUL inside a message does not cut it short.
        std::fwrite(event.message.data(), 1, event.message.size(), file.get());
        std::fputc('\n', file.get());
    }
    return true;
}

void emitInfo(const char* message) {
    // Replaced before the call because building a std::string from a null pointer is undefined.
    Logger::global().info(message != nullptr ? message : "");
}

} // namespace zorviftp::logging
