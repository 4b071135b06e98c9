// SPDX-License-Identifier: GPL-2.0-or-later
// The typing keys in every state, the panel's kept boxes, the sharp picture's rectangles and a
// saved moment, each against values worked out by hand.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "dos/graphics.h"
#include "dos/keyboard.h"
#include "dos/speaker.h"
#include "flight/projection.h"
#include "flight/graphics_start.h"
#include "flight/saved_moment.h"
#include "flight/state.h"
#include "font/font.h"
#include "host/gamepad.h"
#include "host/host.h"
#include "host/pc_keys.h"
#include "panel/panel.h"
#include "picture/picture_size.h"
#include "picture/screen_changes.h"
#include "picture/sharp_picture.h"
#include "program/reset.h"
#include "sound/speaker_queue.h"
#include "sound/speaker_synth.h"
#include "sound/wav_format.h"

namespace {

constexpr PcKeyAction Ch(int c) { return {PcKeyKind::Char, static_cast<uint8_t>(c)}; }
constexpr PcKeyAction Ex(int scan) { return {PcKeyKind::Extended, static_cast<uint8_t>(scan)}; }
constexpr PcKeyAction kNone{};

std::string Describe(PcKeyAction a) {
    return "kind " + std::to_string(static_cast<int>(a.kind)) + " code " + std::to_string(a.code);
}

// The typing keys of the PC BIOS keyboard service (its extended keyboard): the character plain
// and with Shift, then Ctrl (a control character, an extended code or nothing) and Alt (the
// key's scan code).
TEST(PcKeysByTable, TypingKeysInEveryState) {
    struct Row {
        const char* name;
        PcKey key;
        PcKeyAction plain, shift, ctrl, alt;
    };
    const Row rows[] = {
        {"-", PcKey::Minus, Ch('-'), Ch('_'), Ch(0x1F), Ex(0x82)},
        {"=", PcKey::Equals, Ch('='), Ch('+'), kNone, Ex(0x83)},
        {"[", PcKey::LeftBracket, Ch('['), Ch('{'), Ch(0x1B), Ex(0x1A)},
        {"]", PcKey::RightBracket, Ch(']'), Ch('}'), Ch(0x1D), Ex(0x1B)},
        {"\\", PcKey::Backslash, Ch('\\'), Ch('|'), Ch(0x1C), Ex(0x2B)},
        {";", PcKey::Semicolon, Ch(';'), Ch(':'), kNone, Ex(0x27)},
        {"'", PcKey::Apostrophe, Ch('\''), Ch('"'), kNone, Ex(0x28)},
        {"`", PcKey::Grave, Ch('`'), Ch('~'), kNone, Ex(0x29)},
        {",", PcKey::Comma, Ch(','), Ch('<'), kNone, Ex(0x33)},
        {".", PcKey::Period, Ch('.'), Ch('>'), kNone, Ex(0x34)},
        {"/", PcKey::Slash, Ch('/'), Ch('?'), kNone, Ex(0x35)},
        {"Space", PcKey::Space, Ch(' '), Ch(' '), Ch(' '), Ch(' ')},
        {"Backspace", PcKey::Backspace, Ch(8), Ch(8), Ch(0x7F), Ex(0x0E)},
        {"Tab", PcKey::Tab, Ch(9), Ex(0x0F), Ex(0x94), Ex(0xA5)},
        {"Esc", PcKey::Escape, Ch(27), Ch(27), Ch(27), Ex(0x01)},
        {"1", PcKey::Digit1, Ch('1'), Ch('!'), kNone, Ex(0x78)},
        {"2", PcKey::Digit2, Ch('2'), Ch('@'), Ex(0x03), Ex(0x79)},
        {"3", PcKey::Digit3, Ch('3'), Ch('#'), kNone, Ex(0x7A)},
        {"4", PcKey::Digit4, Ch('4'), Ch('$'), kNone, Ex(0x7B)},
        {"5", PcKey::Digit5, Ch('5'), Ch('%'), kNone, Ex(0x7C)},
        {"6", PcKey::Digit6, Ch('6'), Ch('^'), Ch(0x1E), Ex(0x7D)},
        {"7", PcKey::Digit7, Ch('7'), Ch('&'), kNone, Ex(0x7E)},
        {"8", PcKey::Digit8, Ch('8'), Ch('*'), kNone, Ex(0x7F)},
        {"9", PcKey::Digit9, Ch('9'), Ch('('), kNone, Ex(0x80)},
        {"0", PcKey::Digit0, Ch('0'), Ch(')'), kNone, Ex(0x81)},
    };
    const uint8_t modifiers[4] = {0, kPcShift, kPcCtrl, kPcAlt};
    const char* states[4] = {"plain", "Shift", "Ctrl", "Alt"};
    for (const Row& r : rows) {
        const PcKeyAction want[4] = {r.plain, r.shift, r.ctrl, r.alt};
        for (int m = 0; m < 4; ++m) {
            const PcKeyAction got = TranslatePcKey(r.key, modifiers[m]);
            EXPECT_EQ(got, want[m]) << states[m] << "+" << r.name << ": got " << Describe(got)
                                    << ", want " << Describe(want[m]);
        }
        // Caps Lock changes no key but the letters.
        EXPECT_EQ(TranslatePcKey(r.key, kPcCapsLock), r.plain) << r.name;
    }
}

// A pad that goes away between two frames takes back what it pressed in that time: the next
// frame has no press, no repeat and no Shift; pressed again, it types again.
TEST(PadGoneTest, PressesSinceTheLastFrameGoWithIt) {
    PadState pad;
    pad.SetButton(PadButton::A, true);
    pad.SetButton(PadButton::DpadLeft, true);
    pad.SetStick(32767, 0);
    pad.SetButton(PadButton::RightTrigger, true);
    pad.ReleaseAll();
    const PadState::Frame gone = pad.TakeFrame();
    EXPECT_EQ(gone.count, 0);
    EXPECT_EQ(gone.shift, 0);
    pad.SetButton(PadButton::A, true);
    const PadState::Frame again = pad.TakeFrame();
    ASSERT_EQ(again.count, 1);
    EXPECT_EQ(again.presses[0].key, PcKey::F7);
}

// A pixel drawn over any pixel of a field's box since its number was shown is drawn over
// again when the same number is shown again: the box of the view's y field is x 140 to 175,
// rows 1 to 6.
TEST(PanelKeptBox, APixelChangedAnywhereInTheBoxIsRedrawn) {
    ResetToPowerOn();
    ResetGraphics();
    int16_t driver = kAdapterVGA, mode = 3;
    InitGraph(driver, mode, "");
    SetGraphMode(0);
    ResetFont();
    ResetPanel();
    SetViewPort(0, 20, 600, 180, true);
    ShowField(kFieldViewY, 77);
    const uint8_t* screen = ScreenPixels();
    const std::vector<uint8_t> shown(screen, screen + kScreenPixels);
    int redrawn = 0;
    for (int16_t y = 1; y <= 6; ++y)
        for (int16_t x = 140; x <= 175; ++x) {
            const uint8_t was = shown[y * kScreenWidth + x];
            SelectFullScreen();
            PutPixel(x, y, was == 5 ? 6 : 5);
            SetViewPort(0, 20, 600, 180, true);
            ShowField(kFieldViewY, 77);
            const bool same = std::vector<uint8_t>(screen, screen + kScreenPixels) == shown;
            EXPECT_TRUE(same) << "pixel " << x << "," << y;
            redrawn += same;
        }
    EXPECT_EQ(redrawn, 36 * 6);
}

// Screen rows 9, 10 and 12 changed in one frame, at half the screen's height: each output row
// mixes two screen rows (row 4 takes rows 8 and 9, row 5 rows 10 and 11, row 6 rows 12 and
// 13), and each output column two screen columns. Rows 9 and 10 are neighbours, so their
// rectangles are one; row 12 follows a row without changes and starts one of its own, though
// it touches that one.
TEST(SharpPictureRects, ARowAfterAGapStartsARectangleOfItsOwn) {
    std::vector<uint8_t> screen(kScreenPixels, 1);
    uint32_t palette[16] = {};
    std::vector<uint32_t> out(320 * 100);
    auto* pixels = reinterpret_cast<uint8_t*>(out.data());
    SharpPicture picture;
    picture.SetSize(320, 100, 1, 1);
    picture.Draw(screen.data(), palette, pixels, 320 * 4);
    for (const int y : {9, 10, 12}) screen[y * kScreenWidth + 100] = 2;
    EXPECT_EQ(picture.Draw(screen.data(), palette, pixels, 320 * 4),
              (std::vector<OutputRect>{{50, 4, 1, 2}, {50, 6, 1, 1}}));
    // The next frame: rows 20 and 30 alone, each its own.
    screen[20 * kScreenWidth + 200] = 3;
    screen[30 * kScreenWidth + 200] = 3;
    EXPECT_EQ(picture.Draw(screen.data(), palette, pixels, 320 * 4),
              (std::vector<OutputRect>{{100, 10, 1, 1}, {100, 15, 1, 1}}));
}

// A window resized to another size is drawn whole at the new size on the next frame, though
// the screen did not change, and from then on only the changes again.
TEST(SharpPictureRects, AResizeDrawsTheWholePictureAtItsNewSize) {
    std::vector<uint8_t> screen(kScreenPixels);
    for (int i = 0; i < kScreenPixels; ++i) screen[i] = static_cast<uint8_t>((i * 7 + i / 640) % 16);
    uint32_t palette[16];
    for (uint32_t i = 0; i < 16; ++i) palette[i] = 0xFF000000u | i * 0x0B0703u;
    SharpPicture picture;
    std::vector<uint32_t> out(1000 * 750);
    auto* pixels = reinterpret_cast<uint8_t*>(out.data());
    picture.SetSize(640, 480, 1, 3);
    picture.Draw(screen.data(), palette, pixels, 640 * 4);
    EXPECT_TRUE(picture.Draw(screen.data(), palette, pixels, 640 * 4).empty());
    picture.SetSize(1000, 750, 2, 4);
    EXPECT_EQ(picture.Width(), 1000);
    EXPECT_EQ(picture.Height(), 750);
    std::fill(out.begin(), out.end(), 0u);
    EXPECT_EQ(picture.Draw(screen.data(), palette, pixels, 1000 * 4),
              (std::vector<OutputRect>{{0, 0, 1000, 750}}));
    EXPECT_TRUE(picture.DrewWhole());
    std::vector<ScaleTap> columns, rows;
    SharpTaps(kScreenWidth, 1000, 2, columns);
    SharpTaps(kScreenHeight, 750, 4, rows);
    std::vector<uint32_t> whole(1000 * 750), lines;
    DrawSharp(screen.data(), palette, columns, rows, reinterpret_cast<uint8_t*>(whole.data()),
              1000 * 4, lines);
    EXPECT_TRUE(out == whole);
    screen[0] ^= 1;
    EXPECT_EQ(picture.Draw(screen.data(), palette, pixels, 1000 * 4).size(), 1u);
    EXPECT_FALSE(picture.DrewWhole());
}

// The rows a host redraws, EndRow - FirstRow of them: none when nothing changed, rows 3 to 9
// after changes on rows 3 and 9.
TEST(ScreenChangedRows, NoneWhenNothingChanged) {
    std::vector<uint8_t> screen(kScreenPixels, 2);
    auto changes = std::make_unique<ScreenChanges>();
    changes->Take(screen.data());
    EXPECT_FALSE(changes->Take(screen.data()));
    EXPECT_EQ(changes->EndRow() - changes->FirstRow(), 0);
    screen[3 * kScreenWidth + 600] = 1;
    screen[9 * kScreenWidth] = 1;
    EXPECT_TRUE(changes->Take(screen.data()));
    EXPECT_EQ(changes->FirstRow(), 3);
    EXPECT_EQ(changes->EndRow(), 10);
    EXPECT_FALSE(changes->Take(screen.data()));
    EXPECT_EQ(changes->EndRow() - changes->FirstRow(), 0);
}

// A moment saved after the graphics start on a VGA comes back whole after the machine was
// reset and the graphics started again on an EGA: what the start handed the graphics
// services, the screen and the frame count.
TEST(SavedMomentTest, ComesBackAcrossAGraphicsRestart) {
    ResetToPowerOn();
    SetHost(nullptr);
    SetFrameEndHandler(nullptr);
    StartGraphics();
    ASSERT_EQ(graphicsStart.driver, kAdapterVGA);
    ASSERT_EQ(graphicsStart.mode, 3);
    PutPixel(9, 0, 14);
    SetFrameNumber(41);
    // The frame so far: a tone at its fifth star step, a bell at its seventh, eight begun.
    ClearSpeakerEvents();
    for (int k = 0; k < 5; ++k) CountStarStep();
    Sound(440);
    CountStarStep();
    CountStarStep();
    CountBell();
    CountStarStep();
    auto saved = std::make_unique<SavedMoment>();
    SaveMoment(*saved);

    ResetToPowerOn();
    SetInstalledAdapter(kAdapterEGA);
    StartGraphics();
    ASSERT_EQ(graphicsStart.driver, kAdapterEGA);
    SetFrameNumber(7);
    ClearSpeakerEvents();
    CountStarStep();

    RestoreMoment(*saved);
    EXPECT_EQ(graphicsStart.driver, kAdapterVGA);
    EXPECT_EQ(graphicsStart.mode, 3);
    EXPECT_EQ(FrameNumber(), 41u);
    EXPECT_EQ(ScreenPixels()[9], 14);
    EXPECT_EQ(ScreenPixels()[10], 0);
    EXPECT_EQ(StarSteps(), 8u);
    ASSERT_EQ(SpeakerEventCount(), 1u);
    EXPECT_EQ(SpeakerEvents()[0].hz, 440);
    EXPECT_EQ(SpeakerEvents()[0].step, 5u);
    ASSERT_EQ(BellStepCount(), 1u);
    EXPECT_EQ(BellSteps()[0], 7u);
    // The frame goes on from there: the next change is kept at the eighth step.
    NoSound();
    ASSERT_EQ(SpeakerEventCount(), 2u);
    EXPECT_EQ(SpeakerEvents()[1].step, 8u);
    ResetToPowerOn();
}

// The depth colour of a window slot: bands of bandSize slots from the nearest, white, light
// cyan, cyan, light blue, blue, then black from the sixth band on (a count of 13 makes bands of
// 2 and a slot 12 in the seventh), the same through the field's stored colours.
TEST(DepthColours, BandsOfSlotsAndBlackFromTheSixthOn) {
    struct Case {
        int slot, bandSize;
        uint8_t colour;
    };
    const Case cases[] = {
        {0, 1, 15}, {1, 1, 11}, {2, 1, 3},   {3, 1, 9},   {4, 1, 1},    {5, 1, 0},
        {6, 1, 0},  {40, 1, 0}, {0, 2, 15},  {1, 2, 15},  {2, 2, 11},   {9, 2, 1},
        {10, 2, 0}, {12, 2, 0}, {13, 2, 0},  {36, 37, 15}, {37, 37, 11}, {184, 37, 1},
        {185, 37, 0}, {300, 37, 0},
    };
    ResetGraphics();
    int16_t driver = kAdapterVGA, mode = 3;
    InitGraph(driver, mode, "");
    SetGraphMode(0);
    FlightState f;
    // Speed and the rest after the table must not show through.
    f.speed = 0x0707;
    projection::FieldPixels pixels;
    ASSERT_TRUE(pixels.Load(f));
    for (const Case& c : cases) {
        EXPECT_EQ(projection::DepthColour(f, c.slot, c.bandSize), c.colour)
            << "slot " << c.slot << " in bands of " << c.bandSize;
        EXPECT_EQ(pixels.Depth(c.slot / c.bandSize), c.colour)
            << "slot " << c.slot << " in bands of " << c.bandSize;
    }
}

// With no adapter in the machine, an open asked for a named driver fails as the detection's
// open does; and the power-on reset leaves the screen black, whatever was drawn.
TEST(GraphicsOpen, NoAdapterRefusesANamedDriverAndAResetBlanksTheScreen) {
    for (const int16_t asked : {kAdapterCGA, kAdapterEGA, kAdapterVGA}) {
        ResetGraphics();
        SetInstalledAdapter(grNotDetected);
        int16_t driver = asked, mode = 0;
        InitGraph(driver, mode, "");
        EXPECT_EQ(driver, grNotDetected) << asked;
        EXPECT_EQ(GraphResult(), grNotDetected) << asked;
        EXPECT_FALSE(GraphicsOpen()) << asked;
    }
    ResetGraphics();
    int16_t driver = kAdapterVGA, mode = 3;
    InitGraph(driver, mode, "");
    SetGraphMode(0);
    SetBkColor(12);
    ClearDevice();
    ASSERT_EQ(ScreenPixels()[kScreenPixels - 1], 12);
    ResetGraphics();
    int lit = 0;
    for (int i = 0; i < kScreenPixels; ++i) lit += ScreenPixels()[i] != 0;
    EXPECT_EQ(lit, 0);
}

// A trail entry as the one 32-bit word the star steps compare, and back: any offsets, either
// sign, to the ends of their range.
TEST(TrailBits, AnOffsetComesBackFromItsBits) {
    const TrailEntry offsets[] = {{0, 0},       {5, -1},     {-1, 5},      {-300, 100},
                                  {299, -100},  {-32768, 32767}, {32767, -32768}, {-1, -1}};
    for (const TrailEntry p : offsets) {
        const TrailEntry back = projection::OffsetFromBits(projection::OffsetBits(p));
        EXPECT_EQ(back.x, p.x) << p.x << "," << p.y;
        EXPECT_EQ(back.y, p.y) << p.x << "," << p.y;
        EXPECT_FALSE(projection::Moved(p, back));
    }
    EXPECT_TRUE(projection::Moved({5, -1}, {5, 1}));
    EXPECT_TRUE(projection::Moved({5, -1}, {-5, -1}));
}

// A viewport without clipping still stops at the screen's edges: a line and a pixel through
// the row above the screen draw only what lies on it, and nothing beside it (the key state
// lies just below the screen in memory) changes.
TEST(UnclippedViewport, DrawsNothingAboveTheScreen) {
    ResetGraphics();
    int16_t driver = kAdapterVGA, mode = 3;
    InitGraph(driver, mode, "");
    SetGraphMode(0);
    host_memory::ResetKeys();
    uint8_t keysBefore[sizeof host_memory::keys];
    std::memcpy(keysBefore, &host_memory::keys, sizeof keysBefore);
    SetViewPort(0, 20, 600, 180, false);
    SetColor(12);
    MoveTo(10, -21);
    LineTo(10, -19);  // screen rows -1 to 1 at x 10
    MoveTo(20, -21);
    LineTo(30, -21);  // all of it on row -1
    PutPixel(40, -21, 12);
    const uint8_t* screen = ScreenPixels();
    int lit = 0;
    for (int i = 0; i < kScreenPixels; ++i) lit += screen[i] != 0;
    EXPECT_EQ(lit, 2);
    EXPECT_EQ(screen[10], 12);
    EXPECT_EQ(screen[kScreenWidth + 10], 12);
    EXPECT_EQ(std::memcmp(keysBefore, &host_memory::keys, sizeof keysBefore), 0);
    ResetGraphics();
}

// The WAV header byte by byte: RIFF and its size, the 16-byte PCM format chunk (mono, 48000
// samples and 96000 bytes a second, 2 bytes and 16 bits a sample), the data chunk's size; past
// 4 GB both sizes stop at the largest even data size a RIFF size can hold (0xFFFFFFDA).
TEST(WavFormat, HeaderAndSamplesByteByByte) {
    auto le32 = [](uint32_t v) {
        return std::vector<uint8_t>{static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8),
                                    static_cast<uint8_t>(v >> 16), static_cast<uint8_t>(v >> 24)};
    };
    auto header = [&](uint32_t riff, uint32_t data) {
        std::vector<uint8_t> h = {'R', 'I', 'F', 'F'};
        for (uint8_t b : le32(riff)) h.push_back(b);
        const uint8_t middle[] = {'W', 'A', 'V', 'E', 'f', 'm', 't', ' ', 16, 0, 0, 0,
                                  1, 0, 1, 0, 0x80, 0xBB, 0, 0, 0x00, 0x77, 0x01, 0,
                                  2, 0, 16, 0, 'd', 'a', 't', 'a'};
        h.insert(h.end(), middle, middle + sizeof middle);
        for (uint8_t b : le32(data)) h.push_back(b);
        return h;
    };
    struct Case {
        uint64_t samples;
        uint32_t riff, data;
    };
    const Case cases[] = {
        {0, 36, 0},
        {3, 42, 6},
        {48000, 96036, 96000},
        {0x7FFFFFEDull, 0xFFFFFFFEu, 0xFFFFFFDAu},  // the largest that fits
        {0x7FFFFFEEull, 0xFFFFFFFEu, 0xFFFFFFDAu},  // one more
        {0x80000000ull, 0xFFFFFFFEu, 0xFFFFFFDAu},  // 4 GB of samples
        {0x123456789ull, 0xFFFFFFFEu, 0xFFFFFFDAu},
    };
    for (const Case& c : cases) {
        uint8_t out[kWavHeaderBytes];
        WavHeader(c.samples, out);
        EXPECT_EQ(std::vector<uint8_t>(out, out + kWavHeaderBytes), header(c.riff, c.data))
            << c.samples << " samples";
    }
    const int16_t samples[] = {0x1234, -2, 0, -32768, 32767};
    uint8_t bytes[10];
    WavBytes(samples, 5, bytes);
    EXPECT_EQ(std::vector<uint8_t>(bytes, bytes + 10),
              (std::vector<uint8_t>{0x34, 0x12, 0xFE, 0xFF, 0, 0, 0x00, 0x80, 0xFF, 0x7F}));
}

// The sharp picture pixel by pixel against the blend written out: each output pixel takes
// its column tap's two screen pixels blended by weight / 256 in each row its row tap takes,
// then those two rows blended by the row's weight, each 8-bit channel on its own and rounded
// down. Sizes that mix rows, columns, both, and neither.
TEST(SharpScaleByHand, EveryPixelIsItsTapsBlend) {
    std::mt19937 random(3);
    std::vector<uint8_t> screen(kScreenPixels);
    for (uint8_t& p : screen) p = static_cast<uint8_t>(random() % 16);
    uint32_t palette[16];
    for (uint32_t i = 0; i < 16; ++i) palette[i] = static_cast<uint32_t>(random());
    auto blend = [](uint32_t a, uint32_t b, uint32_t w) {
        uint32_t out = 0;
        for (int shift = 0; shift < 32; shift += 8) {
            const uint32_t ca = (a >> shift) & 0xFF, cb = (b >> shift) & 0xFF;
            out |= ((ca * (256 - w) + cb * w) / 256) << shift;
        }
        return out;
    };
    struct Size {
        int w, h;
    };
    for (const Size size : {Size{1000, 750}, Size{640, 480}, Size{1920, 600}, Size{320, 100},
                            Size{1280, 400}}) {
        std::vector<ScaleTap> columns, rows;
        SharpTaps(kScreenWidth, size.w, SharpBlocks(kScreenWidth, size.w), columns);
        SharpTaps(kScreenHeight, size.h, SharpBlocks(kScreenHeight, size.h), rows);
        std::vector<uint32_t> out(static_cast<size_t>(size.w) * size.h), lines;
        DrawSharp(screen.data(), palette, columns, rows, reinterpret_cast<uint8_t*>(out.data()),
                  size.w * 4, lines);
        auto at = [&](int x, int y) { return palette[screen[y * kScreenWidth + x]]; };
        int wrong = 0;
        for (int y = 0; y < size.h; ++y) {
            const ScaleTap r = rows[y];
            for (int x = 0; x < size.w; ++x) {
                const ScaleTap c = columns[x];
                auto line = [&](int row) {
                    return c.weight ? blend(at(c.first, row), at(c.first + 1, row), c.weight)
                                    : at(c.first, row);
                };
                const uint32_t want =
                    r.weight ? blend(line(r.first), line(r.first + 1), r.weight) : line(r.first);
                if (out[static_cast<size_t>(y) * size.w + x] != want && ++wrong < 4)
                    ADD_FAILURE() << size.w << "x" << size.h << " at " << x << "," << y;
            }
        }
        EXPECT_EQ(wrong, 0) << size.w << "x" << size.h;
    }
}

// The picture's sizes at whole scales: 640 x 480 a step at 4:3, 640 x 200 with square pixels.
TEST(PictureSizes, WholeScalesOfTheScreen) {
    struct Case {
        int scale;
        bool square;
        int w, h;
    };
    const Case cases[] = {{1, false, 640, 480},  {2, false, 1280, 960}, {3, false, 1920, 1440},
                          {1, true, 640, 200},   {2, true, 1280, 400},  {4, true, 2560, 800}};
    for (const Case& c : cases) {
        const PictureSize size = PictureSizeAt(c.scale, c.square);
        EXPECT_EQ(size.width, c.w) << c.scale << (c.square ? " square" : " 4:3");
        EXPECT_EQ(size.height, c.h) << c.scale << (c.square ? " square" : " 4:3");
    }
    EXPECT_DOUBLE_EQ(kPixelAspect, 2.4);
}

// The tone the timer chip makes for Sound(hz): 1193180 Hz over the whole divisor; and the
// level of a volume, 0.45 times its square, 0 to 100 and no further.
TEST(SpeakerByHand, TimerTonesAndVolumeLevels) {
    struct Tone {
        uint16_t hz;
        double heard;
    };
    const Tone tones[] = {{0, 0},   {5, 5},     {20, 20},     {1000, 1193180.0 / 1193},
                          {440, 1193180.0 / 2711}, {65535, 1193180.0 / 18}};
    for (const Tone& t : tones) EXPECT_DOUBLE_EQ(TimerFrequency(t.hz), t.heard) << t.hz;
    struct Level {
        int volume;
        double level;
    };
    const Level levels[] = {{-20, 0}, {0, 0}, {50, 0.1125}, {100, 0.45}, {101, 0.45}, {250, 0.45}};
    for (const Level& l : levels) EXPECT_DOUBLE_EQ(VolumeLevel(l.volume), l.level) << l.volume;
}

// A tone too high for the cone sounds as the line's mean: switching the resting speaker (low)
// to it is a step of 1, half the step up to a low tone's first high half, so until that low
// tone's first edge comes near, its samples are exactly half the low tone's.
TEST(SpeakerByHand, AnInaudibleToneIsTheLinesMean) {
    SpeakerSynth high({75, false}), low({75, false});
    high.SetTone(10.25, 20000);
    low.SetTone(10.25, 100);  // its first edge half a period (240 samples) later
    std::vector<float> a(200), b(200);
    high.Render(a.data(), a.size());
    low.Render(b.data(), b.size());
    float peak = 0;
    for (size_t i = 0; i < a.size(); ++i) {
        EXPECT_NEAR(a[i], b[i] / 2, 1e-6) << i;
        peak = std::max(peak, std::fabs(b[i]));
    }
    EXPECT_GT(peak, 0.1f);
}

// The queue holds at most its capacity: what does not fit is refused, nothing unread is
// written over; after running dry the next samples come in over 64 samples, 0/64 of the
// first, 1/64 of the second and so on.
TEST(SpeakerQueueByHand, HoldsItsCapacityAndFadesBackInFromNothing) {
    auto queue = std::make_unique<SpeakerQueue>();
    constexpr size_t kCap = SpeakerQueue::kCapacity;
    std::vector<int16_t> in(kCap + 100);
    for (size_t i = 0; i < in.size(); ++i) in[i] = static_cast<int16_t>(i % 1000);
    EXPECT_EQ(queue->Push(in.data(), in.size()), kCap);
    EXPECT_EQ(queue->Push(in.data(), 10), 0u);
    EXPECT_EQ(queue->Queued(), kCap);
    std::vector<int16_t> out(kCap);
    EXPECT_EQ(queue->Pull(out.data(), kCap), kCap);
    for (size_t i = 0; i < kCap; ++i)
        if (out[i] != in[i]) {
            ADD_FAILURE() << "sample " << i << " is " << out[i] << ", not " << in[i];
            break;
        }
    // Dry: the last sample (kCap - 1) % 1000 = 383 falls away; then 6400s come back in.
    int16_t dry[4];
    EXPECT_EQ(queue->Pull(dry, 4), 0u);
    EXPECT_EQ(dry[0], 383);
    const std::vector<int16_t> level(80, 6400);
    queue->Push(level.data(), level.size());
    int16_t back[80];
    EXPECT_EQ(queue->Pull(back, 80), 80u);
    for (int i = 0; i < 80; ++i) EXPECT_EQ(back[i], i < 64 ? 100 * i : 6400) << i;
}

// The band-limited step is the running integral of a kernel symmetric about 0: between its
// table points too, the step at -x and at x add up to 1.
TEST(SpeakerByHand, TheStepIsSymmetricBetweenItsTablePoints) {
    for (const double x : {0.013, 0.3, 0.77, 1.5001, 2.25, 4.9, 7.123, 11.6}) {
        EXPECT_NEAR(SpeakerSynth::Step(x) + SpeakerSynth::Step(-x), 1.0, 1e-9) << x;
        EXPECT_GT(SpeakerSynth::Step(x), 0.5) << x;
    }
}

}  // namespace
