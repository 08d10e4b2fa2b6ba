/*
 * Serialises mask strokes into one flat little-endian byte block and turns such a block into hex
 * text. A small writer appends to a vector it only refers to, so header, records and points land
 * in call order. Each stroke's points follow its own record directly, so a reader needs the stored
 * point count to find the next stroke.
 */
#include "simhost/host/mask_bytes.h"

#include <cstring>

namespace brenvallis::simhost {
namespace {

class LittleEndianWriter {
  public:
    explicit LittleEndianWriter(std::vector<std::uint8_t>& out) : out_(out) {}

    // Shifting instead of copying memory fixes the byte order whatever the machine's own:
    // 0x01020304 is appended as 04 03 02 01.
    void u32(std::uint32_t v) {
        for (int k = 0; k < 4; ++k) {
            out_.push_back(static_cast<std::uint8_t>(v >> (8 * k)));
        }
    }
    void i32(std::int32_t v) { u32(static_cast<std::uint32_t>(v)); }
    // Low word first, then the high word.
    void u64(std::uint64_t v) {
        u32(static_cast<std::uint32_t>(v));
        u32(static_cast<std::uint32_t>(v >> 32));
    }
    // The float's bit pattern is written, not a converted number: 1.0f is 0x3F800000 and becomes
    // 00 00 80 3F.
    void f32(float v) {
        std::uint32_t bits;
        std::memcpy(&bits, &v, 4);
        u32(bits);
    }

  private:
    std::vector<std::uint8_t>& out_;
};

}  // namespace

std::vector<std::uint8_t> writeMaskBytes(const std::vector<MaskStrokeRecord>& strokes) {
    std::vector<std::uint8_t> out;
    LittleEndianWriter w(out);
    for (char c : std::string("ALPHAMSK")) {
        out.push_back(static_cast<std::uint8_t>(c));
    }
    w.u32(5);
    w.u32(static_cast<std::uint32_t>(strokes.size()));
    // The order of these calls is the record layout. One stroke with two points gives 16 header
    // bytes + 68 + 2 * 12 = 108.
    for (const MaskStrokeRecord& s : strokes) {
        w.i32(s.mode);
        w.f32(s.size);
        w.f32(s.hardness);
        w.f32(s.opacity);
        w.f32(s.flow);
        w.f32(s.pixelAspect);
        w.u32(static_cast<std::uint32_t>(s.points.size()));
        w.i32(s.lifetime);
        w.u64(static_cast<std::uint64_t>(s.start));
        w.u32(s.timeScale);
        w.u32(s.length);
        w.u32(s.enabled ? 1 : 0);
        w.u64(s.id);
        w.f32(s.colour);
        w.i32(s.pressureTarget);
        for (const MaskPoint& p : s.points) {
            w.f32(p.x);
            w.f32(p.y);
            w.f32(p.pressure);
        }
    }
    return out;
}

std::string maskBytesAsText(const std::vector<std::uint8_t>& bytes) {
    static const char kDigits[] = "0123456789abcdef";
    std::string text = "BVM5:";
    text.reserve(5 + 2 * bytes.size());
    for (std::uint8_t b : bytes) {
        // High half first, so 0x5A reads "5a".
        text.push_back(kDigits[b >> 4]);
        text.push_back(kDigits[b & 15]);
    }
    return text;
}

}  // namespace brenvallis::simhost
