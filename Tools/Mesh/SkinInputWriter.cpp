// Skin input records.
#include "Tools/Mesh/SkinInputWriter.h"

#include "Engine/Graphics/SkinKernels.h"
#include "Shared/Assets/BigEndian.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>

namespace Tools {

namespace {

// Packs float vertices into the big-endian records that skinning reads, and morph targets into
// runs over those records. WriteSkinInput appends one block of records per section; configurations
// 0 and 1 interleave two vertices in a record as fixed point, while 2 and 3 give each vertex its
// own record of floats. WriteSkinMorph walks the same sections in the same order and recomputes
// their byte offsets, so its runs fit only a configuration 1 input written from the same list.
// Both quantise through SkinPosition and SkinNormal, which lets the morph compare stored values
// exactly.
int16_t SkinPosition(float value, int fraction)
{
    // With 8 fraction bits 1.5 becomes 384, and the range ends just below 128: 127.999 rounds to
    // 32768 and is refused.
    const long v = std::lround(value * static_cast<float>(1 << fraction));
    if (v < -32768 || v > 32767)
        throw std::runtime_error("a skinned position of " + std::to_string(value) + " does not fit 16 bits with " +
                                 std::to_string(fraction) + " fraction bits");
    return static_cast<int16_t>(v);
}

uint8_t SkinNormal(float value)
{
    // The scale is 128, so 1.0 gives 128 and must be clamped to 127, while -1.0 fits exactly as
    // -128 (byte 0x80).
    return static_cast<uint8_t>(static_cast<int8_t>(std::clamp(std::lround(value * 128.0f), -128l, 127l)));
}

void PutF32(uint8_t* p, float v)
{
    Endian::StoreBig<float>(p, v);
}

} // namespace

// Floors each scaled weight, then gives the missing units to the largest fractions. For 0.7, 0.2,
// 0.1 and a total of 256 the floors are 179, 51 and 25, one short, and the third weight (25.6)
// takes it. Slots from `count` on stay zero.
std::array<uint8_t, 4> QuantiseSkinWeights(const std::array<float, 4>& weights, int count, int total)
{
    if (count < 1 || count > 4)
        throw std::runtime_error("a vertex has " + std::to_string(count) + " skin weights, not 1 to 4");
    std::array<uint8_t, 4> out{};
    std::array<float, 4> remainder{};
    int sum = 0;
    for (int k = 0; k < count; ++k)
    {
        const float scaled = std::max(weights[k], 0.0f) * static_cast<float>(total);
        // With a total of 256 a weight of 1.0 scales to 256, which no byte holds. It is capped at
        // 255 and the last unit goes to another influence, so {1, 0} becomes {255, 1}.
        out[k] = static_cast<uint8_t>(std::min(255.0f, std::floor(scaled)));
        remainder[k] = scaled - out[k];
        sum += out[k];
    }
    // Hand the bytes still missing to the largest remainders.
    std::array<int, 4> order{0, 1, 2, 3};
    std::sort(order.begin(), order.begin() + count, [&](int a, int b) { return remainder[a] > remainder[b]; });
    // Goes round the influences at most four times, skipping full bytes, so it ends even when the
    // total cannot be reached. It only adds, so the weights must not sum to more than 1.
    for (int i = 0; sum < total && i < 4 * count; ++i)
    {
        uint8_t& w = out[order[i % count]];
        if (w < 255)
            ++w, ++sum;
    }
    return out;
}

Bytes WriteSkinInput(int dynConfig, const std::vector<SkinSectionSpec>& sections)
{
    if (dynConfig < 0 || dynConfig > 3)
        throw std::runtime_error("skin output configuration " + std::to_string(dynConfig) + " is not 0 to 3");
    Bytes out;
    for (const SkinSectionSpec& section : sections)
    {
        const int influences = section.influenceCount;
        if (influences < 1 || influences > 4)
            throw std::runtime_error("a skin section has 1 to 4 joints a vertex");
        const int recordBytes = Graphics::SkinInputRecordBytes(dynConfig, influences);
        const size_t count = section.vertices.size();
        // Paired records round up: five vertices take three records, and the unused half of the
        // last one keeps the zeros that resize put there.
        const size_t records = dynConfig >= 2 ? count : (count + 1) / 2;
        const size_t at = out.size();
        out.resize(at + records * recordBytes);
        for (size_t i = 0; i < count; ++i)
        {
            const SkinVertexSpec& v = section.vertices[i];
            if (dynConfig >= 2)
            {
                uint8_t* r = out.data() + at + i * recordBytes;
                for (int c = 0; c < 3; ++c)
                {
                    PutF32(r + 4 * c, v.position[c]);
                    PutF32(r + 12 + 4 * c, v.normal[c] * 127.0f);
                }
                for (int c = 0; c < 4; ++c)
                    PutF32(r + 24 + 4 * c, v.tangent[c]);
                if (influences == 1)
                {
                    // A single joint needs no weight; its index is stored already multiplied, so
                    // joint 3 is written as 144.
                    Endian::StoreBig<uint32_t>(r + 40, uint32_t{v.joints[0]} * 48);
                    continue;
                }
                const std::array<uint8_t, 4> w = QuantiseSkinWeights(v.weights, influences, 255);
                uint32_t weightWord = 0, jointWord = 0;
                for (int k = 0; k < influences; ++k)
                {
                    // Influence 0 sits in the low byte of the word, so it comes last in memory:
                    // weights 200 and 55 are stored as 00 00 37 C8.
                    weightWord |= uint32_t{w[k]} << (8 * k);
                    jointWord |= uint32_t{v.joints[k]} << (8 * k);
                }
                Endian::StoreBig<uint32_t>(r + 40, weightWord);
                Endian::StoreBig<uint32_t>(r + 44, jointWord);
                continue;
            }
            // Two vertices a record: vertex `half` of record i / 2.
            uint8_t* r = out.data() + at + (i / 2) * recordBytes;
            const int half = static_cast<int>(i & 1);
            for (int c = 0; c < 3; ++c)
                Endian::StoreBig<uint16_t>(r + 6 * half + 2 * c,
                                           static_cast<uint16_t>(SkinPosition(v.position[c], section.positionFraction)));
            const bool normals = dynConfig == 1;
            if (normals)
            {
                for (int c = 0; c < 3; ++c)
                    r[12 + 3 * half + c] = SkinNormal(v.normal[c]);
            }
            if (influences == 1)
            {
                // The two joint bytes follow the positions at 12 and 13, or the normals at 18 and
                // 19, one for each half.
                r[(normals ? 18 : 12) + half] = v.joints[0];
                continue;
            }
            const std::array<uint8_t, 4> w = QuantiseSkinWeights(v.weights, influences, 256);
            uint32_t jointWord = 0;
            for (int k = 0; k < influences; ++k)
            {
                // Weight bytes alternate between the two vertices, influence by influence, whereas
                // each vertex has a joint word of its own. Room for four influences is kept even
                // when there are two or three, so the joint words do not move.
                r[(normals ? 20 : 12) + 2 * k + half] = w[k];
                jointWord |= uint32_t{v.joints[k]} << (8 * k);
            }
            Endian::StoreBig<uint32_t>(r + (normals ? 28 : 20) + 4 * half, jointWord);
        }
    }
    return out;
}

// Quantises every vertex's target, marks the records that differ from the input, and emits one run
// per section around them.
SkinMorphBlock WriteSkinMorph(const std::vector<SkinSectionSpec>& sections, const SkinMorphSpec& morph)
{
    size_t vertexCount = 0;
    for (const SkinSectionSpec& section : sections)
        vertexCount += section.vertices.size();
    if (morph.positionDelta.size() != vertexCount || morph.normal.size() != vertexCount)
        throw std::runtime_error("a morph target gives " + std::to_string(morph.positionDelta.size()) +
                                 " positions and " + std::to_string(morph.normal.size()) + " normals for " +
                                 std::to_string(vertexCount) + " vertices");
    SkinMorphBlock out;
    size_t inputAt = 0, first = 0; // the section's first byte of input and first vertex
    for (const SkinSectionSpec& section : sections)
    {
        const int recordBytes = Graphics::SkinInputRecordBytes(1, section.influenceCount);
        const size_t count = section.vertices.size();
        const size_t records = (count + 1) / 2;
        // Each record's targets; a record the morph leaves as it is has none.
        std::vector<std::array<uint8_t, 18>> targets(records);
        std::vector<bool> changed(records, false);
        for (size_t i = 0; i < count; ++i)
        {
            const size_t r = i / 2;
            const int half = static_cast<int>(i & 1);
            for (int c = 0; c < 3; ++c)
            {
                const int16_t delta = SkinPosition(morph.positionDelta[first + i][c], section.positionFraction);
                Endian::StoreBig<uint16_t>(targets[r].data() + 6 * half + 2 * c, static_cast<uint16_t>(delta));
                const uint8_t normal = SkinNormal(morph.normal[first + i][c]);
                targets[r][12 + 3 * half + c] = normal;
                // The comparison is on stored values, so a delta of 0.001 at 8 fraction bits
                // rounds to 0 and changes nothing.
                if (delta != 0 || normal != SkinNormal(section.vertices[i].normal[c]))
                    changed[r] = true;
            }
        }
        const auto begin = std::find(changed.begin(), changed.end(), true);
        if (begin != changed.end())
        {
            const size_t from = begin - changed.begin();
            // One past the last changed record: with records 1 and 3 of five changed, `from` is 1
            // and `to` is 4. Record 2 is carried along with zero deltas and its own normals.
            const size_t to = records - (std::find(changed.rbegin(), changed.rend(), true) - changed.rbegin());
            out.runs.push_back({static_cast<uint32_t>(inputAt + from * recordBytes), static_cast<uint16_t>(to - from),
                                static_cast<uint16_t>(recordBytes == 20 ? 0 : 1)});
            for (size_t r = from; r < to; ++r)
                out.targets.insert(out.targets.end(), targets[r].begin(), targets[r].end());
        }
        // Advances even when the section gave no run, since later offsets count its input bytes
        // too.
        inputAt += records * recordBytes;
        first += count;
    }
    return out;
}

} // namespace Tools
