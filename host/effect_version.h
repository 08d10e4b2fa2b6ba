// The effect's identity and the version and flag words that global setup
// reports and the PiPL resource repeats. The host compares the two, so both
// are built from the numbers below: the resource compiler reads the macros,
// the code reads the constexpr words (checked against the API's names).
#pragma once

// Numbers only above this line: the resource compiler includes this file.
#define BV_VERSION_MAJOR 1
#define BV_VERSION_MINOR 0
#define BV_VERSION_BUG 0
#define BV_VERSION_STAGE 3 /* release */
#define BV_VERSION_BUILD 7
#define BV_EFFECT_VERSION 0x80607L
#define BV_OUT_FLAGS (0x4L | 0x400L | 0x8000L | 0x2000000L | 0x4000000L)
#define BV_OUT_FLAGS2 (0x8L | 0x80L | 0x400L | 0x1000L | 0x2000000L | 0x8000000L)
#define BV_EFFECT_API_MAJOR 13
#define BV_EFFECT_API_MINOR 28

#ifndef RC_INVOKED

#include "sdk/ae_effect.h"
#include "sdk/ae_flags.h"

namespace brenvallis::ae {

inline constexpr const char* kEffectName = "Brenvallis";
inline constexpr const char* kEffectMatchName = "Zorvik Brenvallis";
inline constexpr const char* kEffectCategory = "Cindermoor";
inline constexpr const char* kEffectEntryPointName = "EffectMain";
inline constexpr const char* kEffectSupportUrl = "https://cindermoor.example/brenvallis";
inline constexpr A_long kEffectApiVersionMajor = BV_EFFECT_API_MAJOR;
inline constexpr A_long kEffectApiVersionMinor = BV_EFFECT_API_MINOR;
// Reserved info passed at registration (the PiPL's 'aeFL' holds 0).
inline constexpr A_long kRegistrationReservedInfo = 8;

// The host's packing of a version: 9 bits build, 2 stage, 4 bug version,
// 4 sub-version, then the version's low 3 bits at bit 19 and its high 4
// bits at bit 26.
constexpr A_u_long packEffectVersion(A_u_long version, A_u_long subVersion, A_u_long bugVersion,
                                     A_u_long stage, A_u_long build) {
    return (((version >> 3) & 0xFu) << 26) | ((version & 0x7u) << 19) |
           ((subVersion & 0xFu) << 15) | ((bugVersion & 0xFu) << 11) | ((stage & 0x3u) << 9) |
           (build & 0x1FFu);
}

inline constexpr A_u_long kEffectVersion = static_cast<A_u_long>(BV_EFFECT_VERSION);
inline constexpr PF_OutFlags kOutFlags = static_cast<PF_OutFlags>(BV_OUT_FLAGS);
inline constexpr PF_OutFlags2 kOutFlags2 = static_cast<PF_OutFlags2>(BV_OUT_FLAGS2);

static_assert(kEffectVersion == packEffectVersion(BV_VERSION_MAJOR, BV_VERSION_MINOR,
                                                  BV_VERSION_BUG, BV_VERSION_STAGE,
                                                  BV_VERSION_BUILD));
static_assert(kOutFlags ==
              (PF_OutFlag_NON_PARAM_VARY | PF_OutFlag_PIX_INDEPENDENT | PF_OutFlag_CUSTOM_UI |
               PF_OutFlag_DEEP_COLOR_AWARE | PF_OutFlag_SEND_UPDATE_PARAMS_UI));
static_assert(kOutFlags2 ==
              (PF_OutFlag2_PARAM_GROUP_START_COLLAPSED_FLAG | PF_OutFlag2_REVEALS_ZERO_ALPHA |
               PF_OutFlag2_SUPPORTS_SMART_RENDER | PF_OutFlag2_FLOAT_COLOR_AWARE |
               PF_OutFlag2_SUPPORTS_GPU_RENDER_F32 | PF_OutFlag2_SUPPORTS_THREADED_RENDERING));

}  // namespace brenvallis::ae

#endif  // RC_INVOKED
