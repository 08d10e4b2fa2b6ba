// A frame's callbacks take back only what was handed out: a parameter
// checkin of a copy, or a second one of the same definition, leaves the
// frame unbalanced even when the counts come out even; layer pixels come
// only under the id of a pre-render checkout.
#include <gtest/gtest.h>

#include <cstring>

#include "sdk/ae_sdk.h"
#include "simhost/host/pixel_world.h"
#include "simhost/host/render_frame.h"

namespace brenvallis::simhost {
namespace {

// The three ways the second checkin can go; gCheckin carries the choice because the effect entry
// point is a plain function with no argument for test data, so a test sets it before rendering.
enum class Checkin { Same, Copy, OneTwice };
Checkin gCheckin = Checkin::Same;

// Checks parameter 9 out twice into separate definitions and then makes two checkins, so checkouts
// and checkins number two each in every case. Only the pointer given to the second checkin
// changes, which is what balanced() must notice.
PF_Err PF_API_CALL checkoutMain(PF_Cmd, PF_InData* in, PF_OutData*, PF_ParamDef**, PF_LayerDef*,
                                void*) {
    PF_ParamDef a{};
    PF_ParamDef b{};
    const auto out = [&](PF_ParamDef* def) {
        return in->inter.checkout_param(in->effect_ref, 9, in->current_time, in->time_step,
                                        in->time_scale, def);
    };
    if (out(&a) != PF_Err_NONE || out(&b) != PF_Err_NONE) {
        return PF_Err_INTERNAL_STRUCT_DAMAGED;
    }
    // Holds the same bytes as b at another address, so a check that compared contents would
    // wrongly accept it.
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
        // A wrong checkin does not fail the render: the entry point still returns no error, and
        // only balanced() shows the mistake.
        ASSERT_EQ(frame.plainRender(), PF_Err_NONE) << c.name;
        EXPECT_EQ(frame.paramCheckouts(), 2) << c.name;
        EXPECT_EQ(frame.balanced(), c.balanced) << c.name;
    }
}

// Smart render hands out the pixels of a layer only under an id that smart
// pre-render checked the layer out under.
A_long gPreRenderId = 0;
A_long gPixelsId = 0;
// Carries the result of the pixel checkout out to the test, since layerIdMain returns no error
// from smart render even when the checkout is refused.
PF_Err gPixelsErr = PF_Err_NONE;

// Serves both passes of one smart frame: pre-render checks out the layer at index 0 under
// gPreRenderId, then render asks for its pixels under gPixelsId.
PF_Err PF_API_CALL layerIdMain(PF_Cmd cmd, PF_InData* in, PF_OutData*, PF_ParamDef**, PF_LayerDef*,
                               void* extra) {
    if (cmd == PF_Cmd_SMART_PRE_RENDER) {
        auto* pre = static_cast<PF_PreRenderExtra*>(extra);
        PF_CheckoutResult result{};
        return pre->cb->checkout_layer(in->effect_ref, 0, gPreRenderId, &pre->input->output_request,
                                       in->current_time, in->time_step, in->time_scale, &result);
    }
    if (cmd == PF_Cmd_SMART_RENDER) {
        auto* smart = static_cast<PF_SmartRenderExtra*>(extra);
        PF_EffectWorld* pixels = nullptr;
        gPixelsErr = smart->cb->checkout_layer_pixels(in->effect_ref, gPixelsId, &pixels);
        // A refused checkout handed nothing out, so it must not be checked in; this keeps the
        // frame balanced in the refused cases too.
        if (gPixelsErr == PF_Err_NONE) {
            smart->cb->checkin_layer_pixels(in->effect_ref, gPixelsId);
        }
    }
    return PF_Err_NONE;
}

TEST(RenderFrameLayerTest, PixelsOnlyUnderTheIdPreRenderCheckedOut) {
    struct Case {
        A_long preRenderId, pixelsId;
        PF_Err err;
    };
    // The 7 then 7 row shows that the id is the plug-in's own choice. In the row 7 then 1, id 1 is
    // refused although the first row accepted it, because each case has a new frame that knows
    // only id 7.
    const Case cases[] = {
        {1, 1, PF_Err_NONE},
        {7, 7, PF_Err_NONE},
        {7, 1, PF_Err_BAD_CALLBACK_PARAM},
        {1, 2, PF_Err_BAD_CALLBACK_PARAM},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.preRenderId << " then " << c.pixelsId);
        gPreRenderId = c.preRenderId;
        gPixelsId = c.pixelsId;
        PF_InData in{};
        in.time_step = 1;
        in.time_scale = 24;
        PixelWorld layer(4, 4, PixelDepth::k8);
        PixelWorld output(4, 4, PixelDepth::k8);
        RenderFrame frame(&layerIdMain, in, FrameParams{}, &layer, &output);
        ASSERT_EQ(frame.smartFrame(), PF_Err_NONE);
        EXPECT_EQ(gPixelsErr, c.err);
        EXPECT_TRUE(frame.balanced());
    }
}

}  // namespace
}  // namespace brenvallis::simhost
