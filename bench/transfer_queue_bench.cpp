// Transfer queue throughput: the life of every job in a large run (enqueue, progress, completion) and the
// copy the queue presentation takes after each change.
#include "transfer/transfer_queue.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

namespace {

using zorviftp::transfer::JobType;
using zorviftp::transfer::TransferQueue;
using zorviftp::transfer::TransferQueueItem;

// Paths of the length a nested folder upload produces, so the strings do not fit the small-string buffer.
std::string localPathFor(std::int64_t i) {
    return "/home/user/projects/site/assets/images/file-" + std::to_string(i) + ".png";
}
std::string remotePathFor(std::int64_t i) {
    return "/var/www/html/site/assets/images/file-" + std::to_string(i) + ".png";
}

void fillQueue(TransferQueue& queue, std::int64_t jobs) {
    for (std::int64_t i = 0; i < jobs; ++i) {
        benchmark::DoNotOptimize(
            queue.enqueue(JobType::Upload, "sftp", localPathFor(i), remotePathFor(i), 1, 3));
    }
}

// Each job as the shell drives it: enqueue, two progress reports, completion. Arg 1 adds one observer, as
// the shell always registers one.
void BM_EnqueueProgressComplete(benchmark::State& state) {
    const std::int64_t jobs = state.range(0);
    const bool observed = state.range(1) != 0;
    for (auto _ : state) {
        TransferQueue queue;
        std::uint64_t notifications = 0;
        if (observed) {
            (void)queue.observe(0, [&notifications](const TransferQueueItem&) { ++notifications; });
        }
        for (std::int64_t i = 0; i < jobs; ++i) {
            const std::uint64_t id =
                queue.enqueue(JobType::Upload, "sftp", localPathFor(i), remotePathFor(i), 1, 3);
            benchmark::DoNotOptimize(queue.simulateProgress(id, 512, 4096));
            benchmark::DoNotOptimize(queue.simulateProgress(id, 4096, 4096));
            benchmark::DoNotOptimize(queue.complete(id, true, ""));
        }
        benchmark::DoNotOptimize(notifications);
    }
    state.SetItemsProcessed(state.iterations() * jobs);
}
BENCHMARK(BM_EnqueueProgressComplete)->Args({100000, 0})->Args({100000, 1})->Unit(benchmark::kMillisecond);

// Progress and completion of jobs that are already queued, in the order a scheduler would pick them.
void BM_ProgressCompleteOnFullQueue(benchmark::State& state) {
    const std::int64_t jobs = state.range(0);
    for (auto _ : state) {
        state.PauseTiming();
        TransferQueue queue;
        fillQueue(queue, jobs);
        state.ResumeTiming();
        for (std::uint64_t id = static_cast<std::uint64_t>(jobs); id >= 1; --id) {
            benchmark::DoNotOptimize(queue.simulateProgress(id, 100, 200));
            benchmark::DoNotOptimize(queue.complete(id, true, ""));
        }
    }
    state.SetItemsProcessed(state.iterations() * jobs);
}
BENCHMARK(BM_ProgressCompleteOnFullQueue)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_Snapshot(benchmark::State& state) {
    TransferQueue queue;
    fillQueue(queue, state.range(0));
    for (auto _ : state) {
        auto items = queue.snapshot();
        benchmark::DoNotOptimize(items.data());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_Snapshot)->Arg(10000)->Unit(benchmark::kMicrosecond);

void BM_ScheduleOrder(benchmark::State& state) {
    TransferQueue queue;
    fillQueue(queue, state.range(0));
    for (auto _ : state) {
        auto order = queue.scheduleOrder();
        benchmark::DoNotOptimize(order.data());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ScheduleOrder)->Arg(10000)->Unit(benchmark::kMicrosecond);

} // namespace
