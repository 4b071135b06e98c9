// Screenshots: the screen scaled as the window shows it, written as a palette PNG.
#include "shell/screenshot.h"

#include <cstdio>
#include <filesystem>
#include <system_error>

#include "host/host.h"
#include "shell/png.h"

// Saves the screen as a PNG at double width: TakeScreenshot passes the current pixels to
// SaveScreenshot, which picks a free name, scales into a fresh buffer and writes the file.
// ShotSize alone sets the dimensions, for the scaling as well as the writing, so the buffer and
// the size given to the PNG writer agree. Failure travels back as false with a line of text, which
// TakeScreenshot prints.
void ShotSize(bool squarePixels, int& width, int& height) {
    width = 2 * kScreenWidth;
    height = squarePixels ? 2 * kScreenHeight : 960;
}

void ScaleForShot(const uint8_t* screen, bool squarePixels, std::vector<uint8_t>& out) {
    int width, height;
    ShotSize(squarePixels, width, height);
    out.resize(static_cast<size_t>(width) * height);
    for (int y = 0; y < height; ++y) {
        // The screen row whose band holds this row's centre.
        const int sy = ((2 * y + 1) * kScreenHeight) / (2 * height);
        // At 960 rows, row 4 gives 9 * 200 / 1920 = 0 and row 5 gives 2200 / 1920 = 1.
        const uint8_t* src = screen + sy * kScreenWidth;
        uint8_t* dst = out.data() + static_cast<size_t>(y) * width;
        for (int x = 0; x < kScreenWidth; ++x) dst[2 * x] = dst[2 * x + 1] = src[x];
    }
}

std::string NextShotName(const std::string& dir) {
    for (int n = 1; n <= 9999; ++n) {
        char name[32];
        std::snprintf(name, sizeof name, "warpfield-%04d.png", n);
        std::error_code ec;
        // An error from the check counts as taken, so it can end in an empty name.
        if (!std::filesystem::exists(std::filesystem::path(dir) / name, ec) && !ec) return name;
    }
    return "";
}

bool SaveScreenshot(const std::string& dir, const uint8_t* screen, bool squarePixels,
                    std::string* name, std::string* error) {
    const std::string file = NextShotName(dir);
    if (file.empty()) {
        *error = "warpfield: no free screenshot name left in " + dir;
        return false;
    }
    std::vector<uint8_t> pixels;
    ScaleForShot(screen, squarePixels, pixels);
    int width, height;
    ShotSize(squarePixels, width, height);
    const std::string path = (std::filesystem::path(dir) / file).string();
    if (!WritePalettePng(path, width, height, pixels.data(), error)) return false;
    *name = file;
    return true;
}

void TakeScreenshot(bool squarePixels) {
    std::string name, error;
    if (!SaveScreenshot(".", ScreenPixels(), squarePixels, &name, &error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        std::fflush(stderr);
    }
}
