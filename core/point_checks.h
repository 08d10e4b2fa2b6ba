#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "core/stroke.h"

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#endif

namespace brenvallis {

// Bit-level point checks shared by the stroke rules and the mask format.
// A float is non-finite when its exponent bits are all ones.

enum class PointFault { None, NonFinitePosition, BadPressure };

namespace point_bits {

// The longest run screened as a fixed number of groups, without a loop.
inline constexpr std::size_t kFixedRun = 20;

inline constexpr std::uint32_t kExponent = 0x7f800000u;
inline constexpr std::uint32_t kOne = 0x3f800000u;      // 1.0f
inline constexpr std::uint32_t kNegZero = 0x80000000u;  // -0.0f

inline bool nonFinite(std::uint32_t bits) noexcept {
    return (bits & kExponent) == kExponent;
}

// 0 <= pressure <= 1 on the bit pattern: +0 .. 1.0, or -0.0.
inline bool badPressure(std::uint32_t bits) noexcept {
    return (bits > kOne) & (bits != kNegZero);
}

}  // namespace point_bits

inline PointFault pointFault(const Point& p) noexcept {
    std::uint32_t w[3];
    std::memcpy(w, &p, sizeof w);
    if (point_bits::nonFinite(w[0]) || point_bits::nonFinite(w[1])) {
        return PointFault::NonFinitePosition;
    }
    if (point_bits::badPressure(w[2])) {
        return PointFault::BadPressure;
    }
    return PointFault::None;
}

namespace point_bits {

inline constexpr std::uint32_t kMinusOne = 0xbf800000u;  // -1.0f
// Finite and above 0 are the bit patterns 1 .. largest finite. A positive
// denormal is above 0 only while denormals are not read as zero, which is
// the mode of the thread's float compares; so the screens pass the normal
// ones alone, kSmallestNormal .. largest finite (w - kSmallestNormal up to
// kPositiveSpan), and leave denormals to the exact check.
inline constexpr std::uint32_t kSmallestNormal = 0x00800000u;
inline constexpr std::uint32_t kPositiveSpan = 0x7f7fffffu - kSmallestNormal;

// The colour is -1.0 or within 0..1 (a colour of -0.0 is flagged too).
inline bool colourFlagged(std::uint32_t bits) noexcept {
    return (bits != kMinusOne) & (bits > kOne);
}

#if defined(__SSE2__) || defined(_M_X64)
// Flags, word by word, the four words given (or those at p, at any
// alignment) for which (w & keep) - low, as unsigned, is above span: one
// unsigned range a word, the compare made signed by flipping the sign bit.
// A word masked to 0 with low 0 and span ~0 is never flagged.
[[gnu::always_inline]] inline __m128i wordsOutOfRange(__m128i words, __m128i keep, __m128i low,
                                                      __m128i span) noexcept {
    const __m128i flip = _mm_set1_epi32(static_cast<int>(0x80000000u));
    const __m128i w = _mm_and_si128(words, keep);
    return _mm_cmpgt_epi32(_mm_xor_si128(_mm_sub_epi32(w, low), flip), _mm_xor_si128(span, flip));
}
[[gnu::always_inline]] inline __m128i wordsOutOfRange(const void* p, __m128i keep, __m128i low,
                                                      __m128i span) noexcept {
    return wordsOutOfRange(_mm_loadu_si128(static_cast<const __m128i*>(p)), keep, low, span);
}
#endif

}  // namespace point_bits

// Screens a stroke's settings against every rule that Stroke::validate
// checks before the points (`hasPoints`: the stroke has at least one), on
// the bit patterns at once with no branch between the rules: true when they
// may fail. Every failing stroke is caught; so is a brush value or colour of
// -0.0, which is valid, and a denormal size or pixel aspect, whose verdict
// depends on the float mode: both are left to validate, as they are rare
// and one unsigned compare a field is enough for the rest. The stroke is
// read in 16-byte words (its last eight bytes as one): it should not have
// been written just before, field by field.
[[gnu::always_inline]] inline bool screenSettings(const Stroke& s, bool hasPoints) noexcept {
    using namespace point_bits;
    const auto bits = [](const auto& field) {
        std::uint32_t b;
        std::memcpy(&b, &field, sizeof b);
        return b;
    };
    const bool invertWithPoints =
        (static_cast<std::uint32_t>(s.mode) == static_cast<std::uint32_t>(PaintMode::Invert)) &
        hasPoints;
    const bool others = colourFlagged(bits(s.colour)) | invertWithPoints;
#if defined(__SSE2__) || defined(_M_X64)
    // Every other field is one unsigned range. Four vectors of four words
    // and one of two cover the stroke; words that hold no such field (the
    // point buffer, the enabled flag and its padding, start, id, the
    // colour) are masked out.
    static_assert(offsetof(Stroke, mode) == 0 && offsetof(Stroke, size) == 4 &&
                      offsetof(Stroke, hardness) == 8 && offsetof(Stroke, opacity) == 12 &&
                      offsetof(Stroke, flow) == 16 && offsetof(Stroke, pixelAspect) == 20 &&
                      offsetof(Stroke, lifetime) == 32 && offsetof(Stroke, timeScale) == 48 &&
                      offsetof(Stroke, length) == 52 && offsetof(Stroke, colour) == 64 &&
                      offsetof(Stroke, pressureTarget) == 68 && sizeof(Stroke) == 72,
                  "the words screened are where the fields lie");
    constexpr int kAll = -1;
    constexpr int kPositive = static_cast<int>(kPositiveSpan);
    constexpr int kNormal = static_cast<int>(kSmallestNormal);
    constexpr int kUnit = static_cast<int>(kOne);
    const auto* b = reinterpret_cast<const unsigned char*>(&s);
    // mode 0..2, size positive, hardness and opacity 0..1
    __m128i flagged = wordsOutOfRange(b, _mm_set1_epi32(kAll), _mm_set_epi32(0, 0, kNormal, 0),
                                      _mm_set_epi32(kUnit, kUnit, kPositive, 2));
    // flow 0..1, pixelAspect positive, the point buffer
    flagged = _mm_or_si128(flagged, wordsOutOfRange(b + 16, _mm_set_epi32(0, 0, kAll, kAll),
                                                    _mm_set_epi32(0, 0, kNormal, 0),
                                                    _mm_set_epi32(kAll, kAll, kPositive, kUnit)));
    // lifetime 0..2, the enabled flag and its padding, start
    flagged = _mm_or_si128(
        flagged, wordsOutOfRange(b + 32, _mm_set_epi32(0, 0, 0, kAll), _mm_setzero_si128(),
                                 _mm_set_epi32(kAll, kAll, kAll, 2)));
    // timeScale and length not 0, id
    flagged = _mm_or_si128(
        flagged, wordsOutOfRange(b + 48, _mm_set_epi32(0, 0, kAll, kAll), _mm_set_epi32(0, 0, 1, 1),
                                 _mm_set_epi32(kAll, kAll, kAll - 1, kAll - 1)));
    // colour (tested apart), pressureTarget 0..3: the stroke's last eight bytes
    flagged = _mm_or_si128(
        flagged, wordsOutOfRange(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(b + 64)),
                                 _mm_set_epi32(0, 0, kAll, 0), _mm_setzero_si128(),
                                 _mm_set_epi32(kAll, kAll, 3, kAll)));
    return (_mm_movemask_epi8(flagged) != 0) | others;
#else
    const auto positive = [&](float v) { return bits(v) - kSmallestNormal > kPositiveSpan; };
    const auto unit = [&](float v) { return bits(v) > kOne; };
    const bool values = (static_cast<std::uint32_t>(s.mode) > 2) |
                        (static_cast<std::uint32_t>(s.pressureTarget) > 3) |
                        (static_cast<std::uint32_t>(s.lifetime) > 2) | (s.timeScale == 0) |
                        (s.length == 0);
    const bool brush = positive(s.size) | positive(s.pixelAspect) | unit(s.hardness) |
                       unit(s.opacity) | unit(s.flow);
    return values | brush | others;
#endif
}

namespace point_bits {

// Screens n stored points (laid out as Point, as the blob stores them on a
// little-endian machine, at any alignment) four at a time (twelve words),
// the last four again where n is not a multiple of four: true when any may
// be invalid. Every invalid point is caught; so is a pressure of -0.0,
// which is valid and left to the exact check, as it is rare and one compare
// a word is enough for the rest. With Copy, the words are also stored to
// `to` as they go by, so a short run is copied and screened in one pass.
// Inlined wherever it is used, so that a loop over many short runs keeps
// its constants and pays no call.
template <bool Copy>
[[gnu::always_inline]] inline bool screenPoints(const void* from, void* to,
                                                std::size_t n) noexcept {
    const auto* in = static_cast<const unsigned char*>(from);
    auto* out = static_cast<unsigned char*>(to);
#if defined(__SSE2__) || defined(_M_X64)
    if (n >= 4) {
        // A word w is flagged when (w & keep) ^ flip > limit as signed,
        // which is an unsigned compare of (w & keep) with limit ^ flip. For
        // x and y, keep drops the sign and the bound is the largest finite
        // float, so infinities and NaNs are flagged. For the pressure the
        // whole word is compared with 1.0, so anything above it is flagged,
        // negatives (large as unsigned) with them.
        // Words 0..11 of four points hold x y p x | y p x y | p x y p.
        constexpr int kXY = 0x7fffffff;
        constexpr int kP = -1;
        constexpr int kFlip = static_cast<int>(0x80000000u);
        constexpr int kXYLimit = 0x7f7fffff ^ kFlip;
        constexpr int kPLimit = static_cast<int>(kOne) ^ kFlip;
        const __m128i keep0 = _mm_set_epi32(kXY, kP, kXY, kXY);
        const __m128i keep1 = _mm_set_epi32(kXY, kXY, kP, kXY);
        const __m128i keep2 = _mm_set_epi32(kP, kXY, kXY, kP);
        const __m128i limit0 = _mm_set_epi32(kXYLimit, kPLimit, kXYLimit, kXYLimit);
        const __m128i limit1 = _mm_set_epi32(kXYLimit, kXYLimit, kPLimit, kXYLimit);
        const __m128i limit2 = _mm_set_epi32(kPLimit, kXYLimit, kXYLimit, kPLimit);
        const __m128i flip = _mm_set1_epi32(kFlip);
        __m128i acc = _mm_setzero_si128();
        const auto words = [&](std::size_t at, __m128i keep, __m128i limit) {
            const __m128i raw = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + at));
            if constexpr (Copy) {
                _mm_storeu_si128(reinterpret_cast<__m128i*>(out + at), raw);
            }
            const __m128i w = _mm_xor_si128(_mm_and_si128(raw, keep), flip);
            acc = _mm_or_si128(acc, _mm_cmpgt_epi32(w, limit));
        };
        const auto fourPoints = [&](std::size_t first) {
            words(12 * first, keep0, limit0);
            words(12 * first + 16, keep1, limit1);
            words(12 * first + 32, keep2, limit2);
        };
        if (n <= kFixedRun) {
            // Up to 20 points as five groups, those past the end pulled back
            // to end at the last point, so the count costs no branch: a list
            // of short strokes of mixed lengths would otherwise miss one
            // loop exit a stroke.
            const std::size_t last = n - 4;
            fourPoints(0);
            fourPoints(std::min<std::size_t>(4, last));
            fourPoints(std::min<std::size_t>(8, last));
            fourPoints(std::min<std::size_t>(12, last));
            fourPoints(std::min<std::size_t>(16, last));
            return _mm_movemask_epi8(acc) != 0;
        }
        std::size_t i = 0;
        for (; i + 4 <= n; i += 4) {
            fourPoints(i);
        }
        if (i != n) {
            fourPoints(n - 4);
        }
        return _mm_movemask_epi8(acc) != 0;
    }
#endif
    std::uint32_t bad = 0;
    for (std::size_t i = 0; i < n; ++i) {
        std::uint32_t w[3];
        std::memcpy(w, in + 12 * i, sizeof w);
        if constexpr (Copy) {
            std::memcpy(out + 12 * i, w, sizeof w);
        }
        bad |= static_cast<std::uint32_t>(nonFinite(w[0]));
        bad |= static_cast<std::uint32_t>(nonFinite(w[1]));
        bad |= static_cast<std::uint32_t>(badPressure(w[2]));
    }
    return bad != 0;
}

// The exact test of n stored points, one by one.
inline bool anyBadStoredPoint(const void* from, std::size_t n) noexcept {
    const auto* in = static_cast<const unsigned char*>(from);
    for (std::size_t i = 0; i < n; ++i) {
        std::uint32_t w[3];
        std::memcpy(w, in + 12 * i, sizeof w);
        if (nonFinite(w[0]) || nonFinite(w[1]) || badPressure(w[2])) {
            return true;
        }
    }
    return false;
}

}  // namespace point_bits

// True when any of the n points may be invalid: every invalid point is
// caught, and a run that is not caught is valid. A run that is caught needs
// an exact check. `stored` holds n points laid out as Point, at any
// alignment.
[[gnu::always_inline]] inline bool screenPoints(const void* stored, std::size_t n) noexcept {
    return point_bits::screenPoints<false>(stored, nullptr, n);
}

// screenPoints for runs of any length, in 256-bit lanes where the processor
// has AVX2: the screen of long runs, whose cost is the screen itself.
bool screenManyPoints(const void* stored, std::size_t n) noexcept;

// Copies the bytes of n stored points (laid out as Point, either side at any
// alignment, not overlapping) and screens them in the same pass, as
// screenPoints does: for short runs, where a call to memcpy and a second
// pass over the points would cost more than the points themselves.
[[gnu::always_inline]] inline bool copyAndScreenPoints(void* to, const void* stored,
                                                       std::size_t n) noexcept {
    return point_bits::screenPoints<true>(stored, to, n);
}

// copyAndScreenPoints for runs of any length, in 256-bit lanes where the
// processor has AVX2: one pass over a long run, where a copy and a screen
// apart would read it twice.
bool copyAndScreenManyPoints(void* to, const void* stored, std::size_t n) noexcept;

// True when any of the n points is invalid, at memory speed where none is.
inline bool anyBadPoint(const void* stored, std::size_t n) noexcept {
    return screenManyPoints(stored, n) && point_bits::anyBadStoredPoint(stored, n);
}

inline bool anyBadPoint(const Point* points, std::size_t n) noexcept {
    return anyBadPoint(static_cast<const void*>(points), n);
}

// Index of the first invalid point of n, or n when all are valid, with its
// fault. Scans in blocks and looks closer only at a block that failed.
inline std::size_t firstBadPoint(const Point* points, std::size_t n, PointFault& fault) noexcept {
    constexpr std::size_t kBlock = 1024;
    for (std::size_t base = 0; base < n; base += kBlock) {
        const std::size_t count = n - base < kBlock ? n - base : kBlock;
        if (!screenManyPoints(points + base, count)) {
            continue;
        }
        for (std::size_t i = base; i < base + count; ++i) {
            const PointFault f = pointFault(points[i]);
            if (f != PointFault::None) {
                fault = f;
                return i;
            }
        }
    }
    fault = PointFault::None;
    return n;
}

// Throws the stroke rules' point message for the first invalid point.
inline void checkStrokePoints(const Point* points, std::size_t n) {
    PointFault fault;
    if (firstBadPoint(points, n, fault) != n) {
        failValidation(fault == PointFault::NonFinitePosition ? "Non-finite stroke point"
                                                              : "Invalid stroke pressure");
    }
}

}  // namespace brenvallis
