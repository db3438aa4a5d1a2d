// Colour: the parts of a 0x00BBGGRR number, red in the lowest byte.
#include "model/colour.h"

#include <gtest/gtest.h>

namespace {

TEST(Colour, PartsSitInBlueGreenRedOrder) {
    const struct Case {
        int red, green, blue;
        uint32_t bgr;
    } cases[] = {
        {0xFF, 0, 0, 0x0000FF},                                // red is the lowest byte
        {0, 0xFF, 0, 0x00FF00},       {0, 0, 0xFF, 0xFF0000},  // blue the highest
        {0x12, 0x34, 0x56, 0x563412}, {0, 0, 0, 0},           {0xFF, 0xFF, 0xFF, 0xFFFFFF},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bgr);
        const Colour made = Colour::fromRgb(c.red, c.green, c.blue);
        EXPECT_EQ(made.bgr, c.bgr);
        const Colour read{c.bgr};
        EXPECT_EQ(read.red(), c.red);
        EXPECT_EQ(read.green(), c.green);
        EXPECT_EQ(read.blue(), c.blue);
    }
}

TEST(Colour, APartBeyondAByteDoesNotSpillIntoTheNext) {
    EXPECT_EQ(Colour::fromRgb(0x1FF, 0, 0).bgr, 0x0000FFu);
    EXPECT_EQ(Colour::fromRgb(0, 0x100, 0).bgr, 0u);
    // Bits above the blue byte are no part of any colour.
    EXPECT_EQ(Colour{0xAB563412}.blue(), 0x56);
}

}  // namespace
