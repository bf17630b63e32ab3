// The system clock on Qt timers and the manual clock for tests.
#include "app/toolkit/clock.h"

#include <QTimer>

#include <algorithm>

namespace zorviftp::app {

// Runs delayed tasks on Qt single-shot timers, or on simulated time that only advance moves. The
// manual clock queues tasks by due time counted from its start, and advance shifts now_ and
// elapsed_ together.
void SystemClock::runAfter(std::chrono::milliseconds delay, QObject* context, std::function<void()> task) {
    if (context != nullptr) {
        QTimer::singleShot(delay, context, std::move(task));
    } else {
        QTimer::singleShot(delay, std::move(task));
    }
}

ManualClock::ManualClock(QDateTime start) : now_(std::move(start)) {}

void ManualClock::runAfter(std::chrono::milliseconds delay, QObject* context, std::function<void()> task) {
    // hasContext is kept apart because a null QPointer alone cannot tell "no context" from
    // "context destroyed".
    tasks_.push_back({elapsed_ + std::max(delay, std::chrono::milliseconds(0)), nextSequence_++,
                      context != nullptr, QPointer<QObject>(context), std::move(task)});
}

void ManualClock::advance(std::chrono::milliseconds step) {
    const std::chrono::milliseconds target = elapsed_ + std::max(step, std::chrono::milliseconds(0));
    for (;;) {
        const auto next = std::min_element(tasks_.begin(), tasks_.end(), [](const Task& a, const Task& b) {
            return a.due != b.due ? a.due < b.due : a.sequence < b.sequence;
        });
        if (next == tasks_.end() || next->due > target) {
            break;
        }
        // Taken out before it runs: the task may call runAfter, whose push_back can invalidate the
        // iterator.
        Task task = std::move(*next);
        tasks_.erase(next);
        now_ = now_.addMSecs((task.due - elapsed_).count());
        elapsed_ = task.due;
        if (!task.hasContext || !task.context.isNull()) {
            task.run();
        }
    }
    // Covers the rest: with a last task at 250 and a target of 300, 50 ms.
    now_ = now_.addMSecs((target - elapsed_).count());
    elapsed_ = target;
}

} // namespace zorviftp::app
