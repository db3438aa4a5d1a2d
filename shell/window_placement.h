#pragma once
// Where a saved main window rectangle goes on the screens present now.
#include <QList>
#include <QRect>
#include <optional>

// The saved outer rectangle (left, top, right, bottom as the settings keep them, possibly edited
// by hand or saved on a screen that is gone) brought onto the screens' available areas: no larger
// than the screen it goes to (the one it overlaps most, else the first), its top edge on that
// screen and at least kMinVisible pixels of it across. None for an empty or reversed rectangle,
// or without screens.
constexpr int kMinVisible = 100;
std::optional<QRect> placementOnScreens(int left, int top, int right, int bottom, const QList<QRect>& screens);
