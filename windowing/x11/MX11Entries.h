/*
 * Routes ordinary-looking X and xkbcommon calls through a table of function pointers, built from
 * two macro lists. The first list pairs a tag with a library file, and the second pairs such a tag
 * with a function name. Open() in MX11Entries.cpp expands them into one static library object per
 * tag and one Bind per function, so a tag used in the second list must exist in the first. MX11()
 * fills the table on its first successful call and returns that same table afterwards. The defines
 * at the end then replace each listed name, so a new function needs both a row and a define.
 */
#pragma once

// Xlib, its extensions and xkbcommon, opened at the first X call rather than when the plug-in
// loads: a host that never opens the editor pays none of their relocations. Include this last
// of the X headers (it brings them all): each call below goes through the entry found in the
// library at first use. An X function used in our code must be listed here; the plug-in's link
// (no X libraries, undefined symbols refused) says which.

#include "platform/MPlatformLibrary.h"

#include <X11/Xatom.h>
#include <X11/Xlib-xcb.h>
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/Xresource.h>
#include <X11/Xutil.h>
#include <X11/cursorfont.h>
#include <X11/extensions/XInput2.h>
#include <X11/extensions/Xrandr.h>
#include <X11/extensions/Xrender.h>
#include <xkbcommon/xkbcommon-x11.h>
#include <xkbcommon/xkbcommon.h>

// The libraries, by their run-time names.
#define M_X11_LIBRARIES(L)                                                                                   \
    L(X11, "libX11.so.6")                                                                                    \
    L(X11Xcb, "libX11-xcb.so.1")                                                                             \
    L(Xi, "libXi.so.6")                                                                                      \
    L(Xrandr, "libXrandr.so.2")                                                                              \
    L(Xrender, "libXrender.so.1")                                                                            \
    L(Xkb, "libxkbcommon.so.0")                                                                              \
    L(XkbX11, "libxkbcommon-x11.so.0")

// Each function with its library.
#define M_X11_ENTRIES(X)                                                                                     \
    X(X11, XChangeProperty)                                                                                  \
    X(X11, XChangeWindowAttributes)                                                                          \
    X(X11, XCheckIfEvent)                                                                                    \
    X(X11, XCheckTypedWindowEvent)                                                                           \
    X(X11, XCloseDisplay)                                                                                    \
    X(X11, XConvertSelection)                                                                                \
    X(X11, XCreateBitmapFromData)                                                                            \
    X(X11, XCreateFontCursor)                                                                                \
    X(X11, XCreateGC)                                                                                        \
    X(X11, XCreateImage)                                                                                     \
    X(X11, XCreatePixmap)                                                                                    \
    X(X11, XCreatePixmapCursor)                                                                              \
    X(X11, XCreateSimpleWindow)                                                                              \
    X(X11, XCreateWindow)                                                                                    \
    X(X11, XDefineCursor)                                                                                    \
    X(X11, XDeleteProperty)                                                                                  \
    X(X11, XDestroyWindow)                                                                                   \
    X(X11, XEventsQueued)                                                                                    \
    X(X11, XFlush)                                                                                           \
    X(X11, XFree)                                                                                            \
    X(X11, XFreeCursor)                                                                                      \
    X(X11, XFreeEventData)                                                                                   \
    X(X11, XFreeGC)                                                                                          \
    X(X11, XFreePixmap)                                                                                      \
    X(X11, XGetEventData)                                                                                    \
    X(X11, XGetInputFocus)                                                                                   \
    X(X11, XGetSelectionOwner)                                                                               \
    X(X11, XGetWindowAttributes)                                                                             \
    X(X11, XGetWindowProperty)                                                                               \
    X(X11, XGrabKeyboard)                                                                                    \
    X(X11, XGrabPointer)                                                                                     \
    X(X11, XIconifyWindow)                                                                                   \
    X(X11, XInternAtoms)                                                                                     \
    X(X11, XkbSetDetectableAutoRepeat)                                                                       \
    X(X11, XMapWindow)                                                                                       \
    X(X11, XMaxRequestSize)                                                                                  \
    X(X11, XMoveResizeWindow)                                                                                \
    X(X11, XMoveWindow)                                                                                      \
    X(X11, XNextEvent)                                                                                       \
    X(X11, XOpenDisplay)                                                                                     \
    X(X11, XPending)                                                                                         \
    X(X11, XPutImage)                                                                                        \
    X(X11, XQueryExtension)                                                                                  \
    X(X11, XQueryPointer)                                                                                    \
    X(X11, XQueryTree)                                                                                       \
    X(X11, XRaiseWindow)                                                                                     \
    X(X11, XReparentWindow)                                                                                  \
    X(X11, XResizeWindow)                                                                                    \
    X(X11, XSelectInput)                                                                                     \
    X(X11, XSendEvent)                                                                                       \
    X(X11, XSetErrorHandler)                                                                                 \
    X(X11, XSetInputFocus)                                                                                   \
    X(X11, XSetSelectionOwner)                                                                               \
    X(X11, XSetWMNormalHints)                                                                                \
    X(X11, XSetWMProtocols)                                                                                  \
    X(X11, XSync)                                                                                            \
    X(X11, XTranslateCoordinates)                                                                            \
    X(X11, XUngrabKeyboard)                                                                                  \
    X(X11, XUngrabPointer)                                                                                   \
    X(X11, XUnmapWindow)                                                                                     \
    X(X11, XWarpPointer)                                                                                     \
    X(X11, XrmDestroyDatabase)                                                                               \
    X(X11, XrmGetResource)                                                                                   \
    X(X11, XrmGetStringDatabase)                                                                             \
    X(X11, XrmInitialize)                                                                                    \
    X(X11Xcb, XGetXCBConnection)                                                                             \
    X(Xi, XIQueryVersion)                                                                                    \
    X(Xi, XISelectEvents)                                                                                    \
    X(Xrandr, XRRFreeMonitors)                                                                               \
    X(Xrandr, XRRGetMonitors)                                                                                \
    X(Xrandr, XRRQueryExtension)                                                                             \
    X(Xrandr, XRRQueryVersion)                                                                               \
    X(Xrender, XRenderCreateCursor)                                                                          \
    X(Xrender, XRenderCreatePicture)                                                                         \
    X(Xrender, XRenderFindStandardFormat)                                                                    \
    X(Xrender, XRenderFreePicture)                                                                           \
    X(Xkb, xkb_context_new)                                                                                  \
    X(Xkb, xkb_context_unref)                                                                                \
    X(Xkb, xkb_keymap_unref)                                                                                 \
    X(Xkb, xkb_state_key_get_one_sym)                                                                        \
    X(Xkb, xkb_state_key_get_utf32)                                                                          \
    X(Xkb, xkb_state_unref)                                                                                  \
    X(Xkb, xkb_state_update_mask)                                                                            \
    X(XkbX11, xkb_x11_get_core_keyboard_device_id)                                                           \
    X(XkbX11, xkb_x11_keymap_new_from_device)                                                                \
    X(XkbX11, xkb_x11_setup_xkb_extension)                                                                   \
    X(XkbX11, xkb_x11_state_new_from_device)

// Has to stand above the defines: below them a listed name no longer means the function the X
// headers declare. XFlush(display), for example, becomes (*MX11().at_XFlush)(display), and a
// prototype read after that point would be rewritten the same way and fail to compile. The defines
// take no parameters, so a name used without a call, as in &XFree, also yields the pointer held in
// the table. Every such use evaluates MX11(), so until the table has been filled any of these
// calls can throw when a library does not open.
M_LIBRARY_ENTRIES(MX11Entries, MX11, M_X11_ENTRIES)

#define XChangeProperty (*MX11().at_XChangeProperty)
#define XChangeWindowAttributes (*MX11().at_XChangeWindowAttributes)
#define XCheckIfEvent (*MX11().at_XCheckIfEvent)
#define XCheckTypedWindowEvent (*MX11().at_XCheckTypedWindowEvent)
#define XCloseDisplay (*MX11().at_XCloseDisplay)
#define XConvertSelection (*MX11().at_XConvertSelection)
#define XCreateBitmapFromData (*MX11().at_XCreateBitmapFromData)
#define XCreateFontCursor (*MX11().at_XCreateFontCursor)
#define XCreateGC (*MX11().at_XCreateGC)
#define XCreateImage (*MX11().at_XCreateImage)
#define XCreatePixmap (*MX11().at_XCreatePixmap)
#define XCreatePixmapCursor (*MX11().at_XCreatePixmapCursor)
#define XCreateSimpleWindow (*MX11().at_XCreateSimpleWindow)
#define XCreateWindow (*MX11().at_XCreateWindow)
#define XDefineCursor (*MX11().at_XDefineCursor)
#define XDeleteProperty (*MX11().at_XDeleteProperty)
#define XDestroyWindow (*MX11().at_XDestroyWindow)
#define XEventsQueued (*MX11().at_XEventsQueued)
#define XFlush (*MX11().at_XFlush)
#define XFree (*MX11().at_XFree)
#define XFreeCursor (*MX11().at_XFreeCursor)
#define XFreeEventData (*MX11().at_XFreeEventData)
#define XFreeGC (*MX11().at_XFreeGC)
#define XFreePixmap (*MX11().at_XFreePixmap)
#define XGetEventData (*MX11().at_XGetEventData)
#define XGetInputFocus (*MX11().at_XGetInputFocus)
#define XGetSelectionOwner (*MX11().at_XGetSelectionOwner)
#define XGetWindowAttributes (*MX11().at_XGetWindowAttributes)
#define XGetWindowProperty (*MX11().at_XGetWindowProperty)
#define XGrabKeyboard (*MX11().at_XGrabKeyboard)
#define XGrabPointer (*MX11().at_XGrabPointer)
#define XIconifyWindow (*MX11().at_XIconifyWindow)
#define XInternAtoms (*MX11().at_XInternAtoms)
#define XkbSetDetectableAutoRepeat (*MX11().at_XkbSetDetectableAutoRepeat)
#define XMapWindow (*MX11().at_XMapWindow)
#define XMaxRequestSize (*MX11().at_XMaxRequestSize)
#define XMoveResizeWindow (*MX11().at_XMoveResizeWindow)
#define XMoveWindow (*MX11().at_XMoveWindow)
#define XNextEvent (*MX11().at_XNextEvent)
#define XOpenDisplay (*MX11().at_XOpenDisplay)
#define XPending (*MX11().at_XPending)
#define XPutImage (*MX11().at_XPutImage)
#define XQueryExtension (*MX11().at_XQueryExtension)
#define XQueryPointer (*MX11().at_XQueryPointer)
#define XQueryTree (*MX11().at_XQueryTree)
#define XRaiseWindow (*MX11().at_XRaiseWindow)
#define XReparentWindow (*MX11().at_XReparentWindow)
#define XResizeWindow (*MX11().at_XResizeWindow)
#define XSelectInput (*MX11().at_XSelectInput)
#define XSendEvent (*MX11().at_XSendEvent)
#define XSetErrorHandler (*MX11().at_XSetErrorHandler)
#define XSetInputFocus (*MX11().at_XSetInputFocus)
#define XSetSelectionOwner (*MX11().at_XSetSelectionOwner)
#define XSetWMNormalHints (*MX11().at_XSetWMNormalHints)
#define XSetWMProtocols (*MX11().at_XSetWMProtocols)
#define XSync (*MX11().at_XSync)
#define XTranslateCoordinates (*MX11().at_XTranslateCoordinates)
#define XUngrabKeyboard (*MX11().at_XUngrabKeyboard)
#define XUngrabPointer (*MX11().at_XUngrabPointer)
#define XUnmapWindow (*MX11().at_XUnmapWindow)
#define XWarpPointer (*MX11().at_XWarpPointer)
#define XrmDestroyDatabase (*MX11().at_XrmDestroyDatabase)
#define XrmGetResource (*MX11().at_XrmGetResource)
#define XrmGetStringDatabase (*MX11().at_XrmGetStringDatabase)
#define XrmInitialize (*MX11().at_XrmInitialize)
#define XGetXCBConnection (*MX11().at_XGetXCBConnection)
#define XIQueryVersion (*MX11().at_XIQueryVersion)
#define XISelectEvents (*MX11().at_XISelectEvents)
#define XRRFreeMonitors (*MX11().at_XRRFreeMonitors)
#define XRRGetMonitors (*MX11().at_XRRGetMonitors)
#define XRRQueryExtension (*MX11().at_XRRQueryExtension)
#define XRRQueryVersion (*MX11().at_XRRQueryVersion)
#define XRenderCreateCursor (*MX11().at_XRenderCreateCursor)
#define XRenderCreatePicture (*MX11().at_XRenderCreatePicture)
#define XRenderFindStandardFormat (*MX11().at_XRenderFindStandardFormat)
#define XRenderFreePicture (*MX11().at_XRenderFreePicture)
#define xkb_context_new (*MX11().at_xkb_context_new)
#define xkb_context_unref (*MX11().at_xkb_context_unref)
#define xkb_keymap_unref (*MX11().at_xkb_keymap_unref)
#define xkb_state_key_get_one_sym (*MX11().at_xkb_state_key_get_one_sym)
#define xkb_state_key_get_utf32 (*MX11().at_xkb_state_key_get_utf32)
#define xkb_state_unref (*MX11().at_xkb_state_unref)
#define xkb_state_update_mask (*MX11().at_xkb_state_update_mask)
#define xkb_x11_get_core_keyboard_device_id (*MX11().at_xkb_x11_get_core_keyboard_device_id)
#define xkb_x11_keymap_new_from_device (*MX11().at_xkb_x11_keymap_new_from_device)
#define xkb_x11_setup_xkb_extension (*MX11().at_xkb_x11_setup_xkb_extension)
#define xkb_x11_state_new_from_device (*MX11().at_xkb_x11_state_new_from_device)
