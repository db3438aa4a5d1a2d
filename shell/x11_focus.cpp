// takeUnownedKeyboard on the xcb platform; nothing without it.
#include "shell/x11_focus.h"

#include <QWidget>

#if defined(VELMOR_XCB)
#include <QGuiApplication>
#include <QtGui/qguiapplication_platform.h>
#include <xcb/xcb.h>
#include <cstdlib>
#endif

bool takeUnownedKeyboard(QWidget* window) {
#if defined(VELMOR_XCB)
    if (!window || !window->isWindow() || !window->isVisible()) return false;
    if (QGuiApplication::platformName() != QStringLiteral("xcb")) return false;
    auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11 || !x11->connection()) return false;
    xcb_connection_t* c = x11->connection();
    xcb_get_input_focus_reply_t* reply = xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr);
    if (!reply) return false;
    const xcb_window_t focus = reply->focus;
    std::free(reply);
    // Our request comes after the box's unmapping on the same connection, so the focus read here
    // is the one left once the box went.
    bool unowned = focus == XCB_NONE || focus == XCB_INPUT_FOCUS_POINTER_ROOT;
    for (auto it = xcb_setup_roots_iterator(xcb_get_setup(c)); it.rem; xcb_screen_next(&it))
        if (it.data->root == focus) unowned = true;
    if (!unowned) return false;
    xcb_set_input_focus(c, XCB_INPUT_FOCUS_PARENT, static_cast<xcb_window_t>(window->winId()), XCB_CURRENT_TIME);
    xcb_flush(c);
    return true;
#else
    (void)window;
    return false;
#endif
}
