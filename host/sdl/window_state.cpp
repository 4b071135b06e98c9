// SPDX-License-Identifier: GPL-2.0-or-later
// The window state file's text, the fit of a kept place on the displays, and a first window's size.
#include "host/sdl/window_state.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <utility>

#include "picture/picture_size.h"

namespace {

// The largest width x height of exactly the aspect (whole steps of it) within maxWidth x
// maxHeight.
void Largest(int64_t aw, int64_t ah, int64_t maxWidth, int64_t maxHeight, int& width, int& height) {
    // The step count is floored once and shared by both sides, so the ratio stays exact where
    // rounding each side alone would bend it. For 4:3 within 1536 x 864 the steps are min(384,
    // 288) = 288, giving 1152 x 864. Negative room gives 0 x 0.
    const int64_t steps = std::max<int64_t>(0, std::min(maxWidth / aw, maxHeight / ah));
    width = static_cast<int>(steps * aw);
    height = static_cast<int>(steps * ah);
}

std::string_view Trim(std::string_view s) {
    // Taking off '\r' as well lets a file with CRLF line ends parse. Once a first character is
    // found, the search for the last one cannot fail.
    const size_t first = s.find_first_not_of(" \t\r");
    if (first == std::string_view::npos) return {};
    return s.substr(first, s.find_last_not_of(" \t\r") - first + 1);
}

}  // namespace

// The keys must stay those ParseWindowState knows: it refuses an unknown key and also a text that
// lacks one, so a key added on one side alone makes every saved file unreadable.
std::string WindowStateText(const WindowPlace& place) {
    std::string text = "# warpfield's window as it was at the last exit; written by warpfield\n";
    const std::pair<const char*, int> numbers[] = {{"display", place.display},
                                                   {"x", place.rect.x},
                                                   {"y", place.rect.y},
                                                   {"width", place.rect.w},
                                                   {"height", place.rect.h}};
    for (const auto& [key, value] : numbers)
        text += std::string(key) + " = " + std::to_string(value) + "\n";
    return text + "fullscreen = " + (place.fullscreen ? "true" : "false") + "\n";
}

// Values are gathered in a local copy and handed over only after every check, so a failed parse
// leaves the caller's place as it was.
bool ParseWindowState(std::string_view text, WindowPlace& place, std::string* why) {
    struct Field {
        std::string_view key;
        int* value;
        int min, max;
        bool seen = false;
    };
    WindowPlace read;
    // The limits also keep the sums in PlaceFits far from int overflow: x + width is at most
    // 200000.
    Field fields[] = {{"display", &read.display, 0, 63},
                      {"x", &read.rect.x, -100000, 100000},
                      {"y", &read.rect.y, -100000, 100000},
                      {"width", &read.rect.w, 1, 100000},
                      {"height", &read.rect.h, 1, 100000}};
    bool fullscreenSeen = false;
    // Counts blank and comment lines too, so that a reason names the line an editor shows; fail
    // reads it by reference.
    int number = 0;
    auto fail = [&](const std::string& reason) {
        if (why) *why = "line " + std::to_string(number) + ": " + reason;
        return false;
    };
    while (!text.empty()) {
        ++number;
        const size_t end = text.find('\n');
        const std::string_view line = Trim(text.substr(0, end));
        // A last line without a newline is still read: the rest becomes empty, which ends the
        // loop.
        text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
        if (line.empty() || line[0] == '#') continue;
        const size_t equals = line.find('=');
        if (equals == std::string_view::npos) return fail("not a \"key = value\" line");
        const std::string_view key = Trim(line.substr(0, equals));
        const std::string_view value = Trim(line.substr(equals + 1));
        if (key == "fullscreen") {
            if (value != "true" && value != "false") return fail("fullscreen is true or false");
            read.fullscreen = value == "true";
            fullscreenSeen = true;
            continue;
        }
        Field* field = nullptr;
        // A key given twice is accepted, and its later value wins.
        for (Field& f : fields)
            if (f.key == key) field = &f;
        if (!field) return fail("an unknown key");
        int n = 0;
        const auto [at, error] = std::from_chars(value.data(), value.data() + value.size(), n);
        // from_chars stops at the first character that is no digit, so the check on where it
        // stopped refuses "12px"; a number too large for int comes back as an error.
        if (error != std::errc{} || at != value.data() + value.size() || n < field->min ||
            n > field->max)
            return fail("a bad " + std::string(key));
        *field->value = n;
        field->seen = true;
    }
    ++number;
    for (const Field& f : fields)
        if (!f.seen) return fail("no " + std::string(f.key));
    if (!fullscreenSeen) return fail("no fullscreen");
    place = read;
    return true;
}

bool PlaceFits(const WindowPlace& place, const std::vector<PictureRect>& displays) {
    if (place.display < 0 || static_cast<size_t>(place.display) >= displays.size()) return false;
    const PictureRect& d = displays[static_cast<size_t>(place.display)];
    const PictureRect& r = place.rect;
    // Touching edges count as fitting: on a display at x 1920 that is 1920 wide, a window at x
    // 2000 may be 1840 wide, but not 1841.
    return r.w > 0 && r.h > 0 && r.x >= d.x && r.y >= d.y && r.x + r.w <= d.x + d.w &&
           r.y + r.h <= d.y + d.h;
}

void FirstWindowSize(int usableWidth, int usableHeight, bool squarePixels, int& width,
                     int& height) {
    const PictureAspect aspect = PictureAspectOf(squarePixels);
    const PictureSize one = PictureSizeAt(1, squarePixels);
    Largest(aspect.width, aspect.height, int64_t{usableWidth} * 4 / 5,
            int64_t{usableHeight} * 4 / 5, width, height);
    // Both sizes have the same shape, so comparing widths settles the heights too. A usable 700 x
    // 500 first gives 532 x 399, which is narrower than 640, and the second call then gives 640 x
    // 480.
    if (width >= one.width) return;
    // A small screen: the picture at scale 1 where it fits, else as large as fits at all.
    Largest(aspect.width, aspect.height, std::min(usableWidth, one.width),
            std::min(usableHeight, one.height), width, height);
}
