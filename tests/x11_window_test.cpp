// SPDX-License-Identifier: GPL-2.0-or-later
// What the window host asks of X11 beneath SDL, on a private X server and off X11.
#ifdef WARPFIELD_HAVE_SDL

#include "host/sdl/x11_window.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <vector>

#include "tests/run_program.h"
#include "tests/x_server.h"

using scenario::ScopedEnv;

#ifdef __SANITIZE_ADDRESS__
extern "C" void __lsan_disable();
extern "C" void __lsan_enable();
#endif

namespace {

// SDL's X11 driver starts D-Bus, which keeps what it allocates until the process ends: the
// sanitizer build's leak check is not to count that as the test's.
template <typename F>
auto KeptTillTheEnd(F f) {
#ifdef __SANITIZE_ADDRESS__
    __lsan_disable();
#endif
    auto result = f();
#ifdef __SANITIZE_ADDRESS__
    __lsan_enable();
#endif
    return result;
}

}  // namespace

// Off X11 (SDL's offscreen driver, or no window) there is nothing to ask of a window manager or
// of the server's rendering.
TEST(X11WindowTest, OffX11NothingIsAsked) {
    ScopedEnv video("SDL_VIDEODRIVER", "offscreen");
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
    SDL_Window* window = SDL_CreateWindow("x", 0, 0, 64, 48, SDL_WINDOW_HIDDEN);
    ASSERT_NE(window, nullptr) << SDL_GetError();
    for (SDL_Window* w : {window, static_cast<SDL_Window*>(nullptr)}) {
        EXPECT_FALSE(X11WithoutWindowManager(w));
        EXPECT_FALSE(X11WithoutDirectRendering(w));
    }
    SDL_DestroyWindow(window);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    ScopedEnv noDisplay("DISPLAY", nullptr);
    EXPECT_EQ(X11RootWindow(), 0u);
}

#ifdef WARPFIELD_TEST_X11

// On an X server (Xvfb: no direct rendering): a window manager is there only when the root
// names a check window, one 32-bit window; the root window is the server's own.
TEST(X11WindowTest, AWindowManagerIsTheRootsCheckWindow) {
    scenario::XServer x;
    if (!x.Up()) GTEST_SKIP() << "no Xvfb to open a window on";
    void* xlib = dlopen("libX11.so.6", RTLD_NOW);
    ASSERT_NE(xlib, nullptr);
    const auto openDisplay = reinterpret_cast<decltype(&XOpenDisplay)>(dlsym(xlib, "XOpenDisplay"));
    const auto closeDisplay =
        reinterpret_cast<decltype(&XCloseDisplay)>(dlsym(xlib, "XCloseDisplay"));
    const auto internAtom = reinterpret_cast<decltype(&XInternAtom)>(dlsym(xlib, "XInternAtom"));
    const auto change =
        reinterpret_cast<decltype(&XChangeProperty)>(dlsym(xlib, "XChangeProperty"));
    const auto remove =
        reinterpret_cast<decltype(&XDeleteProperty)>(dlsym(xlib, "XDeleteProperty"));
    const auto sync = reinterpret_cast<decltype(&XSync)>(dlsym(xlib, "XSync"));
    Display* display = openDisplay(x.Name().c_str());
    ASSERT_NE(display, nullptr);
    const Window root = DefaultRootWindow(display);

    ScopedEnv displayName("DISPLAY", x.Name().c_str());
    EXPECT_EQ(X11RootWindow(), root);

    ScopedEnv video("SDL_VIDEODRIVER", "x11");
    ASSERT_EQ(KeptTillTheEnd([] { return SDL_InitSubSystem(SDL_INIT_VIDEO); }), 0)
        << SDL_GetError();
    SDL_Window* window = KeptTillTheEnd(
        [] { return SDL_CreateWindow("x", 0, 0, 64, 48, SDL_WINDOW_HIDDEN); });
    ASSERT_NE(window, nullptr) << SDL_GetError();
    EXPECT_TRUE(X11WithoutDirectRendering(window));

    const Atom check = internAtom(display, "_NET_SUPPORTING_WM_CHECK", False);
    struct Case {
        const char* what;
        Atom type;
        int format;
        std::vector<unsigned long> items;  // none: no property
        bool manager;
    };
    const Case cases[] = {
        {"no property", XA_WINDOW, 32, {}, false},
        {"a window", XA_WINDOW, 32, {root}, true},
        {"a number", XA_CARDINAL, 32, {root}, false},
        {"a 16-bit window", XA_WINDOW, 16, {7}, false},
        {"two windows", XA_WINDOW, 32, {root, root}, true},
    };
    for (const Case& c : cases) {
        remove(display, root, check);
        if (!c.items.empty()) {
            std::vector<short> shorts(c.items.begin(), c.items.end());
            const unsigned char* data = c.format == 32
                                            ? reinterpret_cast<const unsigned char*>(c.items.data())
                                            : reinterpret_cast<const unsigned char*>(shorts.data());
            change(display, root, check, c.type, c.format, PropModeReplace, data,
                   static_cast<int>(c.items.size()));
        }
        sync(display, False);
        EXPECT_EQ(X11WithoutWindowManager(window), !c.manager) << c.what;
    }
    remove(display, root, check);
    sync(display, False);
    SDL_DestroyWindow(window);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    closeDisplay(display);
    dlclose(xlib);
}

#endif  // WARPFIELD_TEST_X11

#endif  // WARPFIELD_HAVE_SDL
