// Window size, picture rectangle, sharp-scale factors, frame deadlines and screenshot files.
#include "host/sdl/window_layout.h"

#include <png.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "dos/graphics.h"
#include "host/png.h"

int DefaultWindowScale(int desktopWidth, int desktopHeight, bool squarePixels) {
    int width, height;
    WindowSize(1, squarePixels, width, height);
    return std::max(1, std::min(desktopWidth / width, desktopHeight / height));
}

void WindowSize(int scale, bool squarePixels, int& width, int& height) {
    width = kScreenWidth * scale;
    height = (squarePixels ? kScreenHeight : 480) * scale;
}

bool PacedByDisplay(double refreshHz) {
    constexpr double kFlightRate = 70;
    return refreshHz > 0 && std::abs(refreshHz - kFlightRate) <= kFlightRate / 100;
}

PauseMark PauseMarkFor(const PictureRect& pic) {
    PauseMark mark;
    const int side = std::min(std::max(24, std::min(pic.w, pic.h) / 4), std::min(pic.w, pic.h));
    const int unit = side / 5;  // bars a fifth of the square wide, three fifths high
    mark.square = {pic.x + (pic.w - side) / 2, pic.y + (pic.h - side) / 2, side, side};
    for (int i = 0; i < 2; ++i)
        mark.bars[i] = {mark.square.x + unit * (1 + 2 * i) + (side - 5 * unit) / 2,
                        mark.square.y + unit, unit, side - 2 * unit};
    return mark;
}

PictureRect FitPicture(int outputWidth, int outputHeight, bool squarePixels) {
    // The picture's aspect: 4 : 3, or the screen's own 640 : 200 = 16 : 5.
    const int64_t aw = squarePixels ? 16 : 4, ah = squarePixels ? 5 : 3;
    PictureRect r;
    if (outputWidth <= 0 || outputHeight <= 0) return r;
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

void SharpScale(const PictureRect& picture, int& scaleX, int& scaleY) {
    scaleX = SharpBlocks(kScreenWidth, picture.w);
    scaleY = SharpBlocks(kScreenHeight, picture.h);
}

bool IsSoftwareGlRenderer(const char* name) {
    if (!name) return false;
    std::string lower(name);
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (const char* soft : {"llvmpipe", "softpipe", "swrast", "software rasterizer",
                             "software renderer", "gdi generic"})
        if (lower.find(soft) != std::string::npos) return true;
    return false;
}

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

void DrawShot(const uint8_t* screen, int width, int height, std::vector<uint8_t>& rgb) {
    const PictureRect pic{0, 0, width, height};
    int sx, sy;
    SharpScale(pic, sx, sy);
    std::vector<ScaleTap> columns, rows;
    SharpTaps(kScreenWidth, width, sx, columns);
    SharpTaps(kScreenHeight, height, sy, rows);
    uint32_t palette[16];
    for (int i = 0; i < 16; ++i)
        palette[i] =
            uint32_t{kPalette[i][0]} << 16 | uint32_t{kPalette[i][1]} << 8 | kPalette[i][2];
    std::vector<uint32_t> argb(static_cast<size_t>(width) * height), lines;
    DrawSharp(screen, palette, columns, rows, reinterpret_cast<uint8_t*>(argb.data()), width * 4,
              lines);
    rgb.resize(argb.size() * 3);
    for (size_t i = 0; i < argb.size(); ++i) {
        rgb[3 * i] = static_cast<uint8_t>(argb[i] >> 16);
        rgb[3 * i + 1] = static_cast<uint8_t>(argb[i] >> 8);
        rgb[3 * i + 2] = static_cast<uint8_t>(argb[i]);
    }
}

std::string NextShotName(const std::string& dir) {
    for (int n = 1; n <= 9999; ++n) {
        char name[32];
        std::snprintf(name, sizeof name, "warpfield-%04d.png", n);
        std::error_code ec;
        if (!std::filesystem::exists(std::filesystem::path(dir) / name, ec) && !ec) return name;
    }
    return "";
}

namespace {

struct PngFailure {
    std::string why;
};

void OnPngError(png_structp png, png_const_charp message) {
    static_cast<PngFailure*>(png_get_error_ptr(png))->why = message;
    png_longjmp(png, 1);
}

// An 8-bit RGB PNG through libpng; false with the reason in *why.
bool WriteRgbPng(std::FILE* file, int width, int height, const uint8_t* rgb, std::string* why) {
    PngFailure failure;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &failure, OnPngError, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        *why = "out of memory";
        return false;
    }
    std::vector<png_const_bytep> rows(static_cast<size_t>(height));
    for (int y = 0; y < height; ++y) rows[y] = rgb + static_cast<size_t>(y) * width * 3;
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        *why = failure.why;
        return false;
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
                 PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    png_write_rows(png, const_cast<png_bytepp>(rows.data()), static_cast<png_uint_32>(height));
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return true;
}

}  // namespace

bool SaveScreenshot(const std::string& dir, const uint8_t* screen, int width, int height,
                    std::string* name, std::string* error) {
    const std::string file = NextShotName(dir);
    if (file.empty()) {
        *error = "warpfield: no free screenshot name left in " + dir;
        return false;
    }
    std::vector<uint8_t> rgb;
    DrawShot(screen, width, height, rgb);
    const std::string path = (std::filesystem::path(dir) / file).string();
    const std::string temporary = path + ".part";
    std::FILE* out = std::fopen(temporary.c_str(), "wb");
    if (!out) {
        *error = "warpfield: cannot write screenshot " + path + ": " + std::strerror(errno);
        return false;
    }
    std::string why;
    bool written = WriteRgbPng(out, width, height, rgb.data(), &why);
    if (written && std::fflush(out) != 0) written = false, why = std::strerror(errno);
    if (std::fclose(out) != 0 && written) written = false, why = std::strerror(errno);
    if (written && std::rename(temporary.c_str(), path.c_str()) != 0)
        written = false, why = std::strerror(errno);
    if (!written) {
        std::remove(temporary.c_str());
        *error = "warpfield: cannot write screenshot " + path + ": " + why;
        return false;
    }
    *name = file;
    return true;
}
