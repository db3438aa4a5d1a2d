// A saved main window rectangle brought onto the screens there are.
#include <gtest/gtest.h>

#include <climits>

#include "shell/window_placement.h"

namespace {

// Runs a table of saved edges through placementOnScreens and compares position and size: a size is
// cut to the screen's, and a rectangle out of reach is moved back.
TEST(WindowPlacementTest, SavedRectanglesOnTheScreensThereAre) {
    const QList<QRect> one{QRect(0, 0, 1920, 1080)};
    // A second screen to the right of the first.
    const QList<QRect> two{QRect(0, 0, 1920, 1080), QRect(1920, 0, 1280, 1024)};
    // The edges are exclusive while QRect takes a width and height: left 30 and right 830 give a
    // width of 800.
    struct Case {
        const char* what;
        QList<QRect> screens;
        int left, top, right, bottom;
        QRect expected;
    };
    // A rectangle lost sideways keeps 100 pixels in view: left 2500 becomes 1920 - 100 = 1820, and
    // INT_MIN, its width cut to 1920, becomes 100 - 1920 = -1820. INT_MIN and INT_MAX give sizes
    // or positions that plain int arithmetic can overflow.
    const Case cases[] = {
        {"inside: as saved", one, 30, 20, 830, 620, QRect(30, 20, 800, 600)},
        {"hanging over the edge: as saved", one, 1500, 600, 2300, 1200, QRect(1500, 600, 800, 600)},
        {"larger than the screen", one, 0, 0, 40000, 40000, QRect(0, 0, 1920, 1080)},
        {"the largest bottom", one, 10, 10, 800, INT_MAX, QRect(10, 10, 790, 1080)},
        {"the smallest left", one, INT_MIN, 10, 300, 300, QRect(-1820, 10, 1920, 290)},
        {"on a screen that is gone", one, 2500, 100, 3300, 700, QRect(1820, 100, 800, 600)},
        {"above the screen", one, 100, -5000, 900, -4400, QRect(100, 0, 800, 600)},
        {"on the second screen", two, 2000, 100, 2800, 700, QRect(2000, 100, 800, 600)},
        {"mostly on the second screen, too large for it", two, 1900, 0, 3900, 1200, QRect(1900, 0, 1280, 1024)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::optional<QRect> placed = placementOnScreens(c.left, c.top, c.right, c.bottom, c.screens);
        // Ends the test here on an empty result, since the next line dereferences it.
        ASSERT_TRUE(placed.has_value());
        EXPECT_EQ(*placed, c.expected);
    }
}

TEST(WindowPlacementTest, NothingToPlace) {
    const QList<QRect> one{QRect(0, 0, 1920, 1080)};
    EXPECT_FALSE(placementOnScreens(100, 100, 100, 500, one));  // no width
    EXPECT_FALSE(placementOnScreens(100, 500, 600, 100, one));  // reversed
    // The rectangle is valid, but there is no screen to put it on.
    EXPECT_FALSE(placementOnScreens(0, 0, 800, 600, {}));
}

}  // namespace
