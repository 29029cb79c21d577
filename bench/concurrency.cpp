// Costs of the concurrency runtime on the paths that matter: a try-lock nobody contends
// (the audio thread's only way in), posting and draining events, and how long a queued task
// waits before a worker picks it up.

#include "core/events/MEvent.h"
#include "core/threads/MLock.h"
#include "core/threads/MReadWriteLock.h"
#include "core/threads/MSemaphore.h"
#include "core/threads/MWorkerPool.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>

namespace
{

void BM_ReadWriteLockTryExclusive(benchmark::State& state)
{
    MReadWriteLock lock;
    for (auto _ : state)
    {
        bool ok = lock.Acquire(false, 1, false);
        benchmark::DoNotOptimize(ok);
        lock.Release(1);
    }
}
BENCHMARK(BM_ReadWriteLockTryExclusive);

void BM_ReadWriteLockTryShared(benchmark::State& state)
{
    MReadWriteLock lock;
    for (auto _ : state)
    {
        bool ok = lock.Acquire(false, 0, false);
        benchmark::DoNotOptimize(ok);
        lock.Release(0);
    }
}
BENCHMARK(BM_ReadWriteLockTryShared);

void BM_ReadWriteLockOwnerReentry(benchmark::State& state)
{
    MReadWriteLock lock;
    lock.Acquire(true, 1, false);
    for (auto _ : state)
    {
        lock.Acquire(false, 1, false);
        lock.Release(1);
    }
    lock.Release(1);
}
BENCHMARK(BM_ReadWriteLockOwnerReentry);

void BM_CriticalSectionTry(benchmark::State& state)
{
    MCriticalSection lock;
    for (auto _ : state)
    {
        bool ok = lock.Acquire(false, 1, false);
        benchmark::DoNotOptimize(ok);
        lock.Release(1);
    }
}
BENCHMARK(BM_CriticalSectionTry);

void BM_CountedSemaphoreSignalWait(benchmark::State& state)
{
    MCountedSemaphore semaphore;
    for (auto _ : state)
    {
        semaphore.Signal();
        semaphore.Wait(true);
    }
}
BENCHMARK(BM_CountedSemaphoreSignalWait);

class Sink : public MEventTarget
{
public:
    void OnValue(MValueEventPayload* p) { sum += p->value; }
    int64_t sum = 0;
};

// 100,000 posts spread over 16 events, then one drain; with the event lock on, as in a
// running plug-in.
void BM_EventPostAndDrain100k(benchmark::State& state)
{
    MEventLock::SetMultiThreaded(state.range(0) != 0);
    MEventQueue queue;
    Sink sink;
    MValueEvent events[16];
    for (auto& e : events)
        e.Connect(&sink, &Sink::OnValue);
    for (auto _ : state)
    {
        MValueEventPayload p;
        for (int i = 0; i < 100000; ++i)
        {
            p.value = i;
            events[i & 15].Post(&queue, p);
        }
        queue.ExecutePendingEvents();
    }
    benchmark::DoNotOptimize(sink.sum);
    state.SetItemsProcessed(state.iterations() * 100000);
    MEventLock::SetMultiThreaded(false);
}
BENCHMARK(BM_EventPostAndDrain100k)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

class Flag : public MWorkerTask
{
public:
    void Run(MWorkerPool*, MWorkerThread*) override {}
};

// Submit one task and wait until it is idle again: the round trip through a sleeping or
// spinning worker.
void BM_WorkerPoolDispatchLatency(benchmark::State& state)
{
    MWorkerPool pool;
    pool.SetWorkerCount(static_cast<int32_t>(state.range(0)));
    Flag task;
    for (auto _ : state)
    {
        pool.Submit(&task, 2, false);
        task.Wait();
    }
}
BENCHMARK(BM_WorkerPoolDispatchLatency)->Arg(1)->Arg(8)->UseRealTime();

} // namespace
