// placementOnScreens: the saved rectangle in 64-bit arithmetic, as the four values may be anything.
#include "shell/window_placement.h"

#include <algorithm>
#include <cstdint>

std::optional<QRect> placementOnScreens(int left, int top, int right, int bottom, const QList<QRect>& screens) {
    // Widened before subtracting: a left of -2000000000 and a right of 2000000000 give a width of
    // 4000000000, more than an int holds.
    const int64_t l = left, t = top, w = int64_t(right) - left, h = int64_t(bottom) - top;
    if (w <= 0 || h <= 0 || screens.isEmpty()) return std::nullopt;
    auto overlap = [&](const QRect& s) -> int64_t {
        const int64_t x0 = std::max<int64_t>(l, s.left()), x1 = std::min<int64_t>(l + w, int64_t(s.left()) + s.width());
        const int64_t y0 = std::max<int64_t>(t, s.top()), y1 = std::min<int64_t>(t + h, int64_t(s.top()) + s.height());
        return x1 > x0 && y1 > y0 ? (x1 - x0) * (y1 - y0) : 0;
    };
    QRect screen = screens.front();
    int64_t best = 0;
    for (const QRect& s : screens)
        if (int64_t o = overlap(s); o > best) {
            best = o;
            screen = s;
        }
    const int64_t sw = screen.width(), sh = screen.height(), sx = screen.left(), sy = screen.top();
    const int64_t width = std::min(w, sw), height = std::min(h, sh);
    const int64_t visible = std::min<int64_t>(kMinVisible, width);
    // For a window 800 wide on a screen from 0 to 1920, x is held between -700 and 1820, which
    // leaves 100 pixels showing at either side. A window narrower than kMinVisible uses its own
    // width instead, so it stays wholly on the screen.
    const int64_t x = std::clamp(l, sx - (width - visible), sx + sw - visible);
    const int64_t y = std::clamp(t, sy, sy + sh - std::min<int64_t>(kMinVisible, height));
    return QRect(int(x), int(y), int(width), int(height));
}
