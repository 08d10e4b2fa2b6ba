#include "host/render_stats.h"

namespace brenvallis::ae {

namespace {
// Constant-initialised, so renders on any thread may count before or after
// any other static is built.
constinit RenderStats gRenderStats;
}  // namespace

RenderStats& renderStats() noexcept {
    return gRenderStats;
}

RenderStatsSnapshot snapshotRenderStats() noexcept {
    constexpr auto relaxed = std::memory_order_relaxed;
    RenderStatsSnapshot s;
    s.cpuRenders = gRenderStats.cpuRenders.load(relaxed);
    s.cudaRenders = gRenderStats.cudaRenders.load(relaxed);
    s.gpuFailures = gRenderStats.gpuFailures.load(relaxed);
    s.lastError = gRenderStats.lastError.load(relaxed);
    s.lastDriverCode = gRenderStats.lastDriverCode.load(relaxed);
    s.historyReused = gRenderStats.historyReused.load(relaxed);
    s.coldStrokes = gRenderStats.coldStrokes.load(relaxed);
    return s;
}

}  // namespace brenvallis::ae
