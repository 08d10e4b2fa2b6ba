#include "core/worker_pool.h"

#include <chrono>
#include <system_error>

#include "core/render_abort.h"

namespace brenvallis {

namespace {

// Set on a loop's calling thread while it owns the dispatch lock; a loop
// started inside one of its items then runs serially. Workers never set it.
thread_local bool insideParallelLoop = false;

std::atomic<bool> processTerminating{false};
std::atomic<ProcessTerminatingProbe> terminatingProbe{nullptr};

std::atomic<WorkerLifetimeHook> holdHook{nullptr};
std::atomic<WorkerLifetimeHook> releaseHook{nullptr};

void runHook(const std::atomic<WorkerLifetimeHook>& hook) noexcept {
    if (const WorkerLifetimeHook h = hook.load()) {
        h();
    }
}

bool terminating() noexcept {
    if (processTerminating.load()) {
        return true;
    }
    const ProcessTerminatingProbe probe = terminatingProbe.load();
    return probe != nullptr && probe();
}

// Owns the dispatch lock for one parallel loop when it can be taken at once.
// A failed try_lock (another loop is running, or the rare spurious failure
// the standard allows) means the loop runs serially.
struct DispatchLease {
    std::mutex& mutex;
    bool owned;
    explicit DispatchLease(std::mutex& m) : mutex(m), owned(m.try_lock()) {}
    ~DispatchLease() {
        if (owned) {
            insideParallelLoop = false;
            mutex.unlock();
        }
    }
};

void runSerially(std::uint64_t count, const ParallelBody& body,
                 const std::function<bool()>& abortCheck) {
    for (std::uint64_t i = 0; i < count; ++i) {
        body(i, abortCheck);
    }
}

}  // namespace

bool ParallelJob::checkAbort(const std::function<bool()>& callerCheck) {
    if (aborted.load(std::memory_order_acquire)) {
        return true;
    }
    if (callerCheck && callerCheck()) {
        aborted.store(true, std::memory_order_release);
        return true;
    }
    return false;
}

void ParallelJob::runItems(const std::function<bool()>& itemCheck) {
    while (!aborted.load(std::memory_order_acquire)) {
        const std::uint64_t i = nextIndex.fetch_add(1, std::memory_order_relaxed);
        if (i >= count) {
            return;
        }
        (*body)(i, itemCheck);
    }
}

void ParallelJob::fail() noexcept {
    aborted.store(true, std::memory_order_release);
    std::lock_guard<std::mutex> lock(mutex);
    if (!error) {
        error = std::current_exception();
    }
}

void ParallelJob::rethrow() {
    std::rethrow_exception(error);
}

WorkerPool& WorkerPool::instance() {
    // Allocated rather than a plain static so that an unload which must not
    // wait for the workers can leave the pool (and the locks they use) alive.
    static WorkerPool* const pool = new WorkerPool();
    struct Unload {
        ~Unload() { shutdownWorkerPool(); }
    };
    static Unload unload;
    return *pool;
}

WorkerPool::~WorkerPool() {
    // A join error here ends the process, as a throwing destructor would.
    if (shutdown()) {
        return;
    }
    // Not allowed to wait: let the threads go rather than end the process.
    for (std::thread& t : threads) {
        if (t.joinable()) {
            t.detach();
        }
    }
}

void WorkerPool::workerLoop(WorkerPool* pool, std::uint64_t seen) {
    for (;;) {
        ParallelJob* current = nullptr;
        {
            std::unique_lock<std::mutex> lock(pool->workMutex);
            for (;;) {
                if (pool->stopping) {
                    return;
                }
                if (pool->generation != seen) {
                    break;
                }
                pool->workReady.wait(lock);
            }
            seen = pool->generation;
            current = pool->job;
        }
        if (current == nullptr) {
            continue;  // the job was withdrawn before we looked
        }
        const std::function<bool()> check = [current] { return current->isAborted(); };
        try {
            current->runItems(check);
        } catch (...) {
            current->fail();
        }
        std::lock_guard<std::mutex> lock(current->mutex);
        --current->activeWorkers;
        current->finished.notify_one();
    }
}

void WorkerPool::startWorkers() noexcept {
    std::lock_guard<std::mutex> lock(workMutex);
    const bool fromNone = workerCount == 0;
    if (fromNone) {
        runHook(holdHook);
    }
    while (workerCount < 2) {
        try {
            threads[static_cast<std::size_t>(workerCount)] =
                std::thread(&WorkerPool::workerLoop, this, generation);
        } catch (...) {
            break;  // run with the threads we have
        }
        ++workerCount;
    }
    // No worker came up: nothing needs the hold that was taken for them.
    if (fromNone && workerCount == 0) {
        runHook(releaseHook);
    }
}

void WorkerPool::joinWorkers() {
    for (std::thread& t : threads) {
        if (t.joinable()) {
            t.join();
        }
    }
}

std::int32_t WorkerPool::startedWorkers() {
    std::lock_guard<std::mutex> lock(workMutex);
    return workerCount;
}

void WorkerPool::stop() {
    if (insideParallelLoop) {
        return;
    }
    if (!dispatchMutex.try_lock()) {
        return;
    }
    std::lock_guard<std::mutex> dispatch(dispatchMutex, std::adopt_lock);
    {
        std::lock_guard<std::mutex> lock(workMutex);
        stopping = true;
    }
    workReady.notify_all();
    joinWorkers();
    std::lock_guard<std::mutex> lock(workMutex);
    stopping = false;
    if (workerCount > 0) {
        runHook(releaseHook);
    }
    workerCount = 0;
}

bool WorkerPool::shutdown() noexcept {
    // When the process is terminating the system may already have ended the
    // workers, possibly while they held one of the locks: touch nothing.
    if (terminating()) {
        return false;
    }
    if (insideParallelLoop || !dispatchMutex.try_lock()) {
        return false;
    }
    std::lock_guard<std::mutex> dispatch(dispatchMutex, std::adopt_lock);
    {
        std::lock_guard<std::mutex> lock(workMutex);
        stopping = true;
    }
    workReady.notify_all();
    joinWorkers();  // idle workers return at once
    std::lock_guard<std::mutex> lock(workMutex);
    stopping = false;  // workers of a later loop must not leave at once
    workerCount = 0;
    return true;
}

void noteProcessTerminating() noexcept {
    processTerminating.store(true);
}

void setProcessTerminatingProbe(ProcessTerminatingProbe probe) noexcept {
    terminatingProbe.store(probe);
}

void setWorkerLifetimeHooks(WorkerLifetimeHook hold, WorkerLifetimeHook release) noexcept {
    holdHook.store(hold);
    releaseHook.store(release);
}

void ParallelJob::awaitWorkers(const std::function<bool()>& callerCheck) {
    std::unique_lock<std::mutex> lock(mutex);
    while (activeWorkers != 0) {
        finished.wait_for(lock, std::chrono::milliseconds(1));
        lock.unlock();
        try {
            checkAbort(callerCheck);
        } catch (...) {
            fail();
        }
        lock.lock();
    }
}

void shutdownWorkerPool() noexcept {
    WorkerPool& pool = WorkerPool::instance();
    if (pool.shutdown()) {
        delete &pool;
    }
    // Otherwise the pool stays allocated: a worker may still use it.
}

void parallelFor(WorkerPool& pool, std::uint64_t count, bool parallel, const ParallelBody& body,
                 const std::function<bool()>& abortCheck) {
    if (!parallel || count < 2 || insideParallelLoop) {
        runSerially(count, body, abortCheck);
        return;
    }
    DispatchLease lease(pool.dispatchMutex);
    if (!lease.owned) {
        runSerially(count, body, abortCheck);
        return;
    }
    insideParallelLoop = true;
    pool.startWorkers();

    ParallelJob job;
    job.count = count;
    job.body = &body;
    {
        std::lock_guard<std::mutex> lock(pool.workMutex);
        job.activeWorkers = pool.workerCount;
    }
    if (job.activeWorkers == 0) {
        runSerially(count, body, abortCheck);
        return;
    }

    const std::function<bool()> callerCheck = [&job, &abortCheck] {
        return job.checkAbort(abortCheck);
    };
    if (job.checkAbort(abortCheck)) {
        throw RenderAborted();
    }

    {
        std::lock_guard<std::mutex> lock(pool.workMutex);
        pool.job = &job;
        ++pool.generation;
    }
    pool.workReady.notify_all();

    try {
        job.runItems(callerCheck);
    } catch (...) {
        job.fail();
    }

    job.awaitWorkers(abortCheck);
    {
        std::lock_guard<std::mutex> lock(pool.workMutex);
        pool.job = nullptr;
    }
    if (job.error) {
        job.rethrow();
    }
    if (job.aborted.load()) {
        throw RenderAborted();
    }
}

}  // namespace brenvallis
