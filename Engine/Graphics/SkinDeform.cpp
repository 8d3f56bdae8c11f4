// Per-frame skinning into build memory, skinned bounds, virtual bones and the
// matrix-palette matrices.
#include "Engine/Graphics/SkinDeform.h"

#include "Engine/Graphics/GXMatrix.h"
#include "Engine/Memory/StackAllocator.h"
#include "Platform/GX/GX.h"
#include "Platform/GX/GXPaletteDraw.h"
#include "Platform/OS/OS.h"
#include "Schema/Sext/VectorLoad.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace Graphics {

namespace {

// Skins geometry by two routes and computes its bounds. SkinBuild works on the main processor: it
// allocates the output, blends morphs into a scratch copy of the input, then lets SkinVertices
// write the result. SkinDrawPalettes leaves the vertices to the graphics processor:
// SkinPaletteMatrices combines joint, object and view matrices, SkinBlendVirtualBones appends the
// blended ones, and the accepted palettes go to GX::CallPaletteLists. Both routes take temporary
// memory from the thread's stack, after declaring a ThreadStackMarkSentry.
constexpr int kSkinScratchAlign = 32; // the console's cache line

// A x B as the console's matrix library writes it: B applied first.
Math::Matrix43 SkinConcat(const Math::Matrix43& a, const Math::Matrix43& b)
{
    Math::Matrix43 out;
    Math::Mul(out, b, a);
    return out;
}

// The inverse transpose of m's 3x3 part, with no translation.
Math::Matrix43 SkinInvXpose(const Math::Matrix43& m)
{
    Math::Matrix43 out;
    Math::Invert(out, m, Math::HintInvertible);
    Math::Transpose(out, out);
    out.SetPos(0, 0, 0);
    return out;
}

Math::Matrix43 SkinNoTranslation(Math::Matrix43 m)
{
    m.SetPos(0, 0, 0);
    return m;
}

// The input with the morphs of passing weight blended in, in 32-byte aligned
// scratch on the thread's stack; the input itself when there is nothing to
// blend or no room for the copy.
const uint8_t* SkinMorphedInput(const SkinBuildSource& source, const float* morphWeights)
{
    if (!morphWeights || source.dynConfig != 1 || source.morphCount == 0)
        return source.input.records;
    // The extra 32 bytes leave room for rounding the address up: a block at 0x1014 becomes (0x1014
    // + 31) & ~31 = 0x1020, and the shift never exceeds 31.
    void* raw = Memory::AllocThreadStack(static_cast<unsigned long>(source.posInputSize) + kSkinScratchAlign);
    if (!raw)
    {
        OSReport("SkinBuild: the thread's stack cannot hold a %d-byte copy of the skin input; morphs are skipped\n",
                 source.posInputSize);
        return source.input.records;
    }
    auto* scratch = reinterpret_cast<uint8_t*>((reinterpret_cast<uintptr_t>(raw) + kSkinScratchAlign - 1) &
                                               ~uintptr_t(kSkinScratchAlign - 1));
    // Morphs change records in place, so they work on a copy; otherwise one frame's offsets would
    // pile up on the next frame's.
    std::memcpy(scratch, source.input.records, static_cast<size_t>(source.posInputSize));
    for (uint32_t j = 0; j < source.morphCount; ++j)
    {
        const float weight = morphWeights[j];
        if (std::fabs(weight) <= kMorphWeightEpsilon)
            continue;
        const World::MorphData& morph = source.morphs[j];
        // The targets of a morph's runs lie end to end. ApplyMorphRun returns the position after
        // those it consumed, so the runs have to be applied in list order with none left out.
        const uint8_t* data = reinterpret_cast<const uint8_t*>(morph.data.Get());
        for (uint32_t r = 0; r < morph.runCount.get(); ++r)
            data = ApplyMorphRun(scratch, morph.runList.Get()[r], data, weight);
    }
    return scratch;
}

} // namespace

bool SkinBuild(BuildBuffer& buffer, const SkinBuildSource& source, const Math::Matrix43* skinMat,
               const float* morphWeights, VertexBuffer& out)
{
    if (source.dynConfig < 0 || source.dynConfig > 3)
        return false;
    // Rounds up to a multiple of four: 5 vertices give (5 + 3) & ~3 = 8 records. The kernels write
    // only as many as the sections hold, which SkinInputCheck limits to the geometry's vertex
    // count.
    const int records = (source.vertexCount + 3) & ~3;
    VertexBuffer vb;
    uint8_t* output = buffer.Alloc(vb, records * s_dynConfigSizeTable[source.dynConfig]);
    if (!output)
        return false; // the geometry keeps last frame's vertices
    // Declared ahead of SkinMorphedInput and alive past SkinVertices, because the records may lie
    // on the thread's stack until the kernels have read them.
    Memory::ThreadStackMarkSentry scratch;
    SkinInput input = source.input;
    input.records = SkinMorphedInput(source, morphWeights);
    SkinVertices(source.dynConfig, input, skinMat, output);
    out = vb;
    return true;
}

float SkinMaxAxisLength(const Math::Matrix33& m)
{
    float largest = 1.0e-12f;
    for (int axis = 0; axis < 3; ++axis)
    {
        const Math::Vector a = m.GetRowInternal(axis);
        largest = std::max(largest, a.data[0] * a.data[0] + a.data[1] * a.data[1] + a.data[2] * a.data[2]);
    }
    return std::sqrt(largest);
}

void SkinComputeBounds(const SkinBoneSpheres& bones, const Math::Matrix43* skinMat, const Math::Matrix43& object,
                       Math::Vector4* scratch, Math::Vector4& outSphere, Math::Vector& outLower,
                       Math::Vector& outUpper)
{
    const float objScale = SkinMaxAxisLength(object);
    // The box starts inside out so that the first sphere sets both corners. With no spheres it
    // stays that way, and the sphere comes out with radius 0 at the origin, since the extremes
    // cancel.
    Math::Vector lower(1.0e38f, 1.0e38f, 1.0e38f), upper(-1.0e38f, -1.0e38f, -1.0e38f);
    for (int i = 0; i < bones.count; ++i)
    {
        const Math::Vector4 sphere = Sext::LoadVector4(bones.spheres[i]);
        Math::Vector centre(sphere.data[0], sphere.data[1], sphere.data[2]);
        // Scales multiply along the chain: radius 2 under an object scale of 1.5 and a joint scale
        // of 2 becomes 6.
        float radius = sphere.data[3] * objScale;
        if (skinMat)
        {
            const Math::Matrix43& joint = skinMat[bones.bones[i]];
            Math::Mul(centre, centre, joint);
            radius *= SkinMaxAxisLength(joint);
        }
        Math::Mul(centre, centre, object);
        scratch[i] = Math::Vector4(centre.data[0], centre.data[1], centre.data[2], radius);
        for (int k = 0; k < 3; ++k)
        {
            lower.data[k] = std::min(lower.data[k], centre.data[k] - radius);
            upper.data[k] = std::max(upper.data[k], centre.data[k] + radius);
        }
    }
    Math::Vector centre;
    for (int k = 0; k < 3; ++k)
        centre.data[k] = (lower.data[k] + upper.data[k]) * 0.5f;
    float radius = 0.0f;
    for (int i = 0; i < bones.count; ++i)
    {
        const Math::Vector4& s = scratch[i];
        const float dx = s.data[0] - centre.data[0], dy = s.data[1] - centre.data[1], dz = s.data[2] - centre.data[2];
        // The farthest reach from the box's centre. Spheres of radius 1 at x = -3 and x = 3 give a
        // box from -4 to 4 in x and a radius of 3 + 1 = 4. This needs the final centre, hence the
        // second pass over `scratch`.
        radius = std::max(radius, std::sqrt(dx * dx + dy * dy + dz * dz) + s.data[3]);
    }
    outSphere = Math::Vector4(centre.data[0], centre.data[1], centre.data[2], radius);
    outLower = lower;
    outUpper = upper;
}

void SkinBlendVirtualBones(Math::Matrix43* mats, int jointCount, const World::WiiSkinVBone* vbones, int vboneCount)
{
    for (int v = 0; v < vboneCount; ++v)
    {
        const World::WiiSkinVBone& bone = vbones[v];
        const Math::Matrix43& a = mats[bone.srcBone[0].get()];
        const Math::Matrix43& b = mats[bone.srcBone[1].get()];
        // Weights of 192 and 64 become 0.75 and 0.25. Nothing renormalises them, so a pair that
        // does not add up to 256 also scales the matrix.
        const float wa = bone.srcWeight[0].get() / 256.0f, wb = bone.srcWeight[1].get() / 256.0f;
        Math::Matrix43& out = mats[jointCount + v];
        for (int r = 0; r < 3; ++r)
        {
            for (int c = 0; c < 4; ++c)
                out.v[r].data[c] = a.v[r].data[c] * wa + b.v[r].data[c] * wb;
        }
    }
}

SkinPaletteCase SkinPaletteCaseOf(int matSource, unsigned shaderFlags)
{
    if (matSource == 2)
        return SKINPAL_SHADOW_CASTER;
    return shaderFlags & 0x400 ? SKINPAL_SHADOW_RECEIVER : SKINPAL_PLAIN;
}

bool SkinUniformScale(const Math::Vector4& recipScale)
{
    const float rx = recipScale.data[0], ry = recipScale.data[1], rz = recipScale.data[2];
    // The difference between y and z cannot exceed this sum, so it needs no test. Reciprocals 0.5,
    // 0.5, 0.5004 count as uniform; 0.5, 0.5, 0.502 do not.
    return std::fabs(rx - rz) + std::fabs(rx - ry) < 0.001f;
}

void SkinPaletteMatrices(const SkinPaletteView& view, const Math::Matrix43* skin, int count, Math::Matrix43* pos,
                         Math::Matrix43* tex, Math::Matrix43* nrm)
{
    const Math::Matrix43& O = view.object;
    const Math::Matrix43& V = view.view;
    const bool uniform = SkinUniformScale(view.recipScale);
    const Math::Matrix43 VO = SkinConcat(V, O);
    for (int j = 0; j < count; ++j)
    {
        const Math::Matrix43& S = skin ? skin[j] : Math::_matIdentity;
        switch (view.drawCase)
        {
        // `tex` and `nrm` keep whatever they held, so callers must not read them in this case.
        case SKINPAL_SHADOW_CASTER: pos[j] = SkinConcat(SkinConcat(V, SkinConcat(view.castMatrix, O)), S); break;
        case SKINPAL_SHADOW_RECEIVER:
            pos[j] = SkinConcat(VO, S);
            tex[j] = SkinConcat(SkinConcat(view.receiveMatrix, O), S);
            // A normal needs the inverse transpose of O only when the scale is non-uniform:
            // stretching x by 2 has to halve a normal's x. With uniform scale the position matrix
            // turns normals correctly and changes just their length. S is applied as it stands,
            // without an inverse transpose of its own.
            if (!skin)
                nrm[j] = SkinInvXpose(VO);
            else if (uniform)
                nrm[j] = pos[j];
            else
                nrm[j] = SkinNoTranslation(SkinConcat(SkinConcat(V, SkinInvXpose(O)), S));
            break;
        case SKINPAL_PLAIN:
            pos[j] = SkinConcat(VO, S);
            if (skin && uniform)
            {
                tex[j] = SkinNoTranslation(SkinConcat(O, S));
                nrm[j] = pos[j];
            }
            else
            {
                // A null skin comes here even with uniform scale; S is then the identity, which
                // leaves the inverse transpose of O.
                tex[j] = SkinNoTranslation(SkinConcat(SkinInvXpose(O), S));
                nrm[j] = SkinNoTranslation(SkinConcat(V, tex[j]));
            }
            break;
        }
    }
}

namespace {

// Slots count matrix rows, three to a matrix, so ten matrices start at 0, 3 and so on up to 27.
constexpr int kSkinPaletteSlots = 10;

void SkinLoadSlot(const SkinPaletteView& view, const Math::Matrix43& pos, const Math::Matrix43& tex,
                  const Math::Matrix43& nrm, uint32_t slot)
{
    GXLoadPosMtxImm(GXMtxOf(pos), slot);
    if (view.drawCase == SKINPAL_SHADOW_CASTER)
        return;
    GXLoadTexMtxImm(GXMtxOf(tex), GX_TEXMTX0 + slot, GX_MTX3x4);
    GXLoadNrmMtxImm(GXMtxOf(nrm), slot);
}

} // namespace

bool SkinDrawPalettes(const SkinPaletteView& view, const Math::Matrix43* skinMat, const SkinPaletteSet& set)
{
    const int count = set.jointCount + set.vboneCount;
    Memory::ThreadStackMarkSentry scratch;
    // One block holds three arrays in a row: with 20 matrices, positions start at 0, textures at
    // 20, normals at 40. At least one of each is reserved because the path without skin matrices
    // writes index 0 even when the count is 0.
    auto* mats = static_cast<Math::Matrix43*>(
        Memory::AllocThreadStack(sizeof(Math::Matrix43) * 3 * static_cast<unsigned long>(std::max(count, 1))));
    if (!mats)
    {
        OSReport("SkinDrawPalettes: the thread's stack cannot hold %d matrices; the geometry is not drawn\n", 3 * count);
        return false;
    }
    Math::Matrix43* pos = mats;
    Math::Matrix43* tex = mats + std::max(count, 1);
    Math::Matrix43* nrm = tex + std::max(count, 1);
    if (!skinMat)
    {
        SkinPaletteMatrices(view, nullptr, 1, pos, tex, nrm);
        const int slots = std::min(count, kSkinPaletteSlots);
        // The list may name different slots for different vertices, so the same matrices go into
        // each one: a count of 3 fills 0, 3 and 6.
        for (int s = 0; s < slots; ++s)
            SkinLoadSlot(view, pos[0], tex[0], nrm[0], static_cast<uint32_t>(3 * s));
        GXCallDisplayList(set.list, set.listSize);
        return true;
    }
    // Joints come first, since the virtual bones are blends of these finished products and land
    // right behind them.
    SkinPaletteMatrices(view, skinMat, set.jointCount, pos, tex, nrm);
    SkinBlendVirtualBones(pos, set.jointCount, set.vbones, set.vboneCount);
    if (view.drawCase != SKINPAL_SHADOW_CASTER)
    {
        SkinBlendVirtualBones(tex, set.jointCount, set.vbones, set.vboneCount);
        SkinBlendVirtualBones(nrm, set.jointCount, set.vbones, set.vboneCount);
    }
    // The palettes that can be drawn, with their entries, drawn at once.
    auto* palettes = static_cast<GX::Palette*>(
        Memory::AllocThreadStack(sizeof(GX::Palette) * static_cast<unsigned long>(std::max(set.paletteCount, 1))));
    int drawn = 0, entryCount = 0;
    // Counts the palettes skipped later too, so `nextEntry` cannot run past the array.
    for (int p = 0; p < set.paletteCount; ++p)
        entryCount += set.palettes[p].matCount.get();
    auto* entries = static_cast<GX::PaletteEntry*>(
        Memory::AllocThreadStack(sizeof(GX::PaletteEntry) * static_cast<unsigned long>(std::max(entryCount, 1))));
    if (!palettes || !entries)
    {
        OSReport("SkinDrawPalettes: the thread's stack cannot hold %d palettes; the geometry is not drawn\n",
                 set.paletteCount);
        return false;
    }
    GX::PaletteEntry* nextEntry = entries;
    uint32_t offset = 0;
    for (int p = 0; p < set.paletteCount; ++p)
    {
        const World::WiiSkinPalette& palette = set.palettes[p];
        const uint32_t bytes = palette.displayListSize.get() * 32u;
        bool drawable = uint64_t{offset} + bytes <= set.listSize;
        for (int m = 0; drawable && m < palette.matCount.get(); ++m)
            drawable = palette.matList.Get()[m].joint.get() < count;
        if (!drawable)
        {
            OSReport("SkinDrawPalettes: palette %d names a matrix past the %d joints and virtual bones or a list "
                     "past the geometry's; it is skipped\n",
                     p, count);
            // The offset moves on even for a skipped palette, or the later ones would call the
            // wrong lists.
            offset += bytes;
            continue;
        }
        GX::Palette& out = palettes[drawn++];
        out.entries = nextEntry;
        out.entryCount = palette.matCount.get();
        for (int m = 0; m < palette.matCount.get(); ++m)
        {
            const World::WiiSkinMatEntry& entry = palette.matList.Get()[m];
            *nextEntry++ = GX::PaletteEntry{entry.joint.get(), entry.slot.get()};
        }
        out.list = set.list + offset;
        out.listSize = bytes;
        offset += bytes;
    }
    const bool positionsOnly = view.drawCase == SKINPAL_SHADOW_CASTER;
    GX::CallPaletteLists(GX::PaletteSet{GXMtxArrayOf(pos), positionsOnly ? nullptr : GXMtxArrayOf(tex),
                                        positionsOnly ? nullptr : GXMtxArrayOf(nrm), palettes, drawn});
    return true;
}

} // namespace Graphics
