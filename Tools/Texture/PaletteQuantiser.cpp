// Median-cut palette quantisation over the colours a palette format can hold.
#include "Tools/Texture/PaletteQuantiser.h"

#include "Platform/GX/TexDecode.h"

#include <algorithm>
#include <array>
#include <map>
#include <stdexcept>
#include <string>

namespace Tools {

namespace {

// A distinct palette colour, decoded, with the number of pixels that have it.
struct QuantColour
{
    // Filled by decoding the palette code, so boxes are split and averaged on the colours the
    // format really shows.
    std::array<uint8_t, 4> rgba;
    uint64_t count;
};

// A box of colours: a range of the colour list.
struct QuantBox
{
    // Half-open range [begin, end) of the shared colour list. Sorting inside one box leaves the
    // ranges of the others valid.
    size_t begin;
    size_t end;
    uint64_t pixels;
    int channel; // the channel of the widest range
    int range;
};

QuantBox QuantMakeBox(const std::vector<QuantColour>& colours, size_t begin, size_t end)
{
    // The range starts at -1, so a box of one colour still ends with channel 0 and range 0. On a
    // tie the lower channel wins.
    QuantBox box{begin, end, 0, 0, -1};
    std::array<int, 4> lo{255, 255, 255, 255}, hi{0, 0, 0, 0};
    for (size_t i = begin; i < end; ++i)
    {
        box.pixels += colours[i].count;
        for (int c = 0; c < 4; ++c)
        {
            lo[c] = std::min<int>(lo[c], colours[i].rgba[c]);
            hi[c] = std::max<int>(hi[c], colours[i].rgba[c]);
        }
    }
    for (int c = 0; c < 4; ++c)
    {
        if (hi[c] - lo[c] > box.range)
        {
            box.range = hi[c] - lo[c];
            box.channel = c;
        }
    }
    return box;
}

} // namespace

TexPalette QuantisePalette(const std::vector<const RgbaImage*>& images, int tlutFmt, int maxEntries)
{
    if (!GX::IsTlutFormat(tlutFmt))
        throw std::runtime_error("unknown palette format " + std::to_string(tlutFmt));
    if (maxEntries <= 0)
        throw std::runtime_error("a palette needs at least one entry");

    // Pixels are counted by encoded entry, so colours that round to the same code merge here. The
    // map's order makes the result independent of pixel order.
    std::map<uint16_t, uint64_t> counts;
    for (const RgbaImage* image : images)
    {
        for (size_t i = 0; i + 4 <= image->pixels.size(); i += 4)
            ++counts[EncodePaletteEntry(tlutFmt, image->pixels.data() + i)];
    }
    TexPalette palette{tlutFmt, {}};
    if (counts.size() <= size_t(maxEntries))
    {
        for (const auto& [code, count] : counts)
            palette.entries.push_back(code);
        return palette;
    }

    std::vector<QuantColour> colours;
    for (const auto& [code, count] : counts)
    {
        QuantColour colour{{}, count};
        GX::DecodePaletteEntry(tlutFmt, code, colour.rgba.data());
        colours.push_back(colour);
    }
    std::vector<QuantBox> boxes{QuantMakeBox(colours, 0, colours.size())};
    while (boxes.size() < size_t(maxEntries))
    {
        // The box whose split helps most: most pixels times widest range.
        auto widest = std::max_element(boxes.begin(), boxes.end(), [](const QuantBox& a, const QuantBox& b) {
            return a.pixels * uint64_t(a.range) < b.pixels * uint64_t(b.range);
        });
        // Each box holds at least one pixel, so a largest product of zero means that no box can be
        // split further, and the palette stays smaller than allowed.
        if (widest->range <= 0)
            break;
        // A copy, because the element is overwritten below while the old bounds are still needed.
        const QuantBox box = *widest;
        const int channel = box.channel;
        std::sort(colours.begin() + box.begin, colours.begin() + box.end,
                  [channel](const QuantColour& a, const QuantColour& b) { return a.rgba[channel] < b.rgba[channel]; });
        // The first colour past half of the box's pixels, keeping both halves non-empty.
        size_t cut = box.begin + 1;
        // Counts 1, 1, 1, 5 (8 pixels) stop at the last colour, giving 3 and 5 pixels; counts 5,
        // 1, 1, 1 cut after the first colour, as 5 * 2 already reaches 8.
        for (uint64_t seen = colours[box.begin].count; cut < box.end - 1 && seen * 2 < box.pixels; ++cut)
            seen += colours[cut].count;
        *widest = QuantMakeBox(colours, box.begin, cut);
        boxes.push_back(QuantMakeBox(colours, cut, box.end));
    }
    for (const QuantBox& box : boxes)
    {
        uint64_t sum[4] = {};
        for (size_t i = box.begin; i < box.end; ++i)
        {
            for (int c = 0; c < 4; ++c)
                sum[c] += colours[i].rgba[c] * colours[i].count;
        }
        uint8_t mean[4];
        // Adding half the pixel count rounds to nearest: three pixels of 10 and one of 13 give (43
        // + 2) / 4 = 11.
        for (int c = 0; c < 4; ++c)
            mean[c] = static_cast<uint8_t>((sum[c] + box.pixels / 2) / box.pixels);
        const uint16_t code = EncodePaletteEntry(tlutFmt, mean);
        // Means of different boxes can round to one code, which is stored once, so there may be
        // fewer entries than boxes.
        if (std::find(palette.entries.begin(), palette.entries.end(), code) == palette.entries.end())
            palette.entries.push_back(code);
    }
    return palette;
}

} // namespace Tools
