/*
 * Multiplies or remaps source alpha by two mask planes and writes the resulting pixels to the
 * output world, at three channel depths. A whole-frame call checks its request, splits the rows
 * into bands and hands them to the worker pool; each band plans its path once, then locates every
 * row's source pixels and runs either a coverage-only path or the general rule. Vector kernels
 * take as many pixels as they can and report the count, and scalar code finishes from there. The
 * depth traits supply the arithmetic, so the row logic is written once. Cancellation leaves a band
 * as an exception.
 */
#include "host/compositor.h"

#include <algorithm>
#include <cstring>

#include "core/render_abort.h"
#include "core/worker_pool.h"
#include "host/compositor_vector.h"
#include "sdk/ae_errors.h"

namespace brenvallis::ae {
namespace {

// Per-depth rules. The 8-bit and 16-bit depths compute every product in
// double precision, add 0.5 and truncate; the float depth follows the GPU
// apply kernel's order and precision so that both renderers agree bit for bit.
template <class C, int Max>
struct IntegerTraits {
    using Channel = C;
    // Lets compositePixel write plain zeros for a zero alpha. The float depth cannot share that
    // shortcut, because infinity times 0 is NaN there.
    static constexpr bool kIntegerDepth = true;
    static constexpr double kMax = Max;

    static double normalise(Channel c) { return static_cast<double>(c) / kMax; }

    // A 0..1 value as a channel: above 1 gives the maximum, below 0 gives 0.
    static Channel fromUnit(double v) {
        // The range tests come before the conversion because a double outside the target's range
        // has no defined integer value.
        if (v > 1.0) {
            return static_cast<Channel>(Max);
        }
        if (v < 0.0) {
            return 0;
        }
        // Adding 0.5 rounds to nearest: 0.5 in 8 bits is 127.5 + 0.5 = 128, and in 16 bits
        // 16384.5, truncated to 16384.
        return static_cast<Channel>(static_cast<std::int32_t>(v * kMax + 0.5));
    }

    static Channel scale(Channel c, double factor) {
        if (factor == 1.0) {
            return c;
        }
        // Dividing colour by a small alpha can overshoot the channel: 200 with a factor of 2 gives
        // 400, which is held at 255 in 8 bits.
        double x = static_cast<double>(c) * factor;
        if (x > kMax) {
            x = kMax;
        }
        if (x < 0.0) {
            x = 0.0;
        }
        return static_cast<Channel>(static_cast<std::int32_t>(x + 0.5));
    }

    // Channel x coverage + 0.5, truncated. The raster keeps coverage within
    // 0..1; a value outside (or NaN) is taken as the nearest end so that the
    // product can never leave the channel (the vector forms do the same).
    static Channel cover(Channel c, float coverage) {
        // NaN fails both comparisons and so ends up as 0. Swapping the tests for a plain min and
        // max could let it through to the integer conversion.
        const float pb = coverage > 1.0f ? 1.0f : (coverage >= 0.0f ? coverage : 0.0f);
        // In 8 bits, 255 at coverage 0.5 is 127.5 + 0.5 = 128, while 200 is 100.5, truncated to
        // 100.
        return static_cast<Channel>(
            static_cast<std::int32_t>(static_cast<double>(c) * static_cast<double>(pb) + 0.5));
    }
};

// Binds the shared integer arithmetic to the 8-bit vector kernels. Each kernel returns how many
// pixels it has done from the start of its run, and the caller must finish the rest.
struct Traits8 : IntegerTraits<std::uint8_t, 255> {
    static std::int64_t premultipliedVector(const Channel* s, const float* c, Channel* o,
                                            std::int64_t n, bool stream, CpuFeatures cpu) {
        return coverPremultiplied8Vector(s, c, o, n, stream, cpu);
    }
    static std::int64_t alphaVector(const Channel* s, const float* c, Channel* o, std::int64_t n,
                                    bool stream, CpuFeatures cpu) {
        return coverAlpha8Vector(s, c, o, n, stream, cpu);
    }
    static std::int64_t editableVector(const Channel* s, const float* a, const float* b, Channel* o,
                                       std::int64_t n, EditableModes m, bool stream,
                                       CpuFeatures cpu) {
        return editable8Vector(s, a, b, o, n, m, stream, cpu);
    }
};

// Full scale is 32768, not 65535, so 16384 is exactly one half and the type can hold values above
// the maximum.
struct Traits16 : IntegerTraits<std::uint16_t, 32768> {
    static std::int64_t premultipliedVector(const Channel* s, const float* c, Channel* o,
                                            std::int64_t n, bool stream, CpuFeatures cpu) {
        return coverPremultiplied16Vector(s, c, o, n, stream, cpu);
    }
    static std::int64_t alphaVector(const Channel* s, const float* c, Channel* o, std::int64_t n,
                                    bool stream, CpuFeatures cpu) {
        return coverAlpha16Vector(s, c, o, n, stream, cpu);
    }
    static std::int64_t editableVector(const Channel* s, const float* a, const float* b, Channel* o,
                                       std::int64_t n, EditableModes m, bool, CpuFeatures cpu) {
        return editable16Vector(s, a, b, o, n, m, cpu);  // its stores never stream
    }
};

struct TraitsFloat {
    using Channel = float;
    static constexpr bool kIntegerDepth = false;

    static double normalise(Channel c) { return static_cast<double>(c); }

    // Used for alpha, which is held to 0..1 even in float, whereas scale lets colours beyond 1
    // through.
    static Channel fromUnit(double v) {
        if (v > 1.0) {
            return 1.0f;
        }
        if (v < 0.0) {
            return 0.0f;
        }
        return static_cast<float>(v);
    }

    // Colour passes unclamped.
    static Channel scale(Channel c, double factor) {
        if (factor == 1.0) {
            return c;
        }
        // The product is taken in double and narrowed once; multiplying in float instead could
        // change the last bit.
        return static_cast<float>(factor * static_cast<double>(c));
    }

    // Single precision and no clamp, unlike the integer form: coverage is used exactly as the
    // plane holds it.
    static Channel cover(Channel c, float coverage) { return c * coverage; }

    static std::int64_t premultipliedVector(const Channel* s, const float* c, Channel* o,
                                            std::int64_t n, bool stream, CpuFeatures cpu) {
        return coverPremultipliedFloatVector(s, c, o, n, stream, cpu);
    }
    static std::int64_t alphaVector(const Channel* s, const float* c, Channel* o, std::int64_t n,
                                    bool stream, CpuFeatures cpu) {
        return coverAlphaFloatVector(s, c, o, n, stream, cpu);
    }
    static std::int64_t editableVector(const Channel* s, const float* a, const float* b, Channel* o,
                                       std::int64_t n, EditableModes m, bool, CpuFeatures cpu) {
        return editableFloatVector(s, a, b, o, n, m, cpu);  // its stores never stream
    }
};

template <class T>
typename T::Channel* rowOf(const CompositeWorld& world, std::int64_t row) {
    // The step is made in bytes before the cast because rowBytes may include padding beyond the
    // row's pixels.
    return reinterpret_cast<typename T::Channel*>(static_cast<unsigned char*>(world.data) +
                                                  row * world.rowBytes);
}

template <class T>
void clearPixels(typename T::Channel* out, std::int64_t count) {
    if (count > 0) {
        std::memset(out, 0, static_cast<std::size_t>(count) * 4 * sizeof(typename T::Channel));
    }
}

template <class T>
void scaleAlphaScalar(const typename T::Channel* source, const float* coverage,
                      typename T::Channel* out, std::int64_t from, std::int64_t to) {
    using Channel = typename T::Channel;
    // Alpha is the first of a pixel's four channels. Straight colour does not depend on alpha, so
    // the other three are copied unchanged.
    std::int64_t j = from;
    for (; j + 4 <= to; j += 4) {
        // Four pixels are copied at once and only the alphas, at block positions 0, 4, 8 and 12,
        // are then corrected.
        Channel block[16];
        std::memcpy(block, source + 4 * j, sizeof block);
        for (int k = 0; k < 4; ++k) {
            const float pb = coverage[j + k];
            if (pb != 1.0f) {
                block[4 * k] = T::cover(block[4 * k], pb);
            }
        }
        std::memcpy(out + 4 * j, block, sizeof block);
    }
    for (; j < to; ++j) {
        const float pb = coverage[j];
        out[4 * j] = pb == 1.0f ? source[4 * j] : T::cover(source[4 * j], pb);
        out[4 * j + 1] = source[4 * j + 1];
        out[4 * j + 2] = source[4 * j + 2];
        out[4 * j + 3] = source[4 * j + 3];
    }
}

template <class T>
void coverPremultipliedScalar(const typename T::Channel* source, const float* coverage,
                              typename T::Channel* out, std::int64_t from, std::int64_t to) {
    // For the integer depths a coverage of 1 or 0 needs no case of its own:
    // the product rule copies the pixel or clears it exactly.
    for (std::int64_t j = from; j < to; ++j) {
        const float pb = coverage[j];
        const typename T::Channel* s = source + 4 * j;
        typename T::Channel* o = out + 4 * j;
        if (pb == 1.0f) {
            std::memcpy(o, s, 4 * sizeof(typename T::Channel));
        } else {
            // Alpha takes the same factor as the colours, which keeps the pixel premultiplied:
            // alpha 200 with colour 100 at coverage 0.5 becomes 100 with 50.
            for (int c = 0; c < 4; ++c) {
                o[c] = T::cover(s[c], pb);
            }
        }
    }
}

// Pixels before `out` reaches the streaming stores' alignment, or -1 when it
// never does.
template <class T>
std::int64_t streamingLead(const typename T::Channel* out) {
    const std::int64_t align = streamAlignment();
    if (align <= 0) {
        return -1;
    }
    // The outer modulo turns a full step into 0 for an address that is already aligned. With an
    // alignment of 32, an address 8 bytes past a boundary has a gap of 24.
    const auto gap =
        static_cast<std::int64_t>((align - reinterpret_cast<std::uintptr_t>(out) % align) % align);
    constexpr std::int64_t pixelBytes = 4 * sizeof(typename T::Channel);
    // Only whole pixels can be stepped over. A gap of 24 bytes is 6 pixels in 8 bits, but in
    // float, at 16 bytes a pixel, it is no whole number and gives -1.
    return gap % pixelBytes == 0 ? gap / pixelBytes : -1;
}

// One fast-path run: a scalar lead up to the alignment that streaming stores
// need, the vector steps, and a scalar tail.
template <class T, bool Straight>
void coverRun(const typename T::Channel* source, const float* coverage, typename T::Channel* out,
              std::int64_t count, bool stream, CpuFeatures cpu) {
    std::int64_t lead = 0;
    if (stream) {
        lead = streamingLead<T>(out);
        // Without a reachable boundary the run still goes through the vector kernel, with ordinary
        // stores.
        if (lead < 0) {
            stream = false;
            lead = 0;
        }
        // A run shorter than its lead is done by the scalar loop alone, and the vector kernel then
        // gets a count of 0.
        lead = std::min(lead, count);
    }
    auto scalar = Straight ? scaleAlphaScalar<T> : coverPremultipliedScalar<T>;
    scalar(source, coverage, out, 0, lead);
    // From here j is the first column not yet written. The kernel's return value moves it on, so a
    // kernel that does nothing leaves the whole remainder to the scalar tail.
    std::int64_t j = lead;
    if (Straight) {
        j += T::alphaVector(source + 4 * lead, coverage + lead, out + 4 * lead, count - lead,
                            stream, cpu);
    } else {
        j += T::premultipliedVector(source + 4 * lead, coverage + lead, out + 4 * lead,
                                    count - lead, stream, cpu);
    }
    scalar(source, coverage, out, j, count);
    // Streaming stores are weakly ordered, so they are completed before the run returns and
    // another thread may read the pixels. The flag is already false if the alignment test failed.
    if (stream) {
        finishStreamingStores();
    }
}

template <class T>
void scaleAlphaByCoverage(const typename T::Channel* source, const float* coverage,
                          typename T::Channel* out, std::int64_t count) {
    // Streaming is off because a single run says nothing about the size of the frame it belongs
    // to.
    coverRun<T, true>(source, coverage, out, count, false, CpuFeatures::processor());
}

// Frames from this size on are written past the caches: they would only
// evict everything else.
constexpr std::int64_t kStreamingOutputBytes = 16 << 20;

// One output pixel by the general rule; the mode flags are compile-time
// constants, so the pixel carries no mode tests.
template <class T, bool InRect, bool InputStraight, bool OutputStraight, bool PreserveRgb>
inline void compositePixel(const typename T::Channel* source, float pa, float pb,
                           typename T::Channel* out) {
    using Channel = typename T::Channel;
    const Channel a = source[0];

    // Untouched pixels (A = 0, B = 1) keep their alpha and, premultiplied,
    // their colour: no division is spent on them.
    Channel alpha;
    if constexpr (InRect) {
        // This also bypasses the clamp in fromUnit, so a float alpha of 1.5 stays 1.5 here.
        if (pa == 0.0f && pb == 1.0f) {
            alpha = a;
        } else if (pa == pb) {
            // pa + 0 x as is pa itself (as is finite).
            alpha = T::fromUnit(static_cast<double>(pa));
        } else {
            // Plane A is the result for source alpha 0 and plane B for source alpha 1, with a
            // straight line between. In 16 bits, A = 0.25, B = 1 and alpha 16384 give 0.25 + 0.75
            // x 0.5 = 0.625, stored as 20480.
            const double v = static_cast<double>(pa) +
                             (static_cast<double>(pb) - static_cast<double>(pa)) * T::normalise(a);
            alpha = T::fromUnit(v);
        }
    } else {
        // Outside the rectangle plane A plays no part; coverage B only scales the existing alpha.
        alpha = T::cover(a, pb);
    }
    out[0] = alpha;

    // These pixels store straight colour. With preserveRgb that includes premultiplied output
    // whose alpha became 0, since multiplying by that alpha would erase the colour.
    if (OutputStraight || (PreserveRgb && alpha == 0)) {
        double factor = 1.0;
        if constexpr (!InputStraight) {
            const double as = T::normalise(a);
            // Dividing by alpha undoes premultiplication: in 8 bits alpha 51 is 0.2, the factor is
            // 5, and a colour of 40 becomes 200. A source alpha of 0 keeps the factor 1, avoiding
            // a division by zero.
            if (as > 0.0) {
                factor = 1.0 / as;
            }
        }
        for (int c = 1; c < 4; ++c) {
            out[c] = T::scale(source[c], factor);
        }
    } else if (InRect || InputStraight) {
        // With alpha unchanged the premultiplied colours are already right, and copying them
        // avoids a round trip through a quotient.
        if (!InputStraight && alpha == a) {
            for (int c = 1; c < 4; ++c) {
                out[c] = source[c];
            }
            return;
        }
        if (T::kIntegerDepth && !InputStraight && alpha == 0) {
            // A factor of 0 scales every integer channel to 0.
            for (int c = 1; c < 4; ++c) {
                out[c] = 0;
            }
            return;
        }
        // Straight colour is multiplied by the new alpha. Premultiplied colour is scaled by new
        // alpha over old: going from 200 to 100 in 8 bits halves a colour of 80 to 40.
        double factor = T::normalise(alpha);
        if constexpr (!InputStraight) {
            const double as = T::normalise(a);
            // A source alpha of 0 has no ratio, so the colour is scaled by the new alpha alone.
            // Otherwise keep this order of division and multiplication: regrouping it may change
            // the last bits in float.
            if (as > 0.0) {
                factor = factor / as;
            }
        }
        for (int c = 1; c < 4; ++c) {
            out[c] = T::scale(source[c], factor);
        }
    } else {
        // Colour and alpha shrink by the same coverage here, so no division by the old alpha is
        // needed.
        for (int c = 1; c < 4; ++c) {
            out[c] = T::cover(source[c], pb);
        }
    }
}

// One row's columns [from, to), all inside or all outside the layer
// rectangle; columns [begin, end) have a source pixel.
template <class T, bool InRect, bool InputStraight, bool OutputStraight, bool PreserveRgb>
void generalColumns(const typename T::Channel* source, std::int64_t offset, const float* rowA,
                    const float* rowB, typename T::Channel* out, std::int64_t from, std::int64_t to,
                    std::int64_t begin, std::int64_t end) {
    // Stands in for the source where the rectangle extends past the input. Its alpha of 0 makes
    // the result plane A's value: A = 0.25 and B = 1 give 64 in 8 bits, with black colour.
    static const typename T::Channel kZero[4] = {};
    for (std::int64_t j = from; j < to; ++j) {
        // This test guards the source pointer, which is null for a row without source; begin and
        // end are then both 0, so it is not read.
        if (j >= begin && j < end) {
            compositePixel<T, InRect, InputStraight, OutputStraight, PreserveRgb>(
                source + 4 * (j + offset), rowA[j], rowB[j], out + 4 * j);
        } else if constexpr (InRect) {
            compositePixel<T, true, InputStraight, OutputStraight, PreserveRgb>(
                kZero, rowA[j], rowB[j], out + 4 * j);
        } else {
            std::memset(out + 4 * j, 0, 4 * sizeof(typename T::Channel));
        }
    }
}

// Columns [from, to) of a row.
struct ColumnRange {
    // Half-open, and empty by default: from equal to to means no columns.
    std::int64_t from = 0;
    std::int64_t to = 0;
};

// The columns of one call of the general rule on a row.
struct GeneralRowColumns {
    std::int64_t sourceOffset = 0;  // column j reads source pixel j + sourceOffset
    ColumnRange written;            // the columns the call writes
    ColumnRange layerRect;          // inside the layer rectangle (empty unless Editable)
    ColumnRange withSource;         // the columns that have a source pixel
};

// The general rule over one row's written columns: those before, inside and
// after the layer rectangle.
template <class T, bool InputStraight, bool OutputStraight, bool PreserveRgb>
void generalRow(const typename T::Channel* source, const float* rowA, const float* rowB,
                typename T::Channel* out, const GeneralRowColumns& columns) {
    const std::int64_t offset = columns.sourceOffset;
    const std::int64_t from = columns.written.from;
    const std::int64_t to = columns.written.to;
    const std::int64_t begin = columns.withSource.from;
    const std::int64_t end = columns.withSource.to;
    // Clamping makes the three calls cover each written column exactly once, wherever the
    // rectangle lies. For written columns 40 to 100 and a rectangle from 10 to 60, the parts are
    // 40-40, 40-60 and 60-100.
    const std::int64_t inFrom = std::clamp(columns.layerRect.from, from, to);
    const std::int64_t inTo = std::clamp(columns.layerRect.to, inFrom, to);
    generalColumns<T, false, InputStraight, OutputStraight, PreserveRgb>(
        source, offset, rowA, rowB, out, from, inFrom, begin, end);
    generalColumns<T, true, InputStraight, OutputStraight, PreserveRgb>(
        source, offset, rowA, rowB, out, inFrom, inTo, begin, end);
    generalColumns<T, false, InputStraight, OutputStraight, PreserveRgb>(source, offset, rowA, rowB,
                                                                         out, inTo, to, begin, end);
}

template <class T>
using GeneralRowFn = void (*)(const typename T::Channel*, const float*, const float*,
                              typename T::Channel*, const GeneralRowColumns&);

template <class T>
GeneralRowFn<T> generalRowFor(const CompositeRequest& r) {
    // The order must match the index below: straight input adds 4, straight output 2 and
    // preserveRgb 1. Straight input with premultiplied output and preserveRgb is 5, the entry
    // <true, false, true>.
    static const GeneralRowFn<T> kRows[8] = {
        generalRow<T, false, false, false>, generalRow<T, false, false, true>,
        generalRow<T, false, true, false>,  generalRow<T, false, true, true>,
        generalRow<T, true, false, false>,  generalRow<T, true, false, true>,
        generalRow<T, true, true, false>,   generalRow<T, true, true, true>,
    };
    return kRows[(r.inputStraight ? 4 : 0) + (r.outputStraight ? 2 : 0) + (r.preserveRgb ? 1 : 0)];
}

// What a call decides once for all its rows.
template <class T>
struct RowPlan {
    bool premultipliedFast = false;  // Preserve, premultiplied in and out, no preserveRgb
    bool straightFast = false;       // Preserve, straight in and out
    bool stream = false;             // the frame is written past the caches
    GeneralRowFn<T> generalRow = nullptr;
    EditableModes modes;
    CpuFeatures cpu;
};

template <class T>
RowPlan<T> planRows(const CompositeRequest& r) {
    RowPlan<T> plan;
    // preserveRgb is excluded because pixels whose alpha falls to 0 would then need their colour
    // divided by the source alpha, which a plain coverage product cannot do.
    plan.premultipliedFast = !r.editable && !r.preserveRgb && !r.inputStraight && !r.outputStraight;
    // preserveRgb is not tested: with straight colour on both sides the colours are copied
    // whatever the alpha becomes.
    plan.straightFast = !r.editable && r.inputStraight && r.outputStraight;
    // The cast comes first so that the product is 64-bit. A 1920 x 1080 frame is 8,294,400 bytes
    // in 8 bits and stays below the limit; in float it is 33,177,600 and streams.
    plan.stream = static_cast<std::int64_t>(r.output.height) * r.output.width * 4 *
                      static_cast<std::int64_t>(sizeof(typename T::Channel)) >=
                  kStreamingOutputBytes;
    plan.generalRow = generalRowFor<T>(r);
    plan.modes = EditableModes{r.inputStraight, r.outputStraight, r.preserveRgb};
    plan.cpu = r.cpu;
    return plan;
}

// One output row's pixels and planes, and the source row it reads: columns
// [begin, end) have a source pixel (none when the row has no source).
template <class T>
struct RowSpan {
    typename T::Channel* out = nullptr;
    const float* rowA = nullptr;
    const float* rowB = nullptr;
    // Points at the input row's first pixel, not at column begin, so readers must add the source
    // offset themselves.
    const typename T::Channel* source = nullptr;  // the source row, or null
    std::int64_t begin = 0;
    std::int64_t end = 0;
};

template <class T>
RowSpan<T> rowSpan(const CompositeRequest& r, std::int32_t i) {
    const std::int64_t width = r.output.width;
    RowSpan<T> row;
    row.out = rowOf<T>(r.output, i);
    // The planes are packed, one float per output pixel with no row padding, so their stride is
    // the output width rather than rowBytes.
    row.rowA = r.planeA + static_cast<std::int64_t>(i) * width;
    row.rowB = r.planeB + static_cast<std::int64_t>(i) * width;
    const CompositeWorld* input = r.input;
    const std::int64_t sourceRow = i + r.sourceOffsetY;
    if (input != nullptr && input->data != nullptr && sourceRow >= 0 && sourceRow < input->height) {
        row.source = rowOf<T>(*input, sourceRow);
        // Column j reads source pixel j + sourceOffsetX. With an offset of -10, an input 50 wide
        // and an output 100 wide, columns 10 to 60 have a source. The lower bound on end keeps the
        // range empty, not reversed, when the input misses the output.
        row.begin = std::clamp<std::int64_t>(-r.sourceOffsetX, 0, width);
        row.end = std::clamp<std::int64_t>(
            static_cast<std::int64_t>(input->width) - r.sourceOffsetX, row.begin, width);
    }
    return row;
}

// The Preserve fast paths: columns without a source pixel cleared, the others
// covered by plane B.
template <class T>
void fastPathRow(const CompositeRequest& r, const RowPlan<T>& plan, const RowSpan<T>& row) {
    const std::int64_t width = r.output.width;
    if (row.source == nullptr) {
        clearPixels<T>(row.out, width);
        return;
    }
    // The margins are cleared explicitly because the covering run writes only the columns with a
    // source.
    clearPixels<T>(row.out, row.begin);
    clearPixels<T>(row.out + 4 * row.end, width - row.end);
    // Source, coverage and output must all start at column begin; only the source pointer also
    // carries the offset.
    const typename T::Channel* source = row.source + 4 * (row.begin + r.sourceOffsetX);
    const std::int64_t count = row.end - row.begin;
    if (plan.premultipliedFast) {
        coverRun<T, false>(source, row.rowB + row.begin, row.out + 4 * row.begin, count,
                           plan.stream, plan.cpu);
    } else {
        coverRun<T, true>(source, row.rowB + row.begin, row.out + 4 * row.begin, count, plan.stream,
                          plan.cpu);
    }
}

// Row i's columns inside the layer rectangle; empty unless Incoming Alpha is
// Editable.
ColumnRange layerRectColumns(const CompositeRequest& r, std::int32_t i) {
    const std::int64_t width = r.output.width;
    // The rectangle is in layer coordinates, so the pixel origin is added to rows here and
    // subtracted from its edges below. A left edge at 30 with an origin of 10 starts at column 20.
    const std::int64_t y = r.pixelOriginY + i;
    if (!r.editable || y < r.layerRect.top || y >= r.layerRect.bottom) {
        return {};
    }
    const std::int64_t from = std::clamp<std::int64_t>(r.layerRect.left - r.pixelOriginX, 0, width);
    return {from, std::clamp<std::int64_t>(r.layerRect.right - r.pixelOriginX, from, width)};
}

// The general rule over the row; inside the rectangle, where every pixel has
// a source pixel, the vector form takes what it can first.
template <class T>
void generalPathRow(const CompositeRequest& r, const RowPlan<T>& plan, const RowSpan<T>& row,
                    ColumnRange rect) {
    // The intersection of the rectangle with the source columns; it is empty for a row without
    // source, so the vector form is not handed a null pointer.
    const std::int64_t fastFrom = std::max(rect.from, row.begin);
    const std::int64_t fastTo = std::min(rect.to, row.end);
    std::int64_t fastEnd = 0;
    if (fastFrom < fastTo) {
        // The kernel may stop early. With a width of 100, a rectangle at 20-80 and source at
        // 10-60, it is offered 20-60; if it does 32 pixels, fastEnd is 52 and the general rule
        // writes 0-20 and 52-100.
        fastEnd = fastFrom + T::editableVector(row.source + 4 * (fastFrom + r.sourceOffsetX),
                                               row.rowA + fastFrom, row.rowB + fastFrom,
                                               row.out + 4 * fastFrom, fastTo - fastFrom,
                                               plan.modes, plan.stream, plan.cpu);
        plan.generalRow(row.source, row.rowA, row.rowB, row.out,
                        {r.sourceOffsetX, {0, fastFrom}, rect, {row.begin, row.end}});
    }
    // If the vector form was not called, fastEnd is still 0 and this call writes the whole row.
    plan.generalRow(row.source, row.rowA, row.rowB, row.out,
                    {r.sourceOffsetX, {fastEnd, r.output.width}, rect, {row.begin, row.end}});
}

template <class T>
int applyMaskRows(const CompositeRequest& r, std::int32_t firstRow, std::int32_t endRow,
                  const std::function<bool()>& abortCheck) {
    const RowPlan<T> plan = planRows<T>(r);
    int result = 0;
    for (std::int32_t i = firstRow; i < endRow; ++i) {
        // Polled before each row, so a cancelled call leaves complete rows behind it and the
        // remaining ones unwritten. An empty function means no polling.
        if (abortCheck && abortCheck()) {
            result = PF_Interrupt_CANCEL;
            // Leaving the loop instead of returning lets the streaming stores of finished rows be
            // completed below.
            break;
        }
        const RowSpan<T> row = rowSpan<T>(r, i);
        if (plan.premultipliedFast || plan.straightFast) {
            fastPathRow<T>(r, plan, row);
        } else {
            generalPathRow<T>(r, plan, row, layerRectColumns(r, i));
        }
    }
    // The Editable rows' streaming stores (the fast paths' runs fence their own).
    if (plan.stream && r.editable) {
        finishStreamingStores();
    }
    return result;
}

template <class T>
int applyMaskToWorld(const CompositeRequest& r) {
    const std::int32_t width = r.output.width;
    const std::int32_t height = r.output.height;
    if (width < 0 || height < 0) {
        return PF_Err_BAD_CALLBACK_PARAM;
    }
    // The pointers are demanded only if there are pixels to write; an empty frame may come without
    // them.
    if (width != 0 && height != 0 && (r.output.data == nullptr || !r.planeA || !r.planeB)) {
        return PF_Err_BAD_CALLBACK_PARAM;
    }

    // Declared at function scope so that it lives as long as check, which is in use until
    // parallelFor returns.
    ThrottledAbort throttled(r.abortCheck);
    std::function<bool()> check;
    if (r.abortCheck) {
        check = throttled.asCheck();
    }

    // Rounds up so that a partial last band is counted: if a band were 16 rows, 33 rows would give
    // (33 + 15) / 16 = 3 bands.
    const std::uint64_t bands =
        (static_cast<std::uint64_t>(height) + kCompositeBandRows - 1) / kCompositeBandRows;
    const bool parallel = static_cast<std::int64_t>(width) * height >= kParallelCompositePixels;
    try {
        parallelFor(
            WorkerPool::instance(), bands, parallel,
            [&r, height](std::uint64_t band, const std::function<bool()>& bandCheck) {
                // Bands cover disjoint rows, so workers share the request for reading but do not
                // write the same output row.
                const auto first = static_cast<std::int32_t>(band * kCompositeBandRows);
                const std::int32_t end = std::min(first + kCompositeBandRows, height);
                if (applyMaskRows<T>(r, first, end, bandCheck) == PF_Interrupt_CANCEL) {
                    // The band function returns nothing, so an exception carries the cancellation
                    // out to the handler below.
                    throw RenderAborted();
                }
            },
            check);
    } catch (const RenderAborted&) {
        // A nonzero code recorded by the caller takes precedence over the generic cancel code; a
        // null abortResult counts as nothing recorded.
        const int stored = r.abortResult ? *r.abortResult : 0;
        return stored != 0 ? stored : PF_Interrupt_CANCEL;
    }
    return 0;
}

}  // namespace

// Processes rows firstRow up to but not including endRow on the calling thread. It skips the size
// and pointer checks of the whole-frame form, so the caller must pass a valid request and range.
// Returns 0 or PF_Interrupt_CANCEL.
int applyMaskRows8(const CompositeRequest& request, std::int32_t firstRow, std::int32_t endRow,
                   const std::function<bool()>& abortCheck) {
    return applyMaskRows<Traits8>(request, firstRow, endRow, abortCheck);
}
int applyMaskRows16(const CompositeRequest& request, std::int32_t firstRow, std::int32_t endRow,
                    const std::function<bool()>& abortCheck) {
    return applyMaskRows<Traits16>(request, firstRow, endRow, abortCheck);
}
int applyMaskRowsFloat(const CompositeRequest& request, std::int32_t firstRow, std::int32_t endRow,
                       const std::function<bool()>& abortCheck) {
    return applyMaskRows<TraitsFloat>(request, firstRow, endRow, abortCheck);
}

// Whole-frame form: returns 0 when done, PF_Err_BAD_CALLBACK_PARAM for a negative size or missing
// pointers, or the stored abort code or PF_Interrupt_CANCEL after a cancellation.
int applyMaskToWorld8(const CompositeRequest& request) {
    return applyMaskToWorld<Traits8>(request);
}
int applyMaskToWorld16(const CompositeRequest& request) {
    return applyMaskToWorld<Traits16>(request);
}
int applyMaskToWorldFloat(const CompositeRequest& request) {
    return applyMaskToWorld<TraitsFloat>(request);
}

int compositeMask8(const CompositeRequest& request) {
    return applyMaskToWorld8(request);
}
int compositeMask16(const CompositeRequest& request) {
    return applyMaskToWorld16(request);
}
int compositeMaskFloat(const CompositeRequest& request) {
    return applyMaskToWorldFloat(request);
}

// Applies coverage to alpha over one contiguous run of count pixels, leaving colour as it is; that
// suits straight pixels, since premultiplied colour would no longer match its alpha.
void scaleAlphaByCoverage8(const std::uint8_t* source, const float* coverage, std::uint8_t* out,
                           std::int64_t count) {
    scaleAlphaByCoverage<Traits8>(source, coverage, out, count);
}
void scaleAlphaByCoverage16(const std::uint16_t* source, const float* coverage, std::uint16_t* out,
                            std::int64_t count) {
    scaleAlphaByCoverage<Traits16>(source, coverage, out, count);
}
// Unlike the integer forms, coverage outside 0..1 is not clamped by the scalar rule, so callers
// should keep it in range.
void scaleAlphaByCoverageFloat(const float* source, const float* coverage, float* out,
                               std::int64_t count) {
    scaleAlphaByCoverage<TraitsFloat>(source, coverage, out, count);
}

}  // namespace brenvallis::ae
