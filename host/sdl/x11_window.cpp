// SPDX-License-Identifier: GPL-2.0-or-later
// X11 beneath SDL: the window manager's presence and the handlers for a lost window or display.
#include "host/sdl/x11_window.h"

#include <SDL.h>
#include <SDL_syswm.h>

#if defined(SDL_VIDEO_DRIVER_X11) && defined(WARPFIELD_HAVE_X11)

namespace {

SDL_Window* watched = nullptr;
std::atomic<bool>* lostFlag = nullptr;
XErrorHandler previousHandler = nullptr;
bool installed = false;

bool X11Of(SDL_Window* window, Display*& display, Window& xwindow) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!window || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11)
        return false;
    display = info.info.x11.display;
    xwindow = info.info.x11.window;
    return display != nullptr;
}

int OnError(Display* display, XErrorEvent* e) {
    // The X window is looked up now: SDL makes a new one when a renderer needs another visual.
    Display* ours = nullptr;
    Window window = 0;
    const bool onWindow = lostFlag && X11Of(watched, ours, window) && e->resourceid == window &&
                          (e->error_code == BadWindow || e->error_code == BadDrawable);
    if (lostFlag && (lostFlag->load() || onWindow)) {
        lostFlag->store(true);  // requests on the window that went away are expected now
        return 0;
    }
    return previousHandler ? previousHandler(display, e) : 0;
}

// Called once the connection is gone: nothing can be asked of the server any more, and Xlib
// leaves the display inert when the exit handler returns.
int OnIoError(Display*) {
    if (lostFlag) lostFlag->store(true);
    return 0;
}

void OnIoErrorExit(Display*, void*) {
    if (lostFlag) lostFlag->store(true);
}

}  // namespace

bool X11WithoutWindowManager(SDL_Window* window) {
    Display* display = nullptr;
    Window xwindow = 0;
    if (!X11Of(window, display, xwindow)) return false;
    // A window manager that follows the EWMH names a check window of its own on the root.
    const Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", True);
    if (check == None) return true;
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    const int status = XGetWindowProperty(display, DefaultRootWindow(display), check, 0, 1, False,
                                          XA_WINDOW, &type, &format, &count, &after, &data);
    const bool found = status == Success && type == XA_WINDOW && format == 32 && count == 1;
    if (data) XFree(data);
    return !found;
}

bool X11WithoutDirectRendering(SDL_Window* window) {
    Display* display = nullptr;
    Window xwindow = 0;
    if (!X11Of(window, display, xwindow)) return false;
    int opcode = 0, event = 0, error = 0;
    for (const char* extension : {"DRI3", "DRI2", "NV-GLX"})
        if (XQueryExtension(display, extension, &opcode, &event, &error)) return false;
    return true;
}

uint64_t X11RootWindow() {
    Display* display = XOpenDisplay(nullptr);
    if (!display) return 0;
    const Window root = DefaultRootWindow(display);
    XCloseDisplay(display);
    return root;
}

void X11WatchForLoss(SDL_Window* window, std::atomic<bool>* lost) {
    Display* display = nullptr;
    Window xwindow = 0;
    if (!X11Of(window, display, xwindow)) return;
    watched = window;
    lostFlag = lost;
    if (!installed) {
        previousHandler = XSetErrorHandler(OnError);
        XSetIOErrorHandler(OnIoError);
        installed = true;
    }
    XSetIOErrorExitHandler(display, OnIoErrorExit, nullptr);
}

void X11StopWatching() {
    watched = nullptr;
    lostFlag = nullptr;
}

#else

bool X11WithoutWindowManager(SDL_Window*) {
    return false;
}
bool X11WithoutDirectRendering(SDL_Window*) {
    return false;
}
uint64_t X11RootWindow() {
    return 0;
}
void X11WatchForLoss(SDL_Window*, std::atomic<bool>*) {}
void X11StopWatching() {}

#endif
