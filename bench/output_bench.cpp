// SPDX-License-Identifier: GPL-2.0-or-later
// Benchmarks of the work around the frames: the catalogue build, the screen CRC the trace takes
// every frame (zlib's beside it) and its whole line, the snapshot writer, the 16-colour screen
// made 32-bit pixels, and the check of a run's files before any is opened.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <unistd.h>
#include <string>

#include <zlib.h>

#include "bench/bench_flight.h"
#include "flight/catalogue.h"
#include "output/output_files.h"
#include "output/png.h"
#include "output/trace.h"

namespace {

// A screen as the flight leaves it: panel, key help and 2900 stars after the credits.
void FlightScreen() { bench::StartFlight(2900, 300); }

void BM_BuildCatalogue(benchmark::State& state) {
    bench::StartFlight(185, 0);
    for (auto _ : state) {
        ResetRandom();
        BuildCatalogue();  // the panel's fixed text, 49,000 draws, the bell
        benchmark::DoNotOptimize(flight.stars);
    }
}

void BM_ScreenCrc(benchmark::State& state) {
    FlightScreen();
    for (auto _ : state) benchmark::DoNotOptimize(ScreenCrc());
    state.SetBytesProcessed(state.iterations() * kScreenPixels);
}

// zlib's table CRC of the same screen, the yardstick of the one above.
void BM_ScreenCrcZlib(benchmark::State& state) {
    FlightScreen();
    for (auto _ : state)
        benchmark::DoNotOptimize(crc32(0, ScreenPixels(), static_cast<uInt>(kScreenPixels)));
    state.SetBytesProcessed(state.iterations() * kScreenPixels);
}

// The trace's whole line of a frame, its screen CRC with the formatting about it.
void BM_TraceLine(benchmark::State& state) {
    FlightScreen();
    char line[kTraceLineMax];
    uint32_t frame = 300;
    for (auto _ : state) benchmark::DoNotOptimize(FormatTraceLine(frame++, line));
}

// Encoding and writing; /dev/null keeps the disk out of the figure.
void BM_SnapshotWriter(benchmark::State& state) {
    FlightScreen();
    std::string error;
    for (auto _ : state) {
        if (!WritePalettePng("/dev/null", kScreenWidth, kScreenHeight, ScreenPixels(), &error)) {
            state.SkipWithError(error.c_str());
            break;
        }
    }
    state.SetBytesProcessed(state.iterations() * kScreenPixels);
}

// The window host's picture step before SDL takes over: each colour index looked up in the
// palette into a 640 x 200 ARGB texture row by row (the loop of its DrawScreen).
void BM_ScreenToTexture(benchmark::State& state) {
    FlightScreen();
    static uint32_t palette[16];
    for (int i = 0; i < 16; ++i)
        palette[i] = 0xFF000000u | (uint32_t{kPalette[i][0]} << 16) |
                     (uint32_t{kPalette[i][1]} << 8) | kPalette[i][2];
    static uint32_t texture[kScreenPixels];
    const int pitch = kScreenWidth * 4;
    for (auto _ : state) {
        const uint8_t* src = ScreenPixels();
        for (int y = 0; y < kScreenHeight; ++y) {
            auto* row = reinterpret_cast<uint32_t*>(reinterpret_cast<uint8_t*>(texture) + y * pitch);
            for (int x = 0; x < kScreenWidth; ++x) row[x] = palette[*src++ & 15];
        }
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * kScreenPixels);
}

// A script of N snapshots, each to its own new file in one folder, and a trace: the check that
// no two outputs are one file, with the look at each path.
void BM_OutputCheck(benchmark::State& state) {
    char folder[] = "/tmp/warpfield-bench-XXXXXX";
    if (!mkdtemp(folder)) {
        state.SkipWithError("no scratch folder");
        return;
    }
    OutputPlan plan;
    plan.AddInput(std::string(folder) + "/script.txt", "script");
    plan.AddOutput(std::string(folder) + "/trace", "trace", OutputKind::kLines);
    for (int64_t i = 0; i < state.range(0); ++i)
        plan.AddOutput(std::string(folder) + "/shot" + std::to_string(i) + ".png", "snapshot",
                       OutputKind::kWhole);
    std::string error;
    for (auto _ : state) {
        if (!plan.Check(&error)) {
            state.SkipWithError(error.c_str());
            break;
        }
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
    rmdir(folder);
}

}  // namespace

BENCHMARK(BM_BuildCatalogue)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ScreenCrc)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ScreenCrcZlib)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TraceLine)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SnapshotWriter)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ScreenToTexture)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_OutputCheck)->RangeMultiplier(10)->Range(100, 100000)->Unit(benchmark::kMillisecond);
