// Window size, picture rectangle, sharp-scale factors, frame deadlines and screenshot files.
#include "platform/sdl/window_layout.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "platform/graphics.h"
#include "platform/png.h"

// The smaller quotient decides, so both sides fit: 1920 x 1080 gives min(3, 2) = 2. A desktop
// below 640 x 480 still gets 1.
int DefaultWindowScale(int desktopWidth, int desktopHeight) {
    return std::max(1, std::min(desktopWidth / 640, desktopHeight / 480));
}

PictureRect FitPicture(int outputWidth, int outputHeight, bool squarePixels) {
    // The picture's aspect: 4 : 3, or the screen's own 640 : 200 = 16 : 5.
    const int64_t aw = squarePixels ? 16 : 4, ah = squarePixels ? 5 : 3;
    PictureRect r;
    if (outputWidth <= 0 || outputHeight <= 0) return r;
    // Cross-multiplied in 64 bits, so no fraction is lost. For 1920 x 1080 at 4 : 3, 5760 >= 4320
    // keeps the height, and the width is 4321 / 3 = 1440 with x = 240.
    if (outputWidth * ah >= outputHeight * aw) {  // wider than the picture: bars left and right
        r.h = outputHeight;
        r.w = static_cast<int>((outputHeight * aw + ah / 2) / ah);
    } else {
        r.w = outputWidth;
        r.h = static_cast<int>((outputWidth * ah + aw / 2) / aw);
    }
    r.w = std::min(r.w, outputWidth);
    r.h = std::min(r.h, outputHeight);
    r.x = (outputWidth - r.w) / 2;
    r.y = (outputHeight - r.h) / 2;
    return r;
}

// Rounds up, so the enlarged screen is never smaller than the picture: a picture 1440 wide over
// 640 gives 3.
void SharpScale(const PictureRect& picture, int& scaleX, int& scaleY) {
    scaleX = std::max(1, (picture.w + kScreenWidth - 1) / kScreenWidth);
    scaleY = std::max(1, (picture.h + kScreenHeight - 1) / kScreenHeight);
}

// Each call with a positive rate counts one frame. At 70 a second the first deadline is 14285714
// ns after the base and the 70th exactly one second, where adding rounded steps would fall 20 ns
// short. A caller already late gets its own time back, so it does not wait.
int64_t FramePacer::Deadline(int64_t nowNs) {
    if (fps_ <= 0) return nowNs;
    ++ticks_;
    // From the base, not from the last deadline, so the rounding never adds up.
    const int64_t deadline = base_ + ticks_ * 1'000'000'000 / fps_;
    if (nowNs > deadline) {
        Start(nowNs);
        return nowNs;
    }
    return deadline;
}

void ShotSize(bool squarePixels, int& width, int& height) {
    width = 2 * kScreenWidth;
    height = squarePixels ? 2 * kScreenHeight : 960;
}

void ScaleForShot(const uint8_t* screen, bool squarePixels, std::vector<uint8_t>& out) {
    int width, height;
    ShotSize(squarePixels, width, height);
    out.resize(static_cast<size_t>(width) * height);
    // At height 960 a screen row covers 4.8 shot rows, so rows repeat 5, 5, 4, 5, 5 times; with
    // square pixels each repeats twice.
    for (int y = 0; y < height; ++y) {
        // The screen row whose band holds this row's centre.
        const int sy = ((2 * y + 1) * kScreenHeight) / (2 * height);
        const uint8_t* src = screen + sy * kScreenWidth;
        uint8_t* dst = out.data() + static_cast<size_t>(y) * width;
        for (int x = 0; x < kScreenWidth; ++x) dst[2 * x] = dst[2 * x + 1] = src[x];
    }
}

// Takes the lowest free number, so gaps are filled again. A name that cannot be checked counts as
// taken; the result is empty when none is left.
std::string NextShotName(const std::string& dir) {
    for (int n = 1; n <= 9999; ++n) {
        char name[32];
        std::snprintf(name, sizeof name, "warpfield-%04d.png", n);
        std::error_code ec;
        if (!std::filesystem::exists(std::filesystem::path(dir) / name, ec) && !ec) return name;
    }
    return "";
}

// Sets *name, without the directory, only once the file is written.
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
