/* A program that holds a file open as a viewer on Windows does, for the Windows test:
   hold_file FILE READY [write] opens FILE letting others read it (and with "write", write it
   too, as a log viewer does; never remove it), makes READY, and keeps FILE open until READY is
   removed (a minute at most). */
#include <string.h>
#include <windows.h>

int main(int argc, char** argv) {
    if (argc != 3 && argc != 4) return 2;
    const DWORD share = argc == 4 && strcmp(argv[3], "write") == 0
                            ? FILE_SHARE_READ | FILE_SHARE_WRITE
                            : FILE_SHARE_READ;
    HANDLE held = CreateFileA(argv[1], GENERIC_READ, share, NULL, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, NULL);
    if (held == INVALID_HANDLE_VALUE) return 1;
    HANDLE ready = CreateFileA(argv[2], GENERIC_WRITE, 0, NULL, CREATE_ALWAYS,
                               FILE_ATTRIBUTE_NORMAL, NULL);
    if (ready == INVALID_HANDLE_VALUE) return 1;
    CloseHandle(ready);
    for (int i = 0; i < 600 && GetFileAttributesA(argv[2]) != INVALID_FILE_ATTRIBUTES; ++i)
        Sleep(100);
    CloseHandle(held);
    return 0;
}
