#include "core/mask_format.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstring>
#include <functional>
#include <memory>
#include <new>
#include <optional>
#include <stdexcept>
#include <type_traits>
#include <utility>
#include <vector>

#include "core/point_checks.h"

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#endif

namespace brenvallis {

namespace {

// Points are x, y, pressure as little-endian floats in the blob; on a
// little-endian machine a run of them is byte for byte a run of Point.
constexpr bool kPointsAreWireFormat =
    std::endian::native == std::endian::little && sizeof(Point) == 12;

// Points are moved in blocks of this many and each block is checked right
// after it was copied, while it is still in the first-level cache: one pass
// over memory instead of a copy pass and a check pass.
constexpr std::size_t kBlock = 1024;

// Whether a Stroke holds, on this machine, the record's runs of fields byte
// for byte (forEachStrokeRun): mode to pixelAspect, lifetime, start,
// timeScale with length, id, colour with pressureTarget.
constexpr bool kStrokeRunsAreWireFormat =
    std::endian::native == std::endian::little && std::is_standard_layout_v<Stroke> &&
    offsetof(Stroke, mode) == 0 && offsetof(Stroke, size) == 4 && offsetof(Stroke, hardness) == 8 &&
    offsetof(Stroke, opacity) == 12 && offsetof(Stroke, flow) == 16 &&
    offsetof(Stroke, pixelAspect) == 20 &&
    offsetof(Stroke, length) == offsetof(Stroke, timeScale) + 4 &&
    offsetof(Stroke, pressureTarget) == offsetof(Stroke, colour) + 4 &&
    sizeof(Stroke::start) == 8 && sizeof(Stroke::id) == 8 && sizeof(Stroke::lifetime) == 4 &&
    sizeof(Stroke::pressureTarget) == 4;

// Calls run(record offset, Stroke offset, bytes) for each of those runs,
// the writer to copy them into a record and the reader back out of one.
template <typename Run>
[[gnu::always_inline]] inline void forEachStrokeRun(const Run& run) {
    using R = MaskStrokeRecord;
    run(R::kMode, offsetof(Stroke, mode), R::kPointCount - R::kMode);  // to pixelAspect
    run(R::kLifetime, offsetof(Stroke, lifetime), 4);
    run(R::kStart, offsetof(Stroke, start), 8);
    run(R::kTimeScale, offsetof(Stroke, timeScale), 8);  // and length
    run(R::kId, offsetof(Stroke, id), 8);
    run(R::kColour, offsetof(Stroke, colour), 8);  // and pressureTarget
}

// Largest end offset at which a 68-byte record still fits under 64 MiB.
constexpr std::size_t kLastRecordEnd = kMaskMaxBytes - kMaskRecordSize;  // 67,108,796

[[noreturn]] void failContent(const char* message) {
    throw std::invalid_argument(message);
}
[[noreturn]] void failLimit(const char* message) {
    throw std::length_error(message);
}

// A little-endian field at p, at any alignment: one store on a
// little-endian machine.
inline void storeU32(std::uint8_t* p, std::uint32_t v) noexcept {
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(p, &v, sizeof v);
    } else {
        writeU32LE(p, v);
    }
}

[[maybe_unused]] inline void storeFloat(std::uint8_t* p, float v) noexcept {
    storeU32(p, std::bit_cast<std::uint32_t>(v));
}

inline float loadFloat(const std::uint8_t* p) noexcept {
    return std::bit_cast<float>(readU32LE(p));
}

// ---------------------------------------------------------------------------
// Reading

// Little-endian fields taken in order from a blob whose extent the caller
// has already checked.
class MaskReader {
  public:
    MaskReader(const std::uint8_t* data, std::size_t size) noexcept : data_(data), size_(size) {}

    std::size_t remaining() const noexcept { return size_ - pos_; }

    std::uint32_t u32() noexcept {
        const std::uint32_t v = readU32LE(data_ + pos_);
        pos_ += 4;
        return v;
    }

    const std::uint8_t* take(std::size_t n) noexcept {
        const std::uint8_t* p = data_ + pos_;
        pos_ += n;
        return p;
    }

  private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t pos_ = 0;
};

// A little-endian field at p, at any alignment.
inline std::uint32_t loadU32(const std::uint8_t* p) noexcept {
    if constexpr (std::endian::native == std::endian::little) {
        std::uint32_t v;
        std::memcpy(&v, p, sizeof v);
        return v;
    } else {
        return readU32LE(p);
    }
}
// Low word first.
inline std::uint64_t loadU64(const std::uint8_t* p) noexcept {
    return std::uint64_t{loadU32(p)} | std::uint64_t{loadU32(p + 4)} << 32;
}

// The record fields a version has, over the defaults, from the record at p.
template <std::uint32_t Version>
MaskStrokeRecord readRecord(const std::uint8_t* p) noexcept {
    using R = MaskStrokeRecord;
    const auto f32 = [](const std::uint8_t* q) { return std::bit_cast<float>(loadU32(q)); };
    MaskStrokeRecord r;
    r.mode = static_cast<std::int32_t>(loadU32(p + R::kMode));
    r.size = f32(p + R::kSize);
    r.hardness = f32(p + R::kHardness);
    r.opacity = f32(p + R::kOpacity);
    r.flow = f32(p + R::kFlow);
    r.pixelAspect = f32(p + R::kPixelAspect);
    r.pointCount = loadU32(p + R::kPointCount);
    if constexpr (Version >= 2) {
        r.lifetime = static_cast<std::int32_t>(loadU32(p + R::kLifetime));
        r.start = static_cast<std::int64_t>(loadU64(p + R::kStart));
        r.timeScale = loadU32(p + R::kTimeScale);
        r.length = loadU32(p + R::kLength);
    }
    if constexpr (Version >= 3) {
        r.enabled = loadU32(p + R::kEnabled);
        r.id = loadU64(p + R::kId);
    }
    if constexpr (Version >= 4) {
        r.colour = f32(p + R::kColour);
    }
    if constexpr (Version >= 5) {
        r.pressureTarget = static_cast<std::int32_t>(loadU32(p + R::kPressureTarget));
    }
    return r;
}

void applyRecord(const MaskStrokeRecord& r, Stroke& s) noexcept {
    s.mode = static_cast<PaintMode>(r.mode);
    s.size = r.size;
    s.hardness = r.hardness;
    s.opacity = r.opacity;
    s.flow = r.flow;
    s.pixelAspect = r.pixelAspect;
    s.lifetime = static_cast<StrokeLifetime>(r.lifetime);
    s.start = r.start;
    s.timeScale = r.timeScale;
    s.length = r.length;
    s.enabled = r.enabled != 0;
    s.id = r.id;
    s.colour = r.colour;
    s.pressureTarget = static_cast<PressureTarget>(r.pressureTarget);
}

// The fields of the version-5 record at r, as applyRecord sets them: on a
// little-endian machine in the runs that the writer copies (forEachStrokeRun).
[[gnu::always_inline]] inline void applyRecord5(const std::uint8_t* r, Stroke& s) noexcept {
    using R = MaskStrokeRecord;
    if constexpr (kStrokeRunsAreWireFormat) {
        auto* b = reinterpret_cast<unsigned char*>(&s);
        forEachStrokeRun([&](std::size_t at, std::size_t field, std::size_t n) {
            std::memcpy(b + field, r + at, n);
        });
        s.enabled = loadU32(r + R::kEnabled) != 0;
    } else {
        applyRecord(readRecord<5>(r), s);
    }
}

// Whether a record passes the reader's own checks that come before its
// points (the version-two lifetime, the enabled word, the point count), with
// no branch between them.
template <std::uint32_t Version>
bool readerPasses(const MaskStrokeRecord& r, bool pointsFit) noexcept {
    return pointsFit & (Version != 2 || r.lifetime != 2) & (Version < 3 || r.enabled <= 1);
}

// Screens a version-5 record where it lies in the blob, as screenSettings
// screens a stroke, with the reader's enabled word among the ranges: true
// when the record may fail a check before its points other than their fit.
// The blob is read, not a stroke just written field by field, whose 16-byte
// reads would wait for those writes to land.
[[gnu::always_inline]] inline bool screenRecord5(const std::uint8_t* r) noexcept {
    using namespace point_bits;
    using R = MaskStrokeRecord;
    const std::uint32_t mode = loadU32(r + R::kMode);
    const bool invertWithPoints = (mode == static_cast<std::uint32_t>(PaintMode::Invert)) &
                                  (loadU32(r + R::kPointCount) != 0);
    const bool others = colourFlagged(loadU32(r + R::kColour)) | invertWithPoints;
#if defined(__SSE2__) || defined(_M_X64)
    if constexpr (std::endian::native == std::endian::little) {
        static_assert(R::kFlow == 16 && R::kStart == 32 && R::kEnabled == 48 &&
                      R::kPressureTarget == 64 && kMaskRecordSize == 68);
        constexpr int kAll = -1;
        constexpr int kPositive = static_cast<int>(kPositiveSpan);
        constexpr int kNormal = static_cast<int>(kSmallestNormal);
        constexpr int kUnit = static_cast<int>(kOne);
        // mode 0..2, size positive, hardness and opacity 0..1
        __m128i flagged = wordsOutOfRange(r, _mm_set1_epi32(kAll), _mm_set_epi32(0, 0, kNormal, 0),
                                          _mm_set_epi32(kUnit, kUnit, kPositive, 2));
        // flow 0..1, pixelAspect positive, pointCount, lifetime 0..2
        flagged = _mm_or_si128(flagged, wordsOutOfRange(r + 16, _mm_set_epi32(kAll, 0, kAll, kAll),
                                                        _mm_set_epi32(0, 0, kNormal, 0),
                                                        _mm_set_epi32(2, kAll, kPositive, kUnit)));
        // start, timeScale and length not 0
        flagged =
            _mm_or_si128(flagged, wordsOutOfRange(r + 32, _mm_set_epi32(kAll, kAll, 0, 0),
                                                  _mm_set_epi32(1, 1, 0, 0),
                                                  _mm_set_epi32(kAll - 1, kAll - 1, kAll, kAll)));
        // the enabled word 0 or 1, id, colour (tested apart)
        flagged = _mm_or_si128(
            flagged, wordsOutOfRange(r + 48, _mm_set_epi32(0, 0, 0, kAll), _mm_setzero_si128(),
                                     _mm_set_epi32(kAll, kAll, kAll, 1)));
        // pressureTarget 0..3, the last word of the four from offset 52
        flagged = _mm_or_si128(
            flagged, wordsOutOfRange(r + 52, _mm_set_epi32(kAll, 0, 0, 0), _mm_setzero_si128(),
                                     _mm_set_epi32(3, kAll, kAll, kAll)));
        return (_mm_movemask_epi8(flagged) != 0) | others;
    }
#endif
    const std::uint32_t target = loadU32(r + R::kPressureTarget);
    const std::uint32_t lifetime = loadU32(r + R::kLifetime);
    const std::uint32_t timeScale = loadU32(r + R::kTimeScale);
    const std::uint32_t length = loadU32(r + R::kLength);
    const std::uint32_t enabled = loadU32(r + R::kEnabled);
    const std::uint32_t size = loadU32(r + R::kSize);
    const std::uint32_t aspect = loadU32(r + R::kPixelAspect);
    const std::uint32_t hardness = loadU32(r + R::kHardness);
    const std::uint32_t opacity = loadU32(r + R::kOpacity);
    const std::uint32_t flow = loadU32(r + R::kFlow);
    const bool values = (mode > 2) | (target > 3) | (lifetime > 2) | (timeScale == 0) |
                        (length == 0) | (enabled > 1);
    const bool brush = (size - kSmallestNormal > kPositiveSpan) |
                       (aspect - kSmallestNormal > kPositiveSpan) | (hardness > kOne) |
                       (opacity > kOne) | (flow > kOne);
    return values | brush | others;
}

// The checks of readerPasses and screenSettings one by one, in the reader's
// order, on a record that they flagged; throws the first failure, if any.
void checkRecordInOrder(const MaskStrokeRecord& r, std::uint32_t version, bool pointsFit,
                        Stroke& s) {
    if (version == 2 && r.lifetime == static_cast<std::int32_t>(StrokeLifetime::Range)) {
        failContent("Unknown version-two stroke duration");
    }
    if (version >= 3 && r.enabled > 1) {
        failContent("Invalid stroke enabled flag");
    }
    if (!pointsFit) {
        failContent("Impossible point count");
    }
    s.validate(AbortCheck{}, false);
    if (s.mode == PaintMode::Invert && r.pointCount != 0) {
        failValidation("Invert cannot have points");
    }
}

// Appends n stored points to `points`, which has room for them. Version-5
// points on a little-endian machine are copied and screened in one pass; a
// run the screen catches, and version 1's x
// and y (Stride 8, pressure 1), go through a small buffer in the first-level
// cache where bytes become points and are checked exactly, for the first
// fault. The buffer is raw storage: a Point array would set every point of
// it before each stroke.
// The points through the small buffer, block by block: the path of a run
// the screen caught and of version 1. Apart from the fast path, which so
// needs no large stack frame.
template <std::size_t Stride>
[[gnu::noinline]] void readPointsThroughBuffer(const std::uint8_t* src, std::size_t n,
                                               PointVector& points) {
    alignas(Point) unsigned char storage[kBlock * sizeof(Point)];
    for (std::size_t base = 0; base < n; base += kBlock) {
        const std::size_t count = std::min(kBlock, n - base);
        const std::uint8_t* in = src + base * Stride;
        if constexpr (Stride == kMaskPointSize && kPointsAreWireFormat) {
            std::memcpy(storage, in, count * kMaskPointSize);
        } else {
            for (std::size_t i = 0; i < count; ++i) {
                const std::uint8_t* p = in + i * Stride;
                const Point point{loadFloat(p), loadFloat(p + 4),
                                  Stride == 8 ? 1.0f : loadFloat(p + 8)};
                std::memcpy(storage + i * sizeof(Point), &point, sizeof(Point));
            }
        }
        // The copy made the points (they are trivially copyable).
        const Point* block = std::launder(reinterpret_cast<const Point*>(storage));
        checkStrokePoints(block, count);
        points.insert(points.end(), block, block + count);
    }
}

template <std::size_t Stride>
[[gnu::always_inline]] inline void readPoints(const std::uint8_t* src, std::size_t n,
                                              PointVector& points) {
    if constexpr (Stride == kMaskPointSize && kPointsAreWireFormat) {
        Point* to = points.appendRaw(n);
        const bool flagged = n <= point_bits::kFixedRun ? copyAndScreenPoints(to, src, n)
                                                        : copyAndScreenManyPoints(to, src, n);
        if (!flagged) {
            return;
        }
        points.clear();
    }
    readPointsThroughBuffer<Stride>(src, n, points);
}

// The strokes of a blob of one version, after its header. Only a record
// that fails the checks taken all at once is checked again in order, for
// the first message.
template <std::uint32_t Version>
void parseStrokes(MaskReader& reader, std::uint32_t count, std::vector<Stroke>& strokes) {
    // A copy of the reader that can stay in registers: otherwise each byte
    // copy of points, which may alias anything, sends its place back to memory.
    MaskReader in = reader;
    constexpr std::size_t recordSize = maskRecordSize(Version);
    constexpr std::size_t pointSize = maskPointSize(Version);
    // The points of a valid blob fill exactly what its records leave.
    SharedPointBuffer<Point>::Arena arena(count, (in.remaining() - recordSize * count) / pointSize);
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::uint8_t* record = in.take(recordSize);
        // The bytes after this record, less the fixed records still to come,
        // must hold its points.
        const std::size_t rest = in.remaining();
        const std::size_t need = recordSize * (count - i - 1);
        const std::size_t n = loadU32(record + MaskStrokeRecord::kPointCount);
        const bool pointsFit = (rest >= need) & (rest - need >= n * pointSize);
        Stroke& s = strokes.emplace_back();
        if constexpr (Version == 5) {
            // Nothing of the record is held across the stroke's making, which
            // may call out: the fields go from the blob straight to the stroke.
            applyRecord5(record, s);
            if (screenRecord5(record) || !pointsFit) {
                checkRecordInOrder(readRecord<5>(record), Version, pointsFit, s);
            }
        } else {
            const MaskStrokeRecord r = readRecord<Version>(record);
            applyRecord(r, s);
            if (screenSettings(s, n != 0) || !readerPasses<Version>(r, pointsFit)) {
                checkRecordInOrder(r, Version, pointsFit, s);
            }
        }
        const std::uint8_t* src = in.take(n * pointSize);
        if (n != 0) {
            readPoints<pointSize>(src, n, arena.attach(s.points, n));
        }
    }
    reader = in;
}

// Everything after the size checks: signature, version, strokes, trailer.
std::vector<Stroke> parseMask(const std::uint8_t* data, std::size_t size) {
    if (std::memcmp(data, kMaskMagic.data(), kMaskMagic.size()) != 0) {
        failContent("Invalid mask signature");
    }
    MaskReader in(data, size);
    in.take(kMaskMagic.size());
    const std::uint32_t version = in.u32();
    if (version < 1 || version > 5) {
        failContent("Unsupported mask version");
    }
    const std::uint32_t count = in.u32();
    if ((size - kMaskHeaderSize) / maskRecordSize(version) < count) {
        failContent("Impossible stroke count");
    }

    std::vector<Stroke> strokes;
    strokes.reserve(count);
    switch (version) {
        case 1:
            parseStrokes<1>(in, count, strokes);
            break;
        case 2:
            parseStrokes<2>(in, count, strokes);
            break;
        case 3:
            parseStrokes<3>(in, count, strokes);
            break;
        case 4:
            parseStrokes<4>(in, count, strokes);
            break;
        default:
            parseStrokes<5>(in, count, strokes);
    }
    if (in.remaining() != 0) {
        failContent("Trailing mask data");
    }
    return strokes;
}

// ---------------------------------------------------------------------------
// Writing

// Output of the writers: bytes, or two hex digits per byte.
//
// A byte sink holds the blob's final size from the start, uninitialised,
// and hands its bytes out in order (`take`), so that the writer stores into
// them straight away: every byte is written once.
class ByteSink {
  public:
    explicit ByteSink(std::size_t size) : bytes_(size) {}
    void append(const std::uint8_t* p, std::size_t n) { std::memcpy(take(n), p, n); }
    // The next n bytes.
    std::uint8_t* take(std::size_t n) noexcept {
        std::uint8_t* p = bytes_.data() + used_;
        used_ += n;
        return p;
    }
    MaskBlob finish() noexcept { return std::move(bytes_); }

  private:
    MaskBlob bytes_;
    std::size_t used_ = 0;
};

// Two lower-case digits per byte, high nibble first, as they lie in memory.
struct HexPairs {
    std::array<char, 512> digits{};
    constexpr HexPairs() {
        constexpr char kDigits[] = "0123456789abcdef";
        for (int b = 0; b < 256; ++b) {
            digits[2 * b] = kDigits[b >> 4];
            digits[2 * b + 1] = kDigits[b & 15];
        }
    }
};
constexpr HexPairs kHexPairs;

inline void hexBytes(const std::uint8_t* bytes, std::size_t n, char* out) noexcept {
    std::size_t i = 0;
#if defined(__SSE2__) || defined(_M_X64)
    // Sixteen bytes at a time: split the nibbles, interleave them high first
    // and map 0..15 to '0'..'9', 'a'..'f'.
    const __m128i lowNibble = _mm_set1_epi8(0x0f);
    const __m128i nine = _mm_set1_epi8(9);
    const __m128i zeroChar = _mm_set1_epi8('0');
    const __m128i letterGap = _mm_set1_epi8('a' - '0' - 10);
    const auto digits = [&](__m128i v) {
        return _mm_add_epi8(_mm_add_epi8(v, zeroChar),
                            _mm_and_si128(_mm_cmpgt_epi8(v, nine), letterGap));
    };
    for (; i + 16 <= n; i += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + i));
        const __m128i hi = _mm_and_si128(_mm_srli_epi16(v, 4), lowNibble);
        const __m128i lo = _mm_and_si128(v, lowNibble);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 2 * i),
                         digits(_mm_unpacklo_epi8(hi, lo)));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 2 * i + 16),
                         digits(_mm_unpackhi_epi8(hi, lo)));
    }
#endif
    for (; i < n; ++i) {
        std::memcpy(out + 2 * i, &kHexPairs.digits[2 * bytes[i]], 2);
    }
}

class HexSink {
  public:
    explicit HexSink(std::size_t bytes) {
        text_.reserve(kMaskTextHeaderSize + 2 * bytes);
        text_.append("BVM5:");
    }
    void append(const std::uint8_t* p, std::size_t n) {
        while (n != 0) {
            const std::size_t chunk = std::min(n, kChunk);
            hexBytes(p, chunk, buffer_);
            text_.append(buffer_, 2 * chunk);
            p += chunk;
            n -= chunk;
        }
    }
    std::string finish() noexcept { return std::move(text_); }

  private:
    static constexpr std::size_t kChunk = 4096;
    std::string text_;
    char buffer_[2 * kChunk];
};

// Copies a short run of bytes with a few vector moves, the last one over
// the end of the one before, where a call to memcpy would cost more than
// the copy.
inline void copyShort(std::uint8_t* to, const void* from, std::size_t n) noexcept {
    const auto* in = static_cast<const std::uint8_t*>(from);
    if (n >= 16) {
        for (std::size_t i = 0; i + 16 < n; i += 16) {
            std::memcpy(to + i, in + i, 16);
        }
        std::memcpy(to + n - 16, in + n - 16, 16);
    } else if (n >= 8) {
        std::memcpy(to, in, 8);
        std::memcpy(to + n - 8, in + n - 8, 8);
    } else {
        for (std::size_t i = 0; i < n; ++i) {
            to[i] = in[i];
        }
    }
}

// Writes a version-5 blob front to back into a sink that holds its final
// size from the start, so it never grows. A byte sink is written in place,
// straight through. For the hex sink, headers, records and short point runs
// are written with plain stores into a staging block that stays in the
// first-level cache and goes to the sink in one append when it is full; a
// long point run goes to the sink straight from the stroke. A stroke of
// short points thus costs a few stores, not appends of its own.
template <typename Sink>
class MaskWriter {
    static constexpr bool kSinkInPlace = requires(Sink & sink) { sink.take(std::size_t{1}); };

  public:
    explicit MaskWriter(std::size_t size) : sink_(size) {}

    void writeHeader(std::uint32_t count) {
        std::uint8_t* header = room(kMaskHeaderSize);
        std::memcpy(header, kMaskMagic.data(), kMaskMagic.size());
        writeU32LE(header + kMaskVersionOffset, kMaskVersion);
        writeU32LE(header + kMaskCountOffset, count);
    }

    // The 68-byte version-5 record of a stroke of `count` points. On a
    // little-endian machine most fields lie in a Stroke as they lie in the
    // record, in runs that are copied whole.
    void writeStroke(const Stroke& s, std::size_t count) {
        using R = MaskStrokeRecord;
        std::uint8_t* r = room(kMaskRecordSize);
        if constexpr (kStrokeRunsAreWireFormat) {
            const auto* b = reinterpret_cast<const unsigned char*>(&s);
            forEachStrokeRun([&](std::size_t at, std::size_t field, std::size_t n) {
                std::memcpy(r + at, b + field, n);
            });
            storeU32(r + R::kPointCount, static_cast<std::uint32_t>(count));
            storeU32(r + R::kEnabled, s.enabled ? 1u : 0u);
        } else {
            storeU32(r + R::kMode, static_cast<std::uint32_t>(s.mode));
            storeFloat(r + R::kSize, s.size);
            storeFloat(r + R::kHardness, s.hardness);
            storeFloat(r + R::kOpacity, s.opacity);
            storeFloat(r + R::kFlow, s.flow);
            storeFloat(r + R::kPixelAspect, s.pixelAspect);
            storeU32(r + R::kPointCount, static_cast<std::uint32_t>(count));
            storeU32(r + R::kLifetime, static_cast<std::uint32_t>(s.lifetime));
            const auto start = static_cast<std::uint64_t>(s.start);
            storeU32(r + R::kStart, static_cast<std::uint32_t>(start));
            storeU32(r + R::kStart + 4, static_cast<std::uint32_t>(start >> 32));
            storeU32(r + R::kTimeScale, s.timeScale);
            storeU32(r + R::kLength, s.length);
            storeU32(r + R::kEnabled, s.enabled ? 1u : 0u);
            storeU32(r + R::kId, static_cast<std::uint32_t>(s.id));
            storeU32(r + R::kId + 4, static_cast<std::uint32_t>(s.id >> 32));
            storeFloat(r + R::kColour, s.colour);
            storeU32(r + R::kPressureTarget, static_cast<std::uint32_t>(s.pressureTarget));
        }
    }

    // The points are copied and screened in one pass, into the blob itself
    // or, for a short run, into the staging block; check runs over a run
    // the screen caught, for the exact verdict and its message.
    template <typename Check>
    [[gnu::always_inline]] void writePoints(const Point* points, std::size_t n, Check check) {
        if constexpr (kSinkInPlace && kPointsAreWireFormat) {
            // Copied and screened in one pass, straight into the blob.
            std::uint8_t* out = room(n * kMaskPointSize);
            const bool flagged = n <= point_bits::kFixedRun
                                     ? copyAndScreenPoints(out, points, n)
                                     : copyAndScreenManyPoints(out, points, n);
            if (flagged) {
                check(points, n);
            }
            return;
        }
        if (n <= kStagedPoints) {
            if constexpr (kPointsAreWireFormat) {
                if (copyAndScreenPoints(room(n * kMaskPointSize), points, n)) {
                    check(points, n);
                }
            } else {
                stagePoints(points, n);
                check(points, n);
            }
            return;
        }
        for (std::size_t base = 0; base < n; base += kBlock) {
            const std::size_t count = std::min(kBlock, n - base);
            writeRawPoints(points + base, count);
            check(points + base, count);
        }
    }

    void writePoints(const Point* points, std::size_t n) {
        if (n <= kStagedPoints) {
            stagePoints(points, n);
        } else {
            writeRawPoints(points, n);
        }
    }

    void writeBytes(const std::uint8_t* bytes, std::size_t n) {
        if (kSinkInPlace || n <= kStage - used_) {
            std::memcpy(room(n), bytes, n);
            return;
        }
        flush();
        sink_.append(bytes, n);
    }

    auto finish() {
        flush();
        return sink_.finish();
    }

  private:
    static constexpr std::size_t kStage = 8192;
    static constexpr std::size_t kStagedPoints = kStage / 4 / kMaskPointSize;

    // The sink's own next n bytes when it is written in place; else n bytes
    // of the staging block (n <= kStage), passing what it holds on to the
    // sink first when they do not fit.
    std::uint8_t* room(std::size_t n) {
        if constexpr (kSinkInPlace) {
            return sink_.take(n);
        }
        if (kStage - used_ < n) {
            flush();
        }
        std::uint8_t* p = stage_ + used_;
        used_ += n;
        return p;
    }

    void flush() {
        if (used_ != 0) {
            sink_.append(stage_, used_);
            used_ = 0;
        }
    }

    // n points that fit into the staging block.
    void stagePoints(const Point* points, std::size_t n) {
        std::uint8_t* out = room(n * kMaskPointSize);
        if constexpr (kPointsAreWireFormat) {
            copyShort(out, points, n * kMaskPointSize);
        } else {
            for (std::size_t i = 0; i < n; ++i) {
                storeFloat(out + 12 * i, points[i].x);
                storeFloat(out + 12 * i + 4, points[i].y);
                storeFloat(out + 12 * i + 8, points[i].pressure);
            }
        }
    }

    // A long run: straight to the sink when the points are stored as they
    // lie in memory, else through the staging block.
    void writeRawPoints(const Point* points, std::size_t n) {
        if constexpr (kPointsAreWireFormat) {
            flush();
            sink_.append(reinterpret_cast<const std::uint8_t*>(points), n * kMaskPointSize);
        } else {
            for (std::size_t base = 0; base < n; base += kStagedPoints) {
                stagePoints(points + base, std::min(kStagedPoints, n - base));
            }
        }
    }

    Sink sink_;
    std::size_t used_ = 0;
    alignas(64) std::uint8_t stage_[kStage];
};

// Each stroke's storage record and points live in blocks of their own, so a
// pass over a list of many short strokes waits on memory once per stroke
// unless the blocks are asked for ahead: the plan asks for the storage
// records `2 * kAhead` strokes ahead, the write for the first lines of the
// points `kAhead / 2` ahead (a long run is read in order, which the
// processor follows by itself; a prefetch past a block's end is harmless).
// GCC finds such helpers free of effects and drops calls to them unless
// they are inlined first.
constexpr std::size_t kAhead = 16;

[[gnu::always_inline]] inline void prefetchStorage(const std::vector<Stroke>& strokes,
                                                   std::size_t i) noexcept {
    if (i < strokes.size()) {
        __builtin_prefetch(strokes[i].points.storage());
    }
}

// A stroke's points where the plan found them, so that the write does not
// read every storage record a second time.
struct PlannedRun {
    const Point* points;
    std::size_t count;
};

[[gnu::always_inline]] inline void prefetchPoints(const PlannedRun* runs, std::size_t count,
                                                  std::size_t i) noexcept {
    if (i < count) {
        // Offsets on the address, not the pointer: a stroke without a
        // storage has no points pointer, and no offset may be added to that.
        const auto at = reinterpret_cast<std::uintptr_t>(runs[i].points);
        __builtin_prefetch(reinterpret_cast<const void*>(at));
        __builtin_prefetch(reinterpret_cast<const void*>(at + 64));
        __builtin_prefetch(reinterpret_cast<const void*>(at + 128));
    }
}

// Validates a stroke list's settings and sizes it as version 5, stroke by
// stroke in order; the point checks are left to the write, which checks
// each block as it copies it. `skipPoints(stroke)` tells whether a stroke's
// points are known to be valid. A settings or size failure first runs the
// point checks that a stroke-by-stroke validation would have run before
// it, so the first failure reported is the same.
template <typename SkipPoints>
std::size_t planMaskInOrder(const std::vector<Stroke>& strokes, const SkipPoints& skipPoints) {
    const auto checkPointsBefore = [&](std::size_t end) {
        for (std::size_t i = 0; i < end; ++i) {
            if (!skipPoints(strokes[i])) {
                checkStrokePoints(strokes[i].points.data(), strokes[i].points.size());
            }
        }
    };
    std::size_t w = kMaskHeaderSize;
    for (std::size_t i = 0; i < strokes.size(); ++i) {
        const Stroke& s = strokes[i];
        try {
            s.validate(AbortCheck{}, false);
        } catch (const std::invalid_argument&) {
            checkPointsBefore(i);
            throw;
        }
        const std::size_t n = s.points.size();
        if (w > kLastRecordEnd || n > (kLastRecordEnd - w) / kMaskPointSize) {
            checkPointsBefore(i + 1);
            failLimit("Mask data exceeds 64 MiB");
        }
        w += kMaskRecordSize + kMaskPointSize * n;
    }
    return w;
}

// The same result, taken for every stroke at once: the sizes summed and the
// settings tested without a branch. Strokes fit under 64 MiB one by one
// exactly when all of them fit together, as the running size only grows.
// Only a list that fails goes through the checks in order, for the first
// failure. Each stroke's points go to `runs`, one entry a stroke. The list
// holds at most kMaskMaxStrokes strokes.
template <typename SkipPoints>
std::size_t planMask(const std::vector<Stroke>& strokes, const SkipPoints& skipPoints,
                     PlannedRun* runs) {
    // By groups of strokes: first the points' places and counts, a loop
    // short enough to keep many storage records on their way from memory at
    // once, then the screen of the same strokes, now in the first-level
    // cache.
    constexpr std::size_t kGroup = 64;
    std::size_t points = 0;
    bool flagged = false;
    for (std::size_t first = 0; first < strokes.size(); first += kGroup) {
        const std::size_t end = std::min(strokes.size(), first + kGroup);
        for (std::size_t i = first; i < end; ++i) {
            prefetchStorage(strokes, i + 2 * kAhead);
            const auto& stored = strokes[i].points;
            runs[i] = {stored.data(), stored.size()};
        }
        for (std::size_t i = first; i < end; ++i) {
            const std::size_t n = runs[i].count;
            // One stroke this long fails the limit alone; bounding each
            // keeps the sum from wrapping.
            points += std::min(n, kMaskMaxBytes);
            flagged |= screenSettings(strokes[i], n != 0);
        }
    }
    const std::size_t size =
        kMaskHeaderSize + kMaskRecordSize * strokes.size() + kMaskPointSize * points;
    if (!flagged && size <= kMaskMaxBytes) {
        return size;
    }
    return planMaskInOrder(strokes, skipPoints);
}

template <typename Sink, typename SkipPoints>
auto encodeMask(const std::vector<Stroke>& strokes, const SkipPoints& skipPoints) {
    const std::size_t count = strokes.size();
    if (count > kMaskMaxStrokes) {
        failLimit("Too many strokes");  // before the plan's table is asked for
    }
    const auto runs = std::make_unique_for_overwrite<PlannedRun[]>(count);
    MaskWriter<Sink> out(planMask(strokes, skipPoints, runs.get()));
    out.writeHeader(static_cast<std::uint32_t>(count));
    for (std::size_t i = 0; i < count; ++i) {
        prefetchPoints(runs.get(), count, i + kAhead / 2);
        const Stroke& s = strokes[i];
        const PlannedRun run = runs[i];
        out.writeStroke(s, run.count);
        if (skipPoints(s)) {
            out.writePoints(run.points, run.count);
        } else {
            out.writePoints(run.points, run.count, checkStrokePoints);
        }
    }
    return out.finish();
}

constexpr auto kCheckAllPoints = [](const Stroke&) { return false; };

// Tells whether a stroke's point storage is one of `previous`'s, asked for
// the strokes of a list in order. An edit keeps most strokes where they
// were, so the walk looks where the last stroke found leaves it and a few
// places either side; only a stroke found nowhere near sorts the storages
// of `previous`, once, and puts the walk where that stroke was found.
class SharedWithPrevious {
  public:
    explicit SharedWithPrevious(const std::vector<Stroke>& previous) noexcept
        : previous_(previous) {}

    bool operator()(const Stroke& s) const {
        if (s.points.empty()) {
            return false;
        }
        const void* storage = s.points.storage();
        const std::size_t n = previous_.size();
        const std::size_t last = std::min(n, next_ + kWindow);
        for (std::size_t k = next_; k < last; ++k) {
            if (previous_[k].points.storage() == storage) {
                next_ = k + 1;
                return true;
            }
        }
        for (std::size_t k = std::min(next_, n); k-- > (next_ > kWindow ? next_ - kWindow : 0);) {
            if (previous_[k].points.storage() == storage) {
                next_ = k + 1;
                return true;
            }
        }
        return findFar(storage);
    }

  private:
    static constexpr std::size_t kWindow = 8;
    using Place = std::pair<const void*, std::size_t>;

    bool findFar(const void* storage) const {
        if (!sorted_) {
            sorted_.emplace();
            sorted_->reserve(previous_.size());
            for (std::size_t k = 0; k < previous_.size(); ++k) {
                if (!previous_[k].points.empty()) {
                    sorted_->emplace_back(previous_[k].points.storage(), k);
                }
            }
            std::sort(sorted_->begin(), sorted_->end(), byStorage);
        }
        const auto it =
            std::lower_bound(sorted_->begin(), sorted_->end(), Place{storage, 0}, byStorage);
        if (it == sorted_->end() || it->first != storage) {
            return false;
        }
        next_ = it->second + 1;
        return true;
    }

    static bool byStorage(const Place& a, const Place& b) noexcept {
        return std::less<const void*>{}(a.first, b.first);
    }

    const std::vector<Stroke>& previous_;
    mutable std::size_t next_ = 0;
    mutable std::optional<std::vector<Place>> sorted_;
};

// ---------------------------------------------------------------------------
// Hex digits

// Digit values, or 0x80 for any other character, so one OR over a run
// tells whether it held a bad character.
struct HexValues {
    std::array<std::uint8_t, 256> value{};
    constexpr HexValues() {
        for (int c = 0; c < 256; ++c) {
            value[c] = 0x80;
        }
        for (int c = '0'; c <= '9'; ++c) {
            value[c] = static_cast<std::uint8_t>(c - '0');
        }
        for (int c = 'a'; c <= 'f'; ++c) {
            value[c] = static_cast<std::uint8_t>(c - 'a' + 10);
            value[c - 'a' + 'A'] = static_cast<std::uint8_t>(c - 'a' + 10);
        }
    }
};
constexpr HexValues kHexValues;

// Decodes n bytes from 2n digits; false when a character is not a digit.
bool unhexBytes(const char* text, std::size_t n, std::uint8_t* out) noexcept {
    std::size_t i = 0;
    unsigned bad = 0;
#if defined(__SSE2__) || defined(_M_X64)
    // Sixteen bytes from 32 digits at a time. Unsigned byte ranges are
    // tested as signed ones with the sign bit flipped.
    const __m128i flip = _mm_set1_epi8(static_cast<char>(0x80));
    const __m128i zeroChar = _mm_set1_epi8('0');
    const __m128i lowerA = _mm_set1_epi8('a');
    const __m128i caseBit = _mm_set1_epi8(0x20);
    const __m128i digitLimit = _mm_set1_epi8(static_cast<char>(0x80 + 10));
    const __m128i letterLimit = _mm_set1_epi8(static_cast<char>(0x80 + 6));
    const __m128i ten = _mm_set1_epi8(10);
    const __m128i lowByte = _mm_set1_epi16(0x00ff);
    __m128i invalid = _mm_setzero_si128();
    const auto values = [&](__m128i c) {
        const __m128i d = _mm_sub_epi8(c, zeroChar);
        const __m128i l = _mm_sub_epi8(_mm_or_si128(c, caseBit), lowerA);
        const __m128i isDigit = _mm_cmplt_epi8(_mm_xor_si128(d, flip), digitLimit);
        const __m128i isLetter = _mm_cmplt_epi8(_mm_xor_si128(l, flip), letterLimit);
        invalid = _mm_or_si128(invalid, _mm_andnot_si128(_mm_or_si128(isDigit, isLetter), flip));
        return _mm_or_si128(_mm_and_si128(isDigit, d),
                            _mm_and_si128(isLetter, _mm_add_epi8(l, ten)));
    };
    // Each 16-bit lane holds a high digit (low byte) and a low digit.
    const auto pairs = [&](__m128i v) {
        return _mm_or_si128(_mm_slli_epi16(_mm_and_si128(v, lowByte), 4), _mm_srli_epi16(v, 8));
    };
    for (; i + 16 <= n; i += 16) {
        const __m128i a = values(_mm_loadu_si128(reinterpret_cast<const __m128i*>(text + 2 * i)));
        const __m128i b =
            values(_mm_loadu_si128(reinterpret_cast<const __m128i*>(text + 2 * i + 16)));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_packus_epi16(pairs(a), pairs(b)));
    }
    bad = static_cast<unsigned>(_mm_movemask_epi8(invalid));
#endif
    for (; i < n; ++i) {
        const unsigned hi = kHexValues.value[static_cast<unsigned char>(text[2 * i])];
        const unsigned lo = kHexValues.value[static_cast<unsigned char>(text[2 * i + 1])];
        bad |= (hi | lo) & 0x80;
        out[i] = static_cast<std::uint8_t>(hi << 4 | lo);
    }
    return bad == 0;
}

}  // namespace

std::vector<Stroke> readMaskBinary(const std::uint8_t* data, std::size_t size) {
    if (data == nullptr || size < kMaskHeaderSize) {
        failContent("Missing or truncated mask header");
    }
    if (size > kMaskMaxBytes) {
        failLimit("Mask data exceeds 64 MiB");
    }
    return parseMask(data, size);
}

MaskBlob writeMaskBinary(const std::vector<Stroke>& strokes) {
    return encodeMask<ByteSink>(strokes, kCheckAllPoints);
}

MaskBlob writeMaskBinaryReusingValidated(const std::vector<Stroke>& strokes,
                                         const std::vector<Stroke>& previous) {
    if (strokes.size() > kMaskMaxStrokes) {
        failLimit("Too many strokes");
    }
    return encodeMask<ByteSink>(strokes, SharedWithPrevious(previous));
}

MaskBlob writeStrokeBinary(const Stroke& stroke) {
    stroke.validate(AbortCheck{}, false);
    const std::size_t n = stroke.points.size();
    if (n > kMaskMaxStrokePoints) {
        checkStrokePoints(stroke.points.data(), n);
        failLimit("Mask data exceeds 64 MiB");
    }
    MaskWriter<ByteSink> out(kMaskOneStrokePrefix + kMaskPointSize * n);
    out.writeHeader(1);
    out.writeStroke(stroke, n);
    out.writePoints(stroke.points.data(), n, checkStrokePoints);
    return out.finish();
}

MaskBlob appendStrokeBinary(const Stroke& stroke, const std::uint8_t* previous,
                            std::size_t previousSize, std::size_t reusedPoints) {
    const std::size_t k = reusedPoints;
    const bool reusable = [&] {
        if (k == 0 || previous == nullptr || previousSize < kMaskOneStrokePrefix ||
            previousSize > kMaskMaxBytes) {
            return false;
        }
        if (std::memcmp(previous, kMaskMagic.data(), kMaskMagic.size()) != 0 ||
            readU32LE(previous + kMaskVersionOffset) != kMaskVersion ||
            readU32LE(previous + kMaskCountOffset) != 1) {
            return false;
        }
        const std::size_t m = readU32LE(previous + kMaskHeaderSize + MaskStrokeRecord::kPointCount);
        return m <= kMaskMaxStrokePoints &&
               previousSize == kMaskOneStrokePrefix + kMaskPointSize * m && m >= k &&
               stroke.points.size() >= k;
    }();
    if (!reusable) {
        return writeStrokeBinary(stroke);
    }

    stroke.validate(AbortCheck{}, false);
    const std::size_t n = stroke.points.size();
    if (n > kMaskMaxStrokePoints) {
        failLimit("Mask data exceeds 64 MiB");
    }
    MaskWriter<ByteSink> out(kMaskOneStrokePrefix + kMaskPointSize * n);
    out.writeHeader(1);
    out.writeStroke(stroke, n);
    // The first k points as the previous blob holds them, unchecked.
    out.writeBytes(previous + kMaskOneStrokePrefix, kMaskPointSize * k);
    out.writePoints(stroke.points.data() + k, n - k, [](const Point* points, std::size_t count) {
        if (anyBadPoint(points, count)) {
            failContent("Invalid stroke point");
        }
    });
    return out.finish();
}

MaskBlob appendStrokeBinary(const Stroke& stroke, const MaskBlob& previous,
                            std::size_t reusedPoints) {
    return appendStrokeBinary(stroke, previous.data(), previous.size(), reusedPoints);
}

std::string writeMaskText(const std::vector<Stroke>& strokes) {
    return encodeMask<HexSink>(strokes, kCheckAllPoints);
}

std::vector<Stroke> readMaskText(const char* text, std::size_t length) {
    constexpr const char* kBadHeader = "Invalid mask text header or length";
    if (text == nullptr || length <= 4) {
        failContent(kBadHeader);
    }
    if (text[0] != 'B' || text[1] != 'V' || text[2] != 'M' || text[3] < '1' || text[3] > '5' ||
        text[4] != ':') {
        failContent(kBadHeader);
    }
    if (length % 2 == 0) {
        failContent(kBadHeader);
    }
    if (length > kMaskTextMaxLength + 1) {
        failLimit("Mask text exceeds limit");
    }
    const std::size_t size = (length - kMaskTextHeaderSize) / 2;
    MaskBlob bytes(size);
    if (!unhexBytes(text + kMaskTextHeaderSize, size, bytes.data())) {
        failContent("Invalid hexadecimal mask data");
    }
    if (size < kMaskHeaderSize) {
        failContent("Missing or truncated mask header");
    }
    return parseMask(bytes.data(), size);
}

int hexDigitValue(char c) {
    const std::uint8_t v = kHexValues.value[static_cast<unsigned char>(c)];
    if (v & 0x80) {
        failContent("Invalid hexadecimal mask data");
    }
    return v;
}

}  // namespace brenvallis
