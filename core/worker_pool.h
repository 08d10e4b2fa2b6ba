#pragma once

// The process's only worker threads: a caller and two workers share the items
// of one parallel loop. Only one loop in the process runs in parallel; a
// thread that finds the pool busy runs its loop on its own instead of waiting.
//
// A loop's abort check is called only on the thread that called parallelFor
// (the host allows its abort callback on the render thread alone); workers see
// an abort through the job's flag.

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>

namespace brenvallis {

// Item function of a loop: the item index and an abort check the item asks at
// its own pace (throwing RenderAborted when it says stop).
using ParallelBody = std::function<void(std::uint64_t, const std::function<bool()>&)>;

class WorkerPool;

// One parallel loop; lives in the calling thread's frame for the loop.
struct ParallelJob {
    std::atomic<std::uint64_t> nextIndex{0};
    std::atomic<bool> aborted{false};
    std::uint64_t count = 0;
    const ParallelBody* body = nullptr;  // the caller's, alive for the loop
    std::mutex mutex;
    std::condition_variable finished;
    std::int32_t activeWorkers = 0;  // under mutex
    std::exception_ptr error;        // under mutex; the first failure wins

    // The caller's check: also asks the caller's own abort check (non-empty).
    bool checkAbort(const std::function<bool()>& callerCheck);
    // The workers' check: reads the flag only.
    bool isAborted() const { return aborted.load(std::memory_order_acquire); }
    void runItems(const std::function<bool()>& itemCheck);
    // The caller's wait until every worker has left the job, asking the
    // caller's abort check meanwhile; a failure or a stop is recorded in the
    // job, not thrown.
    void awaitWorkers(const std::function<bool()>& callerCheck);
    void fail() noexcept;
    [[noreturn]] void rethrow();
};

class WorkerPool {
  public:
    WorkerPool() = default;
    ~WorkerPool();
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    // The process-wide pool, made on first use; threads start with the first
    // parallel loop.
    static WorkerPool& instance();

    // Stops and joins the workers unless a loop is running (here or on any
    // thread); the next parallel loop starts fresh ones.
    void stop();

    // Number of started workers (0 to 2); for diagnostics and tests.
    std::int32_t startedWorkers();

    // Stops the workers for unload. Returns false, touching nothing that could
    // block, when it must not join: the process is terminating or a loop is
    // still running. The caller then leaks the pool rather than free it.
    bool shutdown() noexcept;

  private:
    friend void parallelFor(WorkerPool&, std::uint64_t, bool, const ParallelBody&,
                            const std::function<bool()>&);

    static void workerLoop(WorkerPool* pool, std::uint64_t seen);
    void startWorkers() noexcept;
    void joinWorkers();

    std::mutex dispatchMutex;  // only ever try-locked
    std::mutex workMutex;
    std::condition_variable workReady;
    std::array<std::thread, 2> threads;
    ParallelJob* job = nullptr;    // under workMutex
    std::uint64_t generation = 0;  // under workMutex
    bool stopping = false;         // under workMutex
    std::int32_t workerCount = 0;  // under workMutex
};

// Runs body(i, check) for every i in [0, count), on the calling thread and,
// when `parallel` holds and the pool is free, on the pool's workers. Throws the
// first exception of an item, or RenderAborted when the loop was aborted.
// An empty abortCheck never aborts and is never called.
void parallelFor(WorkerPool& pool, std::uint64_t count, bool parallel, const ParallelBody& body,
                 const std::function<bool()>& abortCheck);

// Tells the pool that the process is terminating, so that unload must not wait
// for (or lock anything shared with) worker threads that the system may already
// have ended. The Windows entry layer calls it from its detach notification.
void noteProcessTerminating() noexcept;

// Installs a query that unload asks in addition: true while the process is
// terminating (on Windows, the loader's shutdown-in-progress test). Null
// removes it.
using ProcessTerminatingProbe = bool (*)();
void setProcessTerminatingProbe(ProcessTerminatingProbe probe) noexcept;

// Hooks around the workers' lifetime: `hold` runs before workers are started
// from none, `release` after a stop has joined them all. The Windows entry
// layer uses them to keep its module loaded while workers exist, so a host that
// unloads the module without a global setdown never has the unload wait for a
// thread (which would deadlock on the loader lock). Null hooks do nothing.
using WorkerLifetimeHook = void (*)();
void setWorkerLifetimeHooks(WorkerLifetimeHook hold, WorkerLifetimeHook release) noexcept;

// Runs at unload for the static pool: joins idle workers, leaks a pool it must
// not wait for.
void shutdownWorkerPool() noexcept;

}  // namespace brenvallis
