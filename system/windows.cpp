// The program's files and process on Windows: wide-character file APIs, the rename over a file as
// MoveFileEx with replace, a file held open elsewhere named as such, the parent's console.
#include <windows.h>
// After windows.h, which it needs; its calls are kernel32's own from Windows 7 on.
#include <psapi.h>
// The known folders, from shell32; their names freed with ole32's CoTaskMemFree.
#include <knownfolders.h>
#include <shlobj.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "system/files.h"
#include "system/process.h"

namespace platform {

namespace {

// The program's strings are UTF-8 (its manifest makes that the process code page too).
std::wstring Wide(const std::string& text) {
    if (text.empty()) return std::wstring();
    const int n =
        MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring wide(static_cast<size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), n);
    return wide;
}

std::string Narrow(const wchar_t* text) {
    const int n = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    if (n <= 1) return std::string();
    std::string narrow(static_cast<size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, -1, narrow.data(), n, nullptr, nullptr);
    narrow.pop_back();  // the terminating zero
    return narrow;
}

// A file held open by another program that refuses what we ask (MSVCRT has no errno of its
// own for it).
constexpr int kHeldElsewhere = EBUSY;

int FromWindows(DWORD error) {
    switch (error) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
        case ERROR_BAD_NETPATH:
        case ERROR_BAD_PATHNAME:
            return ENOENT;
        case ERROR_ACCESS_DENIED:
            return EACCES;
        case ERROR_SHARING_VIOLATION:
        case ERROR_LOCK_VIOLATION:
        case ERROR_USER_MAPPED_FILE:
            return kHeldElsewhere;
        case ERROR_DISK_FULL:
        case ERROR_HANDLE_DISK_FULL:
            return ENOSPC;
        case ERROR_BROKEN_PIPE:
        case ERROR_NO_DATA:
            return EPIPE;
        case ERROR_FILE_EXISTS:
        case ERROR_ALREADY_EXISTS:
            return EEXIST;
        case ERROR_DIRECTORY:
            return ENOTDIR;
        case ERROR_WRITE_PROTECT:
            return EROFS;
        case ERROR_FILENAME_EXCED_RANGE:
            return ENAMETOOLONG;
        case ERROR_INVALID_NAME:
            return EINVAL;
        default:
            return EIO;
    }
}

HANDLE Handle(FileHandle file) {
    return reinterpret_cast<HANDLE>(file);
}

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
// What the run's own files let others do meanwhile: read them as they grow, and move them.
constexpr DWORD kShareOurs = FILE_SHARE_READ | FILE_SHARE_DELETE;

// An existing path opened for access, or the errno.
bool Probe(const std::string& path, DWORD access, int& error) {
    const HANDLE h = CreateFileW(Wide(path).c_str(), access, kShareAll, nullptr, OPEN_EXISTING,
                                 FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        error = FromWindows(GetLastError());
        return false;
    }
    CloseHandle(h);
    return true;
}

size_t DriveLength(const std::string& path) {
    const bool letter = path.size() >= 2 && path[1] == ':' &&
                        ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'));
    return letter ? 2 : 0;
}

bool IsSeparator(char c) {
    return c == '/' || c == '\\';
}

// Between a temporary's target name and its six random letters.
constexpr const char* kTemporaryMark = ".warpfield-";

// A name nobody else picks: the clock, the process and a count, mixed.
std::string UniqueSuffix() {
    static unsigned long long count = 0;
    unsigned long long x = GetTickCount64() ^
                           (static_cast<unsigned long long>(GetCurrentProcessId()) << 32) ^
                           (++count * 0x9E3779B97F4A7C15ull);
    x ^= x >> 31;
    x *= 0xBF58476D1CE4E5B9ull;
    x ^= x >> 29;
    std::string suffix;
    for (int i = 0; i < 6; ++i, x /= 36) suffix += "0123456789abcdefghijklmnopqrstuvwxyz"[x % 36];
    return suffix;
}

}  // namespace

bool StatusOf(const std::string& path, FileStatus& status, int& error) {
    status = FileStatus{};
    // No access asked: this sees files that others hold open however they share them.
    const HANDLE h = CreateFileW(Wide(path).c_str(), 0, kShareAll, nullptr, OPEN_EXISTING,
                                 FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        error = FromWindows(GetLastError());
        return false;
    }
    const DWORD type = GetFileType(h);
    status.characterDevice = type == FILE_TYPE_CHAR;
    BY_HANDLE_FILE_INFORMATION info;
    if (type == FILE_TYPE_DISK && GetFileInformationByHandle(h, &info)) {
        status.directory = (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
        status.regular = !status.directory;
        status.device = info.dwVolumeSerialNumber;
        status.index =
            (static_cast<unsigned long long>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
    }
    CloseHandle(h);
    return true;
}

std::string FolderOf(const std::string& path) {
    const size_t drive = DriveLength(path);
    size_t sep = path.size();
    while (sep > drive && !IsSeparator(path[sep - 1])) --sep;
    if (sep == drive) return drive ? path.substr(0, drive) + "." : ".";
    --sep;  // at the separator
    // The root keeps its separator; a run of separators goes with the last.
    size_t end = sep;
    while (end > drive && IsSeparator(path[end - 1])) --end;
    if (end == drive) return path.substr(0, sep + 1);
    return path.substr(0, end);
}

std::string NameOf(const std::string& path) {
    const size_t drive = DriveLength(path);
    size_t sep = path.size();
    while (sep > drive && !IsSeparator(path[sep - 1])) --sep;
    return path.substr(sep);
}

std::string JoinPath(const std::string& folder, const std::string& name) {
    return folder.empty() || IsSeparator(folder.back()) ? folder + name : folder + "\\" + name;
}

bool EndsInSeparator(const std::string& path) {
    return !path.empty() && IsSeparator(path.back());
}

bool SameName(const std::string& a, const std::string& b) {
    if (a == b) return true;
    const std::wstring wa = Wide(a), wb = Wide(b);
    return CompareStringOrdinal(wa.data(), static_cast<int>(wa.size()), wb.data(),
                                static_cast<int>(wb.size()), TRUE) == CSTR_EQUAL;
}

// Links are rare on Windows and need rights to make; a name is taken as it is.
std::string FollowDanglingLinks(const std::string& path) {
    return path;
}

std::string RealPath(const std::string& path) {
    return path;
}

bool CanWrite(const std::string& path, int& error) {
    return Probe(path, GENERIC_WRITE, error);
}

bool CanReplace(const std::string& path, int& error) {
    // Another program that holds the file without letting it be deleted stops the rename.
    return Probe(path, DELETE, error) && CanCreateIn(FolderOf(path), error);
}

// Whether a folder takes new files is for its access list to say; a file made and gone at once
// asks it.
bool CanCreateIn(const std::string& folder, int& error) {
    const std::string probe = JoinPath(folder, ".warpfield-" + UniqueSuffix());
    const HANDLE h = CreateFileW(
        Wide(probe).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
        FILE_ATTRIBUTE_TEMPORARY | FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        const DWORD e = GetLastError();
        error = e == ERROR_FILE_EXISTS ? EIO : FromWindows(e);
        return false;
    }
    CloseHandle(h);
    return true;
}

FileHandle OpenForWriting(const std::string& path, int& error) {
    const std::wstring wide = Wide(path);
    HANDLE h = CreateFileW(wide.c_str(), GENERIC_WRITE, kShareOurs, nullptr, CREATE_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE && GetLastError() == ERROR_SHARING_VIOLATION) {
        // A device such as the console is shared with everyone.
        h = CreateFileW(wide.c_str(), GENERIC_WRITE, kShareAll, nullptr, OPEN_EXISTING,
                        FILE_ATTRIBUTE_NORMAL, nullptr);
        if (h != INVALID_HANDLE_VALUE && GetFileType(h) == FILE_TYPE_DISK) {
            CloseHandle(h);
            h = INVALID_HANDLE_VALUE;
            SetLastError(ERROR_SHARING_VIOLATION);
        }
    }
    if (h == INVALID_HANDLE_VALUE) {
        error = FromWindows(GetLastError());
        return kNoFile;
    }
    return reinterpret_cast<FileHandle>(h);
}

FileHandle CreateBeside(const std::string& target, unsigned, std::string& made, int& error) {
    const std::string folder = FolderOf(target);
    std::string name = ".";
    name += NameOf(target).substr(0, 200);
    name += kTemporaryMark;
    for (int attempt = 0; attempt < 100; ++attempt) {
        made = JoinPath(folder, name + UniqueSuffix());
        const HANDLE h = CreateFileW(Wide(made).c_str(), GENERIC_WRITE, kShareOurs, nullptr,
                                     CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (h != INVALID_HANDLE_VALUE) return reinterpret_cast<FileHandle>(h);
        const DWORD e = GetLastError();
        if (e != ERROR_FILE_EXISTS && e != ERROR_ALREADY_EXISTS) {
            error = FromWindows(e);
            return kNoFile;
        }
    }
    error = EEXIST;
    return kNoFile;
}

unsigned NewFileMode() {
    return 0;
}

bool WriteAll(FileHandle file, const char* data, size_t size, size_t& done, int& error) {
    done = 0;
    while (done < size) {
        const DWORD piece = static_cast<DWORD>(std::min<size_t>(size - done, 1u << 30));
        DWORD n = 0;
        if (!WriteFile(Handle(file), data + done, piece, &n, nullptr)) {
            error = FromWindows(GetLastError());
            return false;
        }
        if (n == 0) {
            error = EIO;
            return false;
        }
        done += n;
    }
    return true;
}

bool WriteAt(FileHandle file, unsigned long long offset, const char* data, size_t size,
             int& error) {
    LARGE_INTEGER here = {}, zero = {}, at = {};
    if (!SetFilePointerEx(Handle(file), zero, &here, FILE_CURRENT)) {
        error = FromWindows(GetLastError());
        return false;
    }
    at.QuadPart = static_cast<LONGLONG>(offset);
    size_t done = 0;
    const bool ok = SetFilePointerEx(Handle(file), at, nullptr, FILE_BEGIN)
                        ? WriteAll(file, data, size, done, error)
                        : (error = FromWindows(GetLastError()), false);
    SetFilePointerEx(Handle(file), here, nullptr, FILE_BEGIN);
    return ok;
}

void TruncateTo(FileHandle file, long long size) {
    LARGE_INTEGER at = {};
    at.QuadPart = size;
    if (SetFilePointerEx(Handle(file), at, nullptr, FILE_BEGIN)) SetEndOfFile(Handle(file));
}

bool IsRegularFile(FileHandle file) {
    BY_HANDLE_FILE_INFORMATION info;
    return GetFileType(Handle(file)) == FILE_TYPE_DISK &&
           GetFileInformationByHandle(Handle(file), &info) &&
           (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

bool CloseFile(FileHandle file, int& error) {
    if (CloseHandle(Handle(file))) return true;
    error = FromWindows(GetLastError());
    return false;
}

bool RenameOver(const std::string& from, const std::string& to, int& error) {
    if (MoveFileExW(Wide(from).c_str(), Wide(to).c_str(),
                    MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return true;
    const DWORD e = GetLastError();
    error = FromWindows(e);
    // Refused: say so when it is another program holding the file, not a lack of rights.
    int probed = 0;
    if (e == ERROR_ACCESS_DENIED && !Probe(to, DELETE, probed) && probed == kHeldElsewhere)
        error = kHeldElsewhere;
    return false;
}

void RemoveFile(const std::string& path) {
    DeleteFileW(Wide(path).c_str());
}

// --- new names only, kept files, a run's own descriptors -------------------------------------

std::string FoldName(const std::string& name) {
    // Upper case without regard to any language, as CompareStringOrdinal folds for SameName.
    const std::wstring wide = Wide(name);
    if (wide.empty()) return name;
    std::wstring folded(wide.size(), L'\0');
    const int n = LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_UPPERCASE, wide.data(),
                                static_cast<int>(wide.size()), folded.data(),
                                static_cast<int>(folded.size()), nullptr, nullptr, 0);
    if (n <= 0) return name;
    folded.resize(static_cast<size_t>(n));
    return Narrow(folded.c_str());
}

bool RenameNew(const std::string& from, const std::string& to, int& error) {
    // Without MOVEFILE_REPLACE_EXISTING the move fails where a file is.
    if (MoveFileExW(Wide(from).c_str(), Wide(to).c_str(), MOVEFILE_WRITE_THROUGH)) return true;
    error = FromWindows(GetLastError());
    return false;
}

FileHandle OpenForWritingKept(const std::string& path, std::string& made, int& error) {
    const std::wstring wide = Wide(path);
    HANDLE h = CreateFileW(wide.c_str(), GENERIC_WRITE, kShareOurs, nullptr, OPEN_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    made = h != INVALID_HANDLE_VALUE && GetLastError() != ERROR_ALREADY_EXISTS ? path : "";
    if (h == INVALID_HANDLE_VALUE && GetLastError() == ERROR_SHARING_VIOLATION) {
        // A device such as the console is shared with everyone.
        h = CreateFileW(wide.c_str(), GENERIC_WRITE, kShareAll, nullptr, OPEN_EXISTING,
                        FILE_ATTRIBUTE_NORMAL, nullptr);
        if (h != INVALID_HANDLE_VALUE && GetFileType(h) == FILE_TYPE_DISK) {
            CloseHandle(h);
            h = INVALID_HANDLE_VALUE;
            SetLastError(ERROR_SHARING_VIOLATION);
        }
    }
    if (h == INVALID_HANDLE_VALUE) {
        error = FromWindows(GetLastError());
        return kNoFile;
    }
    return reinterpret_cast<FileHandle>(h);
}

// Windows names no descriptors by path; CONOUT$ and the like open again.
FileHandle CopyNamedDescriptor(const std::string&, int& error) {
    error = ENXIO;
    return kNoFile;
}

// Access lists, not modes, say who may replace a file; CanReplace asks them.
bool StickyFolderLetsReplace(unsigned, unsigned, unsigned, unsigned) {
    return true;
}

unsigned CurrentUser() {
    return 0;
}

// A writer's handles share neither writing nor deleting with a stranger: they hold the file.
FileHandle HoldTemporary(FileHandle) {
    return kNoFile;
}

void RemoveAbandonedTemporaries(const std::string& target) {
    const std::string folder = FolderOf(target);
    std::string start = ".";
    start.append(NameOf(target), 0, 200);
    start += kTemporaryMark;
    WIN32_FIND_DATAW found;
    const HANDLE search = FindFirstFileW(Wide(JoinPath(folder, start + "??????")).c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return;
    do {
        const std::string name = Narrow(found.cFileName);
        if (name.size() != start.size() + 6 || (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
            continue;
        // Not one just made, whose writer may be between its handle and the encoder's.
        FILETIME now;
        GetSystemTimeAsFileTime(&now);
        const auto ticks = [](const FILETIME& t) {
            return (static_cast<unsigned long long>(t.dwHighDateTime) << 32) | t.dwLowDateTime;
        };
        if (found.nFileSizeHigh == 0 && found.nFileSizeLow == 0 &&
            ticks(now) < ticks(found.ftLastWriteTime) + 5ull * 10'000'000)
            continue;
        // Opened sharing nothing: refused while any writer has it open; gone when closed.
        const HANDLE h = CreateFileW(Wide(JoinPath(folder, name)).c_str(), DELETE, 0, nullptr,
                                     OPEN_EXISTING, FILE_FLAG_DELETE_ON_CLOSE, nullptr);
        if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
    } while (FindNextFileW(search, &found));
    FindClose(search);
}

std::string ErrorText(int error) {
    if (error == kHeldElsewhere) return "the file is open in another program";
    return std::strerror(error);
}

const char* const kSettingsFileShown = "%APPDATA%\\warpfield\\warpfield.conf";

std::string SettingsFile() {
    const wchar_t* appData = _wgetenv(L"APPDATA");
    if (!appData || !*appData) return "";
    return Narrow(appData) + "\\warpfield\\warpfield.conf";
}

std::string HomeFolder() {
    const wchar_t* profile = _wgetenv(L"USERPROFILE");
    return profile && *profile ? Narrow(profile) : "";
}

const char* const kCaptureFoldersShown = "Pictures\\warpfield, Videos\\warpfield";

std::string UserFolder(UserFolderKind kind) {
    PWSTR path = nullptr;
    const KNOWNFOLDERID& id =
        kind == UserFolderKind::kPictures ? FOLDERID_Pictures : FOLDERID_Videos;
    std::string folder;
    if (SUCCEEDED(SHGetKnownFolderPath(id, KF_FLAG_CREATE, nullptr, &path)) && path)
        folder = Narrow(path);
    CoTaskMemFree(path);
    return folder;
}

// --- the process -----------------------------------------------------------------------------

namespace {

UINT consoleCodePage = 0;  // the parent console's, given back at exit

void RestoreConsole() {
    if (consoleCodePage) SetConsoleOutputCP(consoleCodePage);
}

bool Missing(DWORD which) {
    const HANDLE h = GetStdHandle(which);
    return h == nullptr || h == INVALID_HANDLE_VALUE || GetFileType(h) == FILE_TYPE_UNKNOWN;
}

void (*breakHandler)(int) = nullptr;
void (*endHandler)(int) = nullptr;

// The C runtime's handlers last one signal each.
void OnBreakSignal(int signal) {
    std::signal(signal, OnBreakSignal);
    breakHandler(signal);
}

// The console closed, or the user logs off: the flight ends as SIGTERM ends it, while the
// system waits for this handler (some seconds) before it ends the process.
BOOL WINAPI OnConsoleEnd(DWORD event) {
    if (event != CTRL_CLOSE_EVENT && event != CTRL_LOGOFF_EVENT && event != CTRL_SHUTDOWN_EVENT)
        return FALSE;
    endHandler(0);
    Sleep(10000);
    return TRUE;
}

}  // namespace

void StartProcess() {
    // Output redirected by the caller stays where it goes; missing, it goes to the console
    // the program was started from, if any.
    const bool out = Missing(STD_OUTPUT_HANDLE), err = Missing(STD_ERROR_HANDLE);
    if ((out || err) && AttachConsole(ATTACH_PARENT_PROCESS)) {
        if (out) std::freopen("CONOUT$", "w", stdout);
        if (err) std::freopen("CONOUT$", "w", stderr);
        consoleCodePage = GetConsoleOutputCP();
        SetConsoleOutputCP(CP_UTF8);
        std::atexit(RestoreConsole);
    }
}

void CatchSignals(void (*onBreak)(int), void (*onEnd)(int)) {
    breakHandler = onBreak;
    endHandler = onEnd;
    std::signal(SIGINT, OnBreakSignal);
    std::signal(SIGBREAK, OnBreakSignal);
    SetConsoleCtrlHandler(OnConsoleEnd, TRUE);
}

long MemoryInUseKb() {
    PROCESS_MEMORY_COUNTERS_EX counters = {};
    counters.cb = sizeof counters;
    if (!GetProcessMemoryInfo(GetCurrentProcess(),
                              reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&counters),
                              sizeof counters))
        return -1;
    return static_cast<long>(counters.PrivateUsage / 1024);
}

}  // namespace platform

// --- standard error set aside ------------------------------------------------------------------

namespace platform {

// The window program's standard error is the console it was started from, if any; the sound
// and display libraries here write nothing there, so nothing is set aside.
int SetStandardErrorAside() {
    return -1;
}

void RestoreStandardError(int) {}

}  // namespace platform
