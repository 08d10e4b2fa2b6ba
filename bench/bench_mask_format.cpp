// Mask format throughput against memcpy of the same bytes, in one run.
//
// Every benchmark takes two arguments. The first is the document's shape:
//  0 long strokes: 1,024 strokes of 5,114 points (a 60 MiB blob);
//  1 mixed strokes: 19,000 strokes of 30 to 500 points (about 59 MiB);
//  2 short strokes: 115,000 strokes of 4 to 20 points (about 23 MiB).
// The second is the allocator: /0 as it is (glibc hands blocks of this size
// out as fresh pages, so each iteration pays the page faults of touching new
// memory), /1 keeping freed memory for reuse, as a long-running host process
// does. BM_MemcpyFresh is the floor of /0: copying into a newly allocated
// buffer.
//
// Each document is decoded, encoded and taken through the hex text form both
// ways; appendStrokeBinary adds 10 points to a 10^6-point stroke against a
// full writeStrokeBinary and against memcpy of the blob. The ratios are
// printed after the table.
//
//   build/native/bench/bench_mask_format --benchmark_repetitions=3

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <iostream>
#include <random>
#include <string>
#include <vector>

#include "bench/ratio_reporter.h"
#include "core/mask_format.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace {

using namespace brenvallis;

// While alive (and asked for), freed memory stays with the allocator.
class WarmAllocator {
  public:
    explicit WarmAllocator(bool warm) : warm_(warm) {
#if defined(__GLIBC__)
        if (warm_) {
            // No block from fresh mappings (a threshold above 32 MiB is
            // refused, so mappings are switched off instead), none returned.
            mallopt(M_MMAP_MAX, 0);
            mallopt(M_TRIM_THRESHOLD, 1024 * 1024 * 1024);
        }
#endif
    }
    ~WarmAllocator() {
#if defined(__GLIBC__)
        if (warm_) {
            mallopt(M_MMAP_MAX, 65536);
            mallopt(M_MMAP_THRESHOLD, 128 * 1024);
            mallopt(M_TRIM_THRESHOLD, 128 * 1024);
            malloc_trim(0);
        }
#endif
    }
    WarmAllocator(const WarmAllocator&) = delete;
    WarmAllocator& operator=(const WarmAllocator&) = delete;

  private:
    bool warm_;
};

constexpr std::size_t kLongStroke = 1'000'000;
constexpr std::size_t kAdded = 10;

Stroke makeStroke(std::size_t n, std::uint64_t id) {
    Stroke s;
    s.id = id;
    s.mode = id % 2 ? PaintMode::Restore : PaintMode::Erase;
    auto& pts = s.points.mutablePoints(false);
    pts.resize(n);
    for (std::size_t i = 0; i < n; ++i) {
        const float t = static_cast<float>(i);
        pts[i] =
            Point{100.0f + t * 0.25f, 50.0f + t * 0.125f, static_cast<float>(i % 100) / 100.0f};
    }
    s.points.releaseMutableMark();
    return s;
}

// {strokes, fewest points, most points} of each shape.
struct Shape {
    std::size_t strokes, minPoints, maxPoints;
};
constexpr Shape kShapes[3] = {{1024, 5114, 5114}, {19'000, 30, 500}, {115'000, 4, 20}};

std::vector<Stroke> makeDocument(const Shape& shape) {
    std::mt19937 rng(7);
    std::uniform_int_distribution<std::size_t> points(shape.minPoints, shape.maxPoints);
    std::vector<Stroke> v;
    v.reserve(shape.strokes);
    for (std::size_t i = 0; i < shape.strokes; ++i) {
        v.push_back(makeStroke(points(rng), i + 1));
    }
    return v;
}

struct Inputs {
    std::vector<Stroke> strokes;
    MaskBlob blob;
    std::string text;
    std::vector<Stroke> decoded;  // the blob read back, as the plug-in holds a loaded mask
};

Inputs makeInputs(const Shape& shape) {
    Inputs in{makeDocument(shape), {}, {}, {}};
    in.blob = writeMaskBinary(in.strokes);
    in.text = writeMaskText(in.strokes);
    in.decoded = readMaskBinary(in.blob.data(), in.blob.size());
    return in;
}

const Inputs& inputs(std::int64_t shape) {
    static const Inputs all[3] = {makeInputs(kShapes[0]), makeInputs(kShapes[1]),
                                  makeInputs(kShapes[2])};
    return all[shape];
}

const std::vector<Stroke>& document(const benchmark::State& state) {
    return inputs(state.range(0)).strokes;
}
const MaskBlob& blob(const benchmark::State& state) {
    return inputs(state.range(0)).blob;
}
const std::string& text(const benchmark::State& state) {
    return inputs(state.range(0)).text;
}
bool warm(const benchmark::State& state) {
    return state.range(1) != 0;
}

const Stroke& longStroke() {
    static const Stroke s = makeStroke(kLongStroke + kAdded, 1);
    return s;
}

const MaskBlob& longStrokePrevious() {
    static const MaskBlob b = writeStrokeBinary(makeStroke(kLongStroke, 1));
    return b;
}

// {shape, warm allocator}
void shapes(benchmark::internal::Benchmark* b) {
    for (int shape = 0; shape < 3; ++shape) {
        for (int warm = 0; warm < 2; ++warm) {
            b->Args({shape, warm});
        }
    }
}

void BM_Memcpy(benchmark::State& state) {
    const WarmAllocator allocator(warm(state));
    const auto& src = blob(state);
    std::vector<std::uint8_t> dst(src.size());
    for (auto _ : state) {
        std::memcpy(dst.data(), src.data(), src.size());
        benchmark::DoNotOptimize(dst.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * src.size()));
}
BENCHMARK(BM_Memcpy)->Apply(shapes)->Unit(benchmark::kMillisecond);

void BM_MemcpyFresh(benchmark::State& state) {
    const WarmAllocator allocator(warm(state));
    // memcpy into a newly allocated buffer, as a writer must.
    const auto& src = blob(state);
    for (auto _ : state) {
        std::vector<std::uint8_t> dst(src.begin(), src.end());
        benchmark::DoNotOptimize(dst.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * src.size()));
}
BENCHMARK(BM_MemcpyFresh)->Apply(shapes)->Unit(benchmark::kMillisecond);

void BM_Decode(benchmark::State& state) {
    const WarmAllocator allocator(warm(state));
    const auto& b = blob(state);
    for (auto _ : state) {
        auto strokes = readMaskBinary(b.data(), b.size());
        benchmark::DoNotOptimize(strokes.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * b.size()));
}
BENCHMARK(BM_Decode)->Apply(shapes)->Unit(benchmark::kMillisecond);

// Times write(), which returns a blob of the document's size.
template <typename Write>
void timeWrites(benchmark::State& state, const Write& write) {
    const WarmAllocator allocator(warm(state));
    for (auto _ : state) {
        auto bytes = write();
        benchmark::DoNotOptimize(bytes.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * blob(state).size()));
}

void BM_Encode(benchmark::State& state) {
    timeWrites(state, [&] { return writeMaskBinary(document(state)); });
}
BENCHMARK(BM_Encode)->Apply(shapes)->Unit(benchmark::kMillisecond);

// The same bytes written from the decoded document: after a project load or
// a cold frame every stroke comes from a decode, its points beside its
// storage record in the decoder's chunks, and each edit in the Stroke Stack
// or the inspector writes such a list with a stroke or two changed. The
// hand-built list above holds each stroke's points in a block of their own
// apart from its record, as strokes painted in the session do.
void BM_EncodeDecoded(benchmark::State& state) {
    timeWrites(state, [&] { return writeMaskBinary(inputs(state.range(0)).decoded); });
}
BENCHMARK(BM_EncodeDecoded)->Apply(shapes)->Unit(benchmark::kMillisecond);

// An edit's write, as the Stroke Stack and the inspector make it: the
// decoded document with one stroke's setting changed, written against the
// document it came from, whose strokes' points are known to be valid.
void BM_EncodeReusing(benchmark::State& state) {
    const auto& previous = inputs(state.range(0)).decoded;
    std::vector<Stroke> edited = previous;
    edited[edited.size() / 2].hardness = 0.5f;
    timeWrites(state, [&] { return writeMaskBinaryReusingValidated(edited, previous); });
}
BENCHMARK(BM_EncodeReusing)->Apply(shapes)->Unit(benchmark::kMillisecond);

void BM_HexEncode(benchmark::State& state) {
    const WarmAllocator allocator(warm(state));
    const auto& strokes = document(state);
    for (auto _ : state) {
        auto t = writeMaskText(strokes);
        benchmark::DoNotOptimize(t.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * blob(state).size()));
}
BENCHMARK(BM_HexEncode)->Apply(shapes)->Unit(benchmark::kMillisecond);

void BM_HexDecode(benchmark::State& state) {
    const WarmAllocator allocator(warm(state));
    const auto& t = text(state);
    for (auto _ : state) {
        auto strokes = readMaskText(t.data(), t.size());
        benchmark::DoNotOptimize(strokes.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * blob(state).size()));
}
BENCHMARK(BM_HexDecode)->Apply(shapes)->Unit(benchmark::kMillisecond);

void BM_MemcpyStrokeBlob(benchmark::State& state) {
    const WarmAllocator allocator(state.range(0) != 0);
    const auto& src = longStrokePrevious();
    std::vector<std::uint8_t> dst(src.size() + kAdded * kMaskPointSize);
    for (auto _ : state) {
        std::memcpy(dst.data(), src.data(), src.size());
        benchmark::DoNotOptimize(dst.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * src.size()));
}
BENCHMARK(BM_MemcpyStrokeBlob)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_WriteStroke(benchmark::State& state) {
    const WarmAllocator allocator(state.range(0) != 0);
    const Stroke& s = longStroke();
    for (auto _ : state) {
        auto bytes = writeStrokeBinary(s);
        benchmark::DoNotOptimize(bytes.data());
    }
    state.SetBytesProcessed(
        static_cast<std::int64_t>(state.iterations() * longStrokePrevious().size()));
}
BENCHMARK(BM_WriteStroke)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_AppendStroke(benchmark::State& state) {
    const WarmAllocator allocator(state.range(0) != 0);
    const Stroke& s = longStroke();
    const auto& previous = longStrokePrevious();
    for (auto _ : state) {
        auto bytes = appendStrokeBinary(s, previous, kLongStroke);
        benchmark::DoNotOptimize(bytes.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * previous.size()));
}
BENCHMARK(BM_AppendStroke)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    // Build the inputs before timing starts.
    for (int shape = 0; shape < 3; ++shape) {
        inputs(shape);
    }
    longStroke();
    longStrokePrevious();
    return brenvallis::bench::runWithRatios(argc, argv, [](const auto& r) {
        std::printf("\nThroughput as a share of the baseline's (1.0 = as fast):\n");
        for (const char* shape : {"/0", "/1", "/2"}) {
            for (const char* warm : {"/0", "/1"}) {
                const std::string args = std::string(shape) + warm;
                for (const char* f : {"BM_Decode", "BM_Encode", "BM_EncodeDecoded",
                                      "BM_EncodeReusing", "BM_HexEncode", "BM_HexDecode"}) {
                    r.printShare(f + args, "BM_Memcpy" + args);
                }
                r.printShare("BM_Decode" + args, "BM_MemcpyFresh" + args);
                r.printShare("BM_Encode" + args, "BM_MemcpyFresh" + args);
            }
        }
        for (const char* warm : {"/0", "/1"}) {
            r.printShare(std::string("BM_AppendStroke") + warm,
                         std::string("BM_MemcpyStrokeBlob") + warm);
            r.printShare(std::string("BM_AppendStroke") + warm,
                         std::string("BM_WriteStroke") + warm);
        }
    });
}
