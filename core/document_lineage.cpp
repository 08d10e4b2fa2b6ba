#include <atomic>
#include <limits>

#include "core/stroke.h"

namespace brenvallis {

namespace {

constexpr std::uint64_t kLastNumber = std::numeric_limits<std::uint64_t>::max();

// Every lineage of the process has its own number, whichever cache made it.
std::atomic<std::uint64_t> nextLineageNumber{1};

}  // namespace

DocumentLineage DocumentLineage::start() noexcept {
    std::uint64_t number = nextLineageNumber.load(std::memory_order_relaxed);
    do {
        if (number == kLastNumber) {
            return {};
        }
    } while (
        !nextLineageNumber.compare_exchange_weak(number, number + 1, std::memory_order_relaxed));
    return {number, 1, 1, 0};
}

DocumentLineage DocumentLineage::next(std::uint64_t untouched) const noexcept {
    if (lineage == 0 || sequence == kLastNumber) {
        return {};
    }
    // Kept since the older place while no stroke it kept is touched; a
    // longer run of untouched strokes holds from this place on.
    if (untouched <= keptStrokes) {
        return {lineage, sequence + 1, keptSince, untouched};
    }
    return {lineage, sequence + 1, sequence, untouched};
}

}  // namespace brenvallis
