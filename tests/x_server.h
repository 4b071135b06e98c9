// SPDX-License-Identifier: GPL-2.0-or-later
// A private X server for the window tests: Xvfb started for the test, and Xlib calls that act
// on the window as a user or another program would.
#pragma once

#if defined(WARPFIELD_HAVE_SDL) && __has_include(<X11/Xlib.h>)
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <dlfcn.h>
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "tests/launch.h"

#define WARPFIELD_TEST_X11 1

namespace scenario {

// A private X server (Xvfb) and the few Xlib calls that act as the user, or another program, on
// it: the window manager's close, keys pressed, the window's place, title and pixels, the window
// destroyed and the client killed. Xlib is loaded at run time, so that the tests need it only
// where they can run.
class XServer {
public:
    // screen: Xvfb's WIDTHxHEIGHTxDEPTH.
    explicit XServer(const std::string& screen = "1280x1024x24") {
        if (!std::filesystem::exists("/usr/bin/Xvfb")) return;
        x11_ = dlopen("libX11.so.6", RTLD_NOW);
        xtst_ = dlopen("libXtst.so.6", RTLD_NOW);
        if (!x11_) return;
        // A request on a window that went away is no reason to end the test program.
        Call<decltype(&XSetErrorHandler)>("XSetErrorHandler")(
            [](Display*, XErrorEvent*) { return 0; });
        // The server picks a free display itself and says which, so that tests running at
        // once never share one.
        server_ = std::make_unique<RunningXvfb>(screen);
        name_ = server_->Name();
        for (int i = 0; i < 500 && !display_ && !name_.empty(); ++i) {
            display_ = Call<decltype(&XOpenDisplay)>("XOpenDisplay")(name_.c_str());
            if (!display_) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        if (!display_) server_.reset();
    }
    ~XServer() {
        manager_.reset();
        if (display_) Call<decltype(&XCloseDisplay)>("XCloseDisplay")(display_);
        server_.reset();
        if (xtst_) dlclose(xtst_);
        if (x11_) dlclose(x11_);
    }

    bool Up() const { return display_ != nullptr; }
    bool CanPressKeys() const { return xtst_ != nullptr; }
    const std::string& Name() const { return name_; }

    // The top-level window with the title (warpfield's own), or whose title begins with it
    // when !whole; 0 after 10 s without one.
    Window FindWindow(const std::string& title = "warpfield", bool whole = true) {
        for (int i = 0; i < 1000; ++i) {
            if (const Window found = Titled(DefaultRootWindow(display_), title, 2, whole))
                return found;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return 0;
    }

    // A window manager (openbox) on the server from now on, when one is installed; false if not.
    bool StartWindowManager() {
        if (!std::filesystem::exists("/usr/bin/openbox") || !display_) return false;
        manager_ = std::make_unique<Child>(Launch{.program = "/usr/bin/openbox",
                                                  .env = {{"DISPLAY", name_}},
                                                  .out = Stream::Null(),
                                                  .err = Stream::Null()});
        // Up once it has announced itself on the root window.
        const Atom check = Call<decltype(&XInternAtom)>("XInternAtom")(
            display_, "_NET_SUPPORTING_WM_CHECK", False);
        for (int i = 0; i < 500; ++i) {
            Atom type = 0;
            int format = 0;
            unsigned long count = 0, after = 0;
            unsigned char* data = nullptr;
            Call<decltype(&XGetWindowProperty)>("XGetWindowProperty")(
                display_, DefaultRootWindow(display_), check, 0, 1, False, AnyPropertyType, &type,
                &format, &count, &after, &data);
            if (data) Call<decltype(&XFree)>("XFree")(data);
            if (count == 1) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }

    // The room a desktop's panel or taskbar leaves the windows, as the desktop announces it
    // to every program (_NET_WORKAREA on the root window).
    void SetWorkArea(int x, int y, int w, int h) {
        long area[4] = {x, y, w, h};
        const Atom workArea =
            Call<decltype(&XInternAtom)>("XInternAtom")(display_, "_NET_WORKAREA", False);
        Call<decltype(&XChangeProperty)>("XChangeProperty")(
            display_, DefaultRootWindow(display_), workArea, XA_CARDINAL, 32, PropModeReplace,
            reinterpret_cast<unsigned char*>(area), 4);
        Call<decltype(&XSync)>("XSync")(display_, False);
    }

    // What a window manager sends when the user closes the window.
    void Close(Window window) {
        auto atom = Call<decltype(&XInternAtom)>("XInternAtom");
        XEvent event = {};
        event.xclient.type = ClientMessage;
        event.xclient.window = window;
        event.xclient.message_type = atom(display_, "WM_PROTOCOLS", False);
        event.xclient.format = 32;
        event.xclient.data.l[0] = static_cast<long>(atom(display_, "WM_DELETE_WINDOW", False));
        event.xclient.data.l[1] = CurrentTime;
        Call<decltype(&XSendEvent)>("XSendEvent")(display_, window, False, NoEventMask, &event);
        Call<decltype(&XFlush)>("XFlush")(display_);
    }

    struct Geometry {
        int x = 0, y = 0, w = 0, h = 0;
        bool operator==(const Geometry&) const = default;
    };
    // Where the window is on the screen and its size.
    Geometry Place(Window window) {
        XWindowAttributes a = {};
        if (!Call<decltype(&XGetWindowAttributes)>("XGetWindowAttributes")(display_, window, &a))
            return {};
        Window child = 0;
        Geometry g{0, 0, a.width, a.height};
        Call<decltype(&XTranslateCoordinates)>("XTranslateCoordinates")(
            display_, window, DefaultRootWindow(display_), 0, 0, &g.x, &g.y, &child);
        return g;
    }

    // The place once it has held still for 300 ms (requests take a moment), after 5 s at most.
    Geometry SettledPlace(Window window) {
        Geometry last = Place(window);
        int still = 0;
        for (int i = 0; i < 500 && still < 30; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            const Geometry now = Place(window);
            still = now == last ? still + 1 : 0;
            last = now;
        }
        return last;
    }
    // The place once the window has come to the one wanted and stayed there, or where it is
    // after 5 s: a program slowed by a busy machine takes the key later, not otherwise.
    Geometry SettledPlace(Window window, const Geometry& wanted) {
        Geometry now = Place(window);
        for (int i = 0; i < 500 && !(now == wanted); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            now = Place(window);
        }
        return SettledPlace(window);
    }

    std::string Title(Window window) {
        char* title = nullptr;
        std::string text;
        if (Call<decltype(&XFetchName)>("XFetchName")(display_, window, &title) && title) {
            text = title;
            Call<decltype(&XFree)>("XFree")(title);
        }
        return text;
    }

    // The class of the window's WM_CLASS (the name a desktop entry's StartupWMClass matches).
    std::string WindowClass(Window window) {
        XClassHint hint{};
        std::string text;
        if (Call<decltype(&XGetClassHint)>("XGetClassHint")(display_, window, &hint)) {
            if (hint.res_class) text = hint.res_class;
            Call<decltype(&XFree)>("XFree")(hint.res_name);
            Call<decltype(&XFree)>("XFree")(hint.res_class);
        }
        return text;
    }

    // The title once it is the one wanted, or what it is after 5 s.
    std::string WaitForTitle(Window window, const std::string& wanted) {
        std::string title;
        for (int i = 0; i < 500 && (title = Title(window)) != wanted; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return title;
    }

    // The window's pixel at x, y as 0xRRGGBB (the server's 24-bit visual), or -1.
    long Pixel(Window window, int x, int y) {
        XImage* image = Call<decltype(&XGetImage)>("XGetImage")(display_, window, x, y, 1, 1,
                                                                AllPlanes, ZPixmap);
        if (!image) return -1;
        const long pixel = static_cast<long>(XGetPixel(image, 0, 0) & 0xFFFFFF);
        XDestroyImage(image);
        return pixel;
    }

    // The window's pixels, w x h from its top left, row by row as 0xRRGGBB; empty on failure.
    std::vector<long> Image(Window window, int w, int h) {
        XImage* image = Call<decltype(&XGetImage)>("XGetImage")(display_, window, 0, 0, w, h,
                                                                AllPlanes, ZPixmap);
        if (!image) return {};
        std::vector<long> pixels(static_cast<size_t>(w) * h);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                pixels[static_cast<size_t>(y) * w + x] =
                    static_cast<long>(XGetPixel(image, x, y) & 0xFFFFFF);
        XDestroyImage(image);
        return pixels;
    }

    // Another client's window over the screen at x, y, w x h, white, shown at once; what it
    // covered is exposed again when it is destroyed.
    Window Cover(int x, int y, int w, int h) {
        XSetWindowAttributes a = {};
        a.override_redirect = True;
        a.background_pixel = WhitePixel(display_, DefaultScreen(display_));
        const Window cover = Call<decltype(&XCreateWindow)>("XCreateWindow")(
            display_, DefaultRootWindow(display_), x, y, w, h, 0, CopyFromParent, InputOutput,
            CopyFromParent, CWOverrideRedirect | CWBackPixel, &a);
        Call<decltype(&XMapRaised)>("XMapRaised")(display_, cover);
        Call<decltype(&XSync)>("XSync")(display_, False);
        return cover;
    }

    // A window of the test's own, w x h at the top left, black, shown at once (as XScreenSaver
    // makes one for its hacks).
    Window MakeWindow(int w, int h) {
        XSetWindowAttributes a = {};
        a.background_pixel = BlackPixel(display_, DefaultScreen(display_));
        const Window made = Call<decltype(&XCreateWindow)>("XCreateWindow")(
            display_, DefaultRootWindow(display_), 0, 0, w, h, 0, CopyFromParent, InputOutput,
            CopyFromParent, CWBackPixel, &a);
        Call<decltype(&XMapRaised)>("XMapRaised")(display_, made);
        Call<decltype(&XSync)>("XSync")(display_, False);
        return made;
    }
    Window Root() const { return DefaultRootWindow(display_); }

    // The pointer moved to x, y on the screen, and a button pressed and let go where it is, as
    // the user's hand does (XTest).
    void MovePointer(int x, int y) {
        using FakeMotion = int (*)(Display*, int, int, int, unsigned long);
        reinterpret_cast<FakeMotion>(dlsym(xtst_, "XTestFakeMotionEvent"))(display_, -1, x, y,
                                                                           CurrentTime);
        Call<decltype(&XSync)>("XSync")(display_, False);
    }
    void Click(unsigned button) {
        using FakeButton = int (*)(Display*, unsigned, int, unsigned long);
        const auto fake = reinterpret_cast<FakeButton>(dlsym(xtst_, "XTestFakeButtonEvent"));
        fake(display_, button, True, CurrentTime);
        fake(display_, button, False, CurrentTime);
        Call<decltype(&XSync)>("XSync")(display_, False);
    }

    // Another client destroys the window (as a tool may), or has the server drop the client
    // that made it (as xkill does).
    void Destroy(Window window) {
        Call<decltype(&XDestroyWindow)>("XDestroyWindow")(display_, window);
        Call<decltype(&XFlush)>("XFlush")(display_);
    }
    void KillClient(Window window) {
        Call<decltype(&XKillClient)>("XKillClient")(display_, window);
        Call<decltype(&XFlush)>("XFlush")(display_);
    }

    // What the user does to the window's size with no window manager there.
    void Resize(Window window, int w, int h) {
        Call<decltype(&XResizeWindow)>("XResizeWindow")(display_, window, w, h);
        Call<decltype(&XFlush)>("XFlush")(display_);
    }

    // What the user does to the window's place with no window manager there.
    void Move(Window window, int x, int y) {
        Call<decltype(&XMoveWindow)>("XMoveWindow")(display_, window, x, y);
        Call<decltype(&XFlush)>("XFlush")(display_);
    }

    // The keys pressed together and let go, in the window (given the focus first).
    void Press(Window window, const std::vector<KeySym>& keys) {
        using FakeKey = int (*)(Display*, unsigned, int, unsigned long);
        const auto fake = reinterpret_cast<FakeKey>(dlsym(xtst_, "XTestFakeKeyEvent"));
        Call<decltype(&XSetInputFocus)>("XSetInputFocus")(display_, window, RevertToParent,
                                                          CurrentTime);
        Call<decltype(&XSync)>("XSync")(display_, False);
        auto code = Call<decltype(&XKeysymToKeycode)>("XKeysymToKeycode");
        for (KeySym key : keys) fake(display_, code(display_, key), True, CurrentTime);
        for (auto k = keys.rbegin(); k != keys.rend(); ++k)
            fake(display_, code(display_, *k), False, CurrentTime);
        Call<decltype(&XFlush)>("XFlush")(display_);
    }

private:
    // A program run beside the tests, ended (SIGTERM) with them.
    class Child {
    public:
        explicit Child(Launch launch) : process_(std::move(launch)) {}
        ~Child() {
            process_.Signal(SIGTERM);
            process_.Wait();
        }
        Child(const Child&) = delete;
        Child& operator=(const Child&) = delete;
        bool Started() const { return process_.Started(); }

    private:
        Process process_;
    };

    // Xvfb on the display, stopped with the server.
    class RunningXvfb {
    public:
        explicit RunningXvfb(const std::string& screen) {
            int pipe[2];
            if (::pipe(pipe) != 0) return;
            // The server holds the pipe's writing end, at its number, and nothing else of ours.
            server_ = std::make_unique<Child>(
                Launch{.program = "/usr/bin/Xvfb",
                       .args = {"-displayfd", std::to_string(pipe[1]), "-screen", "0",
                                screen, "-nolisten", "tcp"},
                       .out = Stream::Null(),
                       .err = Stream::Null(),
                       .keep = {pipe[1]}});
            close(pipe[1]);
            // The display number and a line end, once the server listens; nothing if it fails.
            std::string number;
            char c = 0;
            pollfd wait{pipe[0], POLLIN, 0};
            while (server_->Started() && poll(&wait, 1, 10000) == 1 && read(pipe[0], &c, 1) == 1 &&
                   c != '\n')
                number += c;
            close(pipe[0]);
            if (!number.empty()) name_ = ":" + number;
        }
        const std::string& Name() const { return name_; }

    private:
        std::unique_ptr<Child> server_;
        std::string name_;
    };


    // The window under parent (depth levels down: a window manager puts frames between) with
    // the title, or 0.
    Window Titled(Window parent, const std::string& wanted, int depth, bool whole = true) {
        Window root = 0, up = 0, *children = nullptr;
        unsigned count = 0;
        if (!Call<decltype(&XQueryTree)>("XQueryTree")(display_, parent, &root, &up, &children,
                                                       &count))
            return 0;
        Window found = 0;
        for (unsigned k = 0; k < count && !found; ++k) {
            const std::string title = Title(children[k]);
            if (whole ? title == wanted : title.rfind(wanted, 0) == 0)
                found = children[k];
            else if (depth > 1)
                found = Titled(children[k], wanted, depth - 1, whole);
        }
        if (children) Call<decltype(&XFree)>("XFree")(children);
        return found;
    }

    template <typename F>
    F Call(const char* name) const {
        return reinterpret_cast<F>(dlsym(x11_, name));
    }

    void* x11_ = nullptr;
    void* xtst_ = nullptr;
    std::string name_;
    std::unique_ptr<RunningXvfb> server_;
    std::unique_ptr<Child> manager_;
    Display* display_ = nullptr;
};

}  // namespace scenario

#endif
