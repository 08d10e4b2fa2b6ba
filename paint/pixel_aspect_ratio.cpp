/*
 * Turns the host's rational pixel aspect ratio into one float, dividing as doubles: 10/11 gives
 * about 0.909.
 */
#include "paint/pixel_aspect_ratio.h"

namespace brenvallis {

float pixelAspectRatio(const PF_InData* in) {
    const PF_RationalScale& par = in->pixel_aspect_ratio;
    if (par.num <= 0 || par.den == 0) {
        return 1.0f;
    }
    return static_cast<float>(static_cast<double>(par.num) / par.den);
}

}  // namespace brenvallis
