// SPDX-License-Identifier: GPL-2.0-or-later
// The program's plug-ins loaded on Windows (LoadLibrary), and the program's own path. The
// Windows build links its parts in and loads none today; this keeps the seam whole.
#include <windows.h>

#include <string>

#include "system/library.h"

namespace platform {

namespace {

std::wstring WidePath(const std::string& text) {
    if (text.empty()) return std::wstring();
    const int n =
        MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring wide(static_cast<size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), n);
    return wide;
}

std::string NarrowPath(const wchar_t* text, int length) {
    const int n = WideCharToMultiByte(CP_UTF8, 0, text, length, nullptr, 0, nullptr, nullptr);
    std::string narrow(static_cast<size_t>(n > 0 ? n : 0), '\0');
    if (n > 0) WideCharToMultiByte(CP_UTF8, 0, text, length, narrow.data(), n, nullptr, nullptr);
    return narrow;
}

// The system's words for the last error, on one line.
std::string LastErrorText() {
    const DWORD code = GetLastError();
    wchar_t* text = nullptr;
    const DWORD n = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::string words = n ? NarrowPath(text, static_cast<int>(n)) : std::string();
    LocalFree(text);
    while (!words.empty() && (words.back() == '\n' || words.back() == '\r' || words.back() == '.'))
        words.pop_back();
    return words.empty() ? "error " + std::to_string(code) : words;
}

}  // namespace

Library OpenLibrary(const std::string& path, std::string& error) {
    // The library's own dependencies are looked for beside it, not in the current folder.
    const HMODULE library =
        LoadLibraryExW(WidePath(path).c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    if (!library) error = LastErrorText();
    return reinterpret_cast<Library>(library);
}

void* LibrarySymbol(Library library, const char* name, std::string& error) {
    const FARPROC symbol = GetProcAddress(reinterpret_cast<HMODULE>(library), name);
    if (!symbol) error = LastErrorText();
    return reinterpret_cast<void*>(symbol);
}

void CloseLibrary(Library library) {
    FreeLibrary(reinterpret_cast<HMODULE>(library));
}

std::string ProgramPath(std::string& error) {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (n == 0) {
            error = "the program's file name: " + LastErrorText();
            return "";
        }
        if (n < path.size()) return NarrowPath(path.data(), static_cast<int>(n));
        path.resize(path.size() * 2);
    }
}

}  // namespace platform
