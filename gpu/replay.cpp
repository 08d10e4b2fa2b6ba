/*
 * Turns a stroke list into an output frame on the job's stream, redoing as little as the cached
 * state permits. render() validates the inputs, acquires a RenderState and hands it to
 * replayIntoState, which runs renderStrokes and then gives the state back to the device.
 * renderStrokes compares the strokes with the state's snapshot to pick a path, accumulates what is
 * needed, launches the apply kernel and waits; only then does it update the snapshot and mark the
 * state valid. Failures travel as exceptions until render() turns them into a status.
 */
#include "gpu/replay.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>

#include "gpu/context_scope.h"
#include "gpu/failure_status.h"
#include "gpu/kernel_launch.h"
#include "gpu/stream_sync.h"
#include "gpu/stroke_accumulation.h"
#include "gpu/stroke_preparation.h"
#include "gpu/upload_staging.h"

namespace brenvallis::gpu {

namespace {

enum class ReplayPath { Same, Continue, Full };

// With origins held within 2^50 either way, adding a 32-bit width or height stays far inside the
// 64-bit range.
constexpr std::int64_t kWorldOriginLimit = std::int64_t(1) << 50;

// An empty check means the work cannot be stopped. Otherwise a stop is raised as an exception, so
// during a replay it passes through the clean-up in replayIntoState like any other failure.
void stopWhenAsked(const AbortCheck& abort) {
    if (abort && abort()) {
        fail(FailureKind::Aborted);
    }
}

bool finite(double v) {
    return std::isfinite(v);
}

void checkGeometry(const RasterGeometry& g, const RenderWorld& output) {
    // NaN and infinity both fail finite(). The far edges are tested too, because finite inputs can
    // still overflow: 1000 pixels of width 1e306 span 1e309, which a double cannot hold.
    const bool ok = g.width >= 0 && g.height >= 0 && g.width == output.width &&
                    g.height == output.height && finite(g.originX) && finite(g.originY) &&
                    finite(g.pixelWidth) && finite(g.pixelHeight) && g.pixelWidth > 0.0 &&
                    g.pixelHeight > 0.0 && finite(g.originX + double(g.width) * g.pixelWidth) &&
                    finite(g.originY + double(g.height) * g.pixelHeight);
    if (!ok) {
        fail(FailureKind::Invalid);
    }
}

void checkWorld(const RenderWorld& w) {
    // A pixel takes 16 bytes, so a world 1920 pixels wide needs rows of at least 30,720 bytes;
    // longer, padded rows are accepted.
    if (w.width < 0 || w.height < 0 || w.rowBytes < 16 * std::int64_t(w.width)) {
        fail(FailureKind::Invalid);
    }
    // Counting at least one row keeps the division below defined for an empty world. The test
    // itself ensures that rowBytes times height fits in a signed 64-bit integer.
    const std::int64_t rows = w.height > 0 ? w.height : 1;
    if (w.rowBytes > std::numeric_limits<std::int64_t>::max() / rows) {
        fail(FailureKind::Invalid);
    }
    const auto within = [](std::int64_t v) {
        return v >= -kWorldOriginLimit && v <= kWorldOriginLimit;
    };
    if (!within(w.originX) || !within(w.originY)) {
        fail(FailureKind::Invalid);
    }
}

// Both sides must be non-negative, as checkGeometry ensures; a negative one would wrap to a huge
// unsigned count.
std::uint64_t pixelCount(const RasterGeometry& g) {
    return std::uint64_t(g.width) * std::uint64_t(g.height);
}

// Both strokes must hold at least count points. Zero is answered before memcmp, since an empty
// list may have a null data pointer.
bool samePoints(const Stroke& a, const Stroke& b, std::size_t count) {
    return count == 0 || std::memcmp(a.points.data(), b.points.data(), count * sizeof(Point)) == 0;
}

// Whether the state still holds this raster's frame at another time: the
// same pixels, and no snapshot stroke entering or leaving its frames.
bool reusable(const RenderState& state, const RasterGeometry& g, const AbortCheck& abort) {
    if (!state.valid || !state.geometry.sameRaster(g)) {
        return false;
    }
    const RasterGeometry& old = state.geometry;
    // This is only a shortcut for an identical time. 1/30 and 2/60 differ here although they are
    // the same moment, and the loop below then decides by visibility.
    if (old.timeValue == g.timeValue && old.timeScale == g.timeScale) {
        return true;
    }
    for (std::size_t i = 0; i < state.snapshot.size(); ++i) {
        if (i % 64 == 0) {
            stopWhenAsked(abort);
        }
        const Stroke& s = state.snapshot[i];
        if (s.isVisibleAt(old.timeValue, old.timeScale) !=
            s.isVisibleAt(g.timeValue, g.timeScale)) {
            return false;
        }
    }
    return true;
}

// The last snapshot stroke is left out of the comparison because it is not committed to the planes
// and may still change. With 3 strokes before and 3 now, strokes 0 and 1 must match for Same; with
// 5 now, the same two must match for Continue. Fewer strokes than before always means Full, as a
// committed stroke is not taken out again. The tests for zero keep the unsigned subtraction from
// wrapping.
ReplayPath choosePath(const RenderState& state, const std::vector<Stroke>& strokes,
                      const RasterGeometry& g, const AbortCheck& abort) {
    if (!reusable(state, g, abort)) {
        return ReplayPath::Full;
    }
    const std::size_t n = strokes.size(), m = state.snapshot.size();
    if (n == m && strokePrefixEqual(state.snapshot, strokes, n == 0 ? 0 : n - 1, abort)) {
        return ReplayPath::Same;
    }
    if (n > m && strokePrefixEqual(state.snapshot, strokes, m == 0 ? 0 : m - 1, abort)) {
        return ReplayPath::Continue;
    }
    return ReplayPath::Full;
}

// Forgets the raster's contents: the next strokes start from a fresh one.
void resetForFullReplay(RenderState& state, const RasterGeometry& g) {
    state.valid = false;
    state.strokeCache.reset();
    state.pending = StrokeParams{};
    // Flags are cleared through the list, so only the marked tiles are visited. This has to happen
    // before the list is emptied, or flags would stay set for tiles no longer in it.
    for (std::uint64_t index : state.dirtyTiles) {
        state.dirtyFlags[index] = 0;
    }
    state.dirtyTiles.clear();
    state.dirtyRect = PixelRect{};
    state.commitRect = PixelRect{};
    state.geometry = g;
}

// Rounds up so that a partial block at the edge is still launched: if kBlockSize were 16, 17
// pixels would give (17 + 15) / 16 = 2 blocks. The sum is taken in 64 bits so that a width near
// the 32-bit maximum cannot overflow.
unsigned int blocksOver(std::int32_t pixels) {
    return static_cast<unsigned int>((std::int64_t(pixels) + kBlockSize - 1) / kBlockSize);
}

WorldView worldView(const RenderWorld& w) {
    return WorldView{w.data, w.rowBytes, w.originX, w.originY, w.width, w.height};
}

ApplyParams applyParams(const RenderJob& job) {
    return ApplyParams{job.layerLeft,
                       job.layerTop,
                       job.layerRight,
                       job.layerBottom,
                       job.inputStraight != 0,
                       job.outputStraight != 0,
                       job.incomingEditable != 0,
                       job.preserveRgbOfZeroAlpha != 0};
}

void launchInitialize(Device& device, RenderState& state, CUstream stream) {
    std::uint64_t planes = state.coverage.address;
    // The stroke values follow the 8-byte (A, B) pairs in the same buffer. For 1920 x 1080, or
    // 2,073,600 pixels, they start at byte 16,588,800, and the whole buffer takes 12 bytes per
    // pixel, 24,883,200 in all.
    std::uint64_t values = planes + pixelCount(state.geometry) * 8;
    KernelGeometry geometry = kernelGeometry(state.geometry);
    // The entries are addresses of the argument values, so the locals must stay alive until
    // launchKernel returns.
    void* arguments[] = {&planes, &values, &geometry};
    launchKernel(device.driver(), device.kernels().initialize, blocksOver(state.geometry.width),
                 blocksOver(state.geometry.height), 1, stream, arguments);
}

void launchApply(Device& device, RenderState& state, const RenderJob& job) {
    std::uint64_t planes = state.coverage.address;
    std::uint64_t values = planes + pixelCount(state.geometry) * 8;
    KernelGeometry geometry = kernelGeometry(state.geometry);
    // The last stroke reaches the output through this block, since it has not been committed to
    // the planes. After a full reset with no strokes it is the default block.
    StrokeParams pending = state.pending;
    WorldView input = worldView(job.input);
    WorldView output = worldView(job.output);
    ApplyParams apply = applyParams(job);
    void* arguments[] = {&planes, &values, &geometry, &pending, &input, &output, &apply};
    launchKernel(device.driver(), device.kernels().apply, blocksOver(state.geometry.width),
                 blocksOver(state.geometry.height), 1, job.stream, arguments);
}

// Accumulates strokes [from, n), committing each but the list's last.
void accumulateFrom(Device& device, RenderState& state, const std::vector<Stroke>& strokes,
                    std::size_t from, const MemoryCallbacks& callbacks, UploadStaging& staging,
                    const AbortCheck& abort, std::uint64_t* replayed) {
    for (std::size_t k = from; k < strokes.size(); ++k) {
        stopWhenAsked(abort);
        device.accumulateStroke(state, strokes[k], callbacks, staging, abort);
        if (replayed != nullptr) {
            ++*replayed;
        }
        // For three strokes from 0 the order is accumulate 0, commit 0, accumulate 1, commit 1,
        // accumulate 2. Leaving the last uncommitted lets the next frame extend it without a full
        // replay.
        if (k + 1 < strokes.size()) {
            device.commitStroke(state, callbacks, staging);
        }
    }
}

// The replay into an acquired state, and its clean-up when it fails: the
// state is invalid and its stream drained. A state whose stream could not
// be drained is never cached; its memory is parked for set-down rather than
// freed, since work still queued on the stream may write it.
void replayIntoState(Device& device, std::unique_ptr<RenderState>& state,
                     const std::vector<Stroke>& strokes, const RasterGeometry& geometry,
                     const RenderJob& job, const MemoryCallbacks& callbacks,
                     const AbortCheck& abort, RenderCounters& counters) {
    try {
        renderStrokes(device, *state, strokes, geometry, job, callbacks, abort, counters);
    } catch (...) {
        // The planes may be half updated, so reusable() must refuse this state; a later render
        // that acquires it replays in full and can still use its buffers.
        state->valid = false;
        state->strokeCache.reset();
        const std::int32_t r = synchronizeStream(device.driver(), job.stream, state->event);
        if (r == 0) {
            device.releaseState(state, callbacks, true);
            throw;
        }
        device.setLastDriverCode(r);
        // The move empties state before releaseState sees it, so that call cannot reach memory the
        // stream may still be writing. The failure thrown below replaces the original one, even an
        // abort.
        std::unique_ptr<RenderState> undrained = std::move(state);
        device.releaseState(state, callbacks, false);
        device.parkState(std::move(undrained));
        fail(FailureKind::DriverError, r);
    }
    device.releaseState(state, callbacks, true);
}

}  // namespace

void validateRenderInputs(const RasterGeometry& geometry, const RenderJob& job,
                          const MemoryCallbacks& callbacks) {
    if (!callbacks.complete() || geometry.timeScale == 0) {
        fail(FailureKind::Invalid);
    }
    checkGeometry(geometry, job.output);
    checkWorld(job.input);
    checkWorld(job.output);
    if (geometry.width != 0 && geometry.height != 0 && job.output.data == 0) {
        fail(FailureKind::Invalid);
    }
    const RenderWorld &in = job.input, &out = job.output;
    // In-place rendering needs both worlds to put a given layer pixel at the same address. With
    // differing origins or row sizes, writing one pixel would overwrite the input of another.
    if (in.data != 0 && in.data == out.data &&
        (in.originX != out.originX || in.originY != out.originY || in.rowBytes != out.rowBytes)) {
        fail(FailureKind::Unavailable);
    }
    // At the limit the coverage buffer would take 44,739,242 x 12 = 536,870,904 bytes.
    if (pixelCount(geometry) > kMaxRenderPixels) {
        fail(FailureKind::OutOfMemory);
    }
}

bool strokePrefixEqual(const std::vector<Stroke>& snapshot, const std::vector<Stroke>& strokes,
                       std::size_t n, const AbortCheck& abort) {
    if (snapshot.size() < n || strokes.size() < n) {
        return false;
    }
    for (std::size_t i = 0; i < n; ++i) {
        if (i % 64 == 0) {
            stopWhenAsked(abort);
        }
        const Stroke &a = snapshot[i], &b = strokes[i];
        if (!sameStrokeSettings(a, b) || a.points.size() != b.points.size()) {
            return false;
        }
        // The sizes already match at this point, so shared storage settles equality without
        // reading the points.
        if (a.points.sharesStorageWith(b.points) || a.points.empty()) {
            continue;
        }
        if (!samePoints(a, b, a.points.size())) {
            return false;
        }
    }
    return true;
}

// The incremental form needs at least as many strokes as the snapshot holds, and all but the
// snapshot's last already equal; the Same and Continue paths guarantee both. Going from 3 strokes
// to 5, it refreshes stroke 2 and appends 3 and 4.
void syncStrokeSnapshot(std::vector<Stroke>& snapshot, const std::vector<Stroke>& strokes,
                        bool incremental) {
    if (!incremental) {
        snapshot = strokes;
        return;
    }
    if (!snapshot.empty()) {
        Stroke& old = snapshot.back();
        const Stroke& fresh = strokes[snapshot.size() - 1];
        const std::size_t had = old.points.size();
        // A marked storage would be copied whole; a stroke being painted
        // grows at its end, so only its new points are copied.
        if (fresh.points.mutableMarked() && sameStrokeSettings(old, fresh) &&
            fresh.points.size() >= had && samePoints(old, fresh, had)) {
            PointVector& points = old.points.mutablePoints(false);
            points.insert(points.end(), fresh.points.begin() + std::ptrdiff_t(had),
                          fresh.points.end());
        } else {
            old = fresh;
        }
    }
    snapshot.insert(snapshot.end(), strokes.begin() + std::ptrdiff_t(snapshot.size()),
                    strokes.end());
}

void renderStrokes(Device& device, RenderState& state, const std::vector<Stroke>& strokes,
                   const RasterGeometry& geometry, const RenderJob& job,
                   const MemoryCallbacks& callbacks, const AbortCheck& abort,
                   RenderCounters& counters) {
    if (state.event == nullptr) {
        checkDriver(device.driver().cuEventCreate(&state.event, kEventFlags));
    }
    UploadStaging staging(device, state, callbacks, job.stream);
    // The path must be chosen before the state is touched, because it depends on the old geometry,
    // which both branches below overwrite.
    const ReplayPath path = choosePath(state, strokes, geometry, abort);
    const std::size_t n = strokes.size(), m = state.snapshot.size();
    if (path == ReplayPath::Full) {
        counters.reused = false;
        resetForFullReplay(state, geometry);
        device.ensureBuffer(state.coverage, pixelCount(geometry) * 12, callbacks, job.stream,
                            state.event, false);
        launchInitialize(device, state, job.stream);
        accumulateFrom(device, state, strokes, 0, callbacks, staging, abort,
                       &counters.strokesReplayed);
    } else {
        counters.reused = true;
        state.geometry = geometry;
        if (path == ReplayPath::Same) {
            if (n > 0) {
                device.accumulateStroke(state, strokes[n - 1], callbacks, staging, abort);
            }
        } else {
            // The former last stroke may have grown since the last frame, so it is brought up to
            // date and committed before any later stroke is accumulated. Going from 3 strokes to
            // 5, stroke 2 is finished here, then 3 is accumulated and committed, and 4 stays
            // pending.
            if (m > 0) {
                device.accumulateStroke(state, strokes[m - 1], callbacks, staging, abort);
                device.commitStroke(state, callbacks, staging);
            }
            accumulateFrom(device, state, strokes, m, callbacks, staging, abort, nullptr);
        }
    }
    stopWhenAsked(abort);
    launchApply(device, state, job);
    staging.wait();
    // A stop at this point still discards the frame: the exception skips the snapshot update and
    // the state is marked invalid.
    stopWhenAsked(abort);
    syncStrokeSnapshot(state.snapshot, strokes, path != ReplayPath::Full);
    state.valid = true;
}

RenderStatus render(Device& device, const std::vector<Stroke>& strokes,
                    const RasterGeometry& geometry, const RenderJob& job,
                    const MemoryCallbacks& callbacks, const AbortCheck& abort,
                    RenderCounters& counters) noexcept {
    counters = RenderCounters{};
    try {
        validateRenderInputs(geometry, job, callbacks);
        // An empty raster succeeds without acquiring a state or queuing work, but only after its
        // inputs have passed validation.
        if (geometry.width == 0 || geometry.height == 0) {
            return RenderStatus::Ok;
        }
        stopWhenAsked(abort);
        // Declared before the state so that it is destroyed after it, on both normal return and
        // exception.
        ContextScope scope(device.driver(), device.context());
        std::unique_ptr<RenderState> state;
        device.acquireState(state, job.ownerKey, geometry, pixelCount(geometry) * 12);
        replayIntoState(device, state, strokes, geometry, job, callbacks, abort, counters);
        return RenderStatus::Ok;
    } catch (...) {
        const CaughtStatus caught = currentExceptionToStatus(kRenderRules);
        if (caught.driverResult != 0) {
            device.setLastDriverCode(caught.driverResult);
        }
        return caught.status;
    }
}

}  // namespace brenvallis::gpu
