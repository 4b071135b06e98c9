// What the run's files need from the operating system, one implementation for POSIX systems and
// one for Windows: paths, what a path names, writing through a handle, a rename over a file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace platform {

// An open file: a descriptor on POSIX systems, a handle on Windows; kNoFile for none.
using FileHandle = intptr_t;
constexpr FileHandle kNoFile = -1;

// What an existing path names, its links followed.
struct FileStatus {
    bool directory = false;
    bool regular = false;
    bool characterDevice = false;  // terminals, the null device: shared freely
    // Two paths name one file when both are equal.
    unsigned long long device = 0, index = 0;
    unsigned mode = 0;   // the permission bits, where the system has them
    unsigned owner = 0;  // the owner's user id, where the system has one
};

// False with the errno in *error: ENOENT when nothing is there.
bool StatusOf(const std::string& path, FileStatus& status, int& error);

// The folder a path is in ("." for a bare name) and its last part, by the system's separators.
std::string FolderOf(const std::string& path);
std::string NameOf(const std::string& path);
std::string JoinPath(const std::string& folder, const std::string& name);
bool EndsInSeparator(const std::string& path);
// Two names in one folder name one file (on Windows, whatever their case).
bool SameName(const std::string& a, const std::string& b);

// A name that does not exist may be a link to a file not made yet: writing it makes that file,
// so the links are followed by their text to the path that would be made.
std::string FollowDanglingLinks(const std::string& path);
// The path with its links resolved; the path itself where that fails.
std::string RealPath(const std::string& path);

// An existing file can be opened for writing: permitted, and (on Windows) not held by another
// program in a way that refuses a writer.
bool CanWrite(const std::string& path, int& error);
// An existing file can be replaced by a rename over it: its folder takes new files, and (on
// Windows) no other program holds it open.
bool CanReplace(const std::string& path, int& error);
// The folder takes new files.
bool CanCreateIn(const std::string& folder, int& error);

// Opens for writing, made if missing and emptied if there.
FileHandle OpenForWriting(const std::string& path, int& error);
// A new file in the target's folder, named from it (*made gets its path), with the permissions
// mode where the system has them.
FileHandle CreateBeside(const std::string& target, unsigned mode, std::string& made, int& error);
// The permissions a new file gets.
unsigned NewFileMode();
// Writes all; *done tells how much went out when it fails.
bool WriteAll(FileHandle file, const char* data, size_t size, size_t& done, int& error);
// Writes at an offset from the start, leaving the position for WriteAll where it was.
bool WriteAt(FileHandle file, unsigned long long offset, const char* data, size_t size, int& error);
// Cuts the file back to size bytes (a regular file only).
void TruncateTo(FileHandle file, long long size);
bool IsRegularFile(FileHandle file);
bool CloseFile(FileHandle file, int& error);
// Renames from over to in one step, so that to holds its old contents or the new ones.
bool RenameOver(const std::string& from, const std::string& to, int& error);
void RemoveFile(const std::string& path);

// --- new names only, kept files, a run's own descriptors -------------------------------------

// A name as SameName compares it: two names in one folder name one file when these are equal.
std::string FoldName(const std::string& name);
// Renames from to to only while nothing is at to (EEXIST when something is): a file made there
// by someone else meanwhile is never replaced.
bool RenameNew(const std::string& from, const std::string& to, int& error);
// Opens for writing, made if missing and kept as it is if there. made gets the path of the file
// the open made (where a link led), or "" when the file was there.
FileHandle OpenForWritingKept(const std::string& path, std::string& made, int& error);
// A path that names one of the program's own descriptors (/dev/stdout, /dev/stderr, /dev/fd/N):
// a copy of that descriptor, for one that cannot be opened again by its name (a socket);
// kNoFile where the path names none.
FileHandle CopyNamedDescriptor(const std::string& path, int& error);
// Whether user may rename over a file owned by fileOwner in a folder of folderMode and
// folderOwner: in a sticky folder (mode 01000, as /tmp) only the file's owner, the folder's or
// the superuser may. True where the system has no such rule.
bool StickyFolderLetsReplace(unsigned folderMode, unsigned folderOwner, unsigned fileOwner,
                             unsigned user);
// The user the run's file rights are those of.
unsigned CurrentUser();
// A temporary made by CreateBeside is kept as its writer's while this copy of its handle is
// open, also after the writer's own handle is closed; kNoFile where there is no such copy.
FileHandle HoldTemporary(FileHandle temporary);
// The temporaries beside target whose writers have gone (a run killed outright): removed.
void RemoveAbandonedTemporaries(const std::string& target);

// The words for an errno, with the system's own cases (on Windows a file held open by another
// program).
std::string ErrorText(int error);

// The settings file's place: $XDG_CONFIG_HOME or ~/.config on POSIX systems, %APPDATA% on
// Windows; empty when there is none. Shown: the same as help texts write it.
std::string SettingsFile();
extern const char* const kSettingsFileShown;

// --- the user's folders ----------------------------------------------------------------------

// The user's home: $HOME (else the user's entry) on POSIX systems, %USERPROFILE% on Windows; ""
// when none is known.
std::string HomeFolder();
// The user's folders for pictures and videos as the system keeps them: on Windows the known
// folders (SHGetKnownFolderPath); "" elsewhere, where the program reads the XDG user folders
// itself (output/capture_folders.h), and where the system has none.
enum class UserFolderKind { kPictures, kVideos };
std::string UserFolder(UserFolderKind kind);
// The captures' folders as help texts write them.
extern const char* const kCaptureFoldersShown;

}  // namespace platform
