// SPDX-License-Identifier: GPL-2.0-or-later
// Windows of other programs and message boxes on Windows: the preview's child window, the
// settings' message box.
#include "system/native_window.h"

#include <windows.h>

#include <string>

namespace platform {

namespace {

// Converts in two calls: the first only measures, the second fills. The length is passed
// explicitly, so no terminating zero is counted: the two bytes of "é" give n = 1. Empty text
// returns early because the system call rejects a length of 0.
std::wstring Wide(const std::string& text) {
    if (text.empty()) return {};
    const int n =
        MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring wide(static_cast<size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), n);
    return wide;
}

constexpr const wchar_t* kPreviewClass = L"warpfield preview";

}  // namespace

uint64_t MakeChildWindow(uint64_t parent, std::string& why) {
    const HWND owner = reinterpret_cast<HWND>(static_cast<uintptr_t>(parent));
    if (!IsWindow(owner)) {
        why = "there is no window " + std::to_string(parent) + " to draw in";
        return 0;
    }
    const HINSTANCE instance = GetModuleHandleW(nullptr);
    WNDCLASSW type = {};
    // The window has no behaviour of its own: default handling answers its messages, and the black
    // brush fills it until something is drawn.
    type.lpfnWndProc = DefWindowProcW;
    type.hInstance = instance;
    type.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
    type.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
    type.lpszClassName = kPreviewClass;
    // A class name stays registered for the process, so a second call finds it there and goes on
    // to use it.
    if (!RegisterClassW(&type) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) {
        why = "cannot make the preview's window (error " + std::to_string(GetLastError()) + ")";
        return 0;
    }
    // Client coordinates start at 0,0, so right and bottom are the size. It is measured once,
    // here; a parent resized later does not resize the child.
    RECT inside = {};
    GetClientRect(owner, &inside);
    const HWND child = CreateWindowExW(0, kPreviewClass, L"warpfield",
                                       WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS, 0, 0,
                                       inside.right - inside.left, inside.bottom - inside.top,
                                       owner, nullptr, instance, nullptr);
    if (!child) {
        why = "cannot make the preview's window (error " + std::to_string(GetLastError()) + ")";
        return 0;
    }
    return reinterpret_cast<uintptr_t>(child);
}

bool WindowExists(uint64_t window) {
    return IsWindow(reinterpret_cast<HWND>(static_cast<uintptr_t>(window))) != 0;
}

void ShowMessage(const std::string& title, const std::string& text) {
    // With no owner window, no other window is disabled while the box is open. Both converted
    // strings live until the call returns.
    MessageBoxW(nullptr, Wide(text).c_str(), Wide(title).c_str(), MB_OK | MB_ICONINFORMATION);
}

}  // namespace platform
