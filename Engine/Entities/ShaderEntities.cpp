// Parameter cargo, generic shaders, render modes, effects and materials made
// from their records. Each entity lives in one block with the arrays its
// object reads; the records themselves stay where they are loaded and are read
// in place where the renderer keeps pointers (strings, state deltas).
#include "Engine/Entities/ShaderEntities.h"

#include "Engine/Entities/TextureEntities.h"
#include "Engine/Graphics/Sampler.h"
#include "Engine/Memory/BlockLayout.h"
#include "Platform/OS/OS.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>

namespace World {

namespace {



// Decides which parameters own a place in the texture list. That list is packed: for a float,
// sampler A, a sampler without texture and sampler B it holds A and B. Counting, activating and
// loading must therefore agree on this test, or samplers would get each other's textures.
bool NamesTexture(const MaterialParam& param)
{
    return param.type.get() == MaterialParam::TYPE_SAMPLER && param.samp.Get() && param.samp.Get()->texture.Get() != 0;
}

} // namespace

// --- Parameter cargo ------------------------------------------------------------------

void ShaderEntity::ParamCargo::GetCreateInfo(CreateInfo& info, const MaterialParam* params, int count)
{
    info.textureCount = 0;
    for (int i = 0; i < count; ++i)
    {
        if (NamesTexture(params[i]))
            ++info.textureCount;
    }
    // The caller sets aside this many bytes in its own block for the list of pointers; it is 0
    // when no parameter names a texture.
    info.bufferSize = info.textureCount * int(sizeof(TextureResourceEntity*));
}

// `memory` must hold info.bufferSize bytes and belongs to the owner's block. The entries start as
// null so that Deactivate can run even if Activate has not.
void ShaderEntity::ParamCargo::Create(void* memory, const CreateInfo& info)
{
    textureCount = info.textureCount;
    textureEnts = static_cast<TextureResourceEntity**>(memory);
    for (int i = 0; i < textureCount; ++i)
        textureEnts[i] = nullptr;
}

// Fills the list in parameter order. A texture that cannot be activated leaves a null in its
// place, so those after it keep their positions.
void ShaderEntity::ParamCargo::Activate(const EntityHandleBase* owner, const MaterialParam* params, int count)
{
    int next = 0;
    for (int i = 0; i < count && next < textureCount; ++i)
    {
        if (!NamesTexture(params[i]))
            continue;
        EntityHandleBase* handle = ActivateUid(params[i].samp.Get()->texture.Get(), RTTID_TEXTURE, owner, "a texture");
        textureEnts[next++] = handle ? static_cast<TextureResourceEntity*>(handle->entity) : nullptr;
    }
}

// Writes one value at `offset`, or returns false without writing when it needs more than `size`
// bytes. On false textureIndex has not moved, and LoadParamData moves it instead.
bool ShaderEntity::ParamCargo::LoadParam(void* block, int& textureIndex, const MaterialParam& param, int offset,
                                         int size) const
{
    auto* at = static_cast<uint8_t*>(block) + offset;
    const int count = param.elementCount.get();
    switch (param.type.get())
    {
    case MaterialParam::TYPE_FLOAT:
    case MaterialParam::TYPE_INT:
    {
        // Each element takes 4 bytes, so three floats need a room of 12.
        if (count * 4 > size)
            return false;
        // Floats and ints share this path because the words are moved as bit patterns, with no
        // numeric conversion.
        const be<uint32_t>* words = param.i.Get();
        for (int k = 0; k < count; ++k)
        {
            const uint32_t word = words[k].get();
            // Copied with memcpy because the offset need not be a multiple of 4.
            std::memcpy(at + 4 * k, &word, 4);
        }
        return true;
    }
    case MaterialParam::TYPE_BYTE:
        if (count > size)
            return false;
        for (int k = 0; k < count; ++k)
            at[k] = param.b.Get()[k].get();
        return true;
    case MaterialParam::TYPE_SAMPLER:
    {
        // A sampler takes the size of the runtime Sampler object, whatever the element count says.
        if (int(sizeof(Graphics::Sampler)) > size)
            return false;
        const MaterialParamSampler& stored = *param.samp.Get();
        Graphics::Texture* texture = nullptr;
        // A sampler that names no texture has no place in the list, so the index stays put; the
        // sampler is still written, with a null texture and its stored settings.
        if (stored.texture.Get() != 0)
        {
            // A texture that failed to activate also ends up as null here, but its place is used
            // up.
            if (textureIndex < textureCount && textureEnts[textureIndex])
                texture = textureEnts[textureIndex]->GetTexture();
            ++textureIndex;
        }
        Graphics::SamplerContext context;
        context.wad = stored.wad.get();
        context.mipmaplodbias = stored.mipmaplodbias.get();
        Graphics::Sampler sampler;
        sampler.Assign(texture, context);
        std::memcpy(at, &sampler, sizeof sampler); // the block need not align it
        return true;
    }
    default:
        return true; // other kinds carry nothing that is loaded
    }
}

// Pairs parameter i with format i by position. A value that has no format or does not fit is
// reported and skipped, and loading goes on with the next one. Activate must have run first, since
// samplers take their textures from the list.
void ShaderEntity::ParamCargo::LoadParamData(void* block, int blockSize, const MaterialParam* params, int count,
                                             const Graphics::Effect::ParamFormatTable& formats,
                                             const EntityHandleBase* owner) const
{
    int textureIndex = 0;
    for (int i = 0; i < count; ++i)
    {
        // A value has the room of its format, inside the block.
        const bool formatted = i < formats.count && formats.formats[i].offset < blockSize;
        const int offset = formatted ? formats.formats[i].offset : 0;
        // The room is cut at the end of the block: a 16-byte format at offset 60 of a 64-byte
        // block leaves 4 bytes.
        const int room = formatted ? std::min<int>(formats.formats[i].size, blockSize - offset) : 0;
        if (!formatted || !LoadParam(block, textureIndex, params[i], offset, room))
        {
            // Its texture keeps its place in the list all the same.
            if (NamesTexture(params[i]))
                ++textureIndex;
            OSReport("Render assets: blob 0x%016llX: parameter %d does not fit its format's %d bytes (of %d formats "
                     "in a %d-byte block); left out\n",
                     UidOf(owner), i, formatted ? room : 0, formats.count, blockSize);
        }
    }
}

// Gives back the activations made by Activate, through the handles of the textures. Clearing the
// entries means a second call releases nothing twice.
void ShaderEntity::ParamCargo::Deactivate()
{
    for (int i = 0; i < textureCount; ++i)
    {
        if (textureEnts[i])
            textureEnts[i]->handle->Deactivate();
        textureEnts[i] = nullptr;
    }
}

// Returns false at the first format that runs past dataSize, and writes `why` just in that case.
// Ending exactly at the end is allowed: offset 48 with size 16 fits 64 bytes, offset 56 with size
// 16 does not.
bool CheckParamFormats(const MaterialParamFormatTableAsset& table, char* why, size_t whySize)
{
    const MaterialParamFormat* formats = table.entries.Get();
    for (int i = 0; i < table.count.get(); ++i)
    {
        if (formats[i].offset.get() + formats[i].size.get() > table.dataSize.get())
        {
            std::snprintf(why, whySize, "parameter format %d (\"%s\") ends at byte %d of a %d-byte block", i,
                          formats[i].id.Get() ? formats[i].id.Get() : "", formats[i].offset.get() + formats[i].size.get(),
                          table.dataSize.get());
            return false;
        }
    }
    return true;
}

// `out` must have room for table.count entries. The names still point into the record, so it must
// outlive the formats.
void ReadParamFormats(Graphics::Effect::ParamFormat* out, const MaterialParamFormatTableAsset& table)
{
    const MaterialParamFormat* formats = table.entries.Get();
    for (int i = 0; i < table.count.get(); ++i)
    {
        // Clears the fields that are not set below, since `out` lies in a freshly allocated block.
        out[i] = {};
        out[i].name = formats[i].id.Get();
        out[i].size = formats[i].size.get();
        out[i].count = formats[i].count.get();
        out[i].type = formats[i].type.get();
        out[i].offset = formats[i].offset.get();
    }
}

// --- Generic shaders ------------------------------------------------------------------

namespace {

// The four op tables in the order the shader's Create takes them.
const StateOpTableAsset& OpTable(const GenericShaderAsset& record, int i)
{
    const StateOpTableAsset* tables[] = {&record.shaderOps, &record.geomOps, &record.materialOps, &record.rendOps};
    return *tables[i];
}

// The pieces of a generic shader's block: the entity, the four tables, the
// parameter offsets and formats, the texture list and the parameter block.
struct GenericShaderBlock
{
    GenericShaderEntity* entity = nullptr;
    // One for each op table, in the order OpTable gives them.
    uint8_t* tables[4] = {};
    uint16_t* offsets = nullptr;
    Graphics::Effect::ParamFormat* formats = nullptr;
    void* textureList = nullptr;
    void* params = nullptr;

    // Runs twice with the same record and cargo: first on an empty layout to find the size, then
    // on the allocated memory to set the pointers. Both runs must take the same pieces in the same
    // order, or the pieces would not fit the measured size.
    void Carve(Memory::BlockLayout& layout, const GenericShaderAsset& record,
               const ShaderEntity::ParamCargo::CreateInfo& cargo)
    {
        entity = layout.Take<GenericShaderEntity>();
        for (int i = 0; i < 4; ++i)
            tables[i] = layout.Take<uint8_t>(size_t(OpTable(record, i).stateSize.get()), 16);
        const int formatCount = record.shaderParamFormats.count.get();
        offsets = layout.Take<uint16_t>(size_t(formatCount));
        formats = layout.Take<Graphics::Effect::ParamFormat>(size_t(formatCount));
        textureList = layout.Take(size_t(cargo.bufferSize), alignof(TextureResourceEntity*));
        // Rounded up to a multiple of 16, so 20 bytes of parameters take 32. LoadParamData is
        // later given the same rounded size as its limit.
        params = layout.Take(size_t(RoundUp16(record.shaderParamFormats.dataSize.get())), 16);
    }
};

} // namespace

Entity* GenericShaderEntity::Create(EntityHandleBase* handle, GenericShaderAsset* record)
{
    char why[160];
    // Checked before anything is allocated or activated, so a refusal has nothing to undo.
    if (!CheckParamFormats(record->shaderParamFormats, why, sizeof why))
    {
        OSReport("Render assets: generic shader 0x%016llX refused: %s\n", UidOf(handle), why);
        return nullptr;
    }
    const int formatCount = record->shaderParamFormats.count.get();
    ParamCargo::CreateInfo cargoInfo;
    // The record holds one parameter for each format, so the format count serves as the parameter
    // count here and below.
    ParamCargo::GetCreateInfo(cargoInfo, record->Params().data(), formatCount);
    GenericShaderBlock block;
    Memory::BlockLayout measure;
    block.Carve(measure, *record, cargoInfo);
    void* memory = AllocEntityBlock(measure.Size(), 16, eMemMgrTag_EntShaders);
    if (!memory)
        return nullptr;
    // The second pass, now over real memory, replaces the pointers left by the measuring pass.
    Memory::BlockLayout layout(memory, measure.Size());
    block.Carve(layout, *record, cargoInfo);
    auto* entity = new (block.entity) GenericShaderEntity(handle);

    void* tables[4];
    for (int i = 0; i < 4; ++i)
    {
        const StateOpTableAsset& table = OpTable(*record, i);
        // An empty table's fixed pointer is null: there is nothing to copy.
        if (table.stateSize.get() > 0)
            std::memcpy(block.tables[i], table.states.Get(), size_t(table.stateSize.get()));
        tables[i] = block.tables[i];
    }
    ReadParamFormats(block.formats, record->shaderParamFormats);
    // The shader takes its parameter offsets as a plain array, so they are copied out of the
    // formats.
    for (int i = 0; i < formatCount; ++i)
        block.offsets[i] = block.formats[i].offset;
    // The order matters: Create sets up the list, Activate fills it with textures, and
    // LoadParamData reads those textures to build the samplers in the parameter block.
    entity->cargo.Create(block.textureList, cargoInfo);
    entity->cargo.Activate(handle, record->Params().data(), formatCount);
    const Graphics::Effect::ParamFormatTable formats{block.formats, formatCount,
                                                     record->shaderParamFormats.dataSize.get()};
    entity->cargo.LoadParamData(block.params, RoundUp16(formats.dataSize), record->Params().data(), formatCount,
                                formats, handle);

    char name[48];
    std::snprintf(name, sizeof name, "generic shader 0x%016llX", UidOf(handle));
    // Everything passed here by pointer, apart from the local name and table array, lies in the
    // entity's block and so lasts as long as the entity.
    if (!entity->shader.Create(handle->blobUID, record->featureFlags.get(), tables[0],
                               record->shaderOps.stateSize.get(), tables[1], record->geomOps.stateSize.get(),
                               tables[2], record->materialOps.stateSize.get(), tables[3],
                               record->rendOps.stateSize.get(), block.offsets, formatCount, block.params,
                               record->flags.get(), name))
    {
        // The textures must be released before the block goes, because the list that names them
        // lies inside it.
        entity->cargo.Deactivate();
        DestroyEntityBlock(entity);
        return nullptr;
    }
    // Attached last, when the parameters are loaded and nothing can fail any more.
    entity->shader.Attach();
    return entity;
}

// Frees the block and nothing else; Deactivate first detaches the shader and releases its
// textures.
void GenericShaderEntity::Destroy()
{
    DestroyEntityBlock(this);
}

// Undoes Create in reverse: detach, release the textures, free the block. The block goes last
// because the shader and the texture list are both in it.
void GenericShaderEntity::Deactivate()
{
    Detach();
    cargo.Deactivate();
    Destroy();
}

// --- Render modes -----------------------------------------------------------------------

Entity* RenderModeEntity::Create(EntityHandleBase* handle, RenderModeAsset* record)
{
    const int count = record->renderStateCount.get();
    // Measures the two pieces, the entity and its states; the pass over real memory below must
    // take them in the same order.
    Memory::BlockLayout measure;
    measure.Take<RenderModeEntity>();
    measure.Take<StateDelta>(size_t(count));
    void* memory = AllocEntityBlock(measure.Size(), 16, eMemMgrTag_RenderModeEnt);
    if (!memory)
        return nullptr;
    Memory::BlockLayout layout(memory, measure.Size());
    auto* entity = new (layout.Take<RenderModeEntity>()) RenderModeEntity(handle);
    auto* states = layout.Take<StateDelta>(size_t(count));
    // With no states there is nothing to copy, and the source pointer may be null, which memcpy
    // does not allow.
    if (count > 0)
        std::memcpy(static_cast<void*>(states), record->States().data(), sizeof(StateDelta) * size_t(count));
    // The mode is given the copy in the block, not the record's own states.
    entity->mode.Create(Graphics::SpaceLayer(record->spaceLayer.get()), record->sortOrder.get(), states, count);
    entity->mode.Attach();
    return entity;
}

void RenderModeEntity::Deactivate()
{
    // Detached before its memory is freed.
    mode.Detach();
    DestroyEntityBlock(this);
}

// --- Effects ---------------------------------------------------------------------------

namespace {

using ShaderRefs = EntityRef<GenericShaderEntity, RTTID_GENERICSHADER>;
using ModeRefs = EntityRef<RenderModeEntity, RTTID_RENDERMODE>;

// The pieces of an effect's block.
struct EffectBlock
{
    EffectEntity* entity = nullptr;
    Graphics::Effect::ShaderRef* refs = nullptr;
    // `refs`, `shaders` and `modes` run in parallel: entry r of each belongs to shader reference r
    // of the record.
    ShaderRefs* shaders = nullptr;
    ModeRefs* modes = nullptr;
    Graphics::Effect::ParamFormat* formats[Graphics::Effect::EXPOSURE_COUNT] = {};
    Graphics::Effect::Technique* techs = nullptr;
    Graphics::Effect::LOD* lods = nullptr;
    Graphics::Effect::Feature* features = nullptr;
    Graphics::Effect::Pass* passes = nullptr;

    // Called once to measure and once to place, like the generic shader's Carve, so what it takes
    // must depend on the record alone.
    void Carve(Memory::BlockLayout& layout, EffectAsset& record)
    {
        const size_t refCount = record.shaderCount.get();
        entity = layout.Take<EffectEntity>();
        refs = layout.Take<Graphics::Effect::ShaderRef>(refCount);
        shaders = layout.Take<ShaderRefs>(refCount);
        modes = layout.Take<ModeRefs>(refCount);
        for (int level = 0; level < Graphics::Effect::EXPOSURE_COUNT; ++level)
            formats[level] = layout.Take<Graphics::Effect::ParamFormat>(record.paramFormats[level].count.get());
        techs = layout.Take<Graphics::Effect::Technique>(record.techCount.get());
        lods = layout.Take<Graphics::Effect::LOD>(record.lodCount.get());
        features = layout.Take<Graphics::Effect::Feature>(record.featureCount.get());
        passes = layout.Take<Graphics::Effect::Pass>(record.passCount.get());
        // The parameter indices and offsets of every reference, level by level.
        const std::span<EffectShaderAsset> stored = record.Shaders();
        for (size_t r = 0; r < refCount; ++r)
        {
            for (int level = 0; level < Graphics::Effect::EXPOSURE_COUNT; ++level)
            {
                const size_t n = stored[r].paramCount[level].get();
                uint8_t* indices = layout.Take<uint8_t>(n);
                uint16_t* offsets = layout.Take<uint16_t>(n);
                // While the layout is just measuring, `refs` is null and the pointers have nowhere
                // to go; the space is counted all the same.
                if (refs)
                {
                    refs[r].paramIndices[level] = indices;
                    refs[r].paramOffsets[level] = offsets;
                }
            }
        }
    }
};

// Checks the indices of an effect record between its arrays; false, with the
// reason in `why`, for the first that points outside its array.
bool CheckEffectRecord(EffectAsset& record, char* why, size_t whySize)
{
    const int refCount = record.shaderCount.get(), lodCount = record.lodCount.get();
    const int featureCount = record.featureCount.get(), passCount = record.passCount.get();
    // Passes name a reference by index, so the count is limited to what that index can express.
    if (refCount > Graphics::Effect::kMaxShaderRefs)
    {
        std::snprintf(why, whySize, "%d shader references, more than a byte names", refCount);
        return false;
    }
    for (const MaterialParamFormatTableAsset& table : record.paramFormats)
    {
        if (!CheckParamFormats(table, why, whySize))
            return false;
    }
    const std::span<EffectShaderAsset> refs = record.Shaders();
    for (int r = 0; r < refCount; ++r)
    {
        for (int level = 0; level < Graphics::Effect::EXPOSURE_COUNT; ++level)
        {
            for (int k = 0; k < refs[r].paramCount[level].get(); ++k)
            {
                // Create uses this index to look up the format's offset without testing it again.
                // With 4 formats at a level, 0 to 3 are accepted.
                if (refs[r].paramIndices[level].Get()[k].get() >= record.paramFormats[level].count.get())
                {
                    std::snprintf(why, whySize, "shader reference %d names parameter %d of level %d, which has %d",
                                  r, refs[r].paramIndices[level].Get()[k].get(), level,
                                  record.paramFormats[level].count.get());
                    return false;
                }
            }
        }
    }
    // Follows where each technique's level records begin; Create repeats the same sums, and the
    // two must stay in step.
    int lodStart = 0;
    for (const EffectTechniqueAsset& tech : record.Techniques())
    {
        // lodMax is the highest level, not a count: 2 means three levels, 0 to 2.
        const int levels = tech.lodMax.get() + 1;
        for (int stage = 0; stage < Graphics::Effect::Technique::kStageCount; ++stage)
        {
            // Level records lie stage after stage. With three levels and lodStart 0, stage 1 uses
            // records 3 to 5 and needs a lodCount of at least 6. A stage whose flag is clear is
            // not checked, because Create gives it no records.
            if ((tech.renderStageFlags.get() & (1 << stage)) && lodStart + (stage + 1) * levels > lodCount)
            {
                std::snprintf(why, whySize, "technique \"%s\" needs level records to %d of %d", tech.name.Get(),
                              lodStart + (stage + 1) * levels, lodCount);
                return false;
            }
        }
        // Absent stages still take up their share, so the next technique starts after the full
        // number of stages.
        lodStart += Graphics::Effect::Technique::kStageCount * levels;
    }
    for (const EffectLODAsset& lod : record.LODs())
    {
        // The start plus the count may equal the total, which is a range ending at the last
        // feature. The passes of a feature are checked in the same way below.
        if (lod.featureIndex.get() + lod.featureCount.get() > featureCount)
        {
            std::snprintf(why, whySize, "a level names features to %d of %d",
                          lod.featureIndex.get() + lod.featureCount.get(), featureCount);
            return false;
        }
    }
    for (const EffectFeatureAsset& feature : record.Features())
    {
        if (feature.passIndex.get() + feature.passCount.get() > passCount)
        {
            std::snprintf(why, whySize, "a feature names passes to %d of %d",
                          feature.passIndex.get() + feature.passCount.get(), passCount);
            return false;
        }
    }
    for (const EffectPassAsset& pass : record.Passes())
    {
        // This is a single index rather than a range, so it must be strictly less than the count.
        if (pass.shaderIndex.get() >= refCount)
        {
            std::snprintf(why, whySize, "a pass names shader reference %d of %d", pass.shaderIndex.get(), refCount);
            return false;
        }
    }
    return true;
}

// The texture indices of a shader's material settings, which the draw reads
// as samplers: each that names a parameter of its level must name a sampler,
// or a float would be taken for a texture.
bool CheckTextureParams(const Graphics::GenericShader& shader, const Graphics::Effect::ShaderRef& ref,
                        const Graphics::Effect::ParamFormatTable* formats, char* why, size_t whySize)
{
    using Settings = Wii_MaterialSettings;
    // Pointers to members let one loop check each texture setting, with the name used for it in
    // the message.
    static const struct
    {
        be<uint8_t> Settings::*field;
        const char* name;
    } kTextures[] = {{&Settings::diffuseMapParamIndex, "diffuse map"}, {&Settings::lightMapParamIndex, "light map"},
                     {&Settings::envMapParamIndex, "environment map"}, {&Settings::glowMapParamIndex, "glow map"},
                     {&Settings::diffuseMap1ParamIndex, "second diffuse map"},
                     {&Settings::blendMapParamIndex, "blend map"}, {&Settings::bumpMapParamIndex, "bump map"}};
    // The material op reads the material's parameters, the renderable op the renderable's.
    const struct
    {
        const Graphics::StateOpTable& table;
        int level;
    } kTables[] = {{shader.materialOps, Graphics::Effect::EXPOSURE_MATERIAL},
                   {shader.rendOps, Graphics::Effect::EXPOSURE_RENDERABLE}};
    for (const auto& t : kTables)
    {
        const Wii_MaterialStateOp* op = t.table.MaterialOp();
        // A table without a material op names no textures, so there is nothing to check.
        if (!op)
            continue;
        for (const auto& texture : kTextures)
        {
            // This is a position in the reference's own parameter list for the level, not an index
            // into the effect's formats.
            const uint8_t k = (op->mat.*texture.field).get();
            // Unset settings and positions beyond the reference's list are passed over, not
            // refused.
            if (k == Settings::kNoParam || k >= ref.paramCount[t.level])
                continue;
            // The position is translated through paramIndices: if the list is 5, 7, 9, position 2
            // means format 9. The caller must have filled the reference's counts and indices
            // first.
            const Graphics::Effect::ParamFormat& format = formats[t.level].formats[ref.paramIndices[t.level][k]];
            if (format.type != MaterialParam::TYPE_SAMPLER)
            {
                std::snprintf(why, whySize, "the %s of generic shader 0x%016llX is parameter %d (\"%s\"), not a sampler",
                              texture.name, static_cast<unsigned long long>(shader.id), k,
                              format.name ? format.name : "");
                return false;
            }
        }
    }
    return true;
}

} // namespace

// Checks the record, takes one block for the whole effect, acquires the shaders and render modes,
// then links passes, features, levels and techniques. A record that fails the check costs nothing;
// a later failure goes through Deactivate, which releases what was acquired.
Entity* EffectEntity::Create(EntityHandleBase* handle, EffectAsset* record)
{
    char why[160];
    if (!CheckEffectRecord(*record, why, sizeof why))
    {
        OSReport("Render assets: effect 0x%016llX refused: %s\n", UidOf(handle), why);
        return nullptr;
    }
    EffectBlock block;
    Memory::BlockLayout measure;
    block.Carve(measure, *record);
    void* memory = AllocEntityBlock(measure.Size(), 16, eMemMgrTag_EffectEnt);
    if (!memory)
        return nullptr;
    Memory::BlockLayout layout(memory, measure.Size());
    block.Carve(layout, *record);
    auto* entity = new (block.entity) EffectEntity(handle);
    const int refCount = record->shaderCount.get();
    // Set before anything is acquired, because Deactivate depends on these three fields if Create
    // gives up.
    entity->refCount = refCount;
    entity->shaders = block.shaders;
    entity->renderModes = block.modes;

    Graphics::Effect::ParamFormatTable formats[Graphics::Effect::EXPOSURE_COUNT];
    for (int level = 0; level < Graphics::Effect::EXPOSURE_COUNT; ++level)
    {
        ReadParamFormats(block.formats[level], record->paramFormats[level]);
        // The table entries point to the formats in the block, so they remain valid after this
        // function returns.
        formats[level] = {block.formats[level], record->paramFormats[level].count.get(),
                          record->paramFormats[level].dataSize.get()};
    }

    // The loop goes on after a failure. This reports the faults of the other references too, and
    // makes sure that each ShaderRefs and ModeRefs is constructed before Deactivate releases them.
    bool complete = true;
    const std::span<EffectShaderAsset> stored = record->Shaders();
    for (int r = 0; r < refCount; ++r)
    {
        new (&block.shaders[r]) ShaderRefs();
        new (&block.modes[r]) ModeRefs();
        Graphics::Effect::ShaderRef& ref = block.refs[r];
        const uint64_t shaderId = stored[r].shaderID.Get();
        // A zero id counts as a failure whatever Acquire returns, since a reference cannot do
        // without a shader.
        if (!block.shaders[r].Acquire(shaderId, handle, "a generic shader") || shaderId == 0)
        {
            if (shaderId == 0)
                OSReport("Render assets: effect 0x%016llX: shader reference %d names no shader\n", UidOf(handle), r);
            complete = false;
            continue;
        }
        // A plain pointer into the shader's entity; it stays good because the reference in
        // block.shaders is held until Deactivate.
        ref.shader = &block.shaders[r].Get()->shader;
        block.modes[r].Acquire(stored[r].renderModeID.Get(), handle, "a render mode");
        // The render mode is optional. If none is named or it cannot be acquired, the shader's own
        // default mode is used, and that lives as long as the shader.
        ref.renderMode = block.modes[r] ? &block.modes[r].Get()->mode : &block.shaders[r].Get()->shader.defaultRenderMode;
        for (int level = 0; level < Graphics::Effect::EXPOSURE_COUNT; ++level)
        {
            ref.paramCount[level] = stored[r].paramCount[level].get();
            for (int k = 0; k < ref.paramCount[level]; ++k)
            {
                const uint8_t index = stored[r].paramIndices[level].Get()[k].get();
                ref.paramIndices[level][k] = index;
                // The offset comes from the effect's format, not the shader's. Index 9 at the
                // material level gives the place of format 9 in a material's parameter block.
                ref.paramOffsets[level][k] = formats[level].formats[index].offset;
            }
        }
        // Has to come after the loop above, since it reads the counts and indices just stored.
        if (!CheckTextureParams(block.shaders[r].Get()->shader, ref, formats, why, sizeof why))
        {
            OSReport("Render assets: effect 0x%016llX refused: %s\n", UidOf(handle), why);
            complete = false;
        }
    }
    if (!complete)
    {
        entity->Deactivate(); // releases what was taken; the effect was never attached
        return nullptr;
    }

    // From here on nothing can fail. The arrays are linked from the bottom up by plain pointer
    // arithmetic, which relies on the ranges CheckEffectRecord has accepted.
    for (int p = 0; p < record->passCount.get(); ++p)
        block.passes[p].shaderRef = &block.refs[record->Passes()[p].shaderIndex.get()];
    for (int f = 0; f < record->featureCount.get(); ++f)
    {
        const EffectFeatureAsset& feature = record->Features()[f];
        // The start of the feature's run of passes, followed by its length.
        block.features[f] = {block.passes + feature.passIndex.get(), feature.passCount.get(),
                             feature.featureFlags.get()};
    }
    for (int l = 0; l < record->lodCount.get(); ++l)
    {
        const EffectLODAsset& lod = record->LODs()[l];
        block.lods[l] = {block.features + lod.featureIndex.get(), lod.featureCount.get()};
    }
    int lodStart = 0;
    for (int t = 0; t < record->techCount.get(); ++t)
    {
        const EffectTechniqueAsset& stored = record->Techniques()[t];
        Graphics::Effect::Technique& tech = block.techs[t];
        // Points into the record, which must therefore outlive the effect.
        tech.name = stored.name.Get();
        tech.lodMax = stored.lodMax.get();
        tech.renderStageFlags = stored.renderStageFlags.get();
        for (int s = 0; s < Graphics::Effect::Technique::kStageCount; ++s)
        {
            const bool present = tech.renderStageFlags & (1 << s);
            // With lodMax 2 and lodStart 0, stage 0 starts at record 0 and stage 1 at record 3. An
            // absent stage gets null.
            tech.stages[s].lods = present ? block.lods + lodStart + s * (tech.lodMax + 1) : nullptr;
        }
        // Moves past absent stages as well, just as CheckEffectRecord counts them.
        lodStart += Graphics::Effect::Technique::kStageCount * (tech.lodMax + 1);
    }
    // Runs once the references, formats and techniques are complete, and the effect is attached
    // after that.
    entity->effect.Create(block.refs, refCount, formats, block.techs, record->techCount.get(),
                          record->effectFlags.get());
    entity->effect.Attach();
    return entity;
}

void EffectEntity::Deactivate()
{
    // Create also calls this for an effect that it gave up on before attaching, hence the test.
    if (effect.Attached())
        effect.Detach();
    // The references lie in the block, so they must be released before it is freed.
    for (int r = 0; r < refCount; ++r)
    {
        shaders[r].Release();
        renderModes[r].Release();
    }
    DestroyEntityBlock(this);
}

// --- Materials -------------------------------------------------------------------------

Entity* MaterialEntity::Create(EntityHandleBase* handle, MaterialAsset* record)
{
    // The effect is acquired before anything is allocated, because its material-level formats
    // decide how large the parameter block is.
    EntityRef<EffectEntity, RTTID_EFFECT> effectRef;
    if (record->effectID.Get() == 0)
        OSReport("Render assets: material 0x%016llX names no effect; refused\n", UidOf(handle));
    // The second test catches a reference that is still empty after Acquire, as a material cannot
    // be built without its effect.
    if (!effectRef.Acquire(record->effectID.Get(), handle, "its effect") || !effectRef)
        return nullptr;
    Graphics::Effect& effect = effectRef.Get()->effect;
    const int count = record->materialParamCount.get();
    ShaderEntity::ParamCargo::CreateInfo cargoInfo;
    ShaderEntity::ParamCargo::GetCreateInfo(cargoInfo, record->Params().data(), count);
    // Sized by the effect's formats, not by the material's own parameters. With a dataSize of 40
    // the block has 48 bytes.
    const int paramSize = RoundUp16(effect.params[Graphics::Effect::EXPOSURE_MATERIAL].dataSize);

    Memory::BlockLayout measure;
    measure.Take<MaterialEntity>();
    measure.Take(size_t(cargoInfo.bufferSize), alignof(TextureResourceEntity*));
    measure.Take(size_t(paramSize), 16);
    void* memory = AllocEntityBlock(measure.Size(), 16, eMemMgrTag_MaterialEnt);
    if (!memory)
    {
        // No entity exists yet to release the effect later, so it has to be done here.
        effectRef.Release();
        return nullptr;
    }
    Memory::BlockLayout layout(memory, measure.Size());
    auto* entity = new (layout.Take<MaterialEntity>()) MaterialEntity(handle);
    void* textureList = layout.Take(size_t(cargoInfo.bufferSize), alignof(TextureResourceEntity*));
    void* params = layout.Take(size_t(paramSize), 16);
    // From here the entity holds the reference, and its Deactivate releases it.
    entity->effect = effectRef;
    // The result is not tested: without a render mode the material is still made, and its
    // renderMode pointer is null.
    entity->renderMode.Acquire(record->renderModeID.Get(), handle, "its render mode");
    entity->cargo.Create(textureList, cargoInfo);
    entity->cargo.Activate(handle, record->Params().data(), count);
    // The material's values are matched by position with the effect's material-level formats.
    // Those beyond the format count are reported and left out, and the material is made without
    // them.
    entity->cargo.LoadParamData(params, paramSize, record->Params().data(), count,
                                effect.params[Graphics::Effect::EXPOSURE_MATERIAL], handle);

    Graphics::Material& material = entity->material;
    // A plain pointer, kept good by the reference the entity holds.
    material.effect = &effect;
    material.renderMode = entity->renderMode ? &entity->renderMode.Get()->mode : nullptr;
    material.paramData = static_cast<Graphics::Effect::ParamData*>(params);
    material.depthBias = record->depthBias.get();
    // The reader marks every material it makes (bit 0).
    material.materialFlags = record->materialFlags.get() | Graphics::Material::kKitByLightMask;
    material.matLookup = nullptr;
    material.skipDepthFirst = 0;
    // Attached last, when its effect, render mode and parameters are in place.
    material.Attach();
    return entity;
}

// Detaches first, while the effect is still held, then releases the textures and the two
// references. The block is freed last because the texture list and the references are inside it.
void MaterialEntity::Deactivate()
{
    material.Detach();
    cargo.Deactivate();
    effect.Release();
    renderMode.Release();
    DestroyEntityBlock(this);
}

namespace {

// Binds each kind's name to its Create function through CreateEntry, which is given the record
// type to pass on.
Util::RTTID_CreateRegistration s_genericShaderCreate("GenericShader",
                                                     &CreateEntry<GenericShaderAsset, &GenericShaderEntity::Create>);
Util::RTTID_CreateRegistration s_renderModeCreate("RenderMode",
                                                  &CreateEntry<RenderModeAsset, &RenderModeEntity::Create>);
Util::RTTID_CreateRegistration s_effectCreate("Effect", &CreateEntry<EffectAsset, &EffectEntity::Create>);
Util::RTTID_CreateRegistration s_materialCreate("Material", &CreateEntry<MaterialAsset, &MaterialEntity::Create>);

} // namespace

} // namespace World
