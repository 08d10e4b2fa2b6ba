// The layer's pixel aspect ratio as the brush sees it: how many times wider
// than tall one layer pixel is shown.
#pragma once

#include "sdk/ae_effect.h"

namespace brenvallis {

// numerator / denominator of the input record's pixel aspect ratio, or 1
// when the numerator is not positive or the denominator is 0.
float pixelAspectRatio(const PF_InData* in);

}  // namespace brenvallis
