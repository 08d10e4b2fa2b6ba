// Mask format throughput against memcpy of the same bytes, in one run.
//
// Every benchmark runs twice: /0 with the allocator as it is (glibc hands
// blocks of this size out as fresh pages, so each iteration pays the page
// faults of touching new memory), /1 with the allocator keeping freed memory
// for reuse, as a long-running host process does. BM_MemcpyFresh is the
// floor of /0: copying into a newly allocated buffer.
//
// A 60 MiB version-5 document (1,024 strokes of 5,114 points) is decoded,
// encoded and taken through the hex text form both ways; appendStrokeBinary
// adds 10 points to a 10^6-point stroke against a full writeStrokeBinary and
// against memcpy of the blob. The ratios are printed after the table.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <iostream>
#include <map>
#include <string>
#include <vector>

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
            mallopt(M_MMAP_THRESHOLD, 512 * 1024 * 1024);
            mallopt(M_TRIM_THRESHOLD, 1024 * 1024 * 1024);
        }
#endif
    }
    ~WarmAllocator() {
#if defined(__GLIBC__)
        if (warm_) {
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

constexpr std::size_t kStrokes = 1024;
constexpr std::size_t kPointsPerStroke = 5114;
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

const std::vector<Stroke>& document() {
    static const std::vector<Stroke> strokes = [] {
        std::vector<Stroke> v;
        for (std::size_t i = 0; i < kStrokes; ++i) {
            v.push_back(makeStroke(kPointsPerStroke, i + 1));
        }
        return v;
    }();
    return strokes;
}

const std::vector<std::uint8_t>& blob() {
    static const std::vector<std::uint8_t> b = writeMaskBinary(document());
    return b;
}

const std::string& text() {
    static const std::string t = writeMaskText(document());
    return t;
}

const Stroke& longStroke() {
    static const Stroke s = makeStroke(kLongStroke + kAdded, 1);
    return s;
}

const std::vector<std::uint8_t>& longStrokePrevious() {
    static const std::vector<std::uint8_t> b = writeStrokeBinary(makeStroke(kLongStroke, 1));
    return b;
}

void BM_Memcpy(benchmark::State& state) {
    const WarmAllocator allocator(state.range(0) != 0);
    const auto& src = blob();
    std::vector<std::uint8_t> dst(src.size());
    for (auto _ : state) {
        std::memcpy(dst.data(), src.data(), src.size());
        benchmark::DoNotOptimize(dst.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * src.size()));
}
BENCHMARK(BM_Memcpy)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_MemcpyFresh(benchmark::State& state) {
    const WarmAllocator allocator(state.range(0) != 0);
    // memcpy into a newly allocated buffer, as a writer must.
    const auto& src = blob();
    for (auto _ : state) {
        std::vector<std::uint8_t> dst(src.begin(), src.end());
        benchmark::DoNotOptimize(dst.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * src.size()));
}
BENCHMARK(BM_MemcpyFresh)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_Decode(benchmark::State& state) {
    const WarmAllocator allocator(state.range(0) != 0);
    const auto& b = blob();
    for (auto _ : state) {
        auto strokes = readMaskBinary(b.data(), b.size());
        benchmark::DoNotOptimize(strokes.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * b.size()));
}
BENCHMARK(BM_Decode)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_Encode(benchmark::State& state) {
    const WarmAllocator allocator(state.range(0) != 0);
    const auto& strokes = document();
    for (auto _ : state) {
        auto bytes = writeMaskBinary(strokes);
        benchmark::DoNotOptimize(bytes.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * blob().size()));
}
BENCHMARK(BM_Encode)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_HexEncode(benchmark::State& state) {
    const WarmAllocator allocator(state.range(0) != 0);
    const auto& strokes = document();
    for (auto _ : state) {
        auto t = writeMaskText(strokes);
        benchmark::DoNotOptimize(t.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * blob().size()));
}
BENCHMARK(BM_HexEncode)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_HexDecode(benchmark::State& state) {
    const WarmAllocator allocator(state.range(0) != 0);
    const auto& t = text();
    for (auto _ : state) {
        auto strokes = readMaskText(t.data(), t.size());
        benchmark::DoNotOptimize(strokes.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * blob().size()));
}
BENCHMARK(BM_HexDecode)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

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

// Keeps each benchmark's time per iteration to print the ratios at the end.
class RatioReporter : public benchmark::ConsoleReporter {
  public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& r : runs) {
            if (r.run_type == Run::RT_Iteration && !r.error_occurred) {
                seconds_[r.benchmark_name()] = r.GetAdjustedRealTime();
            }
        }
    }

    void printRatios() const {
        const auto ratio = [&](const char* name, const char* base) {
            const auto a = seconds_.find(name);
            const auto b = seconds_.find(base);
            if (a == seconds_.end() || b == seconds_.end()) {
                return;
            }
            // Throughput of `name` as a share of the baseline's.
            std::printf("  %-24s / %-24s %6.3f\n", name, base, b->second / a->second);
        };
        std::printf("\nThroughput as a share of the baseline's (1.0 = as fast):\n");
        for (const char* mode : {"/0", "/1"}) {
            const auto r = [&](const std::string& a, const std::string& b) {
                ratio((a + mode).c_str(), (b + mode).c_str());
            };
            r("BM_Decode", "BM_Memcpy");
            r("BM_Encode", "BM_Memcpy");
            r("BM_HexEncode", "BM_Memcpy");
            r("BM_HexDecode", "BM_Memcpy");
            r("BM_Decode", "BM_MemcpyFresh");
            r("BM_Encode", "BM_MemcpyFresh");
            r("BM_AppendStroke", "BM_MemcpyStrokeBlob");
            r("BM_AppendStroke", "BM_WriteStroke");
        }
    }

  private:
    std::map<std::string, double> seconds_;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    // Build the inputs before timing starts.
    blob();
    text();
    longStroke();
    longStrokePrevious();
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printRatios();
    benchmark::Shutdown();
    return 0;
}
