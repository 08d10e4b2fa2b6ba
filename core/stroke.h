#pragma once

#include <cstdint>
#include <vector>

#include "core/point.h"
#include "core/render_abort.h"
#include "core/shared_point_buffer.h"

namespace brenvallis {

struct Bounds;  // core/dab_sampling.h

// The writable point vector of a stroke (SharedPointBuffer::mutablePoints).
using PointVector = SharedPointBuffer<Point>::Vector;

enum class PaintMode : std::int32_t {
    Erase = 0,    // paints the mask toward 0
    Restore = 1,  // paints the mask toward 1
    Invert = 2,   // flips the mask (m -> 1 - m) at its place in the stack; no points
};

enum class StrokeLifetime : std::int32_t {
    Constant = 0,  // visible at every time
    Single = 1,    // one layer frame: start <= t < start + length
    Range = 2,     // a run of frames:  start <= t < start + length
};

// The brush setting that a point's pen pressure scales.
enum class PressureTarget : std::int32_t {
    Size = 0,
    Hardness = 1,
    Opacity = 2,
    Flow = 3,
};

// One entry of the stroke stack. A value type; it enforces no ranges itself
// (validate() checks them wherever strokes enter or leave the byte form or a
// render). Enumerations may hold out-of-range values read from outside.
struct Stroke {
    PaintMode mode = PaintMode::Erase;
    float size = 40.0f;  // dab radius in layer pixels
    float hardness = 1.0f;
    float opacity = 1.0f;
    float flow = 1.0f;
    float pixelAspect = 1.0f;  // dabs are ellipses with x radius size / pixelAspect
    SharedPointBuffer<Point> points;
    StrokeLifetime lifetime = StrokeLifetime::Constant;
    bool enabled = true;     // beside the lifetime, in what would be padding
    std::int64_t start = 0;  // in units of 1 / timeScale seconds
    std::uint32_t timeScale = 1;
    std::uint32_t length = 1;
    std::uint64_t id = 0;  // 0 = not yet assigned
    float colour = -1.0f;  // grey level 0..1, or exactly -1 = by mode
    PressureTarget pressureTarget = PressureTarget::Size;

    // Throws std::invalid_argument with the first failed rule, or
    // RenderAborted when the check asks to stop while points are checked.
    void validate(const AbortCheck& abort, bool checkPoints) const;

    // The level 0..1 the stroke paints toward.
    float targetLevel() const;

    // Whether the stroke is visible at time t / scale, decided exactly.
    bool isVisibleAt(std::int64_t t, std::uint32_t scale) const;

    // Paints the same apart from the points: ignores id and the raw colour
    // (only the level it yields counts).
    bool sameSettings(const Stroke& other) const;

    bool equalsWithPoints(const Stroke& other, const AbortCheck& abort) const;

    // True when the dab spacing does not vary along the stroke.
    bool hasConstantSpacing() const;

    // The box of the dabs of the points from fromIndex on (core/dab_sampling.cpp).
    Bounds boundsFrom(std::uint64_t fromIndex, const AbortCheck& abort) const;
};

// Where a Document's strokes come from. The Documents that one maker (a
// render document cache entry) derives one from another form a lineage:
// each has its place in it, and says how many of its leading strokes are,
// storage for storage and setting for setting, those of each earlier
// Document of the lineage from a given place on. A raster cache that drew
// one of those Documents need not read those strokes again. A lineage is
// one chain: its maker derives each Document from the one before, and
// changes the strokes of a place only by making a new place.
struct DocumentLineage {
    std::uint64_t lineage = 0;   // unique in the process; 0 claims nothing
    std::uint64_t sequence = 0;  // the place in the lineage, from 1
    // Strokes [0, keptStrokes) are those of every Document of the lineage
    // from place keptSince to this one (keptSince <= sequence).
    std::uint64_t keptSince = 0;
    std::uint64_t keptStrokes = 0;

    // The first Document of a new lineage; no claim once the process has
    // used up the lineage numbers.
    static DocumentLineage start() noexcept;

    // The Document made from this one by leaving its strokes [0, untouched)
    // as they are; no claim after this one claimed nothing.
    DocumentLineage next(std::uint64_t untouched) const noexcept;
};

// A Document's lineage as its maker set it. A copied Document claims
// nothing: whoever holds the copy may change its strokes.
class LineageStamp {
  public:
    LineageStamp() noexcept = default;
    LineageStamp(const LineageStamp&) noexcept {}
    LineageStamp& operator=(const LineageStamp&) noexcept {
        value_ = {};
        return *this;
    }

    const DocumentLineage& get() const noexcept { return value_; }
    void set(const DocumentLineage& value) noexcept { value_ = value; }
    void clear() noexcept { value_ = {}; }

  private:
    DocumentLineage value_;
};

// The ordered stroke stack of one effect instance, bottom first. Held by
// shared_ptr and never changed once a second holder can see it.
struct Document {
    std::vector<Stroke> strokes;
    LineageStamp lineage;  // set by the maker of the strokes, or none
};

// An exact rational time whole + remainder / scale.
struct NormalizedTime {
    std::int64_t whole = 0;      // rounded toward minus infinity
    std::int64_t remainder = 0;  // 0 <= remainder < scale
    std::uint32_t scale = 1;
    bool overflow = false;  // later than every time that did not overflow

    bool less(const NormalizedTime& other) const noexcept;
};

// (value + offset) / scale, exactly; scale must be non-zero.
NormalizedTime normalizeTime(std::int64_t value, std::uint32_t scale,
                             std::uint32_t offset) noexcept;

// Throws std::invalid_argument with the message (every rule failure).
[[noreturn]] void failValidation(const char* message);

}  // namespace brenvallis
