// Process-wide render counters, printed by the about command. Never reset
// while the plug-in is loaded.
#pragma once

#include <atomic>
#include <cstdint>

namespace brenvallis::ae {

// Counters grow by atomic fetch-and-add; the two 32-bit fields are whole
// words that the latest writer overwrites (relaxed atomics, no lock).
struct RenderStats {
    std::atomic<std::uint64_t> cpuRenders{0};   // CPU renders finished without error
    std::atomic<std::uint64_t> cudaRenders{0};  // GPU renders finished without error
    std::atomic<std::uint64_t> gpuFailures{0};  // GPU failures recorded against a device
    std::atomic<std::int32_t> lastError{0};     // host error of the latest GPU failure
    std::atomic<std::int32_t> lastDriverCode{
        0};  // latest non-zero driver result of a failing device
    std::atomic<std::uint64_t> historyReused{
        0};  // GPU renders that reused the device's render state
    std::atomic<std::uint64_t> coldStrokes{
        0};  // strokes replayed from scratch in full GPU re-renders
};

// The one process-wide record.
RenderStats& renderStats() noexcept;

// The seven fields read one by one; a snapshot taken while renders run may
// mix moments.
struct RenderStatsSnapshot {
    std::uint64_t cpuRenders = 0;
    std::uint64_t cudaRenders = 0;
    std::uint64_t gpuFailures = 0;
    std::int32_t lastError = 0;
    std::int32_t lastDriverCode = 0;
    std::uint64_t historyReused = 0;
    std::uint64_t coldStrokes = 0;
};

RenderStatsSnapshot snapshotRenderStats() noexcept;

}  // namespace brenvallis::ae
