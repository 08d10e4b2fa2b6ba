// Decodes arbitrary bytes as a binary mask; whatever decodes must re-encode
// and decode to the same strokes, and a version-5 input to the same bytes.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <stdexcept>

#include "fuzz/mask_fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace brenvallis;
    std::vector<Stroke> strokes;
    try {
        strokes = readMaskBinary(data, size);
    } catch (const std::invalid_argument&) {
        return 0;
    } catch (const std::length_error&) {
        return 0;
    }
    fuzz::roundTrip(strokes);
    std::uint32_t version;
    std::memcpy(&version, data + 8, sizeof version);
    if (version == 5) {
        const MaskBlob blob = writeMaskBinary(strokes);
        fuzz::require(blob.size() == size && std::memcmp(blob.data(), data, size) == 0);
    }
    return 0;
}
