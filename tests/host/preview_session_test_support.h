#pragma once

#include "host/preview_session.h"

#include "host/fake_steady_clock.h"
#include "mask_store_test_support.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

namespace brenvallis::ae::testing {

using Bytes = MaskBlob;

inline PF_ProgPtr fakeEffect(std::uintptr_t n) {
    return reinterpret_cast<PF_ProgPtr>(std::uintptr_t{0x10000} + 16 * n);
}

inline PF_InData inDataAt(PF_ProgPtr effect, A_long time, A_u_long scale) {
    PF_InData in;
    std::memset(&in, 0, sizeof in);
    in.effect_ref = effect;
    in.current_time = time;
    in.time_scale = scale;
    return in;
}

// "ALPHAMSK", version 5, then the stroke count, all little-endian.
inline Bytes header(std::uint32_t count, std::uint32_t version = 5) {
    Bytes b = {'A', 'L', 'P', 'H', 'A', 'M', 'S', 'K'};
    for (std::uint32_t v : {version, count}) {
        for (int i = 0; i < 4; ++i) {
            b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
        }
    }
    return b;
}

// A blob of `count` strokes whose body is `bodySize` bytes of a pattern.
// Matching only compares bytes, so the body need not decode.
inline Bytes blob(std::uint32_t count, std::size_t bodySize, std::uint8_t seed) {
    Bytes b = header(count);
    for (std::size_t i = 0; i < bodySize; ++i) {
        b.push_back(static_cast<std::uint8_t>(seed + 7 * i));
    }
    return b;
}

inline SharedMaskBytes share(Bytes b) {
    return std::make_shared<const Bytes>(std::move(b));
}

// base + delta as the parameter holds them after a paced write.
inline Bytes appended(const Bytes& base, const Bytes& delta) {
    return store_testing::withPending(base, delta);
}

// A fake clock and a registry of its own for every test.
class SessionTest : public ::testing::Test {
  protected:
    // What the registry counted since `before`.
    PreviewStats statsSince(const PreviewStats& before) const {
        const PreviewStats now = previews.stats();
        return {now.requests - before.requests, now.hints - before.hints,
                now.deferrals - before.deferrals, now.timeouts - before.timeouts};
    }

    FakeSteadyClock clock{5'000'000};
    PreviewSessionRegistry previews;
};

}  // namespace brenvallis::ae::testing
