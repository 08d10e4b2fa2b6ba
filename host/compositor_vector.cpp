// Which vector run serves a call: the instructions the caller allows, and for
// 8-bit Editable the copies, the streaming lead and the tail around the run.

#include "host/compositor_vector.h"

#include <cstdint>
#include <cstring>

#include "host/compositor_lanes.h"

namespace brenvallis::ae {

#if defined(BV_COMPOSITOR_X86)
namespace {

// The two forms of an 8-bit Editable run under one mode combination: the
// one whose stores stream (for straight input) and the plain one.
struct Editable8Runs {
    lanes::Editable8Run plain;
    lanes::Editable8Run streaming;
};

Editable8Runs editable8Runs(EditableModes modes, CpuFeatures cpu) {
    if (cpu.avx512()) {
        return {lanes::editable8WideRun(modes, false), lanes::editable8WideRun(modes, true)};
    }
    return {lanes::editable8Run(modes, false), lanes::editable8Run(modes, true)};
}

bool overlaps(const std::uint8_t* source, const std::uint8_t* out, std::int64_t count) {
    const auto first = reinterpret_cast<std::uintptr_t>(source);
    const auto to = reinterpret_cast<std::uintptr_t>(out);
    const auto bytes = static_cast<std::uintptr_t>(4 * count);
    return to < first + bytes && first < to + bytes;
}

// Whether a run of `count` pixels streams its stores, and from which pixel:
// streaming starts at the first pixel on a 64-byte line.
struct StreamingStart {
    bool streaming = false;
    std::int64_t from = 0;
};

StreamingStart streamingStart(const std::uint8_t* out, std::int64_t count, EditableModes modes,
                              bool stream) {
    const auto address = reinterpret_cast<std::uintptr_t>(out);
    const auto lead = static_cast<std::int64_t>((64 - address % 64) % 64 / 4);
    const bool streaming = stream && modes.inputStraight && address % 4 == 0 && count >= lead + 16;
    return {streaming, streaming ? lead : 0};
}

// Pixels [from, to) of a run, taken from the sixteen-pixel step that starts
// at pixel `step` computed into a block of its own.
void writeFromStep(lanes::Editable8Run plain, const std::uint8_t* source, const float* planeA,
                   const float* planeB, std::uint8_t* out, std::int64_t step, std::int64_t from,
                   std::int64_t to) {
    alignas(64) std::uint8_t block[64];
    plain(source + 4 * step, planeA + step, planeB + step, block, 16);
    std::memcpy(out + 4 * from, block + 4 * (from - step),
                static_cast<std::size_t>(4 * (to - from)));
}

// A run whose output lies apart from its source: every pixel of a run of
// sixteen or more, or what the plain run takes of a shorter one. The pixels
// before streaming starts, and those after the run's last whole step of
// eight, are taken from a sixteen-pixel step (the first, the last).
std::int64_t editable8Apart(const std::uint8_t* source, const float* planeA, const float* planeB,
                            std::uint8_t* out, std::int64_t count, EditableModes modes, bool stream,
                            CpuFeatures cpu) {
    const Editable8Runs runs = editable8Runs(modes, cpu);
    if (count < 16) {
        return runs.plain(source, planeA, planeB, out, count);
    }
    const StreamingStart start = streamingStart(out, count, modes, stream);
    const std::int64_t from = start.from;
    if (from != 0) {
        writeFromStep(runs.plain, source, planeA, planeB, out, 0, 0, from);
    }
    // Every form of the run takes whole steps of eight.
    const lanes::Editable8Run run = start.streaming ? runs.streaming : runs.plain;
    run(source + 4 * from, planeA + from, planeB + from, out + 4 * from, count - from);
    const std::int64_t rest = (count - from) % 8;
    if (rest != 0) {
        writeFromStep(runs.plain, source, planeA, planeB, out, count - 16, count - rest, count);
    }
    return count;
}

// A premultiplied run rounds its tie pixels after each block, reading the
// source again: a run written over its own source is taken from a copy of
// it, a thousand pixels at a time. The last part takes what is left below a
// thousand and sixteen, so that, as a run written apart, it is never shorter
// than a step of sixteen unless the whole run is, and reports the pixels
// done as that run would.
std::int64_t editable8ThroughCopies(const std::uint8_t* source, const float* planeA,
                                    const float* planeB, std::uint8_t* out, std::int64_t count,
                                    EditableModes modes, bool stream, CpuFeatures cpu) {
    constexpr std::int64_t kCopied = 1024;
    alignas(64) std::uint8_t copy[4 * (kCopied + 16)];
    std::int64_t done = 0;
    while (done < count) {
        const std::int64_t left = count - done;
        const std::int64_t m = left < kCopied + 16 ? left : kCopied;
        std::memcpy(copy, source + 4 * done, static_cast<std::size_t>(4 * m));
        const std::int64_t part = editable8Apart(copy, planeA + done, planeB + done, out + 4 * done,
                                                 m, modes, stream, cpu);
        done += part;
        if (part != m) {
            break;
        }
    }
    return done;
}

}  // namespace

std::int64_t coverPremultiplied8Vector(const std::uint8_t* source, const float* coverage,
                                       std::uint8_t* out, std::int64_t count, bool stream,
                                       CpuFeatures cpu) {
    return cpu.avx2() ? lanes::premultiplied8Avx2(source, coverage, out, count, stream) : 0;
}
std::int64_t coverPremultiplied16Vector(const std::uint16_t* source, const float* coverage,
                                        std::uint16_t* out, std::int64_t count, bool,
                                        CpuFeatures cpu) {
    return cpu.avx2() ? lanes::premultiplied16Avx2(source, coverage, out, count) : 0;
}
std::int64_t coverPremultipliedFloatVector(const float* source, const float* coverage, float* out,
                                           std::int64_t count, bool stream, CpuFeatures cpu) {
    if (!cpu.avx2()) {
        return lanes::premultipliedFloatSse2(source, coverage, out, count);
    }
    return lanes::premultipliedFloatAvx2(source, coverage, out, count, stream);
}
std::int64_t coverAlpha8Vector(const std::uint8_t* source, const float* coverage, std::uint8_t* out,
                               std::int64_t count, bool stream, CpuFeatures cpu) {
    return cpu.avx2() ? lanes::alpha8Avx2(source, coverage, out, count, stream) : 0;
}
std::int64_t coverAlpha16Vector(const std::uint16_t* source, const float* coverage,
                                std::uint16_t* out, std::int64_t count, bool, CpuFeatures cpu) {
    return cpu.avx2() ? lanes::alpha16Avx2(source, coverage, out, count) : 0;
}
std::int64_t coverAlphaFloatVector(const float* source, const float* coverage, float* out,
                                   std::int64_t count, bool stream, CpuFeatures cpu) {
    if (!cpu.avx2()) {
        return lanes::alphaFloatSse2(source, coverage, out, count);
    }
    return lanes::alphaFloatAvx2(source, coverage, out, count, stream);
}

std::int64_t editable8Vector(const std::uint8_t* source, const float* planeA, const float* planeB,
                             std::uint8_t* out, std::int64_t count, EditableModes modes,
                             bool stream, CpuFeatures cpu) {
    if (!cpu.avx2()) {
        return 0;
    }
    if (!modes.inputStraight && overlaps(source, out, count)) {
        return editable8ThroughCopies(source, planeA, planeB, out, count, modes, stream, cpu);
    }
    return editable8Apart(source, planeA, planeB, out, count, modes, stream, cpu);
}
std::int64_t editable16Vector(const std::uint16_t* source, const float* planeA, const float* planeB,
                              std::uint16_t* out, std::int64_t count, EditableModes modes,
                              CpuFeatures cpu) {
    return cpu.avx2() ? lanes::editable16Avx2(source, planeA, planeB, out, count, modes) : 0;
}
std::int64_t editableFloatVector(const float* source, const float* planeA, const float* planeB,
                                 float* out, std::int64_t count, EditableModes modes,
                                 CpuFeatures cpu) {
    return cpu.avx2() ? lanes::editableFloatAvx2(source, planeA, planeB, out, count, modes) : 0;
}

void finishStreamingStores() {
    _mm_sfence();
}

std::int64_t streamAlignment() {
    return 64;
}

#else

std::int64_t coverPremultiplied8Vector(const std::uint8_t*, const float*, std::uint8_t*,
                                       std::int64_t, bool, CpuFeatures) {
    return 0;
}
std::int64_t coverPremultiplied16Vector(const std::uint16_t*, const float*, std::uint16_t*,
                                        std::int64_t, bool, CpuFeatures) {
    return 0;
}
std::int64_t coverPremultipliedFloatVector(const float*, const float*, float*, std::int64_t, bool,
                                           CpuFeatures) {
    return 0;
}
std::int64_t coverAlpha8Vector(const std::uint8_t*, const float*, std::uint8_t*, std::int64_t, bool,
                               CpuFeatures) {
    return 0;
}
std::int64_t coverAlpha16Vector(const std::uint16_t*, const float*, std::uint16_t*, std::int64_t,
                                bool, CpuFeatures) {
    return 0;
}
std::int64_t coverAlphaFloatVector(const float*, const float*, float*, std::int64_t, bool,
                                   CpuFeatures) {
    return 0;
}
std::int64_t editable8Vector(const std::uint8_t*, const float*, const float*, std::uint8_t*,
                             std::int64_t, EditableModes, bool, CpuFeatures) {
    return 0;
}
std::int64_t editable16Vector(const std::uint16_t*, const float*, const float*, std::uint16_t*,
                              std::int64_t, EditableModes, CpuFeatures) {
    return 0;
}
std::int64_t editableFloatVector(const float*, const float*, const float*, float*, std::int64_t,
                                 EditableModes, CpuFeatures) {
    return 0;
}
void finishStreamingStores() {}
std::int64_t streamAlignment() {
    return 0;
}

#endif

}  // namespace brenvallis::ae
