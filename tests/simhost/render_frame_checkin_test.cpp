// A frame's parameter checkin takes back only what was checked out: a
// checkin of a copy, or a second one of the same definition, leaves the
// frame unbalanced even when the counts come out even.
#include <gtest/gtest.h>

#include <cstring>

#include "sdk/ae_sdk.h"
#include "simhost/pixel_world.h"
#include "simhost/render_frame.h"

namespace brenvallis::simhost {
namespace {

enum class Checkin { Same, Copy, OneTwice };
Checkin gCheckin = Checkin::Same;

PF_Err PF_API_CALL checkoutMain(PF_Cmd, PF_InData* in, PF_OutData*, PF_ParamDef**, PF_LayerDef*,
                                void*) {
    PF_ParamDef a{};
    PF_ParamDef b{};
    const auto out = [&](PF_ParamDef* def) {
        return in->inter.checkout_param(in->effect_ref, 9, in->current_time, in->time_step,
                                        in->time_scale, def);
    };
    if (out(&a) != PF_Err_NONE || out(&b) != PF_Err_NONE)
        return PF_Err_INTERNAL_STRUCT_DAMAGED;
    PF_ParamDef copy = b;
    in->inter.checkin_param(in->effect_ref, &a);
    in->inter.checkin_param(in->effect_ref, gCheckin == Checkin::Same   ? &b
                                            : gCheckin == Checkin::Copy ? &copy
                                                                        : &a);
    return PF_Err_NONE;
}

TEST(RenderFrameCheckinTest, OnlyTheCheckedOutDefinitionsGoBack) {
    struct Case {
        const char* name;
        Checkin checkin;
        bool balanced;
    };
    const Case cases[] = {
        {"each definition once", Checkin::Same, true},
        {"a copy of one", Checkin::Copy, false},
        {"one of them twice", Checkin::OneTwice, false},
    };
    for (const Case& c : cases) {
        gCheckin = c.checkin;
        PF_InData in{};
        in.time_step = 1;
        in.time_scale = 24;
        PixelWorld output(4, 4, PixelDepth::k8);
        RenderFrame frame(&checkoutMain, in, FrameParams{}, nullptr, &output);
        ASSERT_EQ(frame.plainRender(), PF_Err_NONE) << c.name;
        EXPECT_EQ(frame.paramCheckouts(), 2) << c.name;
        EXPECT_EQ(frame.balanced(), c.balanced) << c.name;
    }
}

}  // namespace
}  // namespace brenvallis::simhost
