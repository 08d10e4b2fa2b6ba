// Compositing one 3840 x 2160 frame: the compositor's paths against memcpy of
// the same frame and against pixman compositing the same 8-bit frame through
// an a8 mask (source IN mask, the premultiplied Preserve path's operation).
// Preserve and Editable run at every depth; Editable also under the four
// combinations of Input Alpha and Output Alpha (argument: 1 input straight,
// 2 output straight). The ratios are printed after the table.
//
// BM_Composite8EditableDocument runs 8-bit Editable under the same four
// combinations over the planes of a painted 1,000-stroke document rendered
// by the rasteriser: soft, opaque, erasing, restoring and grey-level strokes
// that overlap, so that most touched pixels have both planes partial, beside
// untouched and fully erased areas (the sine planes above have few of the
// first kind). The counts of each kind of pixel are printed before the
// table.
//
//   build/native/bench/bench_compositor --benchmark_min_time=0.5 --benchmark_repetitions=5

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "bench/ratio_reporter.h"
#include "core/raster.h"
#include "host/compositor.h"

#if defined(BV_HAVE_PIXMAN)
#include <pixman.h>
#endif

namespace {

using namespace brenvallis::ae;

constexpr std::int32_t kWidth = 3840;
constexpr std::int32_t kHeight = 2160;
constexpr std::int64_t kPixels = std::int64_t(kWidth) * kHeight;

// A painted-looking mask: untouched areas (B = 1), erased areas (B = 0) and
// soft edges between them, about a third each.
struct Planes {
    std::vector<float> a, b;
    Planes() : a(kPixels), b(kPixels) {
        for (std::int32_t y = 0; y < kHeight; ++y) {
            for (std::int32_t x = 0; x < kWidth; ++x) {
                const double v = std::sin(x * 0.004) * std::cos(y * 0.006) * 1.5 + 0.5;
                const float pb = static_cast<float>(std::min(1.0, std::max(0.0, v)));
                b[std::size_t(y) * kWidth + x] = pb;
                // Untouched pixels of an Editable layer have A = 0, B = 1.
                a[std::size_t(y) * kWidth + x] = pb == 1.0f ? 0.0f : pb * 0.25f;
            }
        }
    }
    static const Planes& get() {
        static const Planes planes;
        return planes;
    }
};

// The planes of a 1,000-stroke document over the frame: strokes of 20 to
// 200 samples 2 to 8 px apart, radius 5 to 60, hardness and opacity
// spread, two in five erasing, two restoring and one of a grey level, and
// an Invert among them now and then; a reproducible document.
struct DocumentPlanes {
    std::vector<float> a, b;
    DocumentPlanes() {
        using brenvallis::PaintMode;
        using brenvallis::Stroke;
        std::mt19937 rng(2025);
        auto uni = [&](double lo, double hi) {
            return std::uniform_real_distribution<double>(lo, hi)(rng);
        };
        std::vector<Stroke> strokes;
        for (int i = 0; i < 1000; ++i) {
            Stroke s;
            s.id = std::uint64_t(i + 1);
            if (i % 97 == 96) {
                s.mode = PaintMode::Invert;
                strokes.push_back(std::move(s));
                continue;
            }
            const double kind = uni(0, 1);
            s.mode = kind < 0.6 ? PaintMode::Erase : PaintMode::Restore;
            if (kind >= 0.8) {
                s.colour = float(uni(0.1, 0.9));
            }
            s.size = float(uni(5, 60));
            s.hardness = float(uni(0, 1));
            s.opacity = uni(0, 1) < 0.5 ? 1.0f : float(uni(0.2, 1));
            double x = uni(0, kWidth), y = uni(0, kHeight), heading = uni(0, 6.283);
            const int n = int(uni(20, 200));
            for (int k = 0; k < n; ++k) {
                s.points.pushBack({float(x), float(y), 1.0f});
                heading += uni(-0.4, 0.4);
                const double step = uni(2, 8);
                x += std::cos(heading) * step;
                y += std::sin(heading) * step;
            }
            strokes.push_back(std::move(s));
        }
        brenvallis::RasterGeometry g;
        g.width = kWidth;
        g.height = kHeight;
        std::unique_ptr<brenvallis::RasterCache> cache;
        const brenvallis::RasterPlanes planes =
            brenvallis::renderMaskRaster(cache, strokes, g, brenvallis::AbortCheck());
        a = planes.planeA;
        b = planes.planeB;
        std::int64_t untouched = 0, erased = 0, bothPartial = 0;
        for (std::int64_t k = 0; k < kPixels; ++k) {
            untouched += a[k] == 0.0f && b[k] == 1.0f;
            erased += a[k] == 0.0f && b[k] == 0.0f;
            bothPartial += a[k] > 0.0f && a[k] < 1.0f && b[k] > 0.0f && b[k] < 1.0f;
        }
        std::printf("Document planes: %.1f %% untouched, %.1f %% erased, %.1f %% both partial\n",
                    100.0 * double(untouched) / kPixels, 100.0 * double(erased) / kPixels,
                    100.0 * double(bothPartial) / kPixels);
    }
    static const DocumentPlanes& get() {
        static const DocumentPlanes planes;
        return planes;
    }
};

template <class C>
struct Frame {
    std::vector<C> in, out;
    CompositeWorld inView, outView;
    // An opaque frame has every alpha at its maximum, as most footage does.
    explicit Frame(bool opaque = false)
        : in(std::size_t(kPixels) * 4), out(std::size_t(kPixels) * 4) {
        std::mt19937 rng(1);
        const double m = std::is_same_v<C, float>          ? 1.0
                         : std::is_same_v<C, std::uint8_t> ? 255.0
                                                           : 32768.0;
        for (std::int64_t k = 0; k < kPixels; ++k) {
            const double a = opaque ? 1.0 : double(rng() % 1001) / 1000.0;
            in[4 * k] = C(a * m);
            for (int c = 1; c < 4; ++c) {
                in[4 * k + c] = C(a * m * double(rng() % 1001) / 1000.0);
            }
        }
        const std::int64_t rowBytes = std::int64_t(kWidth) * 4 * sizeof(C);
        inView = CompositeWorld{kWidth, kHeight, rowBytes, in.data()};
        outView = CompositeWorld{kWidth, kHeight, rowBytes, out.data()};
    }
    CompositeRequest request(bool editable, bool straight) {
        return request(editable, straight, straight);
    }
    CompositeRequest request(bool editable, bool inputStraight, bool outputStraight) {
        CompositeRequest r;
        r.input = &inView;
        r.output = outView;
        r.planeA = Planes::get().a.data();
        r.planeB = Planes::get().b.data();
        r.editable = editable;
        r.layerRect = CompositeRect{0, 0, kWidth, kHeight};
        r.inputStraight = inputStraight;
        r.outputStraight = outputStraight;
        return r;
    }
};

template <class C>
Frame<C>& frame() {
    static Frame<C> f;
    return f;
}

template <class C>
void BM_Memcpy(benchmark::State& state) {
    Frame<C>& f = frame<C>();
    for (auto _ : state) {
        std::memcpy(f.out.data(), f.in.data(), f.in.size() * sizeof(C));
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * std::int64_t(f.in.size() * sizeof(C)));
}

using RowKernel = int (*)(const CompositeRequest&, std::int32_t, std::int32_t,
                          const std::function<bool()>&);

// Single thread: the row kernel over the whole frame.
template <class C>
void singleThread(benchmark::State& state, RowKernel rows, bool editable, bool straight) {
    Frame<C>& f = frame<C>();
    Planes::get();
    const CompositeRequest r = f.request(editable, straight);
    for (auto _ : state) {
        rows(r, 0, kHeight, {});
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * std::int64_t(f.in.size() * sizeof(C)));
}

// The band driver: 32-row bands on the worker pool.
template <class C>
void pooled(benchmark::State& state, int (*composite)(const CompositeRequest&), bool editable) {
    Frame<C>& f = frame<C>();
    Planes::get();
    const CompositeRequest r = f.request(editable, false);
    for (auto _ : state) {
        composite(r);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * std::int64_t(f.in.size() * sizeof(C)));
}

// Editable under the mode combination in the argument (1 input straight,
// 2 output straight).
template <class C>
void editableModes(benchmark::State& state, RowKernel rows) {
    Frame<C>& f = frame<C>();
    Planes::get();
    const int modes = int(state.range(0));
    const CompositeRequest r = f.request(true, (modes & 1) != 0, (modes & 2) != 0);
    for (auto _ : state) {
        rows(r, 0, kHeight, {});
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * std::int64_t(f.in.size() * sizeof(C)));
}

// 8-bit Editable over the document's planes under the mode combination in
// the argument (1 input straight, 2 output straight).
void BM_Composite8EditableDocument(benchmark::State& state) {
    Frame<std::uint8_t>& f = frame<std::uint8_t>();
    const DocumentPlanes& planes = DocumentPlanes::get();
    const int modes = int(state.range(0));
    CompositeRequest r = f.request(true, (modes & 1) != 0, (modes & 2) != 0);
    r.planeA = planes.a.data();
    r.planeB = planes.b.data();
    for (auto _ : state) {
        applyMaskRows8(r, 0, kHeight, {});
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * std::int64_t(f.in.size()));
}

void BM_Memcpy8(benchmark::State& s) {
    BM_Memcpy<std::uint8_t>(s);
}
void BM_Memcpy16(benchmark::State& s) {
    BM_Memcpy<std::uint16_t>(s);
}
void BM_Composite16Editable(benchmark::State& s) {
    singleThread<std::uint16_t>(s, applyMaskRows16, true, false);
}
void BM_Composite8EditableModes(benchmark::State& s) {
    editableModes<std::uint8_t>(s, applyMaskRows8);
}
void BM_Composite16EditableModes(benchmark::State& s) {
    editableModes<std::uint16_t>(s, applyMaskRows16);
}
void BM_CompositeFloatEditableModes(benchmark::State& s) {
    editableModes<float>(s, applyMaskRowsFloat);
}
void BM_MemcpyFloat(benchmark::State& s) {
    BM_Memcpy<float>(s);
}
void BM_Composite8Premultiplied(benchmark::State& s) {
    singleThread<std::uint8_t>(s, applyMaskRows8, false, false);
}
void BM_Composite8Straight(benchmark::State& s) {
    singleThread<std::uint8_t>(s, applyMaskRows8, false, true);
}
void BM_Composite8Editable(benchmark::State& s) {
    singleThread<std::uint8_t>(s, applyMaskRows8, true, false);
}
// Premultiplied in and out over an opaque source.
void BM_Composite8EditableOpaque(benchmark::State& state) {
    static Frame<std::uint8_t> f(true);
    Planes::get();
    const CompositeRequest r = f.request(true, false);
    for (auto _ : state) {
        applyMaskRows8(r, 0, kHeight, {});
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * std::int64_t(f.in.size()));
}
void BM_Composite16Premultiplied(benchmark::State& s) {
    singleThread<std::uint16_t>(s, applyMaskRows16, false, false);
}
void BM_CompositeFloatPremultiplied(benchmark::State& s) {
    singleThread<float>(s, applyMaskRowsFloat, false, false);
}
void BM_CompositeFloatStraight(benchmark::State& s) {
    singleThread<float>(s, applyMaskRowsFloat, false, true);
}
void BM_CompositeFloatEditable(benchmark::State& s) {
    singleThread<float>(s, applyMaskRowsFloat, true, false);
}
void BM_Composite8PremultipliedPool(benchmark::State& s) {
    pooled<std::uint8_t>(s, compositeMask8, false);
}
void BM_Composite8EditablePool(benchmark::State& s) {
    pooled<std::uint8_t>(s, compositeMask8, true);
}
void BM_CompositeFloatPremultipliedPool(benchmark::State& s) {
    pooled<float>(s, compositeMaskFloat, false);
}

BENCHMARK(BM_Memcpy8)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Composite8Premultiplied)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Composite8Straight)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Composite8Editable)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Composite8EditableOpaque)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Composite8EditableModes)->DenseRange(1, 3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Composite8EditableDocument)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Memcpy16)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Composite16Premultiplied)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Composite16Editable)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Composite16EditableModes)->DenseRange(1, 3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MemcpyFloat)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CompositeFloatPremultiplied)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CompositeFloatStraight)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CompositeFloatEditable)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CompositeFloatEditableModes)->DenseRange(1, 3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Composite8PremultipliedPool)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Composite8EditablePool)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CompositeFloatPremultipliedPool)->Unit(benchmark::kMillisecond)->UseRealTime();

#if defined(BV_HAVE_PIXMAN)
// pixman's SRC with an a8 mask over the 8-bit frame, the pixels read as
// `format`.
void pixman8SourceInMask(benchmark::State& state, pixman_format_code_t format) {
    Frame<std::uint8_t>& f = frame<std::uint8_t>();
    const Planes& planes = Planes::get();
    std::vector<std::uint8_t> mask(kPixels);
    for (std::int64_t k = 0; k < kPixels; ++k) {
        mask[k] = std::uint8_t(planes.b[k] * 255.0f + 0.5f);
    }
    pixman_image_t* src = pixman_image_create_bits(
        format, kWidth, kHeight, reinterpret_cast<std::uint32_t*>(f.in.data()), kWidth * 4);
    pixman_image_t* dst = pixman_image_create_bits(
        format, kWidth, kHeight, reinterpret_cast<std::uint32_t*>(f.out.data()), kWidth * 4);
    pixman_image_t* msk = pixman_image_create_bits(
        PIXMAN_a8, kWidth, kHeight, reinterpret_cast<std::uint32_t*>(mask.data()), kWidth);
    for (auto _ : state) {
        pixman_image_composite32(PIXMAN_OP_SRC, src, msk, dst, 0, 0, 0, 0, 0, 0, kWidth, kHeight);
        benchmark::ClobberMemory();
    }
    pixman_image_unref(src);
    pixman_image_unref(dst);
    pixman_image_unref(msk);
    state.SetBytesProcessed(state.iterations() * std::int64_t(f.in.size()));
}

// Our pixels are A, R, G, B in memory order: as 32-bit little-endian words
// that is pixman's b8g8r8a8 (alpha in the low byte).
void BM_Pixman8SourceInMask(benchmark::State& state) {
    pixman8SourceInMask(state, PIXMAN_b8g8r8a8);
}
BENCHMARK(BM_Pixman8SourceInMask)->Unit(benchmark::kMillisecond);

// The same operation in pixman's native a8r8g8b8 layout (its best-served
// format), for scale.
void BM_Pixman8SourceInMaskNative(benchmark::State& state) {
    pixman8SourceInMask(state, PIXMAN_a8r8g8b8);
}
BENCHMARK(BM_Pixman8SourceInMaskNative)->Unit(benchmark::kMillisecond);
#endif

}  // namespace

int main(int argc, char** argv) {
    return brenvallis::bench::runWithRatios(argc, argv, [](const auto& r) {
        std::printf("\nTime against memcpy of the same frame (1.0 = as fast):\n");
        for (const char* p :
             {"BM_Composite8Premultiplied", "BM_Composite8Straight", "BM_Composite8Editable",
              "BM_Composite8EditableOpaque", "BM_Composite8EditableModes/1",
              "BM_Composite8EditableModes/2", "BM_Composite8EditableModes/3",
              "BM_Composite8EditableDocument/0", "BM_Composite8EditableDocument/1",
              "BM_Composite8EditableDocument/2", "BM_Composite8EditableDocument/3",
              "BM_Pixman8SourceInMask", "BM_Pixman8SourceInMaskNative"}) {
            r.printTimeRatio(p, "BM_Memcpy8");
        }
        for (const char* p : {"BM_Composite16Premultiplied", "BM_Composite16Editable",
                              "BM_Composite16EditableModes/1", "BM_Composite16EditableModes/2",
                              "BM_Composite16EditableModes/3"}) {
            r.printTimeRatio(p, "BM_Memcpy16");
        }
        for (const char* p :
             {"BM_CompositeFloatPremultiplied", "BM_CompositeFloatStraight",
              "BM_CompositeFloatEditable", "BM_CompositeFloatEditableModes/1",
              "BM_CompositeFloatEditableModes/2", "BM_CompositeFloatEditableModes/3"}) {
            r.printTimeRatio(p, "BM_MemcpyFloat");
        }
        std::printf("\nTime against pixman's SRC through a8 in our byte order:\n");
        for (const char* p : {"BM_Composite8Premultiplied", "BM_Composite8Editable",
                              "BM_Composite8EditableModes/3"}) {
            r.printTimeRatio(p, "BM_Pixman8SourceInMask");
        }
    });
}
