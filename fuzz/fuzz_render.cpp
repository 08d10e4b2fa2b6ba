// Bytes -> a decoded mask -> a sequence of edits, each followed by a render
// of a small raster through one long-lived raster cache and through a fresh
// one. After every call the two must agree: the same planes bit for bit, or
// the same failure. Layout of an input:
//   byte 0      raster width - 1 (mod 64)
//   byte 1      raster height - 1 (mod 64)
//   byte 2      placement: bits 0-1 origin, bits 2-3 pixel size
//   byte 3      n, the number of edit bytes (mod 32)
//   n bytes     edits (low 3 bits: what; the rest: which and how far)
//   the rest    a mask blob in the binary format, any version

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "core/mask_format.h"
#include "core/raster.h"
#include "core/render_abort.h"
#include "fuzz/mask_fuzz_support.h"

namespace {

using namespace brenvallis;
using fuzz::require;

// Keeps one input's work small, so that a short run covers many inputs:
// brushes from the smallest a user paints (radius 0.5) to 256 pixels, pixel
// aspects of 1/8 to 8 (a wide aspect narrows the dabs), and no pressure so
// light that a Size-scaled dab shrinks below radius 0.5. Each of these would
// spend seconds on millions of dabs, up to the engine's per-tile limit.
bool smallEnough(const std::vector<Stroke>& strokes) {
    if (strokes.size() > 48)
        return false;
    std::size_t points = 0;
    for (const Stroke& s : strokes) {
        points += s.points.size();
        if (!(s.size >= 0.5f && s.size <= 256.0f) ||
            !(s.pixelAspect >= 0.125f && s.pixelAspect <= 8.0f))
            return false;
        const float lightest = s.pressureTarget == PressureTarget::Size ? 0.5f / s.size : 0.0f;
        for (const Point& p : s.points) {
            if (!(p.x >= -65536.0f && p.x <= 65536.0f && p.y >= -65536.0f && p.y <= 65536.0f))
                return false;
            if (p.pressure > 0.0f && p.pressure < lightest)
                return false;
        }
    }
    return points <= 4096;
}

bool samePlane(const std::vector<float>& a, const std::vector<float>& b) {
    return a.size() == b.size() &&
           (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0);
}

struct Outcome {
    bool ok = false;
    std::string failure;  // the exception's text when !ok
    std::vector<float> planeA, planeB;
};

Outcome render(std::unique_ptr<RasterCache>& holder, const std::vector<Stroke>& strokes,
               const RasterGeometry& g, const AbortCheck& abort = AbortCheck()) {
    Outcome o;
    try {
        const RasterPlanes planes = renderMaskRaster(holder, strokes, g, abort);
        o.ok = true;
        o.planeA = planes.planeA;
        o.planeB = planes.planeB;
    } catch (const std::bad_alloc&) {
        throw;
    } catch (const std::exception& e) {
        o.failure = e.what();
    }
    return o;
}

void edit(std::uint8_t op, std::vector<Stroke>& strokes, RasterGeometry& g) {
    const std::uint8_t what = op & 7;
    const unsigned arg = op >> 3;  // 0..31
    const std::size_t n = strokes.size();
    switch (what) {
        case 1:  // the painting case: the top stroke grows by one point
            if (n > 0 && strokes.back().mode != PaintMode::Invert) {
                Point p = strokes.back().points.empty() ? Point{} : strokes.back().points.back();
                p.x += static_cast<float>(arg & 3) * 3.0f - 4.0f;
                p.y += static_cast<float>((arg >> 2) & 7) - 3.0f;
                strokes.back().points.pushBack(p);
            }
            break;
        case 2:
            if (n > 0)
                strokes.pop_back();
            break;
        case 3:
            if (n > 0)
                strokes.push_back(strokes[arg % n]);
            break;
        case 4:
            if (n > 0)
                strokes[arg % n].enabled = !strokes[arg % n].enabled;
            break;
        case 5:
            g.timeValue = arg;
            break;
        case 6:
            g.originX += static_cast<double>(arg & 3) - 1.5;
            g.pixelWidth = g.pixelHeight = (arg & 4) != 0 ? 0.5 : 1.0;
            break;
        case 7:
            if (n > 0)
                strokes.back().points.resize(strokes.back().points.size() / 2);
            break;
        default:
            break;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 4)
        return 0;
    RasterGeometry g;
    g.width = 1 + data[0] % 64;
    g.height = 1 + data[1] % 64;
    g.originX = (data[2] & 1) != 0 ? -7.25 : 0.0;
    g.originY = (data[2] & 2) != 0 ? 5.5 : 0.0;
    g.pixelWidth = g.pixelHeight = (data[2] & 4) != 0 ? 2.0 : (data[2] & 8) != 0 ? 0.75 : 1.0;
    g.timeScale = 24;
    const std::size_t edits = std::min<std::size_t>(data[3] % 32, size - 4);
    const std::uint8_t* ops = data + 4;
    std::vector<Stroke> strokes;
    try {
        strokes = readMaskBinary(ops + edits, size - 4 - edits);
    } catch (const std::exception&) {
        return 0;
    }
    if (!smallEnough(strokes))
        return 0;

    std::unique_ptr<RasterCache> live;
    for (std::size_t k = 0; k <= edits; ++k) {
        if (k > 0) {
            edit(ops[k - 1], strokes, g);
            // An abort part-way leaves the long-lived cache invalid but usable.
            if (ops[k - 1] == 0xF8) {
                int calls = 0;
                render(live, strokes, g, [&] { return ++calls >= 2; });
            }
        }
        const Outcome got = render(live, strokes, g);
        std::unique_ptr<RasterCache> freshHolder;
        const Outcome want = render(freshHolder, strokes, g);
        require(got.ok == want.ok && got.failure == want.failure);
        require(samePlane(got.planeA, want.planeA) && samePlane(got.planeB, want.planeB));
        require(!got.ok || live->valid);
    }
    return 0;
}
