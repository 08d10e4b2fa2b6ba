/*
 * Validates a stroke, works out how much of it the cache already covers, and walks the remaining
 * segments into dabs that can reach the raster. Whether to restart is settled first, because it
 * fixes the point the walk starts from and the running distance and dab index it starts with. Dabs
 * of the walk pass through emitDab, which counts them against the work limit, and the end dab is
 * judged last from the final running values. The cache is updated only after the last abort check,
 * and any exception resets it, so it does not keep a half-finished preparation.
 */
#include "gpu/stroke_preparation.h"

#include <cmath>
#include <cstring>
#include <stdexcept>

#include "core/dab_walk.h"

namespace brenvallis::gpu {

namespace {

// Dab positions stay exact in doubles below this.
constexpr double kMaxDabPosition = 1e14;

bool finite(double v) {
    return std::isfinite(v);
}

bool unitInterval(float v) {
    return std::isfinite(v) && v >= 0.0f && v <= 1.0f;
}

// The settings of src into dst, leaving dst's points as they are.
void assignSettings(Stroke& dst, const Stroke& src) {
    // The points are left to keepPoints. A new field belongs in sameStrokeSettings as well, or a
    // change to it would not restart the stroke.
    static_assert(sizeof(Stroke) == 72, "a new Stroke field must be copied here too");
    dst.mode = src.mode;
    dst.size = src.size;
    dst.hardness = src.hardness;
    dst.opacity = src.opacity;
    dst.flow = src.flow;
    dst.pixelAspect = src.pixelAspect;
    dst.lifetime = src.lifetime;
    dst.start = src.start;
    dst.timeScale = src.timeScale;
    dst.length = src.length;
    dst.enabled = src.enabled;
    dst.id = src.id;
    dst.colour = src.colour;
    dst.pressureTarget = src.pressureTarget;
}

// One preparation: the stroke against the cache, into the result.
class Preparation {
  public:
    Preparation(StrokeCache& cache, const Stroke& stroke, const RasterGeometry& geometry,
                const AbortCheck& abort, PreparedStroke& result)
        : cache_(cache), stroke_(stroke), geometry_(geometry), abort_(abort), out_(result) {}

    void run();

  private:
    void scanPoints(std::uint64_t cached);
    bool cachedPointsUnchanged(std::uint64_t cached) const;
    void walkSegments(std::uint64_t from);
    void walkSegment(const Point& p0, const Point& p1, double length, double before,
                     double positionBefore);
    void findEndDab();
    void keepPoints(std::uint64_t from);
    bool makeDab(double x, double y, double pressure, Dab& dab) const;
    void emitDab(double x, double y, double pressure);
    void countDabWork(std::int64_t units) const;

    // These refer to the caller's objects; prepareStroke makes the instance as a temporary, used
    // for a single run.
    StrokeCache& cache_;
    const Stroke& stroke_;
    const RasterGeometry& geometry_;
    const AbortCheck& abort_;
    PreparedStroke& out_;
    DabSpacing spacing_;
    DabReachBox bounds_{};  // the raster's pixel centres
    bool drawable_ = false;
    bool anyPressure_ = false;
    double distance_ = 0.0;  // running distance along the stroke
    // Advances only while the spacing is not constant; otherwise it keeps the value it started
    // with.
    double position_ = 0.0;  // running dab index (pressure-scaled spacing)
    std::int64_t work_ = 0;  // dab positions examined
};

void Preparation::run() {
    checkAbort(abort_);
    validateStroke(stroke_, geometry_);
    const std::uint64_t n = stroke_.points.size();
    if (n > static_cast<std::uint64_t>(cache_.pointLimit)) {
        throw std::length_error("GPU stroke exceeds point limit");
    }
    out_.visible = stroke_.isVisibleAt(geometry_.timeValue, geometry_.timeScale);
    out_.pointCount = n;
    out_.dabs.clear();
    out_.hasEndDab = false;
    out_.endDab = Dab{};

    const std::uint64_t cached = cache_.stroke.points.size();
    // A stroke with fewer points than the cache cannot be a continuation. A change of visibility
    // restarts as well: while the stroke was invisible the walk made no dabs, so resuming would
    // leave out the earlier ones.
    out_.restart =
        !(cache_.valid && sameStrokeSettings(stroke_, cache_.stroke) &&
          geometry_.sameRaster(cache_.geometry) && out_.visible == cache_.visible && n >= cached);
    // Points in storage shared with the cache have been scanned before, so their flags are taken
    // over and no point is read.
    if (!out_.restart && stroke_.points.sharesStorageWith(cache_.stroke.points)) {
        out_.constantSpacing = cache_.constantSpacing;
        anyPressure_ = cache_.anyPressure;
    } else {
        scanPoints(cached);
    }
    // New points can change the spacing kind: with pressure driving size, points at pressure 1 are
    // evenly spaced until one arrives at 0.5. The running dab index was not advanced until then,
    // so the walk has to begin again. This must come before from and the running values are
    // chosen.
    if (out_.constantSpacing != cache_.constantSpacing) {
        out_.restart = true;
    }

    // Dabs sit a quarter of the brush size apart: size 20 gives a base spacing of 5.
    spacing_ = DabSpacing{0.25 * double(stroke_.size), out_.constantSpacing,
                          stroke_.pressureTarget == PressureTarget::Size};
    const RasterGeometry& g = geometry_;
    // The box runs between the centres of the outermost pixels: origin 0, pixel width 1 and width
    // 100 give 0.5 to 99.5.
    bounds_ = DabReachBox{g.originX + 0.5 * g.pixelWidth, g.originY + 0.5 * g.pixelHeight,
                          g.originX + (double(g.width) - 0.5) * g.pixelWidth,
                          g.originY + (double(g.height) - 0.5) * g.pixelHeight};
    // A stroke that fails this test still has its points checked and its running values advanced;
    // it only yields no dabs.
    drawable_ = out_.visible && stroke_.mode != PaintMode::Invert && stroke_.opacity > 0.0f &&
                stroke_.flow > 0.0f && g.width > 0 && g.height > 0;
    // The number of points already walked; the running values below belong to the last of them.
    const std::uint64_t from = out_.restart ? 0 : cached;
    distance_ = out_.restart ? 0.0 : cache_.cumulativeDistance;
    position_ = out_.restart ? 0.0 : cache_.cumulativeDabPosition;
    // The first point ends no segment, so its dab is made here. from is also 0 without a restart
    // when the cached stroke had no points yet, and then this dab is still due.
    if (from == 0 && n > 0 && drawable_) {
        const Point& first = stroke_.points[0];
        emitDab(first.x, first.y, first.pressure);
    }
    walkSegments(from);
    findEndDab();
    // The last chance to stop before the cache changes; from here on the points, settings and
    // running values must all move to the new stroke together.
    checkAbort(abort_);
    keepPoints(from);
    assignSettings(cache_.stroke, stroke_);
    cache_.geometry = geometry_;
    cache_.cumulativeDistance = distance_;
    cache_.cumulativeDabPosition = position_;
    cache_.valid = true;
    cache_.visible = out_.visible;
    cache_.constantSpacing = out_.constantSpacing;
    cache_.anyPressure = anyPressure_;
}

// Compares the points the cache also holds (the first difference restarts)
// and validates every other one; finds the spacing kind and whether any
// point has pressure.
void Preparation::scanPoints(std::uint64_t cached) {
    const Point* pts = stroke_.points.data();
    const Point* old = cache_.stroke.points.data();
    const std::uint64_t n = stroke_.points.size();
    const bool pressureIsSize = stroke_.pressureTarget == PressureTarget::Size;
    bool constant = true, any = false;
    std::uint64_t i = 0;
    // When the bytes differ the loop starts at 0 and compares by value, so points that differ only
    // as 0.0 and -0.0 do not force a restart.
    if (!out_.restart && cachedPointsUnchanged(cached)) {
        // The cache's flags describe exactly these points.
        constant = cache_.constantSpacing;
        any = cache_.anyPressure;
        i = cached;
    }
    for (; i < n; ++i) {
        if (i % 1024 == 0) {
            checkAbort(abort_);
        }
        const Point& p = pts[i];
        // Once restart is set, known stays false, so every later point is validated. The earlier
        // ones equal cached points, which were validated when they were first scanned.
        const bool known = !out_.restart && i < cached && p.x == old[i].x && p.y == old[i].y &&
                           p.pressure == old[i].pressure;
        if (!known) {
            if (i < cached) {
                out_.restart = true;
            }
            validateStrokePoint(p);
        }
        // With pressure driving size, spacing is constant only if every pressure is exactly 1:
        // pressures 1, 1, 0.5 make it variable.
        constant = constant && (!pressureIsSize || p.pressure == 1.0f);
        any = any || p.pressure > 0.0f;
    }
    out_.constantSpacing = constant;
    anyPressure_ = any;
}

// Whether the stroke still starts with the cached points, byte for byte (the
// common case of a stroke that only grew): the cached points were all
// finite, so equal bytes are equal values.
bool Preparation::cachedPointsUnchanged(std::uint64_t cached) const {
    const Point* pts = stroke_.points.data();
    const Point* old = cache_.stroke.points.data();
    // Blocks keep the abort check regular: 2500 points are compared as 1024, 1024 and 452. The
    // caller asks only while restart is false, which implies the stroke has at least cached
    // points, so the reads stay inside both arrays.
    for (std::uint64_t i = 0; i < cached; i += 1024) {
        checkAbort(abort_);
        const std::uint64_t block = cached - i < 1024 ? cached - i : 1024;
        if (std::memcmp(pts + i, old + i, block * sizeof(Point)) != 0) {
            return false;
        }
    }
    return true;
}

void Preparation::walkSegments(std::uint64_t from) {
    const Point* pts = stroke_.points.data();
    const std::uint64_t n = stroke_.points.size();
    const double aspect = stroke_.pixelAspect;
    // Segment j joins points j - 1 and j. With 5 points cached the walk resumes at j = 5, the
    // segment from the last cached point to the first new one; from 0 or 1 it begins with the
    // first segment.
    for (std::uint64_t j = from > 1 ? from : 1; j < n; ++j) {
        if (j % 256 == 0) {
            checkAbort(abort_);
        }
        const Point& p0 = pts[j - 1];
        const Point& p1 = pts[j];
        const double dx = double(p1.x) - double(p0.x);
        const double dy = double(p1.y) - double(p0.y);
        // Only the x distance is scaled by the aspect: dx 3, dy 8 and aspect 2 give hypot(6, 8) =
        // 10.
        const double length = std::hypot(aspect * dx, dy);
        const double before = distance_;
        const double positionBefore = position_;
        distance_ = before + length;
        if (!spacing_.constant) {
            // The spacing at each end is the base spacing times the pressure there, so base 5 at
            // pressure 0.5 gives 2.5; the index grows by the dabs that fit between the two.
            position_ = positionBefore +
                        length * dabCountOverSegment(double(p0.pressure) * spacing_.spacing,
                                                     double(p1.pressure) * spacing_.spacing, 1.0);
        }
        // Comes after the running values have moved, so the cache receives them for an undrawable
        // stroke too.
        if (!drawable_) {
            continue;
        }
        const double position = spacing_.constant ? distance_ / spacing_.spacing : position_;
        // The range matters only where dabs can appear: if every pressure is zero none is made, so
        // the index is not checked.
        if (anyPressure_ && (!finite(position) || position > kMaxDabPosition)) {
            throw std::length_error("Stroke exceeds precise GPU dab-sampling range");
        }
        walkSegment(p0, p1, length, before, positionBefore);
    }
}

// The dabs of one segment that can reach the raster, after its running
// values have moved on.
void Preparation::walkSegment(const Point& p0, const Point& p1, double length, double before,
                              double positionBefore) {
    DabSegment s;
    s.x0 = p0.x;
    s.y0 = p0.y;
    s.dx = double(p1.x) - s.x0;
    s.dy = double(p1.y) - s.y0;
    s.pressure0 = p0.pressure;
    s.pressure1 = p1.pressure;
    s.length = length;
    // Two points at one place leave no distance to space dabs over. A change of pressure there
    // gives a single dab with the new pressure, and an exact repeat gives none.
    if (length == 0.0) {
        if (p0.pressure != p1.pressure) {
            emitDab(p1.x, p1.y, p1.pressure);
        }
        return;
    }
    // Pressure along the segment does not exceed the larger end value, so its radius is the widest
    // reach and clipping with it loses no dab that could touch the raster. Zero at both ends
    // yields no dabs.
    const float pmax = p0.pressure > p1.pressure ? p0.pressure : p1.pressure;
    if (pmax == 0.0f) {
        return;
    }
    const double r = dabRadius(stroke_.size, spacing_.pressureIsSize, pmax);
    double tmin = 0.0, tmax = 1.0;
    // The radius is in scaled units, so in x it is divided by the aspect: radius 10 at aspect 2
    // reaches 5 to each side.
    if (!clipSegmentToReach(s, bounds_, r / double(stroke_.pixelAspect), r, tmin, tmax)) {
        return;
    }
    // Both ends use the unit of the spacing kind, distance when constant and dab index otherwise.
    // The members already hold the values at the segment's end, which is why the earlier ones are
    // passed in.
    s.before = spacing_.constant ? before : positionBefore;
    s.after = spacing_.constant ? distance_ : position_;
    // As the CPU walk takes them: a dab on the edge of the raster's reach is
    // kept, and one taken beyond it is dropped by makeDab.
    const DabIndexRange range = reachableDabIndices(s, spacing_, tmin, tmax);
    // Both ends of the range are included, so 3 to 7 is 5 dabs; last below first means there are
    // none.
    if (range.last >= range.first) {
        countDabWork(static_cast<std::int64_t>(range.last - range.first + 1.0));
    }
    forEachDabInRange(s, spacing_, range,
                      [this](double x, double y, double pressure) { emitDab(x, y, pressure); });
}

// Refuses a segment whose dabs would pass the limit before any is made.
void Preparation::countDabWork(std::int64_t units) const {
    // Compared by subtraction, so a huge count cannot overflow a sum. With a limit of 1000000 and
    // 999990 used, 10 units pass and 11 are refused. work_ is left alone here, as emitDab counts
    // each dab itself.
    if (units > cache_.dabWorkLimit - work_) {
        throw std::length_error("GPU stroke exceeds dab work limit");
    }
}

bool Preparation::makeDab(double x, double y, double pressure, Dab& dab) const {
    // Written as a negation so that a NaN pressure is turned away along with zero.
    if (!drawable_ || !(pressure > 0.0)) {
        return false;
    }
    const double r = dabRadius(stroke_.size, spacing_.pressureIsSize, pressure);
    const double rx = r / double(stroke_.pixelAspect);
    // Tests the dab's bounding box, and touching counts as reaching: with maxX 99.5 and rx 3, a
    // dab at x 102.5 is kept and one at 102.6 is dropped.
    if (bounds_.minX > x + rx || x - rx > bounds_.maxX || bounds_.minY > y + r ||
        y - r > bounds_.maxY) {
        return false;
    }
    dab = Dab{x, y, r, pressure};
    return true;
}

void Preparation::emitDab(double x, double y, double pressure) {
    if (work_ % 256 == 0) {
        checkAbort(abort_);
    }
    // Counted before makeDab decides, so positions that yield no dab use up the limit too and the
    // time spent is bounded as well as the list.
    if (++work_ > cache_.dabWorkLimit) {
        throw std::length_error("GPU stroke exceeds dab work limit");
    }
    Dab dab;
    if (makeDab(x, y, pressure, dab)) {
        out_.dabs.push_back(dab);
    }
}

// A closing dab at the last point unless the stroke ends on a whole number
// of spacings (or dab counts).
void Preparation::findEndDab() {
    const std::uint64_t n = stroke_.points.size();
    if (n == 0) {
        return;
    }
    // Needs the totals walkSegments leaves behind, in the unit of the spacing kind. At constant
    // spacing 5, a stroke of length 12 gets a closing dab at 12, while one of length 10 ends on a
    // regular dab and gets none.
    const double pos = spacing_.constant ? distance_ : position_;
    const double unit = spacing_.constant ? spacing_.spacing : 1.0;
    if (!hasClosingDab(pos, unit)) {
        return;
    }
    const Point& last = stroke_.points[n - 1];
    // Stays false when the last point has no pressure or lies out of the raster's reach.
    out_.hasEndDab = makeDab(last.x, last.y, last.pressure, out_.endDab);
}

// A storage that copying would duplicate (a marked one) is followed in the
// cache's own copy; any other is simply shared.
void Preparation::keepPoints(std::uint64_t from) {
    auto& kept = cache_.stroke.points;
    if (!stroke_.points.mutableMarked()) {
        kept = stroke_.points;
        return;
    }
    // Starting over needs an empty buffer. It is cleared in place only when the cache is the sole
    // holder; otherwise a new one is taken, so other holders keep their points.
    if (from == 0) {
        if (kept.mutableMarked() && kept.useCount() == 1) {
            kept.mutablePoints(false).clear();
        } else {
            kept = SharedPointBuffer<Point>();
        }
    }
    const auto& src = stroke_.points.points();
    auto& dst = kept.mutablePoints(false);
    // Only points not yet held are appended: with 5 kept and 8 in the stroke, those at index 5, 6
    // and 7 are copied.
    dst.insert(dst.end(), src.begin() + static_cast<std::ptrdiff_t>(from), src.end());
}

}  // namespace

void validateStroke(const Stroke& stroke, const RasterGeometry& g) {
    // The cast makes a negative value large, so one comparison bounds both ends.
    if (static_cast<std::uint32_t>(stroke.pressureTarget) > 3u) {
        throw std::invalid_argument("Invalid GPU pressure target");
    }
    (void)stroke.targetLevel();
    (void)stroke.isVisibleAt(g.timeValue, g.timeScale);
    // Size and aspect must be above zero because the walk divides by the spacing, a quarter of the
    // size, and by the aspect. An invert stroke may not carry points.
    const bool brush = std::isfinite(stroke.size) && stroke.size > 0.0f &&
                       std::isfinite(stroke.pixelAspect) && stroke.pixelAspect > 0.0f &&
                       unitInterval(stroke.hardness) && unitInterval(stroke.opacity) &&
                       unitInterval(stroke.flow) &&
                       !(stroke.mode == PaintMode::Invert && !stroke.points.empty());
    if (!brush) {
        throw std::invalid_argument("Invalid GPU brush settings");
    }
    // A width or height of zero is accepted and simply makes the stroke undrawable. The far edges
    // are tested too, since finite factors can still overflow to infinity.
    const bool raster = g.width >= 0 && g.height >= 0 && finite(g.originX) && finite(g.originY) &&
                        finite(g.pixelWidth) && g.pixelWidth > 0.0 && finite(g.pixelHeight) &&
                        g.pixelHeight > 0.0 && finite(g.originX + g.width * g.pixelWidth) &&
                        finite(g.originY + g.height * g.pixelHeight);
    if (!raster) {
        throw std::invalid_argument("Invalid GPU raster geometry");
    }
}

void validateStrokePoint(const Point& p) {
    if (!std::isfinite(p.x) || !std::isfinite(p.y) || !unitInterval(p.pressure)) {
        throw std::invalid_argument("Invalid GPU stroke point");
    }
}

bool sameStrokeSettings(const Stroke& a, const Stroke& b) {
    return a.mode == b.mode && a.size == b.size && a.hardness == b.hardness &&
           a.opacity == b.opacity && a.flow == b.flow && a.pixelAspect == b.pixelAspect &&
           a.lifetime == b.lifetime && a.start == b.start && a.timeScale == b.timeScale &&
           a.length == b.length && a.enabled == b.enabled && a.id == b.id && a.colour == b.colour &&
           a.pressureTarget == b.pressureTarget;
}

void prepareStroke(StrokeCache& cache, const Stroke& stroke, const RasterGeometry& geometry,
                   const AbortCheck& abort, PreparedStroke& result) {
    try {
        Preparation(cache, stroke, geometry, abort, result).run();
    } catch (...) {
        // An allocation in keepPoints can fail after the cached points were emptied but before the
        // running values follow; the reset keeps the next call from resuming on such a mix.
        cache.reset();
        throw;
    }
}

PreparedStroke prepareStroke(StrokeCache& cache, const Stroke& stroke,
                             const RasterGeometry& geometry, const AbortCheck& abort) {
    PreparedStroke result;
    prepareStroke(cache, stroke, geometry, abort, result);
    return result;
}

}  // namespace brenvallis::gpu
