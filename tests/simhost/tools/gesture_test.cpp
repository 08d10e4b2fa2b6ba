// The gesture format's bounds: times a replay can wait for, a clock that
// may step back a little, and the layer the gesture was recorded over.
#include <gtest/gtest.h>

#include <string>

#include "simhost/tools/gesture.h"

namespace brenvallis::simhost {
namespace {

TEST(GestureTest, TimesAreBoundedWithTheirLine) {
    struct Case {
        const char* text;
        const char* error;  // "" when it parses
    };
    const Case cases[] = {
        {"0 move 1 1\n86400000000 move 2 1\n", ""},  // a day exactly
        {"0 move 1 1\n86400000001 move 2 1\n",
         "line 2: time 86400000001 is beyond a day (86400000000 us)"},
        {"9223372036854775807 move 1 1\n", "line 1: time 9223372036854775807 is beyond a day"},
        {"99999999999999999999 move 1 1\n", "line 1: time 99999999999999999999 is beyond a day"},
        {"-1 move 1 1\n", "line 1: time -1 is negative"},
        {"# a comment\n\n5000000 move 1 1\n4000000 move 2 1\n", ""},  // back a second exactly
        {"5000000 move 1 1\n3999999 move 2 1\n",
         "line 2: time 3999999 lies more than a second before 5000000"},
        // Measured from the latest time, not the line before.
        {"5000000 move 1 1\n4500000 move 2 1\n3999999 move 3 1\n",
         "line 3: time 3999999 lies more than a second before 5000000"},
        {"12x move 1 1\n", "line 1: expected TIME KIND"},
    };
    for (const Case& c : cases) {
        Gesture g;
        std::string error;
        const bool parsed = parseGesture(c.text, g, error);
        if (*c.error == '\0') {
            EXPECT_TRUE(parsed) << c.text << error;
        } else {
            EXPECT_FALSE(parsed) << c.text;
            EXPECT_EQ(error.rfind(c.error, 0), 0u) << c.text << " gave: " << error;
        }
    }
}

TEST(GestureTest, TheLayerComesOnceBeforeTheInputs) {
    Gesture g;
    std::string error;
    ASSERT_TRUE(parseGesture("# recorded over\nlayer 480 270\n0 move 1 1\n", g, error)) << error;
    EXPECT_EQ(g.layerWidth, 480);
    EXPECT_EQ(g.layerHeight, 270);
    ASSERT_EQ(g.inputs.size(), 1u);
    EXPECT_EQ(formatGesture(g), "layer 480 270\n0 move 1 1 -\n");
    EXPECT_FALSE(parseGesture("0 move 1 1\nlayer 480 270\n", g, error));
    EXPECT_EQ(error, "line 2: layer comes once, before the first input");
    EXPECT_FALSE(parseGesture("layer 0 270\n", g, error));
    EXPECT_EQ(error, "line 1: layer needs WIDTH HEIGHT, each 1 to 16384");
    // A gesture without one leaves the layer to the tool.
    ASSERT_TRUE(parseGesture("0 move 1 1\n", g, error));
    EXPECT_EQ(g.layerWidth, 0);
}

}  // namespace
}  // namespace brenvallis::simhost
