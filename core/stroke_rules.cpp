/*
 * Checks strokes against their rules, decides when they are visible and compares them. A broken
 * rule ends in failValidation, which throws. The mode, colour and interval checks are shared:
 * targetLevel and isVisibleAt run them again, so they need no earlier validate but can throw, and
 * so can sameSettings through targetLevel. Times stay in integers: normalizeTime splits one into
 * whole seconds and a fraction, and less orders two of them without rounding.
 */
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <stdexcept>

#include "core/point_checks.h"
#include "core/stroke.h"

namespace brenvallis {

namespace {

constexpr std::size_t kAbortStride = 1024;

bool nonFinite(float v) noexcept {
    std::uint32_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    return point_bits::nonFinite(bits);
}

bool unitRange(float v) noexcept {
    return !nonFinite(v) && v >= 0.0f && v <= 1.0f;
}

bool positive(float v) noexcept {
    return !nonFinite(v) && v > 0.0f;
}

void checkModeAndColour(const Stroke& s) {
    // The unsigned cast turns a negative mode into a huge value (-1 becomes 4294967295), so one
    // comparison rejects both ends.
    if (static_cast<std::uint32_t>(s.mode) >= 3) {
        failValidation("Unknown paint mode");
    }
    if (nonFinite(s.colour)) {
        failValidation("Invalid stroke value");
    }
    if (s.colour != -1.0f && (s.colour < 0.0f || s.colour > 1.0f)) {
        failValidation("Invalid stroke value");
    }
}

void checkInterval(const Stroke& s) {
    if (static_cast<std::uint32_t>(s.lifetime) >= 3) {
        failValidation("Unknown stroke duration");
    }
    // A zero timeScale would make normalizeTime divide by zero; a zero length would make the
    // half-open interval empty.
    if (s.timeScale == 0 || s.length == 0) {
        failValidation("Invalid stroke frame interval");
    }
}

}  // namespace

void failValidation(const char* message) {
    throw std::invalid_argument(message);
}

void Stroke::validate(const AbortCheck& abort, bool checkPoints) const {
    checkModeAndColour(*this);
    if (static_cast<std::uint32_t>(pressureTarget) > 3) {
        failValidation("Unknown pressure target");
    }
    checkInterval(*this);
    if (!positive(size) || !positive(pixelAspect)) {
        failValidation("Invalid brush settings");
    }
    if (!unitRange(hardness) || !unitRange(opacity) || !unitRange(flow)) {
        failValidation("Invalid brush settings");
    }
    if (mode == PaintMode::Invert && !points.empty()) {
        failValidation("Invert cannot have points");
    }
    if (!checkPoints) {
        return;
    }
    const Point* pts = points.data();
    const std::size_t n = points.size();
    // The abort check runs before each chunk: 2500 points are checked as 1024, 1024 and 452. A
    // stroke without points never reaches it.
    for (std::size_t base = 0; base < n; base += kAbortStride) {
        checkAbort(abort);
        checkStrokePoints(pts + base, std::min(kAbortStride, n - base));
    }
}

float Stroke::targetLevel() const {
    checkModeAndColour(*this);
    if (mode == PaintMode::Invert) {
        return 0.0f;
    }
    if (colour != -1.0f) {
        return colour;
    }
    return mode == PaintMode::Restore ? 1.0f : 0.0f;
}

NormalizedTime normalizeTime(std::int64_t value, std::uint32_t scale,
                             std::uint32_t offset) noexcept {
    const std::int64_t s = scale;
    std::int64_t whole = value / s;
    std::int64_t remainder = value % s;
    // Division truncates toward zero, so negative times are moved down to keep the remainder in
    // range: -1 / 4 gives 0 and -1, corrected to -1 and 3.
    if (remainder < 0) {
        whole -= 1;
        remainder += s;
    }
    // The offset joins the remainder, not the value, whose sum could overflow. For (7 + 2) / 4:
    // whole 1, remainder 3, r = 5, carry 1, giving 2 and 1/4.
    const std::int64_t r = remainder + static_cast<std::int64_t>(offset);
    const std::int64_t carry = r / s;
    NormalizedTime t;
    t.remainder = r % s;
    t.scale = scale;
    if (whole > std::numeric_limits<std::int64_t>::max() - carry) {
        t.overflow = true;
        t.whole = whole;
    } else {
        t.whole = whole + carry;
    }
    return t;
}

bool NormalizedTime::less(const NormalizedTime& other) const noexcept {
    if (overflow != other.overflow) {
        return other.overflow;
    }
    if (whole != other.whole) {
        return whole < other.whole;
    }
    // Cross-multiplying compares the fractions exactly: 1/3 < 1/2 because 1 * 2 < 1 * 3. Both
    // factors are below 2^32, so the unsigned products cannot overflow.
    return static_cast<std::uint64_t>(remainder) * other.scale <
           static_cast<std::uint64_t>(other.remainder) * scale;
}

bool Stroke::isVisibleAt(std::int64_t t, std::uint32_t scale) const {
    checkInterval(*this);
    if (scale == 0) {
        failValidation("Invalid visibility time scale");
    }
    if (!enabled) {
        return false;
    }
    if (lifetime == StrokeLifetime::Constant) {
        return true;
    }
    const NormalizedTime now = normalizeTime(t, scale, 0);
    const NormalizedTime first = normalizeTime(start, timeScale, 0);
    const NormalizedTime end = normalizeTime(start, timeScale, length);
    // The end is excluded. With start 10, length 2 and timeScale 25, time 2/5 equals 10/25 and is
    // visible, while 12/25 is not.
    return !now.less(first) && now.less(end);
}

bool Stroke::sameSettings(const Stroke& other) const {
    return mode == other.mode && size == other.size && hardness == other.hardness &&
           opacity == other.opacity && flow == other.flow && pixelAspect == other.pixelAspect &&
           lifetime == other.lifetime && start == other.start && timeScale == other.timeScale &&
           length == other.length && enabled == other.enabled &&
           targetLevel() == other.targetLevel() && pressureTarget == other.pressureTarget;
}

bool Stroke::equalsWithPoints(const Stroke& other, const AbortCheck& abort) const {
    if (!sameSettings(other)) {
        return false;
    }
    const std::size_t n = points.size();
    if (n != other.points.size()) {
        return false;
    }
    // With equal counts, shared storage settles equality without reading points or checking for an
    // abort.
    if (points.sharesStorageWith(other.points)) {
        return true;
    }
    const Point* a = points.data();
    const Point* b = other.points.data();
    for (std::size_t i = 0; i < n; ++i) {
        if (i % kAbortStride == 0) {
            checkAbort(abort);
        }
        if (!(a[i].x == b[i].x) || !(a[i].y == b[i].y) || !(a[i].pressure == b[i].pressure)) {
            return false;
        }
    }
    return true;
}

bool Stroke::hasConstantSpacing() const {
    // Pressure on another setting leaves the dab radius alone. For Size, every pressure must be
    // exactly 1; a stroke without points passes.
    if (pressureTarget != PressureTarget::Size) {
        return true;
    }
    for (const Point& p : points) {
        if (!(p.pressure == 1.0f)) {
            return false;
        }
    }
    return true;
}

}  // namespace brenvallis
