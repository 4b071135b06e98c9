// SPDX-License-Identifier: GPL-2.0-or-later
// Draws the program's icon from its own stars: the flight flown to the warp zone, the middle of
// the screen at 4:3 as a scalable SVG, and PNGs at the sizes a desktop asks for.
#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "dos/console.h"
#include "dos/graphics.h"
#include "dos/speaker.h"
#include "flight/flight.h"
#include "host/host.h"
#include "picture/picture_size.h"
#include "flight/graphics_start.h"
#include "program/reset.h"

namespace {

constexpr int kFrame = 3350;  // the warp zone at the default count: streaks from the middle
// The square around the centre of projection (300, 120 on the screen), as tall as the star
// field allows below it (to row 180).
constexpr int kCentreX = 300, kTop = 60, kBottom = 180;
constexpr double kRowHeight = kPixelAspect;                // a screen row at 4:3
constexpr double kCanvas = (kBottom - kTop) * kRowHeight;  // the square's side, in columns
constexpr double kCorner = 0.14;  // the rounded corner's radius, of the side
constexpr double kRim = 0.02;     // the blue rim's width, of the side

// A run of lit pixels of one colour, in canvas units (one screen column wide).
struct Streak {
    double x, y, w, h;
    uint8_t colour;
};

[[noreturn]] void Fail(const std::string& why) {
    std::fprintf(stderr, "icons: %s\n", why.c_str());
    std::exit(1);
}

bool Quiet(uint32_t) {
    ClearSpeakerEvents();
    return false;
}

std::vector<Streak> FlyToTheWarpZone() {
    ResetToPowerOn();
    SetHost(nullptr);
    StartGraphics();
    SetFrameEndHandler(Quiet);
    SetCommandLine({});
    SetUpFlight();
    EndFrame();  // frame 0, as a run has it
    for (int i = 0; i < kFrame; ++i) FlyFrame();
    const uint8_t* screen = ScreenPixels();
    const int width = static_cast<int>(std::lround(kCanvas));
    const int left = kCentreX - width / 2;
    std::vector<Streak> streaks;
    for (int row = kTop; row < kBottom; ++row) {
        const uint8_t* line = screen + row * kScreenWidth;
        for (int x = left; x < left + width;) {
            const uint8_t colour = line[x] & 15;
            int end = x + 1;
            while (end < left + width && (line[end] & 15) == colour) ++end;
            if (colour != 0)
                streaks.push_back({static_cast<double>(x - left), (row - kTop) * kRowHeight,
                                   static_cast<double>(end - x), kRowHeight, colour});
            x = end;
        }
    }
    if (streaks.size() < 100) Fail("too few stars at frame " + std::to_string(kFrame));
    return streaks;
}

std::string Hex(const uint8_t rgb[3]) {
    char text[8];
    std::snprintf(text, sizeof text, "#%02x%02x%02x", rgb[0], rgb[1], rgb[2]);
    return text;
}

void WriteSvg(const std::string& path, const std::vector<Streak>& streaks) {
    const double side = kCanvas, r = kCorner * side, rim = kRim * side;
    std::string svg;
    char line[256];
    std::snprintf(line, sizeof line,
                  "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"256\" height=\"256\" "
                  "viewBox=\"0 0 %.1f %.1f\">\n",
                  side, side);
    svg += line;
    svg +=
        "<!-- warpfield's icon: its own screen in the warp zone, drawn by desktop/icons.cpp -->\n";
    std::snprintf(line, sizeof line,
                  "<defs><clipPath id=\"inside\"><rect x=\"%.1f\" y=\"%.1f\" width=\"%.1f\" "
                  "height=\"%.1f\" rx=\"%.1f\"/></clipPath></defs>\n",
                  rim, rim, side - 2 * rim, side - 2 * rim, r - rim);
    svg += line;
    std::snprintf(line, sizeof line,
                  "<rect width=\"%.1f\" height=\"%.1f\" rx=\"%.1f\" fill=\"%s\"/>\n"
                  "<rect x=\"%.1f\" y=\"%.1f\" width=\"%.1f\" height=\"%.1f\" rx=\"%.1f\" "
                  "fill=\"#000000\"/>\n<g clip-path=\"url(#inside)\">\n",
                  side, side, r, Hex(kPalette[1]).c_str(), rim, rim, side - 2 * rim, side - 2 * rim,
                  r - rim);
    svg += line;
    for (const Streak& s : streaks) {
        std::snprintf(line, sizeof line,
                      "<rect x=\"%g\" y=\"%g\" width=\"%g\" height=\"%g\" fill=\"%s\"/>\n", s.x,
                      s.y, s.w, s.h, Hex(kPalette[s.colour]).c_str());
        svg += line;
    }
    svg += "</g>\n</svg>\n";
    std::FILE* out = std::fopen(path.c_str(), "wb");
    if (!out || std::fwrite(svg.data(), 1, svg.size(), out) != svg.size() || std::fclose(out) != 0)
        Fail("cannot write " + path);
}

// How much of the unit pixel at px, py lies inside the rounded square of side `side` inset by
// `inset`, sampled 4 x 4.
double RoundedCoverage(double px, double py, double side, double inset, double radius) {
    int inside = 0;
    for (int sy = 0; sy < 4; ++sy)
        for (int sx = 0; sx < 4; ++sx) {
            const double x = px + (sx + 0.5) / 4, y = py + (sy + 0.5) / 4;
            const double lo = inset + radius, hi = side - inset - radius;
            const double dx = x < lo ? lo - x : x > hi ? x - hi : 0;
            const double dy = y < lo ? lo - y : y > hi ? y - hi : 0;
            const bool within = x >= inset && x <= side - inset && y >= inset && y <= side - inset;
            inside += within && dx * dx + dy * dy <= radius * radius;
        }
    return inside / 16.0;
}

// The icon at n x n pixels, RGBA. Stars are light: what falls on a pixel adds up, and small
// icons gather more of it, so that the streaks still show where each covers a sliver of a pixel.
std::vector<uint8_t> Draw(const std::vector<Streak>& streaks, int n) {
    const double scale = n / kCanvas;
    const double gain = std::max(1.0, std::pow(1 / scale, 0.6));
    std::vector<double> light(static_cast<size_t>(n) * n * 3, 0.0);
    for (const Streak& s : streaks) {
        const double x0 = s.x * scale, x1 = (s.x + s.w) * scale;
        const double y0 = s.y * scale, y1 = (s.y + s.h) * scale;
        for (int y = static_cast<int>(y0); y < n && y < y1; ++y)
            for (int x = static_cast<int>(x0); x < n && x < x1; ++x) {
                const double area = (std::min<double>(x + 1, x1) - std::max<double>(x, x0)) *
                                    (std::min<double>(y + 1, y1) - std::max<double>(y, y0));
                for (int c = 0; c < 3; ++c)
                    light[(static_cast<size_t>(y) * n + x) * 3 + c] +=
                        area * gain * kPalette[s.colour][c];
            }
    }
    const double rim = std::max(1.0, kRim * n), radius = kCorner * n;
    std::vector<uint8_t> rgba(static_cast<size_t>(n) * n * 4);
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            const double outer = RoundedCoverage(x, y, n, 0, radius);
            const double inner = RoundedCoverage(x, y, n, rim, radius - rim);
            uint8_t* p = &rgba[(static_cast<size_t>(y) * n + x) * 4];
            for (int c = 0; c < 3; ++c) {
                const double star =
                    std::min(255.0, light[(static_cast<size_t>(y) * n + x) * 3 + c]);
                const double rimColour = kPalette[1][c];
                // Inside: the stars on black; the rim blue; both as much as each covers.
                const double value =
                    outer > 0 ? (inner * star + (outer - inner) * rimColour) / outer : 0;
                p[c] = static_cast<uint8_t>(std::lround(std::min(255.0, value)));
            }
            p[3] = static_cast<uint8_t>(std::lround(outer * 255));
        }
    return rgba;
}

void WritePng(const std::string& path, int n, const std::vector<uint8_t>& rgba) {
    png_image image = {};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(n);
    image.height = static_cast<png_uint_32>(n);
    image.format = PNG_FORMAT_RGBA;
    if (!png_image_write_to_file(&image, path.c_str(), 0, rgba.data(), 0, nullptr))
        Fail("cannot write " + path + ": " + image.message);
}

}  // namespace

// icons OUTDIR NAME: OUTDIR/scalable/apps/NAME.svg and OUTDIR/NxN/apps/NAME.png.
int main(int argc, char** argv) {
    if (argc != 3) Fail("usage: icons OUTDIR NAME");
    const std::filesystem::path dir = argv[1];
    const std::string name = argv[2];
    const std::vector<Streak> streaks = FlyToTheWarpZone();
    std::filesystem::create_directories(dir / "scalable" / "apps");
    WriteSvg((dir / "scalable" / "apps" / (name + ".svg")).string(), streaks);
    for (const int n : {16, 32, 48, 64, 128, 256}) {
        const std::string size = std::to_string(n) + "x" + std::to_string(n);
        std::filesystem::create_directories(dir / size / "apps");
        WritePng((dir / size / "apps" / (name + ".png")).string(), n, Draw(streaks, n));
    }
    return 0;
}
