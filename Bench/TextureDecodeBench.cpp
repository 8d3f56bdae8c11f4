// Decoding a 1024 x 1024 texture with all its mipmap levels (CMPR and RGBA8)
// against copying the same decoded bytes, which an upload of ready RGBA8 texels
// would cost anyway.
#include "Platform/GX/TexDecode.h"
#include "Tools/Texture/TextureFileWriter.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

namespace {

// Builds one synthetic picture, its mipmap chain and the encoded levels, then times turning those
// levels back into RGBA8 or simply copying the decoded ones. TexBenchTexture prepares each format
// on first request and keeps it, so the encoding happens outside the timed loops. The decode and
// copy loops both write the levels back to back into one buffer of decodedBytes.
constexpr int kTexBenchSide = 1024;

struct TexBenchEncoded
{
    int format;
    std::vector<Tools::RgbaImage> levels;
    std::vector<Tools::Bytes> encoded;
    // Sum over all levels at four bytes a texel; the top level alone is 1024 * 1024 * 4 =
    // 4,194,304.
    size_t decodedBytes = 0;
};

// A picture with smooth areas and edges, as a game texture has.
Tools::RgbaImage TexBenchPicture()
{
    Tools::RgbaImage image{kTexBenchSide, kTexBenchSide, Tools::Bytes(size_t(kTexBenchSide) * kTexBenchSide * 4)};
    for (int y = 0; y < kTexBenchSide; ++y)
    {
        for (int x = 0; x < kTexBenchSide; ++x)
        {
            uint8_t* p = image.pixels.data() + (size_t(y) * kTexBenchSide + x) * 4;
            // Dividing by 4 maps 0..1023 onto 0..255, so the gradient crosses the picture once
            // without wrapping.
            p[0] = uint8_t(x / 4);
            p[1] = uint8_t(y / 4);
            // A checkerboard of 64-texel squares supplies the hard edges: (70, 10) gives 1 ^ 0 = 1
            // and so 200, while (70, 70) gives 1 ^ 1 = 0 and so 40.
            p[2] = uint8_t(((x / 64) ^ (y / 64)) & 1 ? 200 : 40);
            p[3] = 255;
        }
    }
    return image;
}

const TexBenchEncoded& TexBenchTexture(int format)
{
    // Adding another format can reallocate this vector and invalidate references returned earlier,
    // so a caller should finish with one texture before asking for a different format.
    static std::vector<TexBenchEncoded> made;
    for (const TexBenchEncoded& texture : made)
    {
        if (texture.format == format)
            return texture;
    }
    TexBenchEncoded texture{format, Tools::MakeMipmaps(TexBenchPicture(), 0), {}, 0};
    for (const Tools::RgbaImage& level : texture.levels)
    {
        texture.encoded.push_back(Tools::EncodeTexture(level, format));
        texture.decodedBytes += level.pixels.size();
    }
    made.push_back(std::move(texture));
    // The local was moved from, so the stored element is returned.
    return made.back();
}

void TexBenchDecode(benchmark::State& state, int format)
{
    const TexBenchEncoded& texture = TexBenchTexture(format);
    std::vector<uint8_t> out(texture.decodedBytes);
    for (auto _ : state)
    {
        uint8_t* at = out.data();
        for (size_t l = 0; l < texture.levels.size(); ++l)
        {
            const Tools::RgbaImage& level = texture.levels[l];
            if (!GX::DecodeTexture(texture.encoded[l].data(), texture.encoded[l].size(), level.width, level.height,
                                   format, nullptr, 0, 0, at))
                state.SkipWithError("a level did not decode");
            // Advances by the decoded size, not the encoded one, which places the next level
            // directly behind this one.
            at += level.pixels.size();
        }
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    // Throughput counts decoded bytes, which makes the figures of both formats and the copy
    // comparable.
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(texture.decodedBytes));
}

void BM_TextureDecodeCopy(benchmark::State& state)
{
    // Only the unencoded levels are used here. They come from the same picture for either format,
    // so the copy moves as many bytes as each decode writes.
    const TexBenchEncoded& texture = TexBenchTexture(GX_TF_RGBA8);
    std::vector<uint8_t> out(texture.decodedBytes);
    for (auto _ : state)
    {
        uint8_t* at = out.data();
        for (const Tools::RgbaImage& level : texture.levels)
        {
            std::memcpy(at, level.pixels.data(), level.pixels.size());
            at += level.pixels.size();
        }
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(texture.decodedBytes));
}

void BM_TextureDecodeCmpr(benchmark::State& state)
{
    TexBenchDecode(state, GX_TF_CMPR);
}

void BM_TextureDecodeRgba8(benchmark::State& state)
{
    TexBenchDecode(state, GX_TF_RGBA8);
}

BENCHMARK(BM_TextureDecodeCopy)->Name("TextureDecode/baseline")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TextureDecodeCmpr)->Name("TextureDecode/cmpr")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TextureDecodeRgba8)->Name("TextureDecode/rgba8")->Unit(benchmark::kMicrosecond);

} // namespace
