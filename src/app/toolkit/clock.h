// Time for the shell: the current local time and delayed tasks on the main thread (the pop-up's delayed
// close, the splash). The system clock uses Qt timers; the manual clock moves only when a test says so.
#pragma once

#include <QDateTime>
#include <QObject>
#include <QPointer>

#include <chrono>
#include <cstdint>
#include <functional>
#include <vector>

namespace zorviftp::app {

class IClock {
public:
    virtual ~IClock() = default;
    [[nodiscard]] virtual QDateTime now() const = 0;
    // Runs the task once after the delay, from the main event loop; never when the context object is
    // destroyed first (a null context means the task has none and always runs).
    virtual void runAfter(std::chrono::milliseconds delay, QObject* context, std::function<void()> task) = 0;
};

class SystemClock final : public IClock {
public:
    [[nodiscard]] QDateTime now() const override { return QDateTime::currentDateTime(); }
    void runAfter(std::chrono::milliseconds delay, QObject* context, std::function<void()> task) override;
};

class ManualClock final : public IClock {
public:
    explicit ManualClock(QDateTime start = QDateTime(QDate(2024, 5, 17), QTime(9, 30)));

    [[nodiscard]] QDateTime now() const override { return now_; }
    void runAfter(std::chrono::milliseconds delay, QObject* context, std::function<void()> task) override;

    // Moves time forward, running every task that falls due on the way in order of due time (tasks of
    // the same due time in the order they were scheduled), including tasks scheduled by those tasks.
    void advance(std::chrono::milliseconds step);
    [[nodiscard]] std::size_t pendingTaskCount() const { return tasks_.size(); }

private:
    struct Task {
        std::chrono::milliseconds due;
        std::uint64_t sequence;
        bool hasContext;
        QPointer<QObject> context;
        std::function<void()> run;
    };

    QDateTime now_;
    std::chrono::milliseconds elapsed_{0};
    std::uint64_t nextSequence_ = 0;
    std::vector<Task> tasks_;
};

} // namespace zorviftp::app
