// The material depot: shader-reference keys, the effects' pass lookups, the
// bucket sort of every material pass with the checkpoint markers, and the
// special references that the markers place in each batch.
#include "Engine/Graphics/MaterialDepot.h"

#include "Engine/Graphics/GenericShader.h"
#include "Engine/Graphics/Geometry.h"
#include "Engine/Graphics/RenderState.h"
#include "Engine/Graphics/Renderable.h"
#include "Engine/Graphics/Scene.h"
#include "Engine/Util/QuickSort.h"
#include "Platform/GX/GXHost.h"
#include "Platform/OS/OS.h"

#include <cstring>

namespace Graphics {

// Turns the attached effects and materials into a draw order, rebuilt when the dirty flag is set.
// Adding or removing a node sets the flag, and Refresh then runs the steps in a fixed order, since
// each reads what the one before wrote: keys for the shader references, pass lookups per effect,
// one sorted list of material passes and markers, then the scenes' slots and the graphics
// programs. Lookups live in one buffer that Take hands out from the front and Refresh restarts, so
// pointers into it hold only until the next rebuild. AddSpecialRefs reads the marker buckets that
// the sort left behind.
MaterialDepot* MaterialDepot::g_instance = nullptr;

namespace {

// Above the layers 0 to 7, so a marker with this layer sorts behind the passes of those layers in
// its stage.
constexpr uint8_t kLayerAfterAll = 255;

// Orders two values: negative, 0 or positive.
template <class T>
int Compare(const T& a, const T& b)
{
    return a < b ? -1 : b < a ? 1 : 0;
}

int ComparePointers(const void* a, const void* b)
{
    return Compare(reinterpret_cast<uintptr_t>(a), reinterpret_cast<uintptr_t>(b));
}

// The shader's node type, 0 for none.
int ShaderType(const Shader* shader)
{
    return shader ? int(shader->GetNodeType()) : 0;
}

// A generic shader's id, 0 for any other shader.
uint64_t GenericId(const Shader* shader)
{
    return shader && shader->GetNodeType() == Node::T_GenericShader ? static_cast<const GenericShader*>(shader)->id
                                                                      : 0;
}

// The parameter lists and render-mode states of two references of generic shaders.
int CompareSetUp(const Effect::ShaderRef& a, const Effect::ShaderRef& b)
{
    // Compares contents rather than addresses, so references from different effects can come out
    // equal and share a set-up number. The counts are compared before the elements, which lets the
    // inner loop use a's count for both lists.
    for (int level = 0; level < Effect::EXPOSURE_COUNT; ++level)
    {
        if (int c = Compare(a.paramCount[level], b.paramCount[level]))
            return c;
        for (int k = 0; k < a.paramCount[level]; ++k)
        {
            if (int c = Compare(a.paramIndices[level][k], b.paramIndices[level][k]))
                return c;
            if (int c = Compare(a.paramOffsets[level][k], b.paramOffsets[level][k]))
                return c;
        }
    }
    // A missing render mode counts as one without state changes. With equal counts of 0 the loop
    // below does not run, so neither null mode is read.
    const int na = a.renderMode ? a.renderMode->renderStateCount : 0;
    const int nb = b.renderMode ? b.renderMode->renderStateCount : 0;
    if (int c = Compare(na, nb))
        return c;
    for (int k = 0; k < na; ++k)
    {
        const World::StateDelta& x = a.renderMode->renderStates[k];
        const World::StateDelta& y = b.renderMode->renderStates[k];
        if (int c = Compare(x.id.get(), y.id.get()))
            return c;
        if (int c = Compare(x.priority.get(), y.priority.get()))
            return c;
        if (int c = Compare(x.value.get(), y.value.get()))
            return c;
    }
    return 0;
}

// Total order behind the keys. Generic shaders can tie when their id and set-up match, and those
// ties are what groups draws together. For the other types the effect and index are compared too,
// so two different references do not tie and each gets its own set-up number.
int CompareRefs(const ShaderRefEntry& a, const ShaderRefEntry& b)
{
    const Shader* sa = a.Ref().shader;
    const Shader* sb = b.Ref().shader;
    if (int c = Compare(ShaderType(sa), ShaderType(sb)))
        return c;
    if (ShaderType(sa) == Node::T_GenericShader)
    {
        if (int c = Compare(GenericId(sa), GenericId(sb)))
            return c;
        return CompareSetUp(a.Ref(), b.Ref());
    }
    if (int c = ComparePointers(sa, sb))
        return c;
    if (int c = ComparePointers(a.effect, b.effect))
        return c;
    return Compare(a.shaderRefKey, b.shaderRefKey);
}

// Says once that the depot's buffer is full.
void ReportDepotBufferFull(unsigned bytes)
{
    static bool reported = false;
    if (reported)
        return;
    reported = true;
    OSReport("Graphics: the material depot's %u-byte buffer is full; materials past it draw nothing\n", bytes);
}

// Says once that an effect has more pass cases than its lookups can address.
void ReportEffectLookupsFull(int entries)
{
    static bool reported = false;
    if (reported)
        return;
    reported = true;
    OSReport("Graphics: an effect's pass lookups need %d entries, more than 255; its later cases draw nothing\n",
             entries);
}

// Calls fn(lookup entry, technique, lod, feature set, alpha) for every case of
// every technique of the effect whose technique has that level, and copies the
// entries of levels past a technique's highest from it.
template <class Fn>
void ForEachEffectCase(const Effect& effect, EffectLodFeatureLookup* lookups, Fn fn)
{
    // Level 0 is visited before level 1, because a technique with only level 0 has its level 1
    // entries copied from the finished level 0 ones. With lodMax 0, fn runs for 16 cases and the
    // other 16 are copies; with lodMax 1 it runs for all 32. A negative lodMax is treated as 0.
    for (int t = 0; t < effect.techCount; ++t)
    {
        const int lodMax = effect.techs[t].lodMax < 0 ? 0 : effect.techs[t].lodMax;
        for (int m = 0; m < 2; ++m)
        {
            for (int fs = 0; fs < 8; ++fs)
            {
                for (int a = 0; a < 2; ++a)
                {
                    EffectLodFeatureEntry& entry = lookups[t].entries[m][fs][a];
                    if (m > lodMax)
                        entry = lookups[t].entries[lodMax][fs][a];
                    else
                        fn(entry, t, m, fs, a);
                }
            }
        }
    }
}

// The passes of one case: the feature of each stage considered (depth first
// and colour for an opaque case of an effect that asks for it, else colour)
// that fits the feature set, falling back to set 0. Calls fn(stage, feature).
template <class Fn>
void ForEachCaseFeature(const Effect& effect, int t, int m, int fs, int a, Fn fn)
{
    // Bit 0 of effectFlags asks for the depth-first stage, and the alpha case (a == 1) gets only
    // the colour stage even then.
    const bool depthFirst = (effect.effectFlags & 1) && a == 0;
    const int stages[] = {Shader::RENDER_STAGE_DEPTH_FIRST, Shader::RENDER_STAGE_COLOR};
    for (int stage : stages)
    {
        if (stage == Shader::RENDER_STAGE_DEPTH_FIRST && !depthFirst)
            continue;
        const Effect::LOD* levels = effect.techs[t].Levels(stage);
        if (!levels)
            continue;
        // Each stage falls back on its own, so one case can pair an exact feature in one stage
        // with set 0 in the other. A stage with neither adds no passes.
        const Effect::Feature* feature = Effect::FindFeature(levels[m], fs);
        if (!feature)
            feature = Effect::FindFeature(levels[m], 0);
        if (feature)
            fn(stage, *feature);
    }
}

} // namespace

// --- Shader-reference keys -----------------------------------------------------------------

bool ShaderRefEntry::operator<(const ShaderRefEntry& other) const
{
    return CompareRefs(*this, other) < 0;
}

void MaterialDepot::MakeShaderRefKeys()
{
    // The references are counted first so that the scratch array is made large enough for every
    // one of them.
    int count = 0;
    for (Effect& effect : effects)
        count += effect.shaderListSize;
    Util::StackPoolArray<ShaderRefEntry> refs(count, eMemMgrTag_Graphics);
    for (Effect& effect : effects)
    {
        for (int i = 0; i < effect.shaderListSize; ++i)
            refs.PushBack({&effect, uint32_t(i)});
    }
    threadStackUsage += unsigned(sizeof(ShaderRefEntry) * size_t(refs.Size()));
    // Sorting puts references that compare equal next to each other, so the loop below can find
    // the groups by looking only at neighbours.
    Util::QuickSort(refs.begin(), refs.Size(), int(sizeof(ShaderRefEntry)),
                    [](const void* a, const void* b) {
                        return CompareRefs(*static_cast<const ShaderRefEntry*>(a),
                                           *static_cast<const ShaderRefEntry*>(b));
                    });
    // Keys order references by shader type (bits 26-31), then by set-up (bits
    // 9-25); bit 8 marks material or geometry parameters; the low byte is the
    // reference's index in its effect.
    uint32_t running = 512, typeCounter = 0;
    // First entry of the current group. For sorted references A, A, B of one type and C of the
    // next, the set-up part runs 512, 512, 1024, 1536, and C also gets 0x4000000. The set-up
    // number is not restarted at a new type. It has 17 bits, so it must stay below 0x4000000 to
    // keep out of the type bits.
    const ShaderRefEntry* lastDistinct = nullptr;
    for (const ShaderRefEntry& e : refs)
    {
        if (lastDistinct && CompareRefs(*lastDistinct, e) != 0)
        {
            running += 512;
            if (ShaderType(e.Ref().shader) != ShaderType(lastDistinct->Ref().shader))
                typeCounter += 0x4000000;
        }
        // Moves on only after the type check above, which still needs the previous group's entry.
        if (!lastDistinct || CompareRefs(*lastDistinct, e) != 0)
            lastDistinct = &e;
        const Effect::ShaderRef& ref = e.Ref();
        const uint32_t params = (ref.paramCount[0] || ref.paramCount[1]) ? 256u : 0u;
        // Here the entry's shaderRefKey is an index, while the field of that name in the effect's
        // list receives the finished key. CompareRefs reads only the entry's index, so writing
        // keys during the loop does not disturb later comparisons.
        e.effect->shaderList[e.shaderRefKey].shaderRefKey = typeCounter | running | params | (e.shaderRefKey & 0xFF);
    }
}

// --- Effect lookups --------------------------------------------------------------------------

void MaterialDepot::MakeEffectLookups()
{
    for (Effect& effect : effects)
    {
        // Cleared before anything can fail. An effect that leaves the loop early keeps a null
        // depotLodFeat, and SortMaterialPasses then gives its materials no passes.
        effect.depotLodFeat = nullptr;
        effect.depotPreprocess = nullptr;
        effect.depotPreprocessCount = 0;
        if (effect.techCount <= 0)
            continue;
        auto* lookups = static_cast<EffectLodFeatureLookup*>(
            Take(unsigned(sizeof(EffectLodFeatureLookup) * size_t(effect.techCount))));
        if (!lookups)
            continue;
        // The counting run below already copies entries from level to level, so they need defined
        // contents before the second run fills them.
        std::memset(lookups, 0, sizeof(EffectLodFeatureLookup) * size_t(effect.techCount));

        // At most every case's passes; identical cases share their entries.
        int most = 0;
        // First of two runs over the same cases. It only adds up passes, giving an upper bound for
        // the scratch array before any sharing.
        ForEachEffectCase(effect, lookups, [&](EffectLodFeatureEntry&, int t, int m, int fs, int a) {
            ForEachCaseFeature(effect, t, m, fs, a, [&](int, const Effect::Feature& f) { most += f.passCount; });
        });
        Util::StackPoolArray<EffectPreprocessLookup> scratch(most, eMemMgrTag_Graphics);
        threadStackUsage += unsigned(sizeof(EffectPreprocessLookup) * size_t(most));
        bool full = false;
        ForEachEffectCase(effect, lookups, [&](EffectLodFeatureEntry& entry, int t, int m, int fs, int a) {
            const int start = scratch.Size();
            bool hasDepthFirst = false;
            ForEachCaseFeature(effect, t, m, fs, a, [&](int stage, const Effect::Feature& feature) {
                for (int p = 0; p < feature.passCount; ++p)
                {
                    // The feature's pass number is turned into the index of a reference in the
                    // effect's shader list; that index is what the later steps carry as
                    // shaderHandle.
                    const int ref = effect.GetShader(&feature, p);
                    scratch.PushBack({uint8_t(t), uint8_t(m), uint8_t(fs), uint8_t(a), uint8_t(stage), uint8_t(p),
                                      uint8_t(ref), 0});
                    hasDepthFirst |= stage == Shader::RENDER_STAGE_DEPTH_FIRST;
                }
            });
            int count = scratch.Size() - start;
            int offset = start;
            // An earlier case of the technique with the same alpha and passes.
            for (int k = 0; k + count <= start; ++k)
            {
                bool same = true;
                for (int j = 0; j < count && same; ++j)
                {
                    const EffectPreprocessLookup& x = scratch[k + j];
                    const EffectPreprocessLookup& y = scratch[start + j];
                    same = x.techIndex == y.techIndex && x.isAlpha == y.isAlpha && x.stageID == y.stageID &&
                           x.passIndex == y.passIndex && x.shaderHandle == y.shaderHandle;
                }
                if (same)
                {
                    offset = k;
                    break;
                }
            }
            if (offset != start)
                scratch.Truncate(start);
            // Count and offset are stored in 8 bits. Offset 250 with 5 passes still fits, while 6
            // passes would reach 256, so that case is emptied instead. The finished list therefore
            // holds at most 255 entries, which also lets a material's numPasses fit its byte.
            if (offset + count > 255)
            {
                full = true;
                scratch.Truncate(start);
                count = 0;
                offset = 0;
            }
            entry = {uint8_t(count), uint8_t(offset), uint8_t(hasDepthFirst), uint8_t(effect.effectFlags & 1)};
        });
        if (full)
            ReportEffectLookupsFull(most);
        auto* out = static_cast<EffectPreprocessLookup*>(
            Take(unsigned(sizeof(EffectPreprocessLookup) * size_t(scratch.Size()))));
        // An empty list needs no storage, so a null result matters only when there are entries to
        // copy.
        if (!out && scratch.Size() > 0)
            continue;
        if (scratch.Size() > 0)
            std::memcpy(out, scratch.begin(), sizeof(EffectPreprocessLookup) * size_t(scratch.Size()));
        // Set together, once both allocations have succeeded, so a non-null depotLodFeat means
        // that the list and its count can be used as well.
        effect.depotLodFeat = lookups;
        effect.depotPreprocess = out;
        effect.depotPreprocessCount = scratch.Size();
    }
}

// --- The bucket sort ---------------------------------------------------------------------------

Shader* MaterialDepot::PreprocessEntry::GetShader() const
{
    // Gives null for a marker, which has no material, so the comparator can call it on every
    // entry.
    return material && material->effect ? material->effect->GetShaderObject(shaderHandle) : nullptr;
}

// Compares from the coarsest rule to the finest: depth first before the rest, then layer, stage
// and order, then what groups equal set-ups. Technique, level and feature set are left out, so
// passes of one material that differ only in these share a bucket. The addresses compared near the
// end give a grouping, not a meaningful order.
int MaterialDepot::DefaultOrderComparator(const PreprocessEntry& x, const PreprocessEntry& y)
{
    constexpr uint8_t DF = Shader::RENDER_STAGE_DEPTH_FIRST;
    if (x.stageID != y.stageID && (x.stageID == DF || y.stageID == DF))
        return x.stageID == DF ? -1 : 1;
    // The occluders and the opaque count as one layer here.
    auto occludeOrOpaque = [](uint8_t layer) { return layer == SPACE_LAYER_OCCLUDE || layer == SPACE_LAYER_OPAQUE; };
    if (x.layer != y.layer && !(occludeOrOpaque(x.layer) && occludeOrOpaque(y.layer)))
        return Compare(x.layer, y.layer);
    if (int c = Compare(x.stageID, y.stageID))
        return c;
    if (int c = Compare(x.sortorder, y.sortorder))
        return c;
    // Passes that sort by distance share one bucket per order.
    auto byDistance = [](const PreprocessEntry& e) {
        return (e.stageID == DF && e.layer == SPACE_LAYER_OCCLUDE) || e.layer == SPACE_LAYER_TRANSPARENT ||
               e.layer == SPACE_LAYER_UI;
    };
    // Two transparent passes of order 128 thus share a bucket even with different shaders, while
    // orders 128 and 129 get separate ones. Splitting them by shader would stop their draws from
    // being ordered by distance across materials.
    if (byDistance(x) && byDistance(y))
        return 0;
    if (int c = Compare(x.passIndex, y.passIndex))
        return c;
    if (int c = ComparePointers(x.GetShader(), y.GetShader()))
        return c;
    const Effect* ex = x.material ? x.material->effect : nullptr;
    const Effect* ey = y.material ? y.material->effect : nullptr;
    if (int c = ComparePointers(ex, ey))
        return c;
    if (int c = Compare(x.shaderHandle, y.shaderHandle))
        return c;
    const RenderMode* mx = ex ? ex->GetRenderMode(x.shaderHandle) : nullptr;
    const RenderMode* my = ey ? ey->GetRenderMode(y.shaderHandle) : nullptr;
    if (int c = ComparePointers(mx, my))
        return c;
    return ComparePointers(x.material, y.material);
}

void MaterialDepot::DefaultSortFunction(PreprocessEntry* entries, int count)
{
    Util::QuickSort(entries, count, int(sizeof(PreprocessEntry)), [](const void* a, const void* b) {
        return DefaultOrderComparator(*static_cast<const PreprocessEntry*>(a),
                                      *static_cast<const PreprocessEntry*>(b));
    });
    // Neighbours that compare equal share a number: for entries A, A, B the buckets are 1, 1, 2.
    // Starting at 1 leaves 0 free to mean an unplaced checkpoint.
    for (int i = 0; i < count; ++i)
    {
        const bool same = i > 0 && DefaultOrderComparator(entries[i - 1], entries[i]) == 0;
        entries[i].bucketIndex = i == 0 ? 1 : uint16_t(entries[i - 1].bucketIndex + (same ? 0 : 1));
    }
}

bool MaterialDepot::SortMaterialPasses()
{
    int passes = 0;
    for (Material& material : materials)
    {
        // The old lookup lies in the buffer that is being refilled, so it is dropped even for
        // materials that get no new one.
        material.matLookup = nullptr;
        if (material.effect && material.effect->depotLodFeat)
            passes += material.effect->depotPreprocessCount;
    }
    // The seven checkpoint markers: stage, layer, order.
    static const struct
    {
        // Material passes have orders 0 to 255, so -1 puts a marker before all passes of its stage
        // and layer and 0x7FFF puts it behind them. No pass ties with a marker in the default
        // sort, so each marker gets a bucket of its own.
        uint8_t stage, layer;
        int16_t sortorder;
    } kMarkers[kCheckpointCount] = {
        {Shader::RENDER_STAGE_DEPTH_FIRST, SPACE_LAYER_SKYDOME, -1},
        {Shader::RENDER_STAGE_DEPTH_FIRST, kLayerAfterAll, 0x7FFF},
        {Shader::RENDER_STAGE_COLOR, SPACE_LAYER_SKYDOME, -1},
        {Shader::RENDER_STAGE_COLOR, SPACE_LAYER_SKYDOME, 0x7FFF},
        {Shader::RENDER_STAGE_COLOR, SPACE_LAYER_DECAL, -1},
        {Shader::RENDER_STAGE_COLOR, SPACE_LAYER_DECAL, 0x7FFF},
        {Shader::RENDER_STAGE_COLOR, kLayerAfterAll, 0x7FFF},
    };
    Util::StackPoolArray<PreprocessEntry> entries(kCheckpointCount + passes, eMemMgrTag_Graphics);
    // Returning false makes Refresh stop before it clears the dirty flag, so the rebuild is tried
    // again at its next call.
    if (entries.Capacity() < kCheckpointCount + passes)
    {
        OSReport("Graphics: no scratch for the material depot's %d passes; the draw order is not rebuilt\n", passes);
        return false;
    }
    threadStackUsage += unsigned(sizeof(PreprocessEntry) * size_t(entries.Capacity()));
    for (int c = 0; c < kCheckpointCount; ++c)
    {
        PreprocessEntry e = {};
        e.checkPoint = int8_t(c);
        e.stageID = kMarkers[c].stage;
        e.layer = kMarkers[c].layer;
        e.sortorder = kMarkers[c].sortorder;
        e.bucketIndex = 0xFFFF;
        entries.PushBack(e);
    }
    for (Material& material : materials)
    {
        const Effect* effect = material.effect;
        if (!effect || !effect->depotLodFeat)
            continue;
        const int count = effect->depotPreprocessCount;
        // The struct already declares one PassInfo, so the size is counted from the start of the
        // array: 3 passes take 4 + 3 * 8 = 28 bytes. A material with no passes still gets room for
        // one.
        auto* lookup = static_cast<MaterialLookup*>(Take(unsigned(offsetof(MaterialLookup, passes) +
                                                                  sizeof(PassInfo) * size_t(count > 0 ? count : 1))));
        // Skipping here also keeps this material's passes out of the sort, so the loop that fills
        // the lookups meets no null matLookup.
        if (!lookup)
            continue;
        lookup->numPasses = uint8_t(count);
        lookup->shadowMapPass = lookup->stencilShadowPass = lookup->pad = 0;
        material.matLookup = lookup;
        // Assumed until the loop after the sort finds a colour pass in the occluder layer, which
        // clears it.
        material.skipDepthFirst = 1;
        const RenderMode* mode = material.renderMode;
        for (int k = 0; k < count; ++k)
        {
            const EffectPreprocessLookup& p = effect->depotPreprocess[k];
            const RenderMode* refMode = effect->GetRenderMode(p.shaderHandle);
            // The material's own render mode wins over the reference's, and without either the
            // pass is opaque. An alpha case then leaves the occluder or opaque layer for the
            // transparent one; in other layers it stays where it is.
            int layer = mode ? mode->spaceLayer : refMode ? refMode->spaceLayer : SPACE_LAYER_OPAQUE;
            if (p.isAlpha && (layer == SPACE_LAYER_OCCLUDE || layer == SPACE_LAYER_OPAQUE))
                layer = SPACE_LAYER_TRANSPARENT;
            PreprocessEntry e = {};
            e.material = &material;
            e.checkPoint = -1;
            e.techIndex = p.techIndex;
            e.lodIndex = p.lodIndex;
            e.featureSet = p.featureSet;
            e.stageID = p.stageID;
            e.passIndex = p.passIndex;
            e.shaderHandle = p.shaderHandle;
            e.layer = uint8_t(layer);
            // Shifts orders -128 to 127 to 0 to 255, so -3 becomes 125 and a material without a
            // mode gets 128, the same as order 0. Orders outside that range wrap: 130 becomes 2.
            // The reference's mode supplies a layer but no order.
            e.sortorder = int16_t(mode ? (mode->sortOrder + 128) & 0xFF : 128);
            // Remembers the pass's place in the effect's list, which the sort would otherwise
            // lose.
            e.passInfoIndex = uint16_t(k);
            e.bucketIndex = 0xFFFF;
            entries.PushBack(e);
        }
    }

    for (uint16_t& bucket : bucketCheckpoints)
        bucket = 0;
    // A custom sort has to number bucketIndex itself as well as order the entries, because the
    // loop below copies the numbers and every entry comes in with 0xFFFF. It must also keep the
    // markers, which supply the checkpoints.
    if (customSortFunction)
        customSortFunction(entries.begin(), entries.Size(), 0, 255);
    else
        DefaultSortFunction(entries.begin(), entries.Size());

    for (const PreprocessEntry& e : entries)
    {
        if (!e.material)
        {
            bucketCheckpoints[e.checkPoint] = e.bucketIndex;
            continue;
        }
        Material& material = *e.material;
        uint8_t sortMethod = 0;
        if (e.layer == SPACE_LAYER_OCCLUDE && e.stageID == Shader::RENDER_STAGE_DEPTH_FIRST)
            sortMethod = 1;
        else if (e.layer == SPACE_LAYER_TRANSPARENT)
            sortMethod = 2;
        else if (e.layer == SPACE_LAYER_UI)
            sortMethod = 3;
        if (e.layer == SPACE_LAYER_OCCLUDE && e.stageID == Shader::RENDER_STAGE_COLOR)
            material.skipDepthFirst = 0;
        // Written by remembered place and not in sorted order, so this array stays parallel to the
        // effect's depotPreprocess and a case's offset and count fit both. The key copied here
        // must already be final, which is why the keys are made first.
        material.matLookup->passes[e.passInfoIndex] = {e.bucketIndex, sortMethod, e.passIndex,
                                                        material.effect->shaderList[e.shaderHandle].shaderRefKey};
    }
    return true;
}

// --- Refresh -------------------------------------------------------------------------------

void* MaterialDepot::Take(unsigned bytes)
{
    // Rounds up to a multiple of 8, so usage 13 starts the next block at 16 and usage 16 stays
    // there.
    const unsigned at = (bufferUsage + 7u) & ~7u;
    // A request that does not fit leaves the usage unchanged, so a smaller one may still succeed
    // afterwards.
    if (at + bytes > sizeof buffer)
    {
        if (!bufferFull_)
            ReportDepotBufferFull(unsigned(sizeof buffer));
        bufferFull_ = true;
        return nullptr;
    }
    bufferUsage = at + bytes;
    return reinterpret_cast<uint8_t*>(buffer) + at;
}

namespace {

// Links a node into its list unless it is linked already.
template <class T>
bool LinkToDepot(Util::NodeList<T>& list, T* node)
{
    // A non-null prev is the sign of being linked, so adding a node twice changes nothing and does
    // not ask for a rebuild.
    if (node->prev)
        return false;
    list.PushBack(node);
    return true;
}

// Unlinks a linked node; an unlinked node has no neighbours.
template <class T>
bool UnlinkFromDepot(T* node)
{
    if (!node->prev)
        return false;
    Util::NodeList<T>::Unlink(node);
    // Cleared so that the node counts as unlinked: a second removal does nothing, and the node can
    // be added again.
    node->prev = node->next = nullptr;
    return true;
}

} // namespace

void MaterialDepot::AddMaterial(Material* material)
{
    dirty |= LinkToDepot(materials, material);
}

void MaterialDepot::AddEffect(Effect* effect)
{
    dirty |= LinkToDepot(effects, effect);
}

void MaterialDepot::RemoveMaterial(Material* material)
{
    if (!UnlinkFromDepot(material))
        return;
    // The lookup lies in the depot's buffer, which the next rebuild overwrites without visiting
    // this material.
    material->matLookup = nullptr;
    dirty = true;
}

void MaterialDepot::RemoveEffect(Effect* effect)
{
    if (!UnlinkFromDepot(effect))
        return;
    effect->depotLodFeat = nullptr;
    effect->depotPreprocess = nullptr;
    effect->depotPreprocessCount = 0;
    dirty = true;
}

// Needed after each rebuild because the lookups have new places in the buffer. It covers the low
// and high lists of both quad arrays of every scene.
void MaterialDepot::RepointScenes(Util::PoolArray<Scene*>& scenes) const
{
    for (Scene* scene : scenes)
    {
        for (QuadArray* q : {&scene->rendurablez.reg_cast, &scene->rendurablez.other_ui})
        {
            const struct
            {
                RenderableSceneRef* slots;
                int count;
            } lists[] = {{q->lo, q->loCount}, {q->hi, q->hiCount}};
            for (const auto& list : lists)
            {
                for (int i = 0; i < list.count; ++i)
                    list.slots[i].UpdateMaterial();
            }
        }
    }
}

// The programs of every set-up the attached materials draw with: each
// material's passes through its generic shaders, in each kind of viewport the
// scenes draw into (its fog, projection and colour format), opaque, faded and
// fully faded (the alpha channel's set-up differs), with the blending of the
// pass's place among the checkpoints. A probe renderable of each material's
// effect stands in for the renderables that will draw it; the graphics library
// readies each draw's program without drawing.
void MaterialDepot::PreparePrograms(Util::PoolArray<Scene*>& scenes)
{
    const int madeBefore = GX::HostProgramsMade();
    // The kinds of viewport: fog mode, projection, colour format.
    constexpr int kMaxKinds = 16;
    const Viewport* kinds[kMaxKinds];
    int kindCount = 0;
    // Two viewports that agree in these three settings count as one kind, so the materials are
    // gone through once per kind and not once per viewport. Kinds beyond the sixteenth are left
    // out.
    auto sameKind = [](const Viewport* a, const Viewport* b) {
        return a->fogMode == b->fogMode && a->projMode == b->projMode && a->wiiRGBA6 == b->wiiRGBA6;
    };
    for (Scene* scene : scenes)
    {
        for (View* view : scene->views)
        {
            for (const Viewport& viewport : view->viewports)
            {
                bool known = false;
                for (int k = 0; k < kindCount && !known; ++k)
                    known = sameKind(kinds[k], &viewport);
                if (!known && kindCount < kMaxKinds)
                    kinds[kindCount++] = &viewport;
            }
        }
    }
    // Gives the loop one kind to work with when the scenes have no viewport.
    static Viewport s_defaultKind(Viewport::VIEWPORT_3D);
    if (kindCount == 0)
        kinds[kindCount++] = &s_defaultKind;

    // Vertex buffers that are never read: the probe describes, it does not draw.
    static uint8_t s_noVertices[16];
    static VertexBuffer s_probeBuffers[256];
    for (VertexBuffer& b : s_probeBuffers)
        b = VertexBuffer{s_noVertices, 0, int(sizeof s_noVertices)};
    Geometry probeGeometry(Node::T_StaticGeometry);
    probeGeometry.vertexBuffers = s_probeBuffers;
    probeGeometry.vertexBufferCount = int(std::size(s_probeBuffers));
    Renderable3D probe;
    probe.geom = &probeGeometry;
    Renderable* probeList[] = {&probe};

    // Blending covers the buckets from the marker before the decals up to, but not including, the
    // one that ends the colour stage: with checkpoints 10 and 20, buckets 10 to 19. The same two
    // checkpoints place the transparent and default-blend keys in AddSpecialRefs, so the two
    // places must change together.
    auto transparent = [this](uint16_t bucket) {
        return bucketCheckpoints[4] <= bucket && bucket < bucketCheckpoints[6];
    };
    for (int k = 0; k < kindCount; ++k)
    {
        Viewport* viewport = const_cast<Viewport*>(kinds[k]);
        // Pixel format and fog table are graphics state shared by the whole kind, so they are set
        // before any of its materials is prepared.
        GXSetPixelFmt(viewport->wiiRGBA6 ? GX_PF_RGBA6_Z24 : GX_PF_RGB8_Z24, GX_ZC_LINEAR);
        GXSetFogRangeAdj(true, 0, &viewport->fogTable);
        for (Material& material : materials)
        {
            Effect* effect = material.effect;
            if (!material.matLookup || !effect)
                continue;
            probeGeometry.effect = effect;
            probeGeometry.material = &material;
            probeGeometry.wiiGeomStateOp = effect->GetWiiGeomStateOp();
            // Several passes can use the same reference, for example in different feature sets.
            // Each reference is prepared once per blending state, and the table starts afresh for
            // every material and kind.
            bool done[2][Effect::kMaxShaderRefs] = {};
            for (int p = 0; p < material.matLookup->numPasses; ++p)
            {
                const PassInfo& pass = material.matLookup->passes[p];
                // The low byte of the key is the reference's index in its effect, as
                // MakeShaderRefKeys stored it.
                const uint8_t ref = uint8_t(pass.shaderRefKey & 0xFF);
                Shader* shader = effect->GetShaderObject(ref);
                const bool blended = transparent(pass.bucket);
                if (!shader || shader->GetNodeType() != Node::T_GenericShader || done[blended][ref])
                    continue;
                done[blended][ref] = true;
                // Set before Prepare, so that the program is made under the blending that goes
                // with the pass's bucket.
                if (blended)
                    RenderState::SetMacro_AlphaBlendTransparent(viewport->hackTransparentDepthWrite);
                else
                    RenderState::SetMacro_AlphaBlendDefault();
                for (float fade : {1.0f, 0.5f, 0.0f})
                {
                    probe.hackAlphaFade = fade;
                    static_cast<GenericShader*>(shader)->Prepare(effect, ref, probeList, 1, viewport);
                }
            }
        }
    }
    // As every frame leaves them: default blending, 8-bit colour.
    RenderState::SetMacro_AlphaBlendDefault();
    GXSetPixelFmt(GX_PF_RGB8_Z24, GX_ZC_LINEAR);
    programsMade = GX::HostProgramsMade() - madeBefore;
}

void MaterialDepot::Refresh(Util::PoolArray<Scene*>& scenes)
{
    if (!dirty)
        return;
    // From here on the old lookups may be overwritten, so the steps below have to replace every
    // pointer to them.
    bufferUsage = 0;
    threadStackUsage = 0;
    bufferFull_ = false;
    MakeShaderRefKeys();
    MakeEffectLookups();
    if (!SortMaterialPasses())
        return;
    RepointScenes(scenes);
    PreparePrograms(scenes);
    // Cleared only after all steps are done; a failed sort leaves it set. The two maxima below
    // therefore count completed rebuilds only.
    dirty = false;
    maxBufferUsage = bufferUsage > maxBufferUsage ? bufferUsage : maxBufferUsage;
    maxThreadStackUsage = threadStackUsage > maxThreadStackUsage ? threadStackUsage : maxThreadStackUsage;
}

void MaterialDepot::AddSpecialRefs(Util::PoolArray<Space::RenderEntry>& entries) const
{
    static const struct
    {
        // These keys have all six type bits (26-31) set, which keeps them above the keys of
        // ordinary references as long as the type counter stays below that value.
        uint32_t key;
        int checkpoint;
    } kSpecialRefs[] = {
        {kSpecialTransparent, 4},
        {kSpecialReceivers, 5},
        {kSpecialDefaultBlend, 6},
    };
    for (const auto& ref : kSpecialRefs)
    {
        // The bucket fills the top 16 bits of the 64-bit sort value and the rest stays 0: bucket 5
        // gives 0x0005000000000000. Before the first completed sort the checkpoints are 0 and
        // nothing is added.
        const uint16_t bucket = bucketCheckpoints[ref.checkpoint];
        if (bucket != 0)
            entries.PushBack({uint64_t(bucket) << 48, nullptr, ref.key, 1.0f, 0});
    }
}

} // namespace Graphics
