// Fuzzes combined animation blobs. When the input's first byte is even the rest
// is the blob as it stands; when it is odd the tools write a blob from sizes and
// samples the input chooses, and the input's remaining bytes are then written
// over it as (offset, value) pairs. A blob that passes the check is evaluated as
// the animation files evaluate it: as a file of its own (plain, reversed and
// ping-pong) and as a two-blob grid with itself, at times across and past its
// duration, into poses of the evaluation's room, morph weights and a model's
// part record; each visibility channel, the root motion, the morph weights and
// the joints are read directly as well, at those times and some the input
// picks. The blob lies in a heap block of exactly its size, so that a read
// outside it is caught.
#include "Core/x/xAnimFile.h"
#include "Core/x/xAnimPlay.h"
#include "Core/x/xMemMgr.h"
#include "Core/x/xModel.h"
#include "Engine/World/ComboAnimBlob.h"
#include "Platform/OS/OS.h"
#include "Tools/Mesh/ComboAnimWriter.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <stdexcept>
#include <vector>

namespace {

// Reads the input from the front; zeros once it is used up.
struct Input
{
    const uint8_t* data;
    size_t size;
    size_t at = 0;

    uint8_t Byte() { return at < size ? data[at++] : 0; }
    float Unit() { return (Byte() - 128) / 64.0f; } // -2 to 2
    size_t Left() const { return size - at; }
};

// A blob the tools write from the input's sizes and samples, then bytes of the
// input over it.
std::vector<uint8_t> Written(Input& in)
{
    Tools::ComboAnimSpec spec;
    spec.frameCount = 1 + in.Byte() % 8;
    spec.framesPerSecond = 1.0f + in.Byte() % 60;
    const uint8_t flags = in.Byte();
    spec.wideIndices = flags & 1;
    spec.fastRotations = flags & 2;
    spec.interleave = flags & 4;
    spec.framesPerSegment = (flags >> 3) % 4;
    spec.keyTolerance = (flags & 0x20) ? 0.01f : 0.0f;
    spec.channels.resize(1 + in.Byte() % 9);
    for (Tools::AnimChannelSpec& channel : spec.channels)
    {
        const uint8_t kind = in.Byte();
        const uint32_t samples = (kind & 1) ? spec.frameCount + 1 : 1;
        for (uint32_t f = 0; f < samples; ++f)
        {
            if (kind & 2)
                channel.translations.push_back({in.Unit() * ((kind & 8) ? 50.0f : 1.0f), in.Unit(), in.Unit()});
            if (kind & 4)
                channel.scales.push_back({in.Unit(), in.Unit(), in.Unit()});
            const float x = in.Unit() / 2.0f, y = in.Unit() / 2.0f, z = in.Unit() / 2.0f;
            const float w2 = 1.0f - x * x - y * y - z * z;
            if (w2 > 0.0f)
                channel.rotations.push_back({x, y, z, std::sqrt(w2)});
        }
        if (channel.rotations.size() != samples)
            channel.rotations.clear();
    }
    spec.morphCount = in.Byte() % 5;
    for (int j = 0; j < spec.morphCount && (in.Byte() & 1); ++j)
    {
        spec.morphIndices.push_back(static_cast<uint8_t>(j));
        spec.morphWeights.emplace_back();
        for (uint32_t f = 0; f <= spec.frameCount; ++f)
            spec.morphWeights.back().push_back(in.Byte());
    }
    const int vis = in.Byte() % 4;
    for (int k = 0; k < vis; ++k)
    {
        spec.visParts.push_back(in.Byte());
        spec.visible.emplace_back();
        for (uint32_t f = 0; f < spec.frameCount; ++f)
            spec.visible.back().push_back(in.Byte() & 1);
    }
    const uint8_t root = in.Byte();
    for (uint32_t f = 0; f <= spec.frameCount; ++f)
    {
        if (root & 1)
            spec.rootTranslation.push_back({in.Unit(), in.Unit(), in.Unit()});
        if (root & 2)
            spec.rootHeading.push_back(in.Unit() * 2.0f);
        if (root & 4)
            spec.rootRotation.push_back({in.Unit() / 2.0f, in.Unit() / 2.0f, in.Unit() / 2.0f, 0.5f});
    }
    spec.texMergeStartTime = in.Unit();
    spec.texMergeEndTime = in.Unit();
    std::vector<uint8_t> blob;
    try
    {
        blob = Tools::WriteComboAnim(spec);
    }
    catch (const std::runtime_error&)
    {
        return {};
    }
    while (in.Left() >= 3 && !blob.empty())
    {
        const size_t offset = (size_t(in.Byte()) << 8 | in.Byte()) % blob.size();
        blob[offset] = in.Byte();
    }
    return blob;
}

void Evaluate(World::ComboAnimBlobAssetV2* anim, Input& in)
{
    static Math::Quaternion rotations[kAnimMaxBones];
    static Math::Vector translations[kAnimMaxBones], scales[kAnimMaxBones];
    static float morphs[kAnimMaxMorphs];
    const xAnimPose pose{translations, scales, rotations, kAnimMaxBones, morphs, kAnimMaxMorphs};
    const float duration = anim->duration.get();
    // Times across and past the duration, and some the input picks.
    const float times[] = {-1.0f,    0.0f, duration * 0.37f, duration * 0.5f, duration, duration * 2.0f + 1.0f,
                           duration * in.Unit(), duration * in.Unit() * 4.0f};
    void* pair[2] = {anim, anim};
    const uint32_t kinds[] = {0, xAnimFile_Reversed, xAnimFile_PingPong};
    for (uint32_t flags : kinds)
    {
        xAnimFile* one = xAnimFileNew(anim, "fuzz", flags, nullptr);
        xAnimFile* grid = xAnimFileNewBilinear(pair, "grid", 0, flags, nullptr, 2, 1, 1);
        if (!one || !grid)
            return;
        for (float t : times)
        {
            xModelVisibility vis{};
            const float at[3] = {0.5f, 0.0f, 0.0f};
            xAnimFileEval(one, t, nullptr, pose, &vis);
            xAnimFileEval(grid, t, at, pose, &vis);
        }
    }
    for (float t : times)
    {
        for (int k = 0; k < anim->visCount.get(); ++k)
        {
            uint8_t part = 0;
            World::RefEvalVisibility(*anim, t, k, &part);
        }
        Math::Vector trans;
        float heading = 0.0f;
        Math::Quaternion quat;
        World::RefEvalAnimationPhysics(*anim, t, &trans, &heading, &quat);
        World::RefEvalMorphWeights(*anim, t, morphs, kAnimMaxMorphs);
        World::RefEvalJoints(*anim, t, World::ComboAnimPose{rotations, nullptr, translations, kAnimMaxBones});
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool quiet = (OSSetReportSink([](const char*, void*) {}, nullptr), true);
    (void)quiet;
    if (size == 0 || size > (1u << 16))
        return 0;
    if (gxMemWatermark.numWatermarks == 0)
        xMemInit();
    Input in{data, size};
    std::vector<uint8_t> bytes;
    if (in.Byte() & 1)
        bytes = Written(in);
    else
        bytes.assign(data + 1, data + size);
    if (bytes.size() < sizeof(World::ComboAnimBlobAssetV2))
        return 0;
    // The blob in a block of exactly its size, at the 16 bytes its layout assumes.
    auto* block = static_cast<uint8_t*>(::operator new(bytes.size(), std::align_val_t(16)));
    std::memcpy(block, bytes.data(), bytes.size());
    auto* anim = reinterpret_cast<World::ComboAnimBlobAssetV2*>(block);
    if (World::ComboAnimCheck(*anim, bytes.size(), nullptr))
    {
        const int level = xMemPushBase();
        Evaluate(anim, in);
        xMemPopBase(level);
    }
    ::operator delete(block, std::align_val_t(16));
    return 0;
}
