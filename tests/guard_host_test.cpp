// SPDX-License-Identifier: GPL-2.0-or-later
// The host's pictures and sound against values worked out by hand: sharp taps and blends, the
// rectangles a changed screen redraws, the speaker's fade and the bell's length.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "host/pc_keys.h"
#include "picture/sharp_picture.h"
#include "picture/sharp_scale.h"
#include "sound/speaker_synth.h"

namespace {

// The scan codes of the PC BIOS keyboard service (its extended keyboard's table), each key
// plain, with Shift, with Ctrl and with Alt; 0 where the service gave nothing.
TEST(PcKeysByTable, EveryExtendedKeyInEveryState) {
    struct Row {
        PcKey key;
        int plain, shift, ctrl, alt;
    };
    const Row rows[] = {
        {PcKey::Up, 0x48, 0x48, 0x8D, 0x98},     {PcKey::Down, 0x50, 0x50, 0x91, 0xA0},
        {PcKey::Left, 0x4B, 0x4B, 0x73, 0x9B},   {PcKey::Right, 0x4D, 0x4D, 0x74, 0x9D},
        {PcKey::Home, 0x47, 0x47, 0x77, 0x97},   {PcKey::End, 0x4F, 0x4F, 0x75, 0x9F},
        {PcKey::PageUp, 0x49, 0x49, 0x84, 0x99}, {PcKey::PageDown, 0x51, 0x51, 0x76, 0xA1},
        {PcKey::Insert, 0x52, 0x52, 0x92, 0xA2}, {PcKey::Delete, 0x53, 0x53, 0x93, 0xA3},
        {PcKey::F1, 0x3B, 0x54, 0x5E, 0x68},     {PcKey::F2, 0x3C, 0x55, 0x5F, 0x69},
        {PcKey::F3, 0x3D, 0x56, 0x60, 0x6A},     {PcKey::F4, 0x3E, 0x57, 0x61, 0x6B},
        {PcKey::F5, 0x3F, 0x58, 0x62, 0x6C},     {PcKey::F6, 0x40, 0x59, 0x63, 0x6D},
        {PcKey::F7, 0x41, 0x5A, 0x64, 0x6E},     {PcKey::F8, 0x42, 0x5B, 0x65, 0x6F},
        {PcKey::F9, 0x43, 0x5C, 0x66, 0x70},     {PcKey::F10, 0x44, 0x5D, 0x67, 0x71},
        // The keypad with Num Lock off: the cursor keys, Shift the digits (not scan codes).
        {PcKey::Keypad7, 0x47, 0, 0x77, 0},      {PcKey::Keypad8, 0x48, 0, 0x8D, 0},
        {PcKey::Keypad9, 0x49, 0, 0x84, 0},      {PcKey::Keypad4, 0x4B, 0, 0x73, 0},
        {PcKey::Keypad5, 0, 0, 0x8F, 0},         {PcKey::Keypad6, 0x4D, 0, 0x74, 0},
        {PcKey::Keypad1, 0x4F, 0, 0x75, 0},      {PcKey::Keypad2, 0x50, 0, 0x91, 0},
        {PcKey::Keypad3, 0x51, 0, 0x76, 0},      {PcKey::Keypad0, 0x52, 0, 0x92, 0},
        {PcKey::KeypadPeriod, 0x53, 0, 0x93, 0}, {PcKey::KeypadDivide, 0, 0, 0x95, 0xA4},
        {PcKey::KeypadMultiply, 0, 0, 0x96, 0x37}, {PcKey::KeypadMinus, 0, 0, 0x8E, 0x4A},
        {PcKey::KeypadPlus, 0, 0, 0x90, 0x4E},
    };
    for (const Row& r : rows) {
        const int codes[4] = {r.plain, r.shift, r.ctrl, r.alt};
        const uint8_t modifiers[4] = {0, kPcShift, kPcCtrl, kPcAlt};
        for (int m = 0; m < 4; ++m)
            EXPECT_EQ(PcScanCode(r.key, modifiers[m]), codes[m])
                << PcKeyNameOf(r.key) << " in state " << m;
    }
}

// Alt with a letter or a digit of the top row gives the key's scan code, as the BIOS did.
TEST(PcKeysByTable, AltGivesTheScanCodesOfLettersAndDigits) {
    const int letters[26] = {0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17,
                             0x24, 0x25, 0x26, 0x32, 0x31, 0x18, 0x19, 0x10, 0x13,
                             0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C};
    for (int i = 0; i < 26; ++i) {
        const auto key = static_cast<PcKey>(static_cast<int>(PcKey::A) + i);
        EXPECT_EQ(PcScanCode(key, kPcAlt), letters[i]) << static_cast<char>('A' + i);
        // H and P alone are the host's (the key list, the pause): PcKeysTest.HostKeysAndBreak.
        if (key != PcKey::H && key != PcKey::P) {
            EXPECT_EQ(PcCharacter(key), 'a' + i);
            EXPECT_EQ(PcCharacter(key, kPcShift), 'A' + i);
        }
        EXPECT_EQ(PcCharacter(key, kPcCtrl), 1 + i);
    }
    for (int i = 0; i < 10; ++i) {  // 1 to 9, then 0
        const auto key = static_cast<PcKey>(static_cast<int>(PcKey::Digit1) + i);
        EXPECT_EQ(PcScanCode(key, kPcAlt), 0x78 + i) << i;
        EXPECT_EQ(PcCharacter(key), i < 9 ? '1' + i : '0') << i;
    }
    EXPECT_EQ(PcScanCode(PcKey::Minus, kPcAlt), 0x82);
    EXPECT_EQ(PcScanCode(PcKey::Equals, kPcAlt), 0x83);
}

// The whole-number enlargement is the smallest that covers the output, and at least 1.
TEST(SharpByHand, BlocksCoverTheOutput) {
    struct Case {
        int screen, output, blocks;
    };
    for (const Case& c : {Case{640, 1280, 2}, Case{640, 1281, 3}, Case{200, 960, 5},
                          Case{200, 1000, 5}, Case{200, 1001, 6}, Case{5, 14, 3},
                          Case{640, 639, 1}, Case{640, 0, 1}}) {
        EXPECT_EQ(SharpBlocks(c.screen, c.output), c.blocks) << c.screen << " -> " << c.output;
    }
}

// Five screen pixels shown as fourteen (2.8 a pixel): blocks of 3, so 15 texels over 14 output
// pixels. Output pixel i samples texel (i + 0.5) * 15 / 14 - 0.5 from the first texel's centre:
// pixel 2 at 2.179, between texel 2 (screen pixel 0) and texel 3 (pixel 1), takes 0.179 of
// pixel 1: 0.179 * 256 = 45.7, so 46. Likewise pixel 5 at 5.393 takes 101 of pixel 2, pixel 8
// at 8.607 155 of pixel 3, pixel 11 at 11.821 210 of pixel 4; the rest sample inside a block.
// Four screen pixels shown as three (0.75): pixel i samples (i + 0.5) * 4 / 3 - 0.5: 0.167,
// 1.5 and 2.833, 43, 128 and 213 of the next.
TEST(SharpByHand, TapsAtAFractionalScale) {
    struct Case {
        int screen, output;
        std::vector<ScaleTap> taps;
    };
    const Case cases[] = {
        {5, 14, {{0, 0}, {0, 0}, {0, 46}, {1, 0}, {1, 0}, {1, 101}, {2, 0}, {2, 0}, {2, 155},
                 {3, 0}, {3, 0}, {3, 210}, {4, 0}, {4, 0}}},
        {4, 3, {{0, 43}, {1, 128}, {2, 213}}},
        {3, 6, {{0, 0}, {0, 0}, {1, 0}, {1, 0}, {2, 0}, {2, 0}}},  // exact blocks: no mix
        {2, 3, {{0, 0}, {0, 128}, {1, 0}}},
    };
    for (const Case& c : cases) {
        std::vector<ScaleTap> taps;
        SharpTaps(c.screen, c.output, SharpBlocks(c.screen, c.output), taps);
        ASSERT_EQ(taps.size(), c.taps.size()) << c.screen << " -> " << c.output;
        for (size_t i = 0; i < taps.size(); ++i) {
            EXPECT_EQ(taps[i].first, c.taps[i].first) << c.screen << " -> " << c.output << " @" << i;
            EXPECT_EQ(taps[i].weight, c.taps[i].weight) << c.screen << " -> " << c.output << " @" << i;
        }
    }
}

// The same taps drawn: a row of black, white, black, white, black shown 14 wide, and under it
// a white row, the two shown 3 high (the middle row half of each). A mix of w / 256 of white
// into black is 255 w / 256 in each channel: 46 gives 45, 155 gives 154; the middle row is
// (v + 255) / 2 of the pixel v above it.
TEST(SharpByHand, DrawnBlendsAreTheWeightedColours) {
    std::vector<uint8_t> screen(kScreenPixels, 0);
    for (int x = 0; x < 5; ++x) screen[x] = x % 2 ? 15 : 0;
    for (int x = 0; x < 5; ++x) screen[kScreenWidth + x] = 15;
    uint32_t palette[16] = {};
    palette[0] = 0xFF000000u;
    palette[15] = 0xFFFFFFFFu;
    std::vector<ScaleTap> columns, rows;
    SharpTaps(5, 14, 3, columns);
    SharpTaps(2, 3, 2, rows);
    std::vector<uint32_t> out(14 * 3, 0x12345678u), lines;
    DrawSharp(screen.data(), palette, columns, rows, reinterpret_cast<uint8_t*>(out.data()),
              14 * 4, lines);
    const int top[14] = {0, 0, 45, 255, 255, 154, 0, 0, 154, 255, 255, 45, 0, 0};
    for (int x = 0; x < 14; ++x) {
        const int middle = (top[x] + 255) / 2;
        EXPECT_EQ(out[x], 0xFF000000u | 0x010101u * top[x]) << x;
        EXPECT_EQ(out[14 + x], 0xFF000000u | 0x010101u * middle) << x;
        EXPECT_EQ(out[28 + x], 0xFFFFFFFFu) << x;
    }
}

// The rectangles a frame's changes redraw, at twice the screen each way (each screen pixel an
// output block of 2 x 2): a run is its blocks; a run under one of the row above joins it when
// the box around both is hardly larger than the two (a band of text, a column of pixels), and
// stays apart otherwise (a diagonal step, runs far apart, rows apart). Runs 8 pixels apart are
// two; fewer between are one.
TEST(SharpByHand, ChangesRedrawTheirRectangles) {
    struct Px {
        int x, y;
    };
    struct Case {
        const char* what;
        std::vector<Px> changed;
        std::vector<OutputRect> rects;
    };
    std::vector<Px> block, everyTenth, everyTenthAndOne;
    for (int y = 5; y < 8; ++y)
        for (int x = 10; x < 18; ++x) block.push_back({x, y});
    // Exactly 1024 runs (16 rows of 64): still taken one by one, each column of pixels one
    // rectangle; one more and the rows are taken whole, one rectangle for them all.
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < kScreenWidth; x += 10) everyTenth.push_back({x, y});
    everyTenthAndOne = everyTenth;
    everyTenthAndOne.push_back({0, 16});
    std::vector<OutputRect> columns;
    for (int x = 0; x < kScreenWidth; x += 10) columns.push_back({2 * x, 0, 2, 32});
    const Case cases[] = {
        {"one pixel", {{10, 5}}, {{20, 10, 2, 2}}},
        {"the last pixel", {{639, 199}}, {{1278, 398, 2, 2}}},
        {"two apart", {{10, 5}, {100, 5}}, {{20, 10, 2, 2}, {200, 10, 2, 2}}},
        {"eight between", {{10, 5}, {19, 5}}, {{20, 10, 2, 2}, {38, 10, 2, 2}}},
        {"seven between", {{10, 5}, {18, 5}}, {{20, 10, 18, 2}}},
        {"a column", {{10, 5}, {10, 6}, {10, 7}}, {{20, 10, 2, 6}}},
        {"a diagonal step", {{10, 5}, {11, 6}}, {{20, 10, 2, 2}, {22, 12, 2, 2}}},
        {"rows apart", {{10, 5}, {10, 7}}, {{20, 10, 2, 2}, {20, 14, 2, 2}}},
        {"a block of text", block, {{20, 10, 16, 6}}},
        // Four pixels over four one to the right: the box (5 x 2) is 1.25 times the two runs,
        // just joined.
        {"a slanted band", {{10, 5}, {11, 5}, {12, 5}, {13, 5}, {11, 6}, {12, 6}, {13, 6}, {14, 6}},
         {{20, 10, 10, 4}}},
        {"1024 runs", everyTenth, columns},
        {"1025 runs", everyTenthAndOne, {{0, 0, 1262, 34}}},
    };
    for (const Case& c : cases) {
        SharpPicture picture;
        picture.SetSize(2 * kScreenWidth, 2 * kScreenHeight, 2, 2);
        std::vector<uint8_t> screen(kScreenPixels, 1);
        std::vector<uint32_t> out(static_cast<size_t>(4 * kScreenPixels));
        uint32_t palette[16] = {};
        auto* pixels = reinterpret_cast<uint8_t*>(out.data());
        const int pitch = 2 * kScreenWidth * 4;
        EXPECT_EQ(picture.Draw(screen.data(), palette, pixels, pitch),
                  (std::vector<OutputRect>{{0, 0, 2 * kScreenWidth, 2 * kScreenHeight}}));
        for (const Px& p : c.changed) screen[p.y * kScreenWidth + p.x] = 9;
        const std::vector<OutputRect> rects = picture.Draw(screen.data(), palette, pixels, pitch);
        EXPECT_FALSE(picture.DrewWhole()) << c.what;
        ASSERT_EQ(rects.size(), c.rects.size()) << c.what;
        for (size_t i = 0; i < rects.size(); ++i) {
            const OutputRect& r = rects[i];
            const OutputRect& e = c.rects[i];
            EXPECT_EQ(r, e) << c.what << " #" << i << ": " << r.x << "," << r.y << " " << r.w
                            << "x" << r.h << " for " << e.x << "," << e.y << " " << e.w << "x"
                            << e.h;
        }
        // Nothing changed since: nothing to redraw; invalidated, or given a new size: whole.
        EXPECT_TRUE(picture.Draw(screen.data(), palette, pixels, pitch).empty()) << c.what;
        picture.Invalidate();
        EXPECT_EQ(picture.Draw(screen.data(), palette, pixels, pitch).size(), 1u) << c.what;
        EXPECT_TRUE(picture.DrewWhole()) << c.what;
        picture.SetSize(kScreenWidth, kScreenHeight, 1, 1);
        EXPECT_EQ(picture.Draw(screen.data(), palette, pixels, pitch),
                  (std::vector<OutputRect>{{0, 0, kScreenWidth, kScreenHeight}}))
            << c.what;
    }
}

// A quarter of the screen each way (160 x 50): output pixel i samples screen pixel 4i + 1.5,
// half of 4i + 1 and half of 4i + 2, so pixels 4i and 4i + 3 are taken by none and a change
// there redraws nothing; a change of 4i + 1 or 4i + 2 redraws output pixel i.
TEST(SharpByHand, ChangesNoOutputPixelTakesRedrawNothing) {
    struct Case {
        int x, y;
        std::vector<OutputRect> rects;
    };
    const Case cases[] = {
        {0, 1, {}},  {3, 1, {}},  {1, 0, {}},  {1, 3, {}},  {639, 199, {}},
        {1, 1, {{0, 0, 1, 1}}},   {2, 2, {{0, 0, 1, 1}}},   {13, 6, {{3, 1, 1, 1}}},
        {638, 198, {{159, 49, 1, 1}}},
    };
    for (const Case& c : cases) {
        SharpPicture picture;
        picture.SetSize(160, 50, 1, 1);
        std::vector<uint8_t> screen(kScreenPixels, 1);
        std::vector<uint32_t> out(160 * 50);
        uint32_t palette[16] = {};
        auto* pixels = reinterpret_cast<uint8_t*>(out.data());
        picture.Draw(screen.data(), palette, pixels, 160 * 4);
        screen[c.y * kScreenWidth + c.x] = 7;
        EXPECT_EQ(picture.Draw(screen.data(), palette, pixels, 160 * 4), c.rects)
            << c.x << "," << c.y;
    }
}

// The end's fade is a straight line from full to nothing over its samples: sample k of a fade
// of n is the sound unfaded times 1 - k / n, and from sample n on it is silence; a fade asked
// for while one runs changes nothing.
TEST(SpeakerByHand, FadeIsALinearRampToSilence) {
    for (const bool filter : {false, true}) {
        for (const size_t n : {size_t{1}, size_t{100}, kEndFadeSamples}) {
            SpeakerSynth plain({75, filter}), faded({75, filter});
            for (SpeakerSynth* s : {&plain, &faded}) {
                s->SetTone(0, 1200);
                s->SetTone(3000, 700);
            }
            std::vector<float> a(2000), b(2000);
            plain.Render(a.data(), a.size());
            faded.Render(b.data(), b.size());
            faded.FadeOut(n);
            faded.FadeOut(2 * n + 7);  // asked for again, longer: the first fade goes on
            plain.Render(a.data(), a.size());
            faded.Render(b.data(), b.size());
            for (size_t k = 0; k < a.size(); ++k) {
                const double expected = k < n ? a[k] * (1.0 - static_cast<double>(k) / n) : 0.0;
                ASSERT_NEAR(b[k], expected, 1e-6) << "fade of " << n << ", sample " << k;
            }
            EXPECT_TRUE(faded.FadedOut());
            faded.FadeOut(n);  // a second fade changes nothing: it stays silent
            faded.Render(b.data(), b.size());
            for (float v : b) ASSERT_EQ(v, 0.0f);
        }
    }
}

// A new volume is glided to, with no jump: 10 ms on a quarter of the way is still to go
// (none of it silent at once), after 100 ms the sound is at the new level: silence for 0,
// and for 100 the level of the steady wave in proportion to 75's (once the start's swing has
// settled).
TEST(SpeakerByHand, VolumeGlidesToItsNewLevel) {
    SpeakerSynth synth({75, false});
    synth.SetTone(0, 1000);
    std::vector<float> s(9600);
    auto peak = [&](size_t from, size_t to) {
        float p = 0;
        for (size_t i = from; i < to; ++i) p = std::max(p, std::fabs(s[i]));
        return p;
    };
    auto rms = [&](size_t from, size_t to) {
        double sum = 0;
        for (size_t i = from; i < to; ++i) sum += double{s[i]} * s[i];
        return std::sqrt(sum / static_cast<double>(to - from));
    };
    for (int settle = 0; settle < 4; ++settle) synth.Render(s.data(), s.size());  // 0.8 s
    const float before = peak(0, s.size());
    const double steady = rms(4800, 9600);
    synth.SetVolume(0);
    synth.Render(s.data(), s.size());
    EXPECT_GT(peak(0, 48), before * 0.85f);
    EXPECT_GT(peak(480, 528), before * 0.25f);
    EXPECT_LT(peak(480, 528), before * 0.5f);
    EXPECT_LT(peak(4800, 9600), 1e-4f);
    synth.SetVolume(100);
    synth.Render(s.data(), s.size());
    EXPECT_NEAR(rms(4800, 9600) / steady, VolumeLevel(100) / VolumeLevel(75), 0.01);
}

// Changes given faster than they are played fill the synthesiser's queue; once it is full the
// newest tone replaces the last one queued, so what sounds at the end is the tone asked last.
TEST(SpeakerByHand, AFullQueueKeepsTheLatestTone) {
    SpeakerSynth synth({75, false});
    const size_t many = SpeakerSynth::kMaxPending + 5;
    for (size_t i = 0; i < many; ++i)
        synth.SetTone(static_cast<double>(i), i + 1 < many ? 200 : 3000);
    std::vector<float> s(48000);
    synth.Render(s.data(), s.size());
    int crossings = 0;  // over the last quarter second, well after the last change
    for (size_t i = 36001; i < s.size(); ++i) crossings += (s[i - 1] < 0) != (s[i] < 0);
    EXPECT_NEAR(crossings, 2 * 0.25 * TimerFrequency(3000), 4);
}

// The bell sounds for half a second (24000 samples) at 1193180 / 1331 Hz: 448 periods, 896
// edges of the square wave; after it, with the speaker off, the line rests and has no more.
// Two bells that overlap are one long beep to the later one's end; two that do not are two
// beeps with silence between, whether the second is given when the sound reaches it (as the
// flight does) or beforehand. An edge is where the sound moves by more than the wave's level
// within 8 samples.
TEST(SpeakerByHand, BellLastsHalfASecond) {
    constexpr double kDelay = SpeakerSynth::kStepHalfWidth;
    struct Case {
        std::vector<double> bells;
        double start, end;  // the beep, in samples
        bool asDue = false;  // each bell given when the sound reaches it, as the flight does
        double second = 0;   // where a second beep of its own starts, if one does
    };
    const Case cases[] = {
        {{4800}, 4800, 28800},
        {{4800, 16800}, 4800, 40800},
        {{16800, 4800}, 4800, 40800},
        {{4800, 28800 + 2400}, 4800, 28800, true, 28800 + 2400},  // after the first has ended
        {{4800, 28800 + 2400}, 4800, 28800, false, 28800 + 2400},  // so, given beforehand
    };
    const double level = VolumeLevel(75);
    std::vector<float> s(60000);
    auto edges = [&](double from, double to) {
        int n = 0;
        bool in = false;
        for (auto i = static_cast<size_t>(from) + 8; i < static_cast<size_t>(to); ++i) {
            const double moved = std::fabs(double{s[i]} - s[i - 8]);
            if (!in && moved > level) ++n;
            if (moved > level) in = true;
            if (moved < level / 2) in = false;
        }
        return n;
    };
    for (const Case& c : cases) {
        SpeakerSynth synth({75, false});
        size_t done = 0;
        for (double at : c.bells) {
            if (c.asDue) {
                synth.Render(s.data() + done, static_cast<size_t>(at) - done);
                done = static_cast<size_t>(at);
            }
            synth.Bell(at);
        }
        synth.Render(s.data() + done, s.size() - done);
        const double periods = (c.end - c.start) / kSpeakerRate * SpeakerSynth::kBellHz;
        const std::string what = std::to_string(c.bells.size()) + " bells to " +
                                 std::to_string(c.end) + (c.asDue ? " as due" : "");
        // Silence before it: the line rests, nothing sounds.
        for (size_t i = 0; i < static_cast<size_t>(c.start); ++i) ASSERT_EQ(s[i], 0.0f) << i;
        EXPECT_NEAR(edges(c.start, c.end + 2 * kDelay), 2 * periods, 3) << what;
        const double after = c.second > 0 ? c.second : static_cast<double>(s.size());
        EXPECT_EQ(edges(c.end + 2 * kDelay, after), 0) << what;
        if (after < s.size()) {
            EXPECT_NEAR(edges(after, after + 24000 + 2 * kDelay), 2 * periods, 3) << what;
        }
    }
}

}  // namespace
