// Fuzzes the screen-warp manager: the input's first byte is the number of
// updates (1 to 32) and its second the frame time of each; then come warps of
// 22 bytes each: type (a byte whose value modulo 8, less 1, is the type: the
// six and the two refused ones), flags, and five
// big-endian floats: screen x and y, radius, duration and frequency (any bit
// pattern: records read from files give the radius, duration and frequency).
// Every warp is emitted (beyond 128 the store refuses them), then the grid is
// updated. No update may read or convert out of range, and when every float of
// the input is an ordinary number of at most 1e6 in size the grid must stay
// numbers.
//
// `fuzz_ScreenWarp --write-seeds=DIR` writes the seed inputs (one warp of each
// type, infinite and finite, and a full store) into DIR and exits.
#include "Engine/Graphics/ScreenWarp.h"
#include "Platform/OS/OS.h"
#include "Tests/fuzz/FuzzSeeds.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

namespace SW = Graphics::ScreenWarp;

constexpr size_t kHeader = 2;
constexpr size_t kWarpBytes = 22;
constexpr size_t kMaxWarps = 200;

float FloatAt(const uint8_t* p)
{
    return std::bit_cast<float>(uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]);
}

void PutFloat(std::vector<uint8_t>& out, float value)
{
    const uint32_t bits = std::bit_cast<uint32_t>(value);
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(uint8_t(bits >> shift));
}

bool Ordinary(float value)
{
    return std::isfinite(value) && std::fabs(value) <= 1e6f;
}

void Run(const uint8_t* data, size_t size)
{
    if (size < kHeader)
        return;
    static Graphics::ScreenWarpManager manager;
    manager.InitializeScreenWarp(nullptr);
    const int updates = 1 + data[0] % 32;
    const float dt = float(data[1]) / 512.0f; // 0 to half a second
    // The followed positions outlive their warps.
    static Math::Vector2 locations[kMaxWarps];
    bool ordinary = true;
    const size_t count = std::min((size - kHeader) / kWarpBytes, kMaxWarps);
    for (size_t n = 0; n < count; ++n)
    {
        const uint8_t* w = data + kHeader + n * kWarpBytes;
        // The six types and the two the manager refuses (-1 and the count);
        // a record's type outside them reaches it as -1.
        const auto type = Graphics::eScreenWarpTypes(int(w[0] % 8) - 1);
        const int flags = w[1];
        float values[5];
        for (int k = 0; k < 5; ++k)
        {
            values[k] = FloatAt(w + 2 + 4 * k);
            ordinary = ordinary && Ordinary(values[k]);
        }
        locations[n] = Math::Vector2{{values[0], values[1]}};
        manager.Emit(locations[n], values[2], values[3], type, 1.0f, values[4], flags, nullptr, nullptr);
    }
    for (int u = 0; u < updates; ++u)
    {
        manager.Animate(dt);
        if (!ordinary)
            continue;
        for (int i = 0; i < SW::kGrid; ++i)
        {
            for (int j = 0; j < SW::kGrid; ++j)
            {
                if (!std::isfinite(SW::UVMap[i][j].x()) || !std::isfinite(SW::UVMap[i][j].y()))
                {
                    std::fprintf(stderr, "grid point (%d, %d) is no number after update %d\n", i, j, u);
                    std::abort();
                }
            }
        }
    }
    manager.Shutdown();
}

std::vector<uint8_t> Input(uint8_t updates, uint8_t dt)
{
    return {updates, dt};
}

void AddWarp(std::vector<uint8_t>& input, int type, int flags, float x, float y, float radius, float duration,
             float freq)
{
    input.push_back(uint8_t(type));
    input.push_back(uint8_t(flags));
    for (float v : {x, y, radius, duration, freq})
        PutFloat(input, v);
}

void WriteSeeds(FuzzSeedWriter& writer)
{
    for (int type = 0; type < Graphics::SCREEN_WARP_MAX_TYPE; ++type)
    {
        std::vector<uint8_t> input = Input(30, 9);
        AddWarp(input, type + 1, SW::kInfinite, 0.5f, 0.5f, 0.2f, 2.0f, 1.0f);
        AddWarp(input, type + 1, 0, 0.3f, 0.7f, 0.1f, 0.25f, 3.0f);
        AddWarp(input, type + 1, SW::kFollow, 1.2f, 0.5f, 0.3f, 1.0f, 2.0f);
        writer.Write("type-" + std::to_string(type), input);
    }
    std::vector<uint8_t> full = Input(4, 8);
    for (int n = 0; n < 130; ++n)
        AddWarp(full, n % 6 + 1, n % 3 == 0 ? SW::kInfinite : 0, float(n % 11) / 10.0f, float(n % 7) / 6.0f, 0.05f, 1.0f,
                1.0f);
    writer.Write("full-store", full);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    FuzzWriteSeedsOnRequest(*argc, *argv, WriteSeeds);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool quiet = (OSSetReportSink([](const char*, void*) {}, nullptr), true);
    (void)quiet;
    Run(data, size);
    return 0;
}
