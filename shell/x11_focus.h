#pragma once
// The X11 keyboard focus given back to one of our windows when nobody has it.
class QWidget;

// Under X11, when no window has the keyboard (the focus went back to the root window or to
// whatever is under the pointer, as it does when our modal box closes), gives it to the window.
// A window manager that focuses on pointer moves, or that ignores an application's request to
// activate its own window, leaves the keyboard so otherwise: keys still reach the window under
// the pointer, but as it is not active its shortcuts do not work. Takes nothing from another
// program's window. False (and nothing done) elsewhere.
bool takeUnownedKeyboard(QWidget* window);
