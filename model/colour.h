#pragma once
// Colour, a colour as the books, their files and the settings keep it: one number 0x00BBGGRR,
// red in the lowest byte. Cells and settings store that number (a cell's -1 stands for the
// settings' colour); Colour names its parts where a colour is put together or taken apart.
#include <cstdint>

struct Colour {
    uint32_t bgr = 0;  // 0x00BBGGRR

    // Each part 0-255; only its lowest eight bits are taken.
    static constexpr Colour fromRgb(int red, int green, int blue) {
        return Colour{static_cast<uint32_t>(red & 0xFF) | static_cast<uint32_t>(green & 0xFF) << 8 |
                      static_cast<uint32_t>(blue & 0xFF) << 16};
    }
    constexpr int red() const { return static_cast<int>(bgr & 0xFF); }
    constexpr int green() const { return static_cast<int>(bgr >> 8 & 0xFF); }
    constexpr int blue() const { return static_cast<int>(bgr >> 16 & 0xFF); }
    friend constexpr bool operator==(Colour, Colour) = default;
};
