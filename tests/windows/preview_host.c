/* A window that hosts a screen saver's preview, as the Windows settings dialog does, for the
   Windows test: preview_host READY CLOSE shows a white window titled "preview host" (its inside
   480 x 360), writes its HWND in decimal into READY, and destroys the window once CLOSE is there
   (two minutes at most), first writing into CLOSE.children how many windows it then holds and
   how many of them are visible ("children N visible M"). */
#include <stdio.h>
#include <windows.h>

static const char* closeFile;
static int ticks;

static LRESULT CALLBACK Proc(HWND window, UINT message, WPARAM w, LPARAM l) {
    switch (message) {
        case WM_TIMER:
            if (GetFileAttributesA(closeFile) != INVALID_FILE_ATTRIBUTES || ++ticks > 1200) {
                int children = 0, visible = 0;
                for (HWND c = GetWindow(window, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
                    ++children;
                    visible += IsWindowVisible(c) != 0;
                }
                char name[MAX_PATH];
                snprintf(name, sizeof name, "%s.children", closeFile);
                FILE* out = fopen(name, "w");
                if (out) {
                    fprintf(out, "children %d visible %d\n", children, visible);
                    fclose(out);
                }
                DestroyWindow(window);
            }
            return 0;
        case WM_DESTROY: PostQuitMessage(0); return 0;
        default: return DefWindowProcA(window, message, w, l);
    }
}

int main(int argc, char** argv) {
    if (argc != 3) return 2;
    closeFile = argv[2];
    WNDCLASSA type = {0};
    type.lpfnWndProc = Proc;
    type.hInstance = GetModuleHandleA(NULL);
    type.hbrBackground = (HBRUSH)GetStockObject(WHITE_BRUSH);
    type.lpszClassName = "preview host";
    if (!RegisterClassA(&type)) return 1;
    RECT r = {0, 0, 480, 360};
    AdjustWindowRect(&r, WS_OVERLAPPEDWINDOW, FALSE);
    HWND window = CreateWindowA("preview host", "preview host", WS_OVERLAPPEDWINDOW | WS_VISIBLE,
                                40, 40, r.right - r.left, r.bottom - r.top, NULL, NULL,
                                type.hInstance, NULL);
    if (!window) return 1;
    SetTimer(window, 1, 100, NULL);
    FILE* ready = fopen(argv[1], "w");
    if (!ready) return 1;
    fprintf(ready, "%llu\n", (unsigned long long)(UINT_PTR)window);
    fclose(ready);
    MSG m;
    while (GetMessageA(&m, NULL, 0, 0) > 0) {
        TranslateMessage(&m);
        DispatchMessageA(&m);
    }
    return 0;
}
