// Our own helpers beside the host's declarations: none of these is part of
// the host's published interface, so code built against the host's own
// headers keeps them.
#pragma once

#include "sdk/ae_types.h"

// A four-character code packed with the first character in the most
// significant byte, as the host spells registration kinds ('eFKT') and the
// plug-in tags its drags and state slots.
constexpr A_long BV_FourCC(char a, char b, char c, char d) {
    return static_cast<A_long>((static_cast<A_u_long>(static_cast<unsigned char>(a)) << 24) |
                               (static_cast<A_u_long>(static_cast<unsigned char>(b)) << 16) |
                               (static_cast<A_u_long>(static_cast<unsigned char>(c)) << 8) |
                               static_cast<A_u_long>(static_cast<unsigned char>(d)));
}

// 16.16 fixed point conversions.
constexpr PF_Fixed BV_IntToFixed(A_long v) {
    return static_cast<PF_Fixed>(static_cast<A_u_long>(v) << 16);
}
constexpr double BV_FixedToDouble(PF_Fixed f) {
    return static_cast<double>(f) / 65536.0;
}

// The registration kind of an effect, 'eFKT'.
constexpr A_long BV_Kind_EFFECT = BV_FourCC('e', 'F', 'K', 'T');

// The name the PiPL gives the effect's entry point.
#define BV_EFFECT_MAIN_NAME "EffectMain"

// The host's plug-in state slots of a context and continuation references of a drag.
enum : A_long {
    BV_NUM_PLUGIN_STATE = 4,
    BV_NUM_CONTINUE_REFCON = 4,
};
