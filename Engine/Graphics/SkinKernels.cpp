// Linear blend skinning of quantised and float input records, and morphs.
#include "Engine/Graphics/SkinKernels.h"

#include "Shared/Assets/BigEndian.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace Graphics {

namespace {

// Turns big-endian skin input into big-endian output vertices by linear blending. SkinVertices
// walks the sections and passes each to SkinQuantSection (configurations 0 and 1) or
// SkinFloatSection (2 and 3), which unpack a vertex, transform it by the weighted sum of its joint
// matrices and store it. ApplyMorphRun edits quantised records in place, so it has to run before
// SkinVertices reads them. The loops test no bounds themselves: SkinInputCheck and MorphCheck
// establish beforehand that records, joints and morph targets are in range.
constexpr int kSkinMatrixBytes = 48; // a joint matrix, as the float records' offsets count it

int16_t SkinLoadS16(const uint8_t* p)
{
    return static_cast<int16_t>(Endian::LoadBig<uint16_t>(p));
}

float SkinLoadF32(const uint8_t* p)
{
    return Endian::LoadBig<float>(p);
}

void SkinStoreF32(uint8_t* p, float v)
{
    Endian::StoreBig<float>(p, v);
}

// A quantised store: round to the nearest step of 2^-frac and saturate.
template <class T>
T SkinQuantise(float value, int frac)
{
    // With 7 fraction bits 0.5 becomes 64, while 1.0 becomes 128 and saturates to 127 in a signed
    // byte. Clamping comes before the cast because converting an out-of-range float to an integer
    // is undefined.
    const float scaled = std::nearbyint(value * static_cast<float>(1 << frac));
    constexpr float lo = static_cast<float>(std::numeric_limits<T>::min());
    constexpr float hi = static_cast<float>(std::numeric_limits<T>::max());
    return static_cast<T>(std::clamp(scaled, lo, hi));
}

// The weighted sum of up to four joint matrices: three stored rows of four floats.
struct SkinBlend
{
    float m[3][4];

    // The first joint assigns and the rest add, so `m` needs no clearing but `count` must be at
    // least 1. The weights are used as given, without being normalised to a sum of 1.
    void From(const Math::Matrix43* mats, const unsigned* joints, const float* weights, int count)
    {
        for (int r = 0; r < 3; ++r)
        {
            const float* a = mats[joints[0]].v[r].data;
            for (int c = 0; c < 4; ++c)
                m[r][c] = a[c] * weights[0];
            for (int k = 1; k < count; ++k)
            {
                const float* b = mats[joints[k]].v[r].data;
                for (int c = 0; c < 4; ++c)
                    m[r][c] += b[c] * weights[k];
            }
        }
    }
    void Point(const float* p, float* out) const
    {
        for (int r = 0; r < 3; ++r)
            out[r] = m[r][0] * p[0] + m[r][1] * p[1] + m[r][2] * p[2] + m[r][3];
    }
    // Leaves out the fourth column, the translation: a direction turns with the joints but does
    // not move.
    void Direction(const float* d, float* out) const
    {
        for (int r = 0; r < 3; ++r)
            out[r] = m[r][0] * d[0] + m[r][1] * d[1] + m[r][2] * d[2];
    }
};

// Where the parts of a quantised input record lie.
struct QuantRecordLayout
{
    int bytes;
    int normals;     // -1: none
    int joints;      // one influence: joint byte of vertex 0 (vertex 1 follows)
    int weights;     // several: weight k of vertex v at weights + 2k + v
    int jointWords;  // several: joint word of vertex v at jointWords + 4v

    QuantRecordLayout(int dynConfig, int influences)
    {
        // Both vertices' positions take the first 12 bytes (2 x 3 x 2), and normals, if present,
        // the next 6. With one influence the two joint bytes follow directly, at 18 or 12. With
        // several, the weights take 8 bytes and the two joint words 8 more: 20 + 8 + 8 = 36 with
        // normals, 12 + 8 + 8 = 28 without.
        const bool withNormals = dynConfig == 1;
        if (influences == 1)
            *this = withNormals ? QuantRecordLayout{20, 12, 18, -1, -1} : QuantRecordLayout{16, -1, 12, -1, -1};
        else
            *this = withNormals ? QuantRecordLayout{36, 12, -1, 20, 28} : QuantRecordLayout{28, -1, -1, 12, 20};
    }
    QuantRecordLayout(int b, int n, int j, int w, int jw) : bytes(b), normals(n), joints(j), weights(w), jointWords(jw) {}

    // The joints of vertex v (0 or 1) of the record and their weights.
    int Influences(const uint8_t* record, int v, int influences, unsigned* outJoints, float* outWeights) const
    {
        if (influences == 1)
        {
            outJoints[0] = record[joints + v];
            outWeights[0] = 1.0f;
            return 1;
        }
        // Influence 0 is the low byte of the word: 0x00000503 names joint 3, then joint 5. Weights
        // of the two vertices alternate instead, so with normals influence 1 of vertex 0 is at 20
        // + 2 = 22; a byte of 192 there means 0.75.
        const uint32_t word = Endian::LoadBig<uint32_t>(record + jointWords + 4 * v);
        for (int k = 0; k < influences; ++k)
        {
            outJoints[k] = (word >> (8 * k)) & 0xFF;
            outWeights[k] = record[weights + 2 * k + v] * (1.0f / 256.0f);
        }
        return influences;
    }
};

constexpr int kFloatRecordBytes1 = 44; // position, normal, tangent, matrix offset
constexpr int kFloatRecordBytesN = 48; // ... weights word, joint-index word

// Configurations 0 and 1: two vertices a record.
void SkinQuantSection(int dynConfig, const World::SkinSection& section, const uint8_t* in,
                      const Math::Matrix43* skinMat, uint8_t* out)
{
    const int size = section.size.get();
    const int influences = section.influenceCount.get();
    const QuantRecordLayout layout(dynConfig, influences);
    // The section's fraction bits set the step: with 8 of them a stored 256 is 1.0.
    const float posScale = 1.0f / static_cast<float>(1 << section.wiiGQRPosScale.get());
    const int outBytes = s_dynConfigSizeTable[dynConfig];
    for (int i = 0; i < size; ++i, out += outBytes)
    {
        // Two vertices share a record: vertex 5 is the second half of record 2, its position 6
        // bytes in.
        const uint8_t* record = in + (i / 2) * layout.bytes;
        const int v = i & 1;
        float p[3], n[3] = {}; // a layout without normals leaves n and no at 0
        for (int c = 0; c < 3; ++c)
            p[c] = SkinLoadS16(record + 6 * v + 2 * c) * posScale;
        if (layout.normals >= 0)
        {
            for (int c = 0; c < 3; ++c)
                n[c] = static_cast<int8_t>(record[layout.normals + 3 * v + c]) * (1.0f / 128.0f);
        }
        float po[3], no[3] = {};
        if (skinMat)
        {
            // Set although every count used is checked to be 1 to 4 at load: the
            // compiler cannot see that check.
            unsigned joints[4] = {};
            float weights[4] = {};
            SkinBlend blend;
            // Influences fills `joints` and `weights` and returns the count. As an argument it
            // finishes before From starts, and the arrays go in as pointers, so From sees the
            // filled values.
            blend.From(skinMat, joints, weights, layout.Influences(record, v, influences, joints, weights));
            blend.Point(p, po);
            if (layout.normals >= 0)
                blend.Direction(n, no);
        }
        else
        {
            std::copy(p, p + 3, po);
            std::copy(n, n + 3, no);
        }
        for (int c = 0; c < 3; ++c)
            SkinStoreF32(out + 4 * c, po[c]);
        if (layout.normals >= 0)
        {
            // The blended normal is not brought back to unit length; joints that disagree leave it
            // shorter.
            for (int c = 0; c < 3; ++c)
                out[12 + c] = static_cast<uint8_t>(SkinQuantise<int8_t>(no[c], 7));
            out[15] = 0;
        }
    }
}

// The integer part of a normal component in signed-byte units, saturated.
uint8_t SkinNormalByte(float value)
{
    // Drops the fraction toward zero, so 126.9 gives 126 and -3.7 gives -3, and 200 saturates to
    // 127. Unlike SkinQuantise there is no scaling, as the value is already in byte units.
    return static_cast<uint8_t>(static_cast<int8_t>(std::clamp(std::trunc(value), -128.0f, 127.0f)));
}

// Configurations 2 and 3: one vertex of floats a record.
void SkinFloatSection(const World::SkinSection& section, const uint8_t* in, const Math::Matrix43* skinMat,
                      uint8_t* out)
{
    const int size = section.size.get();
    const int influences = section.influenceCount.get();
    const int recordBytes = influences == 1 ? kFloatRecordBytes1 : kFloatRecordBytesN;
    // The output step of 32 has to agree with the s_dynConfigSizeTable entries for configurations
    // 2 and 3, by which SkinVertices moves on to the next section.
    for (int i = 0; i < size; ++i, in += recordBytes, out += 32)
    {
        float p[3], n[3], t[3];
        for (int c = 0; c < 3; ++c)
        {
            p[c] = SkinLoadF32(in + 4 * c);
            n[c] = SkinLoadF32(in + 12 + 4 * c);
            t[c] = SkinLoadF32(in + 24 + 4 * c);
        }
        float po[3], no[3], to[3];
        if (skinMat)
        {
            // Set although every count used is checked to be 1 to 4 at load: the
            // compiler cannot see that check.
            unsigned joints[4] = {};
            float weights[4] = {};
            int count = 1;
            if (influences == 1)
            {
                // The record stores a byte offset into the joint matrices: 96 / 48 is joint 2.
                joints[0] = Endian::LoadBig<uint32_t>(in + 40) / kSkinMatrixBytes;
                weights[0] = 1.0f;
            }
            else
            {
                const uint32_t w = Endian::LoadBig<uint32_t>(in + 40), j = Endian::LoadBig<uint32_t>(in + 44);
                count = influences;
                for (int k = 0; k < influences; ++k)
                {
                    // A full weight is 255 here, so it is divided by 255 and gives exactly one
                    // joint its whole share; the quantised records divide by 256.
                    weights[k] = ((w >> (8 * k)) & 0xFF) * (1.0f / 255.0f);
                    joints[k] = (j >> (8 * k)) & 0xFF;
                }
            }
            SkinBlend blend;
            blend.From(skinMat, joints, weights, count);
            blend.Point(p, po);
            blend.Direction(n, no);
            blend.Direction(t, to);
        }
        else
        {
            std::copy(p, p + 3, po);
            std::copy(n, n + 3, no);
            std::copy(t, t + 3, to);
        }
        for (int c = 0; c < 3; ++c)
        {
            SkinStoreF32(out + 4 * c, po[c]);
            out[12 + c] = SkinNormalByte(no[c]);
            SkinStoreF32(out + 16 + 4 * c, to[c]);
        }
        // Copied as raw bytes: the joints do not affect it, and input and output share the same
        // byte order.
        std::copy(in + 36, in + 40, out + 28); // the tangent's w
    }
}

bool SkinFail(std::string* error, const std::string& why)
{
    if (error)
        *error = why;
    return false;
}

} // namespace

int SkinInputRecordBytes(int dynConfig, int influenceCount)
{
    if (dynConfig >= 2)
        return influenceCount == 1 ? kFloatRecordBytes1 : kFloatRecordBytesN;
    return QuantRecordLayout(dynConfig, influenceCount).bytes;
}

void SkinVertices(int dynConfig, const SkinInput& input, const Math::Matrix43* skinMat, uint8_t* output)
{
    const uint8_t* in = input.records;
    for (int s = 0; s < input.sectionCount; ++s)
    {
        const World::SkinSection& section = input.sections[s];
        const int size = section.size.get();
        const int recordBytes = SkinInputRecordBytes(dynConfig, section.influenceCount.get());
        // Float sections advance by one record a vertex, quantised ones by one for every two,
        // rounded up. A quantised section of 5 vertices takes 3 records, the last half used, and
        // the next section starts on a fresh record. The output has no such gap and moves by
        // exactly 5 vertices.
        if (dynConfig >= 2)
        {
            SkinFloatSection(section, in, skinMat, output);
            in += size * recordBytes;
        }
        else
        {
            SkinQuantSection(dynConfig, section, in, skinMat, output);
            in += (size + 1) / 2 * recordBytes;
        }
        output += size * s_dynConfigSizeTable[dynConfig];
    }
}

bool SkinInputCheck(int dynConfig, const SkinInput& input, size_t inputSize, int jointCount, int vertexCount,
                    std::string* error)
{
    if (dynConfig < 0 || dynConfig > 3)
        return SkinFail(error, "output configuration " + std::to_string(dynConfig) + " is not 0 to 3");
    uint64_t at = 0;
    int64_t vertices = 0;
    for (int s = 0; s < input.sectionCount; ++s)
    {
        const World::SkinSection& section = input.sections[s];
        const std::string where = "skin section " + std::to_string(s);
        const int influences = section.influenceCount.get();
        // Has to come before the record size and the joint loops, which rely on it: the arrays
        // there hold four entries.
        if (influences < 1 || influences > 4)
            return SkinFail(error, where + " has " + std::to_string(influences) + " joints a vertex, not 1 to 4");
        if (dynConfig < 2 && section.wiiGQRPosScale.get() > 15)
            return SkinFail(error, where + " has " + std::to_string(section.wiiGQRPosScale.get()) +
                                       " fraction bits, more than a 16-bit position holds");
        const int size = section.size.get();
        const int recordBytes = SkinInputRecordBytes(dynConfig, influences);
        const uint64_t bytes = uint64_t(dynConfig >= 2 ? size : (size + 1) / 2) * recordBytes;
        // Tested before any record of the section is read. In configuration 1 with one influence,
        // 5 vertices need 3 x 20 = 60 bytes.
        if (at + bytes > inputSize)
            return SkinFail(error, where + " ends at byte " + std::to_string(at + bytes) + " of a skin input of " +
                                       std::to_string(inputSize));
        const uint8_t* records = input.records + at;
        for (int i = 0; i < size; ++i)
        {
            unsigned joints[4] = {};
            int count = influences;
            if (dynConfig >= 2)
            {
                const uint8_t* record = records + i * recordBytes;
                if (influences == 1)
                {
                    const uint32_t offset = Endian::LoadBig<uint32_t>(record + 40);
                    // SkinFloatSection divides this offset by 48 and would silently round an odd
                    // one down; 100 leaves a remainder of 4 and is refused.
                    if (offset % kSkinMatrixBytes)
                        return SkinFail(error, where + ", vertex " + std::to_string(i) + ": matrix offset " +
                                                   std::to_string(offset) + " is not a whole matrix");
                    joints[0] = offset / kSkinMatrixBytes;
                }
                else
                {
                    const uint32_t word = Endian::LoadBig<uint32_t>(record + 44);
                    for (int k = 0; k < influences; ++k)
                        joints[k] = (word >> (8 * k)) & 0xFF;
                }
            }
            else
            {
                // Filled only because Influences writes them; the check reads just the joints.
                float weights[4];
                count = QuantRecordLayout(dynConfig, influences)
                            .Influences(records + (i / 2) * recordBytes, i & 1, influences, joints, weights);
            }
            for (int k = 0; k < count; ++k)
            {
                if (joints[k] >= static_cast<unsigned>(jointCount))
                    return SkinFail(error, where + ", vertex " + std::to_string(i) + " names joint " +
                                               std::to_string(joints[k]) + " of " + std::to_string(jointCount));
            }
        }
        at += bytes;
        vertices += size;
    }
    // Fewer vertices than the geometry has are accepted. More would make SkinVertices write past
    // the output, which SkinBuild sizes from the vertex count.
    if (vertices > vertexCount)
        return SkinFail(error, "the skin sections hold " + std::to_string(vertices) + " vertices, more than the " +
                                   std::to_string(vertexCount) + " of the geometry");
    return true;
}

const uint8_t* ApplyMorphRun(uint8_t* input, const World::MorphRun& run, const uint8_t* data, float weight)
{
    // The strides are those of configuration 1 records with several influences (36) and with one
    // (20). Both begin with 12 bytes of positions and 6 of normals, so the same 18-byte target
    // fits either and covers two vertices.
    const int stride = run.format.get() ? 36 : 20;
    uint8_t* record = input + run.offset.get();
    for (unsigned r = 0; r < run.count.get(); ++r, record += stride, data += 18)
    {
        for (int i = 0; i < 6; ++i)
        {
            // Position targets are offsets, added in proportion to the weight: 256 with an offset
            // of 64 at weight 0.5 becomes 2.0 + 0.25 = 2.25, stored as 288. The 128 cancels out,
            // so the result is in the record's own units whatever the section's fraction bits.
            const float value = SkinLoadS16(record + 2 * i) / 128.0f + SkinLoadS16(data + 2 * i) / 128.0f * weight;
            Endian::StoreBig<uint16_t>(record + 2 * i, static_cast<uint16_t>(SkinQuantise<int16_t>(value, 7)));
        }
        for (int i = 0; i < 6; ++i)
        {
            // Normal targets are end values, not offsets: from 64 toward 0 at weight 0.25 gives
            // 48. A later morph starts from this result, so with several morphs their order
            // affects the normals.
            const float n = static_cast<int8_t>(record[12 + i]) / 128.0f;
            const float target = static_cast<int8_t>(data[12 + i]) / 128.0f;
            record[12 + i] = static_cast<uint8_t>(SkinQuantise<int8_t>(n + (target - n) * weight, 7));
        }
    }
    return data;
}

bool MorphCheck(const World::MorphData* morphs, uint32_t morphCount, const size_t* dataSize, size_t inputSize,
                std::string* error)
{
    for (uint32_t j = 0; j < morphCount; ++j)
    {
        const World::MorphData& morph = morphs[j];
        uint64_t targets = 0;
        for (uint32_t r = 0; r < morph.runCount.get(); ++r)
        {
            const World::MorphRun& run = morph.runList.Get()[r];
            const std::string where = "morph " + std::to_string(j) + ", run " + std::to_string(r);
            const uint64_t count = run.count.get();
            const uint64_t stride = run.format.get() ? 36 : 20;
            // Only the first 18 bytes of the last record are touched, so a whole stride is not
            // demanded of it: 3 records of stride 20 from offset 40 end at 40 + 40 + 18 = 98. An
            // empty run passes with any offset, and testing `count` first keeps count - 1 from
            // wrapping.
            if (count && run.offset.get() + (count - 1) * stride + 18 > inputSize)
                return SkinFail(error, where + " runs past the skin input's " + std::to_string(inputSize) + " bytes");
            targets += 18 * count;
        }
        // Compares the sum over the morph's runs, since their targets are read one after another
        // from a single blob. `dataSize` therefore needs an entry for each morph.
        if (targets > dataSize[j])
            return SkinFail(error, "morph " + std::to_string(j) + " has " + std::to_string(targets) +
                                       " bytes of targets, past the " + std::to_string(dataSize[j]) + " in its blob");
    }
    return true;
}

} // namespace Graphics
