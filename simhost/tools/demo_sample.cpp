/*
 * Generates the demo's input by formula: a stack of mask strokes and a picture to apply them to.
 * Strokes are numbered by their place in the stack, so their order in demoStrokes is part of the
 * sample. fillDemoLayer takes each pixel as straight 8-bit colour from one function and
 * premultiplies it in the number format of the world it is given, so the three depths show the
 * same picture.
 */
#include "simhost/tools/demo_sample.h"

#include <cstdint>

namespace brenvallis::simhost {
namespace {

// The layer as straight 8-bit RGBA: colour ramps, a transparent corner.
void demoPixel(int x, int y, int& r, int& g, int& b, int& a) {
    r = x * 255 / (kDemoWidth - 1);
    g = y * 255 / (kDemoHeight - 1);
    // Squares of 20 pixels alternate between 80 and 200.
    b = ((x / 20 + y / 20) % 2) * 120 + 80;
    a = 255;
    if (x >= kDemoWidth - 70 && y >= kDemoHeight - 60) {
        // Alpha rises by 2 a column, from 60 at x = 250 to 198 at x = 319.
        a = 60 + (x - (kDemoWidth - 70)) * 2;
    }
}

// Points along a parabola from (x0, y0) to (x1, y1) bulging by `bulge`.
std::vector<MaskPoint> arc(float x0, float y0, float x1, float y1, float bulge, int steps,
                           float p0 = 1.0f, float p1 = 1.0f) {
    std::vector<MaskPoint> points;
    for (int k = 0; k <= steps; ++k) {
        const float t = static_cast<float>(k) / static_cast<float>(steps);
        const float lift = 4.0f * bulge * t * (1.0f - t);
        points.push_back(
            MaskPoint{x0 + (x1 - x0) * t, y0 + (y1 - y0) * t - lift, p0 + (p1 - p0) * t});
    }
    return points;
}

}  // namespace

std::vector<MaskStrokeRecord> demoStrokes() {
    std::vector<MaskStrokeRecord> strokes;
    auto add = [&](MaskStrokeRecord s) {
        s.id = strokes.size() + 1;
        strokes.push_back(std::move(s));
    };

    MaskStrokeRecord invert;  // hides the whole layer: the strokes above reveal it
    invert.mode = 2;
    add(invert);

    MaskStrokeRecord band;  // a soft restore band
    band.mode = 1;
    band.size = 34.0f;
    band.hardness = 0.35f;
    band.points = arc(20.0f, 80.0f, 300.0f, 70.0f, 30.0f, 70);
    add(band);

    MaskStrokeRecord pressure;  // restore with pen pressure scaling its size
    pressure.mode = 1;
    pressure.size = 22.0f;
    pressure.hardness = 0.8f;
    pressure.pressureTarget = 0;
    pressure.points = arc(30.0f, 160.0f, 290.0f, 150.0f, -20.0f, 90, 0.15f, 1.0f);
    add(pressure);

    MaskStrokeRecord cut;  // a hard thin erase line across both bands
    cut.mode = 0;
    cut.size = 3.5f;
    cut.hardness = 1.0f;
    cut.points = arc(40.0f, 20.0f, 280.0f, 185.0f, 0.0f, 60);
    add(cut);

    MaskStrokeRecord grey;  // paints toward half transparency
    grey.mode = 0;
    grey.colour = 0.5f;
    grey.size = 14.0f;
    grey.hardness = 0.5f;
    grey.opacity = 0.9f;
    grey.points = arc(160.0f, 15.0f, 165.0f, 190.0f, 8.0f, 45);
    add(grey);

    MaskStrokeRecord single;  // seen on frame 0 only
    single.mode = 1;
    single.size = 18.0f;
    single.hardness = 0.6f;
    single.flow = 0.7f;
    single.lifetime = 1;
    single.start = kDemoTime;
    single.timeScale = kDemoTimeScale;
    single.length = 1;
    single.points = arc(255.0f, 30.0f, 290.0f, 35.0f, 6.0f, 8);
    add(single);

    return strokes;
}

void fillDemoLayer(PixelWorld& world) {
    // Bounded by both sizes: a smaller world gets the top left part, and a larger one keeps its
    // pixels outside the sample as they were.
    for (int y = 0; y < kDemoHeight && y < world.height(); ++y) {
        for (int x = 0; x < kDemoWidth && x < world.width(); ++x) {
            int r, g, b, a;
            demoPixel(x, y, r, g, b, a);
            switch (world.depth()) {
                case PixelDepth::k8:
                    // Adding 127 before dividing by 255 rounds to the nearest: colour 200 at alpha
                    // 60 gives 12127 / 255 = 47.
                    world.setChannels(x, y, a, (r * a + 127) / 255, (g * a + 127) / 255,
                                      (b * a + 127) / 255);
                    break;
                case PixelDepth::k16: {
                    // Full scale is 32768 here. Alpha 60 becomes 7710 and colour 200 becomes
                    // 25700; their product plus 16384 for rounding, divided by 32768, gives 6047.
                    const std::int64_t a16 = (a * 32768 + 127) / 255;
                    auto c16 = [&](int c) {
                        return ((c * 32768 + 127) / 255 * a16 + 16384) / 32768;
                    };
                    world.setChannels(x, y, static_cast<double>(a16), static_cast<double>(c16(r)),
                                      static_cast<double>(c16(g)), static_cast<double>(c16(b)));
                    break;
                }
                case PixelDepth::k32:
                    // 65025 is 255 * 255, so one division both scales the colour to 0..1 and
                    // premultiplies it.
                    world.setChannels(
                        x, y, static_cast<float>(a) / 255.0f, static_cast<float>(r * a) / 65025.0f,
                        static_cast<float>(g * a) / 65025.0f, static_cast<float>(b * a) / 65025.0f);
                    break;
            }
        }
    }
}

}  // namespace brenvallis::simhost
