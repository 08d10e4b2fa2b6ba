// Decodes arbitrary text as the mask's hex form; whatever decodes must
// re-encode and decode to the same strokes.

#include <cstddef>
#include <cstdint>
#include <stdexcept>

#include "fuzz/mask_fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace brenvallis;
    std::vector<Stroke> strokes;
    try {
        strokes = readMaskText(reinterpret_cast<const char*>(data), size);
    } catch (const std::invalid_argument&) {
        return 0;
    } catch (const std::length_error&) {
        return 0;
    }
    fuzz::roundTrip(strokes);
    const std::string text = writeMaskText(strokes);
    fuzz::requireSameStrokes(strokes, readMaskText(text.data(), text.size()));
    return 0;
}
