#pragma once
// The pictures of the tool bar, the zoom button and the program's icon.
#include <QIcon>
#include <QPixmap>

// The pictures of the tool bar buttons (16 x 15), drawn rather than loaded so that they follow
// the screen's scale.
QIcon toolPicture(int commandId);
// The zoom button's 31 x 28 picture showing a percentage (75, 100 or 130).
QPixmap zoomPicture(int percent);
// The program's icon: a sheet with a grid and a second page behind it.
QIcon applicationIcon();
