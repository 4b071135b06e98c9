// Screenshots: the picture the window host hands over, written as an RGB PNG under a free name.
#include "output/screenshot.h"

#include <filesystem>

#include "output/free_name.h"
#include "output/output_files.h"
#include "output/png.h"

bool SaveScreenshot(const std::string& dir, const uint8_t* rgb, int width, int height,
                    std::string* name, std::string* error) {
    const std::string file = NextFreeName(dir, "png");
    if (file.empty()) {
        *error = "no free screenshot name left in " + dir;
        return false;
    }
    const std::string path = (std::filesystem::path(dir) / file).string();
    const auto encode = [&](const std::string& target, std::string* why) {
        return WriteRgbPng(target, width, height, rgb, why);
    };
    // Another program may take the name while the picture is written: then the next one.
    const auto next = [&dir]() {
        const std::string free = NextFreeName(dir, "png");
        return free.empty() ? free : (std::filesystem::path(dir) / free).string();
    };
    std::string made;
    if (!WriteWholeFileVia(path, "screenshot", encode, error, next, &made)) return false;
    *name = std::filesystem::path(made).filename().string();
    return true;
}
