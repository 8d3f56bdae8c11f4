// Scaling the display buffer (640 x 456) into a window's pixels on the
// processor, as a windowed run on a software rasteriser presents, against
// copying the window's pixels once, the least a present of that window costs.
// Sizes: 1280 x 720 (the picture fills a 16:9 window) and 640 x 480 (bars
// above and below, rows fewer than the picture's).
#include "Platform/GX/GXSurfacePresent.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

namespace {

constexpr int kPresentPictureW = 640, kPresentPictureH = 456;

struct PresentBenchWindow
{
    int w, h;
    std::vector<uint32_t> pixels;
};

PresentBenchWindow MakePresentWindow(const benchmark::State& state)
{
    const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
    return {w, h, std::vector<uint32_t>(size_t(w) * h, 0)};
}

void SurfaceScaleNearest(benchmark::State& state)
{
    std::vector<uint32_t> picture(size_t(kPresentPictureW) * kPresentPictureH);
    for (size_t i = 0; i < picture.size(); ++i)
        picture[i] = uint32_t(i * 2654435761u);
    PresentBenchWindow window = MakePresentWindow(state);
    // The 16:9 screen's shape, as the demo's wide picture is shown.
    const GX::PresentRect r = GX::FitPicture(16, 9, window.w, window.h);
    for (auto _ : state)
    {
        GX::ScaleNearest(picture.data(), kPresentPictureW, kPresentPictureH,
                         reinterpret_cast<uint8_t*>(window.pixels.data()), window.w, window.h, size_t(window.w) * 4, r,
                         false, 0);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * window.w * window.h);
}

void SurfaceCopyBaseline(benchmark::State& state)
{
    PresentBenchWindow window = MakePresentWindow(state);
    std::vector<uint32_t> source(window.pixels.size(), 0x00406080u);
    for (auto _ : state)
    {
        std::memcpy(window.pixels.data(), source.data(), source.size() * sizeof(uint32_t));
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * window.w * window.h);
}

} // namespace

BENCHMARK(SurfaceCopyBaseline)->Name("SurfacePresent/baseline")->Args({1280, 720})->Args({640, 480})->Unit(benchmark::kMicrosecond);
BENCHMARK(SurfaceScaleNearest)->Name("SurfacePresent/scale")->Args({1280, 720})->Args({640, 480})->Unit(benchmark::kMicrosecond);
