// Shift straight-line snapping of a paint stroke: where the line starts,
// which points were already projected onto it, and the view's cached
// layer-per-view matrix.
#pragma once

#include <cstdint>

#include "core/stroke.h"

namespace brenvallis {

struct StraightLineState {
    bool active = false;
    Point anchor;                                   // the layer point the line starts from
    std::uint64_t anchorIndex = 0;                  // the anchor's index in the stroke
    std::uint64_t projectedCount = 0;               // points already snapped onto the line
    std::int32_t direction = -1;                    // one of eight, -1 before the first decision
    double layerPerView[4] = {1.0, 0.0, 0.0, 1.0};  // 2 x 2, row major
    bool matrixValid = false;
};

}  // namespace brenvallis
