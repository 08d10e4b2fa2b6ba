/*
 * Simulates a CUDA driver in ordinary process memory. A thunk finds the active FakeCudaDriver and
 * calls the matching method, which takes mutex_, counts the call, lets a scripted error end it,
 * and then checks handles, context and arguments. Copies and launches only add an Operation to
 * their stream; runUntil takes them off in order when a stream or event is waited for, and
 * runOperation does the memcpy or calls the kernel runner. Handles given out are addresses of
 * objects the driver owns. The private helpers take no lock and expect mutex_ to be held.
 */
#include "simhost/fakes/fake_cuda_driver.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstring>

#include "simhost/fakes/fake_gpu_memory.h"

namespace brenvallis::simhost {

namespace {

// The driver the thunks reach, shared by all threads. Each driver has its own mutex_, which cannot
// guard a pointer common to several drivers, hence the atomic.
std::atomic<FakeCudaDriver*> gActive{nullptr};

// The result indexes scripts_, so the enumerators must run from 0 without gaps and kCudaCallCount
// must grow with them.
int callIndex(CudaCall call) {
    return static_cast<int>(call);
}

// ".u64" -> 8, ".f32" -> 4, ".b8" -> 1; 0 when it is no scalar type.
std::size_t scalarSize(const std::string& type) {
    // Three characters are the least that hold a dot, a type letter and one digit.
    if (type.size() < 3 || type[0] != '.') {
        return 0;
    }
    // Skips the dot and the type letter: ".s16" leaves "16", which gives 2 bytes.
    const std::string bits = type.substr(2);
    if (bits == "8" || bits == "16" || bits == "32" || bits == "64") {
        return std::stoul(bits) / 8;
    }
    return 0;
}

// Splits at runs of whitespace, so line breaks and tabs inside a PTX declaration act like single
// spaces and no empty word comes out.
std::vector<std::string> words(const std::string& text) {
    std::vector<std::string> out;
    std::string word;
    for (char c : text) {
        if (std::isspace(static_cast<unsigned char>(c))) {
            if (!word.empty()) {
                out.push_back(word);
            }
            word.clear();
        } else {
            word += c;
        }
    }
    // A last word with no whitespace after it is still pending here.
    if (!word.empty()) {
        out.push_back(word);
    }
    return out;
}

// ".param .u64 name" or ".param .align 8 .b8 name[40]": its size, 0 when
// it cannot be read.
std::size_t parameterSize(const std::string& declaration) {
    const std::vector<std::string> w = words(declaration);
    if (w.size() < 3 || w[0] != ".param") {
        return 0;
    }
    // i is the position of the scalar type. ".align" and its number take up two words, so with
    // them it moves from 1 to 3.
    std::size_t i = 1;
    if (w[i] == ".align") {
        i += 2;
    }
    // The type and the name must both be there. ".param .align 8" has three words and passes the
    // first test, but i is then 3 and it stops here.
    if (i + 1 >= w.size()) {
        return 0;
    }
    const std::size_t element = scalarSize(w[i]);
    const std::string& name = w[i + 1];
    const auto open = name.find('[');
    if (open == std::string::npos) {
        return element;
    }
    // An array without a closing bracket, or with nothing between the brackets, has no readable
    // size.
    const auto close = name.find(']', open);
    if (close == std::string::npos || close == open + 1) {
        return 0;
    }
    // ".u32 v[3]" gives 4 * 3 = 12. An unknown type or a length of 0 makes the product 0, which
    // the caller takes as unreadable.
    return element * std::stoul(name.substr(open + 1, close - open - 1));
}

}  // namespace

// Looks for each ".entry ", takes the text up to '(' as the name and the text up to ')' as the
// parameter list. ".entry f(.param .u64 a, .param .u32 b)" gives the name f and the sizes 8 and 4.
// One unreadable entry or parameter discards the whole result, so moduleLoadData refuses the text
// instead of loading part of it.
std::vector<PtxEntry> parsePtxEntries(const char* text) {
    std::vector<PtxEntry> entries;
    if (text == nullptr) {
        return entries;
    }
    const std::string ptx(text);
    if (ptx.find(".target sm_61") == std::string::npos ||
        ptx.find(".address_size 64") == std::string::npos) {
        return entries;
    }
    std::size_t at = 0;
    while ((at = ptx.find(".entry ", at)) != std::string::npos) {
        // Steps over the seven characters of ".entry ", its space included.
        at += 7;
        const auto open = ptx.find('(', at);
        // When '(' was not found, open is npos and this search yields npos too.
        const auto close = ptx.find(')', open);
        if (open == std::string::npos || close == std::string::npos) {
            return {};
        }
        PtxEntry entry;
        entry.name = words(ptx.substr(at, open - at)).empty()
                         ? std::string()
                         : words(ptx.substr(at, open - at)).front();
        // Empty for "()", which leaves a kernel without parameters an empty size list.
        std::string list = ptx.substr(open + 1, close - open - 1);
        std::size_t start = 0;
        while (start < list.size()) {
            auto comma = list.find(',', start);
            if (comma == std::string::npos) {
                comma = list.size();
            }
            const std::string item = list.substr(start, comma - start);
            // A blank item, such as the one after a trailing comma, is skipped and does not count
            // as unreadable.
            if (!words(item).empty()) {
                const std::size_t size = parameterSize(item);
                if (size == 0) {
                    return {};
                }
                entry.parameterSizes.push_back(size);
            }
            start = comma + 1;
        }
        entries.push_back(std::move(entry));
        at = close;
    }
    return entries;
}

// Becomes the active driver and remembers the one it replaces, so a driver made in an inner scope
// covers the outer one until it is destroyed.
FakeCudaDriver::FakeCudaDriver(bool strictHandles) : strict_(strictHandles) {
    previous_ = gActive.exchange(this);
}

// Puts previous_ back only while this driver is still the active one; otherwise the exchange fails
// and gActive keeps its value. previous_ is a bare pointer, so nested drivers must be destroyed in
// the reverse order of their construction.
FakeCudaDriver::~FakeCudaDriver() {
    FakeCudaDriver* self = this;
    gActive.compare_exchange_strong(self, previous_);
}

FakeCudaDriver* FakeCudaDriver::active() {
    return gActive.load();
}

CUcontext FakeCudaDriver::createContext() {
    std::lock_guard lock(mutex_);
    // The char is never read; its address is the unique handle. When contexts_ grows it moves the
    // unique_ptr and not the char, so earlier handles stay valid as long as the driver lives.
    contexts_.push_back(std::make_unique<char>());
    return reinterpret_cast<CUcontext>(contexts_.back().get());
}

CUstream FakeCudaDriver::createStream() {
    std::lock_guard lock(mutex_);
    ownedStreams_.push_back(std::make_unique<char>());
    auto s = reinterpret_cast<CUstream>(ownedStreams_.back().get());
    // The subscript alone creates the empty Stream, which is what makes the handle known in strict
    // mode.
    streams_[s];
    return s;
}

void FakeCudaDriver::setKernelRunner(FakeKernelRunner runner) {
    std::lock_guard lock(mutex_);
    runner_ = runner;
}

void FakeCudaDriver::setMemoryLedger(const FakeGpuMemory* memory) {
    std::lock_guard lock(mutex_);
    memory_ = memory;
}

void FakeCudaDriver::failNthCall(CudaCall call, int nth, CUresult result) {
    std::lock_guard lock(mutex_);
    Script& s = scripts_[callIndex(call)];
    // Stored as an absolute call number: after 4 calls, nth 1 stores 5, which count() matches when
    // it raises calls to 5. An nth of 0 or less names a call already past and never fires.
    s.failAt.emplace_back(s.calls + nth, result);
}

void FakeCudaDriver::failAllCalls(CudaCall call, CUresult result) {
    std::lock_guard lock(mutex_);
    scripts_[callIndex(call)].failAll = result;
}

int FakeCudaDriver::calls(CudaCall call) const {
    std::lock_guard lock(mutex_);
    return scripts_[callIndex(call)].calls;
}

int FakeCudaDriver::contextDepth() const {
    std::lock_guard lock(mutex_);
    auto it = stacks_.find(std::this_thread::get_id());
    // A thread that has never pushed has no stack and reads as depth 0.
    return it == stacks_.end() ? 0 : static_cast<int>(it->second.size());
}

int FakeCudaDriver::liveModules() const {
    std::lock_guard lock(mutex_);
    return static_cast<int>(modules_.size());
}

int FakeCudaDriver::liveEvents() const {
    std::lock_guard lock(mutex_);
    return static_cast<int>(events_.size());
}

std::size_t FakeCudaDriver::queuedOperations() const {
    std::lock_guard lock(mutex_);
    std::size_t n = 0;
    // Recorded events add nothing here, since recording puts no operation on a queue.
    for (const auto& [handle, s] : streams_) {
        n += s.queue.size();
    }
    return n;
}

int FakeCudaDriver::misuses() const {
    std::lock_guard lock(mutex_);
    return misuses_;
}

std::vector<FakeLaunch> FakeCudaDriver::launches() const {
    std::lock_guard lock(mutex_);
    // A copy, so the caller can read it without the lock. Launches stay in the list after they
    // have run, also when the run failed.
    return launches_;
}

int FakeCudaDriver::executedLaunches() const {
    std::lock_guard lock(mutex_);
    return executedLaunches_;
}

unsigned int FakeCudaDriver::lastEventFlags() const {
    std::lock_guard lock(mutex_);
    return lastEventFlags_;
}

// Counts the call; a scripted result for it ends the call at once.
CUresult FakeCudaDriver::count(CudaCall call) {
    Script& s = scripts_[callIndex(call)];
    // Calls that a script ends are included in the number calls() reports.
    const int n = ++s.calls;
    // An entry for this exact call wins over failAll. One that holds CUDA_SUCCESS therefore lets a
    // single call through while failAllCalls is in force.
    for (const auto& [at, result] : s.failAt) {
        if (at == n) {
            return result;
        }
    }
    return s.failAll;
}

// Tallies a caller's mistake and passes the code through, so that it fits in a return statement.
// Scripted errors, CUDA_ERROR_INVALID_PTX and CUDA_ERROR_NOT_FOUND do not come through here and
// leave misuses() unchanged.
CUresult FakeCudaDriver::misuse(CUresult result) const {
    ++misuses_;
    return result;
}

// The top of the calling thread's stack; a thread without a stack and one whose stack is empty
// both give nullptr.
CUcontext FakeCudaDriver::current() const {
    auto it = stacks_.find(std::this_thread::get_id());
    return it == stacks_.end() || it->second.empty() ? nullptr : it->second.back();
}

bool FakeCudaDriver::knownContext(CUcontext ctx) const {
    if (ctx == nullptr) {
        return false;
    }
    if (!strict_) {
        return true;
    }
    return std::any_of(contexts_.begin(), contexts_.end(), [&](const std::unique_ptr<char>& c) {
        return reinterpret_cast<CUcontext>(c.get()) == ctx;
    });
}

// Outside strict mode the first use of a handle, null included, creates its queue. Nodes of a
// std::map do not move, so the returned pointer stays good when other streams are added.
FakeCudaDriver::Stream* FakeCudaDriver::stream(CUstream s) {
    auto it = streams_.find(s);
    if (it != streams_.end()) {
        return &it->second;
    }
    if (strict_) {
        return nullptr;
    }
    return &streams_[s];
}

// f is only compared and never dereferenced, so a handle from an unloaded module can be looked up
// without touching freed memory.
const FakeCudaDriver::Kernel* FakeCudaDriver::findKernel(CUfunction f) const {
    for (const auto& [handle, module] : modules_) {
        for (const auto& k : module->kernels) {
            if (reinterpret_cast<CUfunction>(k.get()) == f) {
                return k.get();
            }
        }
    }
    return nullptr;
}

CUresult FakeCudaDriver::ctxPushCurrent(CUcontext ctx) {
    std::lock_guard lock(mutex_);
    // CUDA_SUCCESS is 0, so only a scripted error enters the branch, before anything but the call
    // count has changed. The other entry points open the same way.
    if (const CUresult r = count(CudaCall::CtxPushCurrent)) {
        return r;
    }
    if (!knownContext(ctx)) {
        return misuse(CUDA_ERROR_INVALID_CONTEXT);
    }
    stacks_[std::this_thread::get_id()].push_back(ctx);
    return CUDA_SUCCESS;
}

CUresult FakeCudaDriver::ctxPopCurrent(CUcontext* pctx) {
    std::lock_guard lock(mutex_);
    if (const CUresult r = count(CudaCall::CtxPopCurrent)) {
        return r;
    }
    auto& stack = stacks_[std::this_thread::get_id()];
    if (stack.empty()) {
        return misuse(CUDA_ERROR_INVALID_CONTEXT);
    }
    // The caller may pass null when it does not need the popped context.
    if (pctx != nullptr) {
        *pctx = stack.back();
    }
    stack.pop_back();
    return CUDA_SUCCESS;
}

CUresult FakeCudaDriver::moduleLoadData(CUmodule* module, const void* image) {
    std::lock_guard lock(mutex_);
    if (const CUresult r = count(CudaCall::ModuleLoadData)) {
        return r;
    }
    if (module == nullptr || image == nullptr) {
        return misuse(CUDA_ERROR_INVALID_VALUE);
    }
    const CUcontext ctx = current();
    if (ctx == nullptr) {
        return misuse(CUDA_ERROR_INVALID_CONTEXT);
    }
    // The image is read as a C string, so it must end with a zero byte.
    const std::vector<PtxEntry> entries = parsePtxEntries(static_cast<const char*>(image));
    if (entries.empty()) {
        return CUDA_ERROR_INVALID_PTX;
    }
    auto m = std::make_unique<Module>();
    m->context = ctx;
    for (const PtxEntry& e : entries) {
        // Each Kernel has its own allocation because its address becomes the CUfunction handle;
        // kernels held by value would move as the vector grew.
        m->kernels.push_back(std::make_unique<Kernel>(Kernel{e.name, e.parameterSizes}));
    }
    *module = reinterpret_cast<CUmodule>(m.get());
    // Moving the unique_ptr leaves the Module where it is, so the handle just taken from its
    // address stays right.
    modules_[*module] = std::move(m);
    return CUDA_SUCCESS;
}

CUresult FakeCudaDriver::moduleUnload(CUmodule module) {
    std::lock_guard lock(mutex_);
    if (const CUresult r = count(CudaCall::ModuleUnload)) {
        return r;
    }
    auto it = modules_.find(module);
    if (it == modules_.end()) {
        return misuse(CUDA_ERROR_INVALID_HANDLE);
    }
    // A module can be unloaded only while the context that was current at its loading is current
    // again.
    if (current() != it->second->context) {
        return misuse(CUDA_ERROR_INVALID_CONTEXT);
    }
    // This frees the kernels and ends their function handles. Launches already queued can still
    // run, because FakeLaunch holds its own copy of the name and the parameter bytes.
    modules_.erase(it);
    return CUDA_SUCCESS;
}

CUresult FakeCudaDriver::moduleGetFunction(CUfunction* function, CUmodule module,
                                           const char* name) {
    std::lock_guard lock(mutex_);
    if (const CUresult r = count(CudaCall::ModuleGetFunction)) {
        return r;
    }
    auto it = modules_.find(module);
    if (function == nullptr || name == nullptr || it == modules_.end()) {
        return misuse(CUDA_ERROR_INVALID_HANDLE);
    }
    for (const auto& k : it->second->kernels) {
        if (k->name == name) {
            *function = reinterpret_cast<CUfunction>(k.get());
            return CUDA_SUCCESS;
        }
    }
    // A module that lacks the name is a normal answer and not a misuse.
    return CUDA_ERROR_NOT_FOUND;
}

CUresult FakeCudaDriver::launchKernel(CUfunction f, unsigned int gx, unsigned int gy,
                                      unsigned int gz, unsigned int bx, unsigned int by,
                                      unsigned int bz, unsigned int sharedBytes, CUstream s,
                                      void** parameters, void** extra) {
    std::lock_guard lock(mutex_);
    if (const CUresult r = count(CudaCall::LaunchKernel)) {
        return r;
    }
    const Kernel* kernel = findKernel(f);
    Stream* queue = stream(s);
    if (kernel == nullptr || queue == nullptr) {
        return misuse(CUDA_ERROR_INVALID_HANDLE);
    }
    if (current() == nullptr) {
        return misuse(CUDA_ERROR_INVALID_CONTEXT);
    }
    // Shared memory and the extra argument are not supported. A null parameter array is accepted
    // only for a kernel that takes no parameters.
    if (gx == 0 || gy == 0 || gz == 0 || bx == 0 || by == 0 || bz == 0 || sharedBytes != 0 ||
        extra != nullptr || (parameters == nullptr && !kernel->parameterSizes.empty())) {
        return misuse(CUDA_ERROR_INVALID_VALUE);
    }
    FakeLaunch launch;
    launch.kernel = kernel->name;
    launch.grid[0] = gx, launch.grid[1] = gy, launch.grid[2] = gz;
    launch.block[0] = bx, launch.block[1] = by, launch.block[2] = bz;
    launch.stream = s;
    for (std::size_t i = 0; i < kernel->parameterSizes.size(); ++i) {
        // Copies the values now, with the sizes read from the PTX: for sizes 8 and 4, eight bytes
        // from parameters[0] and four from parameters[1]. The caller may reuse its variables after
        // the call, but the array must hold a valid pointer for each size.
        const auto* p = static_cast<const unsigned char*>(parameters[i]);
        launch.parameters.emplace_back(p, p + kernel->parameterSizes[i]);
    }
    launches_.push_back(std::move(launch));
    Operation op;
    // An index survives the reallocation of launches_, where a pointer would not. Entries are
    // never removed, so it stays correct.
    op.launch = launches_.size() - 1;
    queue->queue.push_back(op);
    // Must rise with each operation pushed, since event marks and runUntil count in these numbers.
    ++queue->queuedCount;
    return CUDA_SUCCESS;
}

CUresult FakeCudaDriver::memcpyHtoDAsync(CUdeviceptr dst, const void* src, std::size_t bytes,
                                         CUstream s) {
    std::lock_guard lock(mutex_);
    if (const CUresult r = count(CudaCall::MemcpyHtoDAsync)) {
        return r;
    }
    Stream* queue = stream(s);
    if (queue == nullptr) {
        return misuse(CUDA_ERROR_INVALID_HANDLE);
    }
    if (current() == nullptr) {
        return misuse(CUDA_ERROR_INVALID_CONTEXT);
    }
    if (dst == 0 || src == nullptr) {
        return misuse(CUDA_ERROR_INVALID_VALUE);
    }
    Operation op;
    op.isCopy = true;
    op.dst = dst;
    // Only the pointer is kept, so the caller must keep the source alive until a wait has run the
    // copy.
    op.src = src;
    op.bytes = bytes;
    queue->queue.push_back(op);
    ++queue->queuedCount;
    return CUDA_SUCCESS;
}

// The copy reads its source now, when the stream runs, not when it was queued.
CUresult FakeCudaDriver::runOperation(const Operation& op) {
    if (op.isCopy) {
        void* dst = reinterpret_cast<void*>(static_cast<std::uintptr_t>(op.dst));
        // Without a ledger the addresses go straight to memcpy, so the device address must then be
        // real, writable memory.
        if (memory_ != nullptr &&
            (!memory_->containsLive(FakeGpuMemory::Kind::Host, op.src, op.bytes) ||
             !memory_->containsLive(FakeGpuMemory::Kind::Device, dst, op.bytes))) {
            return misuse(CUDA_ERROR_ILLEGAL_ADDRESS);
        }
        std::memcpy(dst, op.src, op.bytes);
        return CUDA_SUCCESS;
    }
    const FakeLaunch& launch = launches_[op.launch];
    // A launch without a runner fails here and is not counted in executedLaunches_.
    if (runner_ == nullptr) {
        return CUDA_ERROR_LAUNCH_FAILED;
    }
    std::vector<void*> parameters;
    for (const auto& p : launch.parameters) {
        // The cast only fits the runner's signature. These are the bytes that launches() reports,
        // so a runner should just read them.
        parameters.push_back(const_cast<unsigned char*>(p.data()));
    }
    ++executedLaunches_;
    // The runner is called with mutex_ held and must not call back into this driver, because
    // std::mutex is not recursive.
    return runner_(launch.kernel.c_str(), launch.grid, launch.block, parameters.data());
}

// Runs the oldest operations until doneCount reaches mark. With three operations queued, an event
// recorded at mark 3 and two more queued after it, waiting for the event runs three and leaves
// two; a stream synchronisation then runs up to 5. A mark already reached runs nothing and gives
// CUDA_SUCCESS.
CUresult FakeCudaDriver::runUntil(Stream& s, std::uint64_t mark) {
    CUresult first = CUDA_SUCCESS;
    while (s.doneCount < mark && !s.queue.empty()) {
        const Operation op = s.queue.front();
        s.queue.pop_front();
        // Counted before it runs, so a failed operation also counts as done and is not tried
        // again.
        ++s.doneCount;
        const CUresult r = runOperation(op);
        // Later operations still run after a failure, and the first error is the one returned. It
        // goes to this wait alone; a later wait does not see it.
        if (first == CUDA_SUCCESS) {
            first = r;
        }
    }
    return first;
}

CUresult FakeCudaDriver::streamSynchronize(CUstream s) {
    std::lock_guard lock(mutex_);
    if (const CUresult r = count(CudaCall::StreamSynchronize)) {
        return r;
    }
    Stream* queue = stream(s);
    if (queue == nullptr) {
        return misuse(CUDA_ERROR_INVALID_HANDLE);
    }
    // Taking the current queuedCount as the mark drains the whole queue.
    return runUntil(*queue, queue->queuedCount);
}

CUresult FakeCudaDriver::eventCreate(CUevent* event, unsigned int flags) {
    std::lock_guard lock(mutex_);
    if (const CUresult r = count(CudaCall::EventCreate)) {
        return r;
    }
    if (event == nullptr) {
        return misuse(CUDA_ERROR_INVALID_VALUE);
    }
    if (current() == nullptr) {
        return misuse(CUDA_ERROR_INVALID_CONTEXT);
    }
    auto e = std::make_unique<Event>();
    e->flags = flags;
    lastEventFlags_ = flags;
    *event = reinterpret_cast<CUevent>(e.get());
    events_[*event] = std::move(e);
    return CUDA_SUCCESS;
}

CUresult FakeCudaDriver::eventRecord(CUevent event, CUstream s) {
    std::lock_guard lock(mutex_);
    if (const CUresult r = count(CudaCall::EventRecord)) {
        return r;
    }
    auto it = events_.find(event);
    Stream* queue = stream(s);
    if (it == events_.end() || queue == nullptr) {
        return misuse(CUDA_ERROR_INVALID_HANDLE);
    }
    it->second->recorded = true;
    it->second->stream = s;
    // The event notes how much was queued so far. Recording it again overwrites the mark, so a
    // wait then covers the later point.
    it->second->mark = queue->queuedCount;
    return CUDA_SUCCESS;
}

CUresult FakeCudaDriver::eventSynchronize(CUevent event) {
    std::lock_guard lock(mutex_);
    if (const CUresult r = count(CudaCall::EventSynchronize)) {
        return r;
    }
    auto it = events_.find(event);
    if (it == events_.end()) {
        return misuse(CUDA_ERROR_INVALID_HANDLE);
    }
    // An event that was never recorded has nothing to wait for, so no stream runs.
    if (!it->second->recorded) {
        return CUDA_SUCCESS;
    }
    Stream* queue = stream(it->second->stream);
    return queue == nullptr ? CUDA_SUCCESS : runUntil(*queue, it->second->mark);
}

CUresult FakeCudaDriver::eventDestroy(CUevent event) {
    std::lock_guard lock(mutex_);
    if (const CUresult r = count(CudaCall::EventDestroy)) {
        return r;
    }
    // Destroying an event neither runs nor cancels the work before its mark; the operations stay
    // on their stream.
    if (events_.erase(event) == 0) {
        return misuse(CUDA_ERROR_INVALID_HANDLE);
    }
    return CUDA_SUCCESS;
}

namespace {

// The thunks look the driver up at call time, so a function pointer fetched once from entryPoint
// keeps working when another driver becomes active.
FakeCudaDriver* driver() {
    return FakeCudaDriver::active();
}

// A free function, because the caller holds a plain C pointer with no object. CUDAAPI sets the
// calling convention such a pointer is called with, and without an active driver the result is
// CUDA_ERROR_NOT_INITIALIZED.
CUresult CUDAAPI pushThunk(CUcontext ctx) {
    return driver() ? driver()->ctxPushCurrent(ctx) : CUDA_ERROR_NOT_INITIALIZED;
}
CUresult CUDAAPI popThunk(CUcontext* pctx) {
    return driver() ? driver()->ctxPopCurrent(pctx) : CUDA_ERROR_NOT_INITIALIZED;
}
CUresult CUDAAPI loadThunk(CUmodule* module, const void* image) {
    return driver() ? driver()->moduleLoadData(module, image) : CUDA_ERROR_NOT_INITIALIZED;
}
CUresult CUDAAPI unloadThunk(CUmodule module) {
    return driver() ? driver()->moduleUnload(module) : CUDA_ERROR_NOT_INITIALIZED;
}
CUresult CUDAAPI functionThunk(CUfunction* f, CUmodule module, const char* name) {
    return driver() ? driver()->moduleGetFunction(f, module, name) : CUDA_ERROR_NOT_INITIALIZED;
}
CUresult CUDAAPI launchThunk(CUfunction f, unsigned int gx, unsigned int gy, unsigned int gz,
                             unsigned int bx, unsigned int by, unsigned int bz, unsigned int shared,
                             CUstream s, void** params, void** extra) {
    return driver() ? driver()->launchKernel(f, gx, gy, gz, bx, by, bz, shared, s, params, extra)
                    : CUDA_ERROR_NOT_INITIALIZED;
}
CUresult CUDAAPI copyThunk(CUdeviceptr dst, const void* src, size_t bytes, CUstream s) {
    return driver() ? driver()->memcpyHtoDAsync(dst, src, bytes, s) : CUDA_ERROR_NOT_INITIALIZED;
}
CUresult CUDAAPI streamSyncThunk(CUstream s) {
    return driver() ? driver()->streamSynchronize(s) : CUDA_ERROR_NOT_INITIALIZED;
}
CUresult CUDAAPI eventCreateThunk(CUevent* e, unsigned int flags) {
    return driver() ? driver()->eventCreate(e, flags) : CUDA_ERROR_NOT_INITIALIZED;
}
CUresult CUDAAPI eventRecordThunk(CUevent e, CUstream s) {
    return driver() ? driver()->eventRecord(e, s) : CUDA_ERROR_NOT_INITIALIZED;
}
CUresult CUDAAPI eventSyncThunk(CUevent e) {
    return driver() ? driver()->eventSynchronize(e) : CUDA_ERROR_NOT_INITIALIZED;
}
CUresult CUDAAPI eventDestroyThunk(CUevent e) {
    return driver() ? driver()->eventDestroy(e) : CUDA_ERROR_NOT_INITIALIZED;
}

struct NamedEntry {
    const char* name;
    void* function;
};

// The casts to void* drop the signatures, so the compiler cannot notice a thunk whose parameters
// differ from those its export name is called with. Keep them in step by hand.
const NamedEntry kEntries[] = {
    {"cuCtxPushCurrent_v2", reinterpret_cast<void*>(&pushThunk)},
    {"cuCtxPopCurrent_v2", reinterpret_cast<void*>(&popThunk)},
    {"cuModuleLoadData", reinterpret_cast<void*>(&loadThunk)},
    {"cuModuleUnload", reinterpret_cast<void*>(&unloadThunk)},
    {"cuModuleGetFunction", reinterpret_cast<void*>(&functionThunk)},
    {"cuLaunchKernel", reinterpret_cast<void*>(&launchThunk)},
    {"cuMemcpyHtoDAsync_v2", reinterpret_cast<void*>(&copyThunk)},
    {"cuStreamSynchronize", reinterpret_cast<void*>(&streamSyncThunk)},
    {"cuEventCreate", reinterpret_cast<void*>(&eventCreateThunk)},
    {"cuEventRecord", reinterpret_cast<void*>(&eventRecordThunk)},
    {"cuEventSynchronize", reinterpret_cast<void*>(&eventSyncThunk)},
    {"cuEventDestroy_v2", reinterpret_cast<void*>(&eventDestroyThunk)},
};

}  // namespace

void* FakeCudaDriver::entryPoint(const char* name) {
    if (name == nullptr) {
        return nullptr;
    }
    for (const NamedEntry& e : kEntries) {
        // The whole name must match, suffix included: "cuEventDestroy_v2" is found,
        // "cuEventDestroy" gives null.
        if (std::strcmp(e.name, name) == 0) {
            return e.function;
        }
    }
    return nullptr;
}

}  // namespace brenvallis::simhost
