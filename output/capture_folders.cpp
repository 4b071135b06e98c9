// SPDX-License-Identifier: GPL-2.0-or-later
// The captures' folders: the XDG user folders read from the environment and user-dirs.dirs.
#include "output/capture_folders.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "output/printable.h"
#include "system/files.h"

namespace {

// Picks the folder a capture is saved in by trying sources in turn and stopping at the first that
// gives a path: the caller's own setting, the platform's folder, the environment, the list file,
// then a default below home. An empty string passes between these steps as "nothing here", so
// trouble with a source only moves the search on; MakeCaptureFolder alone reports an error.
// Nothing is kept between calls, so a changed environment or file counts at the next one.
constexpr size_t kUserDirsMax = 64 * 1024;  // a list of a dozen folders

// A file that cannot be opened and one over the limit both give "", which the caller takes as a
// list without the key. Reading stops once the limit is passed, so a huge file is never held
// whole.
std::string ReadSmallFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return "";
    std::string text;
    char buffer[4096];
    while (text.size() <= kUserDirsMax) {
        in.read(buffer, sizeof buffer);
        // The last, short read puts the stream in a failed state yet still delivers bytes, so the
        // count decides and not the stream.
        const std::streamsize n = in.gcount();
        if (n <= 0) break;
        text.append(buffer, static_cast<size_t>(n));
    }
    return text.size() > kUserDirsMax ? "" : text;
}

}  // namespace

std::string UserDirFromFile(std::string_view text, std::string_view key, const std::string& home) {
    std::string found;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(at, end - at);
        // Moved on before the checks below, since each continue relies on it to reach the next
        // line.
        at = end + 1;
        while (!line.empty() && (line.front() == ' ' || line.front() == '\t'))
            line.remove_prefix(1);
        if (line.substr(0, key.size()) != key) continue;
        line.remove_prefix(key.size());
        // The =" must follow the key directly, so a longer name that merely begins with the key is
        // passed over.
        if (line.substr(0, 2) != "=\"") continue;
        line.remove_prefix(2);
        // The quoted value, its backslashes taken as escapes, up to the closing quote.
        std::string value;
        bool closed = false;
        for (size_t i = 0; i < line.size(); ++i) {
            // An escaped quote joins the value without closing it; a backslash ending the line
            // stands for itself.
            if (line[i] == '\\' && i + 1 < line.size()) {
                value += line[++i];
            } else if (line[i] == '"') {
                closed = true;
                break;
            } else {
                value += line[i];
            }
        }
        if (!closed) continue;
        // With home /home/u, "$HOME/Pictures" becomes /home/u/Pictures; "$HOMES/a" fails the test
        // of the sixth character and is then refused as not absolute.
        if (value.rfind("$HOME", 0) == 0 && (value.size() == 5 || value[5] == '/')) {
            if (home.empty()) continue;
            value = home + value.substr(5);
        } else if (value.empty() || value[0] != '/') {
            continue;  // neither under $HOME nor absolute
        }
        while (value.size() > 1 && value.back() == '/') value.pop_back();
        found = value;  // the last line for the key counts, as the shell would take it
    }
    return found;
}

std::string UserCaptureFolder(CaptureKind kind) {
    const bool pictures = kind == CaptureKind::kScreenshot;
    const std::string known = platform::UserFolder(pictures ? platform::UserFolderKind::kPictures
                                                            : platform::UserFolderKind::kVideos);
    if (!known.empty()) return known;
    const char* key = pictures ? "XDG_PICTURES_DIR" : "XDG_VIDEOS_DIR";
    const char* set = std::getenv(key);
    if (set && set[0] == '/') return set;
    const std::string home = platform::HomeFolder();
    const char* config = std::getenv("XDG_CONFIG_HOME");
    // A relative XDG_CONFIG_HOME counts as unset.
    const std::string configHome = config && config[0] == '/' ? std::string(config)
                                   : home.empty()             ? ""
                                                              : home + "/.config";
    if (!configHome.empty()) {
        const std::string listed =
            UserDirFromFile(ReadSmallFile(configHome + "/user-dirs.dirs"), key, home);
        if (!listed.empty()) return listed;
    }
    if (home.empty()) return "";
    return home + (pictures ? "/Pictures" : "/Videos");
}

std::string CaptureFolder(CaptureKind kind, const std::string& set) {
    if (!set.empty()) return set;
    const std::string user = UserCaptureFolder(kind);
    return user.empty() ? "" : platform::JoinPath(user, "warpfield");
}

bool MakeCaptureFolder(const std::string& folder, std::string* error) {
    std::error_code ec;
    const std::filesystem::path path(folder);
    if (std::filesystem::is_directory(path, ec)) return true;
    // Made as mkdir -p makes them, the permissions those the user's umask leaves.
    std::filesystem::create_directories(path, ec);
    // The folder itself is looked at again, because create_directories also returns false without
    // an error when there was nothing left to make.
    if (!ec && std::filesystem::is_directory(path, ec)) return true;
    // No error but no folder either: the message below still needs a reason.
    if (!ec) ec = std::make_error_code(std::errc::not_a_directory);
    *error = Printable(folder) + ": " + ec.message();
    return false;
}

std::string ShownWithHome(const std::string& text) {
    std::string home = platform::HomeFolder();
    while (home.size() > 1 && (home.back() == '/' || home.back() == '\\')) home.pop_back();
    // An empty home would be found at every position without moving on, and the loop would not
    // end.
    if (home.size() <= 1) return text;
    std::string shown;
    size_t at = 0;
    for (size_t found; (found = text.find(home, at)) != std::string::npos;) {
        const size_t after = found + home.size();
        // With home /home/u, "/home/u/a" becomes "~/a", while "/home/user" and "/mnt/home/u" stay
        // as they are.
        const bool whole = after == text.size() || text[after] == '/' || text[after] == '\\' ||
                           text[after] == ':' || text[after] == ' ';
        const bool starts = found == 0 || text[found - 1] == ' ';
        shown += text.substr(at, found - at) + (whole && starts ? "~" : home);
        at = after;
    }
    return shown + text.substr(at);
}
