// SPDX-License-Identifier: GPL-2.0-or-later
// The window's messages and REC mark: a 5 x 7 dot font, the words wrapped to the picture, boxes.
#include "host/sdl/window_messages.h"

#include <algorithm>
#include <cstddef>
#include <utility>

namespace {

// Printable ASCII from ' ' to '~', five columns each, bit 0 the top row.
constexpr uint8_t kFont[95][5] = {
    {0x00, 0x00, 0x00, 0x00, 0x00}, {0x00, 0x00, 0x5F, 0x00, 0x00},  // space !
    {0x00, 0x07, 0x00, 0x07, 0x00}, {0x14, 0x7F, 0x14, 0x7F, 0x14},  // " #
    {0x24, 0x2A, 0x7F, 0x2A, 0x12}, {0x23, 0x13, 0x08, 0x64, 0x62},  // $ %
    {0x36, 0x49, 0x55, 0x22, 0x50}, {0x00, 0x05, 0x03, 0x00, 0x00},  // & '
    {0x00, 0x1C, 0x22, 0x41, 0x00}, {0x00, 0x41, 0x22, 0x1C, 0x00},  // ( )
    {0x14, 0x08, 0x3E, 0x08, 0x14}, {0x08, 0x08, 0x3E, 0x08, 0x08},  // * +
    {0x00, 0x50, 0x30, 0x00, 0x00}, {0x08, 0x08, 0x08, 0x08, 0x08},  // , -
    {0x00, 0x60, 0x60, 0x00, 0x00}, {0x20, 0x10, 0x08, 0x04, 0x02},  // . /
    {0x3E, 0x51, 0x49, 0x45, 0x3E}, {0x00, 0x42, 0x7F, 0x40, 0x00},  // 0 1
    {0x42, 0x61, 0x51, 0x49, 0x46}, {0x21, 0x41, 0x45, 0x4B, 0x31},  // 2 3
    {0x18, 0x14, 0x12, 0x7F, 0x10}, {0x27, 0x45, 0x45, 0x45, 0x39},  // 4 5
    {0x3C, 0x4A, 0x49, 0x49, 0x30}, {0x01, 0x71, 0x09, 0x05, 0x03},  // 6 7
    {0x36, 0x49, 0x49, 0x49, 0x36}, {0x06, 0x49, 0x49, 0x29, 0x1E},  // 8 9
    {0x00, 0x36, 0x36, 0x00, 0x00}, {0x00, 0x56, 0x36, 0x00, 0x00},  // : ;
    {0x08, 0x14, 0x22, 0x41, 0x00}, {0x14, 0x14, 0x14, 0x14, 0x14},  // < =
    {0x00, 0x41, 0x22, 0x14, 0x08}, {0x02, 0x01, 0x51, 0x09, 0x06},  // > ?
    {0x32, 0x49, 0x79, 0x41, 0x3E}, {0x7E, 0x11, 0x11, 0x11, 0x7E},  // @ A
    {0x7F, 0x49, 0x49, 0x49, 0x36}, {0x3E, 0x41, 0x41, 0x41, 0x22},  // B C
    {0x7F, 0x41, 0x41, 0x22, 0x1C}, {0x7F, 0x49, 0x49, 0x49, 0x41},  // D E
    {0x7F, 0x09, 0x09, 0x09, 0x01}, {0x3E, 0x41, 0x49, 0x49, 0x7A},  // F G
    {0x7F, 0x08, 0x08, 0x08, 0x7F}, {0x00, 0x41, 0x7F, 0x41, 0x00},  // H I
    {0x20, 0x40, 0x41, 0x3F, 0x01}, {0x7F, 0x08, 0x14, 0x22, 0x41},  // J K
    {0x7F, 0x40, 0x40, 0x40, 0x40}, {0x7F, 0x02, 0x0C, 0x02, 0x7F},  // L M
    {0x7F, 0x04, 0x08, 0x10, 0x7F}, {0x3E, 0x41, 0x41, 0x41, 0x3E},  // N O
    {0x7F, 0x09, 0x09, 0x09, 0x06}, {0x3E, 0x41, 0x51, 0x21, 0x5E},  // P Q
    {0x7F, 0x09, 0x19, 0x29, 0x46}, {0x46, 0x49, 0x49, 0x49, 0x31},  // R S
    {0x01, 0x01, 0x7F, 0x01, 0x01}, {0x3F, 0x40, 0x40, 0x40, 0x3F},  // T U
    {0x1F, 0x20, 0x40, 0x20, 0x1F}, {0x3F, 0x40, 0x38, 0x40, 0x3F},  // V W
    {0x63, 0x14, 0x08, 0x14, 0x63}, {0x07, 0x08, 0x70, 0x08, 0x07},  // X Y
    {0x61, 0x51, 0x49, 0x45, 0x43}, {0x00, 0x7F, 0x41, 0x41, 0x00},  // Z [
    {0x02, 0x04, 0x08, 0x10, 0x20}, {0x00, 0x41, 0x41, 0x7F, 0x00},  // backslash ]
    {0x04, 0x02, 0x01, 0x02, 0x04}, {0x40, 0x40, 0x40, 0x40, 0x40},  // ^ _
    {0x00, 0x01, 0x02, 0x04, 0x00}, {0x20, 0x54, 0x54, 0x54, 0x78},  // ` a
    {0x7F, 0x48, 0x44, 0x44, 0x38}, {0x38, 0x44, 0x44, 0x44, 0x20},  // b c
    {0x38, 0x44, 0x44, 0x48, 0x7F}, {0x38, 0x54, 0x54, 0x54, 0x18},  // d e
    {0x08, 0x7E, 0x09, 0x01, 0x02}, {0x08, 0x54, 0x54, 0x54, 0x3C},  // f g
    {0x7F, 0x08, 0x04, 0x04, 0x78}, {0x00, 0x44, 0x7D, 0x40, 0x00},  // h i
    {0x20, 0x40, 0x44, 0x3D, 0x00}, {0x7F, 0x10, 0x28, 0x44, 0x00},  // j k
    {0x00, 0x41, 0x7F, 0x40, 0x00}, {0x7C, 0x04, 0x18, 0x04, 0x78},  // l m
    {0x7C, 0x08, 0x04, 0x04, 0x78}, {0x38, 0x44, 0x44, 0x44, 0x38},  // n o
    {0x7C, 0x14, 0x14, 0x14, 0x08}, {0x08, 0x14, 0x14, 0x18, 0x7C},  // p q
    {0x7C, 0x08, 0x04, 0x04, 0x08}, {0x48, 0x54, 0x54, 0x54, 0x20},  // r s
    {0x04, 0x3F, 0x44, 0x40, 0x20}, {0x3C, 0x40, 0x40, 0x20, 0x7C},  // t u
    {0x1C, 0x20, 0x40, 0x20, 0x1C}, {0x3C, 0x40, 0x30, 0x40, 0x3C},  // v w
    {0x44, 0x28, 0x10, 0x28, 0x44}, {0x0C, 0x50, 0x50, 0x50, 0x3C},  // x y
    {0x44, 0x64, 0x54, 0x4C, 0x44}, {0x00, 0x08, 0x36, 0x41, 0x00},  // z {
    {0x00, 0x00, 0x7F, 0x00, 0x00}, {0x00, 0x41, 0x36, 0x08, 0x00},  // | }
    {0x08, 0x04, 0x08, 0x10, 0x08},                                  // ~
};

// In dots: a letter's cell (the letter and the gap after it), a line's height, the box's
// padding around the text and the margin between the box and the picture's edge.
constexpr int kCell = 6, kLine = 9, kPad = 2, kMargin = 2;
// The REC mark's box: the dot (7 across), a gap, "REC", the padding.
constexpr int kDot = 7, kMarkW = kPad + kDot + 2 + 3 * kCell - 1 + kPad, kMarkH = kPad + 7 + kPad;

// The letters at x, y (pixels), dots of size d.
void DrawText(std::string_view text, int x, int y, int d, std::vector<OverlayRect>& out) {
    for (char c : text) {
        const uint8_t* columns = GlyphColumns(c);
        for (int col = 0; col < 5; ++col) {
            // Each column's runs of dots as one rectangle.
            for (int row = 0; row < 7;) {
                if (!(columns[col] >> row & 1)) {
                    ++row;
                    continue;
                }
                int end = row;
                while (end < 7 && (columns[col] >> end & 1)) ++end;
                out.push_back({{x + col * d, y + row * d, d, (end - row) * d}, kMessageText});
                row = end;
            }
        }
        x += kCell * d;
    }
}

// The words in lines of at most width letters: a word that fits no line is broken after its
// last '/' that fits, or where the line ends.
std::vector<std::string> Wrap(std::string_view text, size_t width) {
    std::vector<std::string> lines;
    std::string line;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find(' ', at);
        if (end == std::string_view::npos) end = text.size();
        std::string_view word = text.substr(at, end - at);
        at = end + 1;
        while (!word.empty()) {
            const size_t room = line.empty()              ? width
                                : line.size() + 1 < width ? width - line.size() - 1
                                                          : 0;
            if (word.size() <= room) {
                if (!line.empty()) line += ' ';
                line += word;
                break;
            }
            if (!line.empty() && (word.size() <= width || room == 0)) {
                lines.push_back(std::move(line));
                line.clear();
                continue;
            }
            const size_t slash = word.substr(0, room).rfind('/');
            const size_t cut = slash == std::string_view::npos || slash == 0 ? room : slash + 1;
            if (!line.empty()) line += ' ';
            line += word.substr(0, cut);
            word.remove_prefix(cut);
            lines.push_back(std::move(line));
            line.clear();
        }
    }
    if (!line.empty()) lines.push_back(std::move(line));
    return lines;
}

}  // namespace

int MessageDotSize(const PictureRect& picture) {
    return std::max(1, (picture.h + 150) / 300);
}

const uint8_t* GlyphColumns(char c) {
    const auto code = static_cast<unsigned char>(c);
    return kFont[code >= 0x20 && code <= 0x7E ? code - 0x20 : '?' - 0x20];
}

void LayOutMessage(std::string_view text, const PictureRect& picture,
                   std::vector<OverlayRect>& out) {
    if (text.empty() || picture.w <= 0 || picture.h <= 0) return;
    const int d = MessageDotSize(picture);
    const int across = picture.w / d - 2 * kMargin - kMarkW - kMargin - 2 * kPad;
    const size_t width = static_cast<size_t>(std::max(1, (across + 1) / kCell));
    std::vector<std::string> lines = Wrap(text, width);
    const int fit = (picture.h / d - 2 * kMargin - 2 * kPad + 2) / kLine;
    if (static_cast<int>(lines.size()) > fit) lines.resize(static_cast<size_t>(std::max(fit, 0)));
    if (lines.empty()) return;
    size_t longest = 0;
    for (const std::string& l : lines) longest = std::max(longest, l.size());
    const int x = picture.x + kMargin * d, y = picture.y + kMargin * d;
    const int w = (kPad * 2 + static_cast<int>(longest) * kCell - 1) * d;
    const int h = (kPad * 2 + static_cast<int>(lines.size()) * kLine - 2) * d;
    out.push_back({{x, y, w, h}, kMessageBox});
    for (size_t i = 0; i < lines.size(); ++i)
        DrawText(lines[i], x + kPad * d, y + (kPad + static_cast<int>(i) * kLine) * d, d, out);
}

void LayOutRecordingMark(const PictureRect& picture, std::vector<OverlayRect>& out) {
    if (picture.w <= 0 || picture.h <= 0) return;
    const int d = MessageDotSize(picture);
    const int x = picture.x + picture.w - (kMargin + kMarkW) * d, y = picture.y + kMargin * d;
    out.push_back({{x, y, kMarkW * d, kMarkH * d}, kMessageBox});
    // The dot: a disc seven dots across, row by row.
    constexpr int kIndent[kDot] = {2, 1, 0, 0, 0, 1, 2};
    for (int row = 0; row < kDot; ++row)
        out.push_back({{x + (kPad + kIndent[row]) * d, y + (kPad + row) * d,
                        (kDot - 2 * kIndent[row]) * d, d},
                       kRecordingDot});
    DrawText("REC", x + (kPad + kDot + 2) * d, y + kPad * d, d, out);
}

void WindowMessages::ShowMessage(std::string text, int64_t nowNs) {
    text_ = std::move(text);
    until_ = nowNs + kMessageShownNs;
}

bool WindowMessages::Changed(int64_t nowNs) {
    if (!text_.empty() && nowNs >= until_) text_.clear();
    if (text_ == shownText_ && recording_ == shownRecording_) return false;
    shownText_ = text_;
    shownRecording_ = recording_;
    laidOut_ = false;
    return true;
}

const std::vector<OverlayRect>& WindowMessages::Over(const PictureRect& picture) {
    if (laidOut_ && picture == laidFor_) return rects_;
    rects_.clear();
    if (shownRecording_) LayOutRecordingMark(picture, rects_);
    LayOutMessage(shownText_, picture, rects_);
    laidFor_ = picture;
    laidOut_ = true;
    return rects_;
}
