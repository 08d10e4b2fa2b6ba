// Live-preview request matching: the byte comparison of the parameter against
// the session's base and published stroke, against memcmp of the same bytes,
// and the cached answer for a document generation already matched.
#include "host/preview_session.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <vector>

namespace {

using namespace brenvallis::ae;
using Bytes = brenvallis::MaskBlob;

// Builds a 16-byte header and then `body` filler bytes. The count sits little-endian at offsets 12
// to 15, so a count of 10 is stored as 10, 0, 0, 0.
Bytes blob(std::uint32_t count, std::size_t body) {
    Bytes b = {'A', 'L', 'P', 'H', 'A', 'M', 'S', 'K', 5, 0, 0, 0};
    for (int i = 0; i < 4; ++i) {
        b.push_back(static_cast<std::uint8_t>(count >> (8 * i)));
    }
    for (std::size_t i = 0; i < body; ++i) {
        b.push_back(static_cast<std::uint8_t>(i * 131 + 7));
    }
    return b;
}

// Makes `param` the base with the delta's body appended, which is the layout the match has to
// recognise. For a total of 1024 with the cap not reached, the delta body is 128, the base 16 +
// 880 = 896 bytes, and `param` 896 + 128 = 1024, exactly the requested size.
struct Fixture {
    explicit Fixture(std::size_t total) {
        const std::size_t deltaBody =
            std::min<std::size_t>(total / 8, PreviewSession::kMaxPreviewBytes - 16);
        base = blob(10, total - deltaBody - 16);
        delta = blob(1, deltaBody);
        param = base;
        // Ten base strokes plus the published one; 11 fits in the count's low byte, so the other
        // three stay zero.
        param[12] = 11;
        // The delta's own header is skipped, since `param` already carries one.
        param.insert(param.end(), delta.begin() + 16, delta.end());
        std::memset(&in, 0, sizeof in);
        in.effect_ref = reinterpret_cast<PF_ProgPtr>(std::uintptr_t{0x5000});
        in.time_scale = 24;
        session = previews.open(&in, std::make_shared<const Bytes>(base), {});
        PreviewSession::publish(session, &in, std::make_shared<const Bytes>(delta), 0);
    }
    // Runs before the members are destroyed, so `in` and `session` still exist while the registry
    // closes.
    ~Fixture() { previews.closeAll(); }

    PreviewSessionRegistry previews;
    Bytes base, delta, param;
    PF_InData in;
    std::shared_ptr<PreviewSession> session;
};

// Parameter sizes up to the largest that can match: a 4 MiB base plus a delta.
void sizes(benchmark::internal::Benchmark* b) {
    for (long s : {1L << 10, 64L << 10, 1L << 20, 4L << 20}) {
        b->Arg(s);
    }
}

void BM_MatchBytes(benchmark::State& state) {
    Fixture f(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        auto ref = f.previews.matchBytes(&f.in, f.param.data(), f.param.size(), 0);
        // A miss would time something other than a full match, so it is reported as an error.
        if (!ref.session) {
            state.SkipWithError("no match");
        }
        benchmark::DoNotOptimize(ref.token);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_MatchBytes)->Apply(sizes);

void BM_MatchBytesCached(benchmark::State& state) {
    Fixture f(static_cast<std::size_t>(state.range(0)));
    // Primes generation 99 outside the timed loop; each timed call repeats the same arguments.
    f.previews.matchBytes(&f.in, f.param.data(), f.param.size(), 99);
    for (auto _ : state) {
        auto ref = f.previews.matchBytes(&f.in, f.param.data(), f.param.size(), 99);
        benchmark::DoNotOptimize(ref.token);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_MatchBytesCached)->Apply(sizes);

void BM_MemcmpSameBytes(benchmark::State& state) {
    // The header's 16 bytes are taken off so that `a.size()` equals the range; `b` is equal, so
    // the comparison finds no early difference.
    const Bytes a = blob(11, static_cast<std::size_t>(state.range(0)) - 16);
    const Bytes b = a;
    for (auto _ : state) {
        int r = std::memcmp(a.data(), b.data(), a.size());
        benchmark::DoNotOptimize(r);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_MemcmpSameBytes)->Apply(sizes);

}  // namespace

BENCHMARK_MAIN();
