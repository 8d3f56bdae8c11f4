// Vertex declarations, skeletons, and static and skinned geometry: each
// record is checked against the raw blobs it names before a builder is made
// over them, and the entity owns those blobs while it lives.
#include "Engine/Entities/GeometryEntities.h"

#include "Engine/Graphics/GenericShader.h"
#include "Engine/Graphics/GeometryCheck.h"
#include "Engine/World/EntityManager.h"
#include "Platform/OS/OS.h"

#include <cstdio>
#include <iterator>
#include <memory>
#include <new>
#include <string>

namespace World {

namespace {



// A raw blob's bytes by uid, for the geometry checks.
bool FindRawBlob(uint64_t uid, const uint8_t** data, size_t* size)
{
    // Takes no reference: the bytes serve the checks made before the entity exists, and TakeBlobs
    // later takes the references that keep the blobs. The type must be exactly RTTID_RAWBLOB, and
    // the outputs are written just when the result is true.
    EntityManager* entities = GetEntityManager();
    EntityHandleBase* handle = entities ? entities->FindHandle(uid) : nullptr;
    if (!handle || handle->typeID != RTTID_RAWBLOB || !handle->BlobData() || handle->blobSize < 0)
        return false;
    *data = static_cast<const uint8_t*>(handle->BlobData());
    *size = size_t(handle->blobSize);
    return true;
}

void ReportRefused(const char* kind, const EntityHandleBase* handle, const std::string& why)
{
    OSReport("Render assets: %s 0x%016llX refused: %s\n", kind, UidOf(handle), why.c_str());
}

} // namespace

// --- Vertex declarations ------------------------------------------------------------------

Entity* VertexDeclEntity::Create(EntityHandleBase* handle, VertexDeclAsset* record)
{
    // The count is checked before anything is allocated, because it bounds the copy into the
    // declaration's strides below.
    const int streams = record->streamCount.get();
    if (streams > Graphics::VertexDecl::kMaxStreams)
    {
        ReportRefused("vertex declaration", handle,
                      std::to_string(streams) + " streams, more than " +
                          std::to_string(Graphics::VertexDecl::kMaxStreams));
        return nullptr;
    }
    auto* entity = NewEntityInBlock<VertexDeclEntity>(sizeof(VertexDeclEntity), 16, eMemMgrTag_VertexDeclEnt, handle);
    if (!entity)
        return nullptr;
    entity->decl.streamCount = streams;
    for (int i = 0; i < streams; ++i)
        entity->decl.strides[i] = record->Strides()[size_t(i)].get();
    // Attached after the count and strides are filled in, and as the last step, so no failure path
    // has to detach it.
    entity->decl.Attach();
    return entity;
}

void VertexDeclEntity::Deactivate()
{
    // The declaration lies inside the entity's block, so it is detached before that block is
    // freed.
    decl.Detach();
    DestroyEntityBlock(this);
}

// --- Skeletons --------------------------------------------------------------------------

Entity* SkeletonBlobEntity::Create(EntityHandleBase* handle, SkeletonBlobAsset* record)
{
    const int evals = record->evalCount.get();
    // One flag byte per eval sits directly behind the entity in the same block: with 10 evals the
    // block is sizeof(SkeletonBlobEntity) + 10 bytes, and evalFlags points at the first of those
    // 10.
    auto* entity = NewEntityInBlock<SkeletonBlobEntity>(sizeof(SkeletonBlobEntity) + size_t(evals), 16,
                                                        eMemMgrTag_EntBlobs, handle);
    if (!entity)
        return nullptr;
    entity->evalFlags = reinterpret_cast<uint8_t*>(entity + 1);
    std::string error;
    if (!entity->skeleton.CreateFromBlob(*record, size_t(handle->blobSize), entity->evalFlags, &error))
    {
        ReportRefused("skeleton", handle, error);
        // The block also holds the flag bytes, so destroying the entity returns both.
        DestroyEntityBlock(entity);
        return nullptr;
    }
    return entity;
}

void SkeletonBlobEntity::Deactivate()
{
    DestroyEntityBlock(this);
}

// --- Geometry parameters ----------------------------------------------------------------

bool GeometryParams::Reserve(Reservation& out, uint64_t materialUid, const MaterialParam* geomParams, int geomCount,
                             const MaterialParam* rendParams, int rendCount, const EntityHandleBase* owner)
{
    // Acquire treats uid 0 as an empty reference and returns true without a report, so this case
    // is reported here and refused by the second half of the next test.
    if (materialUid == 0)
        OSReport("Render assets: geometry 0x%016llX names no material; refused\n", UidOf(owner));
    if (!out.material.Acquire(materialUid, owner, "its material") || !out.material)
        return false;
    const Graphics::Effect& effect = *out.material.Get()->material.effect;
    ShaderEntity::ParamCargo::GetCreateInfo(out.geomCargo, geomParams, geomCount);
    ShaderEntity::ParamCargo::GetCreateInfo(out.rendCargo, rendParams, rendCount);
    // Sizes are rounded up to whole 16-byte units, so a dataSize of 20 reserves 32 bytes and one
    // of 32 stays 32.
    out.geomParamSize = RoundUp16(effect.params[Graphics::Effect::EXPOSURE_GEOMETRY].dataSize);
    out.rendParamSize = RoundUp16(effect.params[Graphics::Effect::EXPOSURE_RENDERABLE].dataSize);
    out.contextSize = effect.GetGeometryContextListSize(out.contextAlign);
    return true;
}

void GeometryParams::Carve(Memory::BlockLayout& layout, const Reservation& reservation)
{
    // GeometryBlock::Build runs this twice with the same reservation, first to add up the size and
    // then to hand out addresses. Both runs must make the same takes in the same order, or the
    // block would not fit what is carved from it.
    geomParamData = layout.Take(size_t(reservation.geomParamSize), 16);
    rendParamData = layout.Take(size_t(reservation.rendParamSize), 16);
    geomTextures_ = layout.Take(size_t(reservation.geomCargo.bufferSize), alignof(void*));
    rendTextures_ = layout.Take(size_t(reservation.rendCargo.bufferSize), alignof(void*));
    shaderContextList = layout.Take(size_t(reservation.contextSize), size_t(reservation.contextAlign));
    geomParamSize = reservation.geomParamSize;
    rendParamSize = reservation.rendParamSize;
}

void GeometryParams::Create(Reservation& reservation, const MaterialParam* geomParams, int geomCount,
                            const MaterialParam* rendParams, int rendCount, const uint8_t* streamMap,
                            const EntityHandleBase* owner)
{
    // The material reference moves here: it is copied and the reservation's copy emptied, so one
    // holder is left to release it and Deactivate drops it once.
    material = reservation.material;
    reservation.material = {};
    const Graphics::Effect& effect = *GetEffect();
    // The cargo is set up on the storage Carve took for it, then activated, and then its values
    // are loaded into the parameter block. The renderable cargo goes through the same three steps
    // with its own storage and block.
    geomCargo.Create(geomTextures_, reservation.geomCargo);
    geomCargo.Activate(owner, geomParams, geomCount);
    geomCargo.LoadParamData(geomParamData, geomParamSize, geomParams, geomCount,
                            effect.params[Graphics::Effect::EXPOSURE_GEOMETRY], owner);
    rendCargo.Create(rendTextures_, reservation.rendCargo);
    rendCargo.Activate(owner, rendParams, rendCount);
    rendCargo.LoadParamData(rendParamData, rendParamSize, rendParams, rendCount,
                            effect.params[Graphics::Effect::EXPOSURE_RENDERABLE], owner);
    effect.CreateGeometryContextList(shaderContextList, reservation.contextSize, streamMap);
}

void GeometryParams::Deactivate()
{
    geomCargo.Deactivate();
    rendCargo.Deactivate();
    // The material is released last, so the effect the cargoes were loaded against stays
    // referenced until they are done.
    material.Release();
}

Graphics::GeometryDesc GeometryParams::Desc() const
{
    // The description holds pointers into the entity's block and its material and owns neither, so
    // it must not be used after the entity is destroyed.
    Graphics::GeometryDesc desc;
    desc.effect = GetEffect();
    desc.material = material ? &material.Get()->material : nullptr;
    desc.paramData = static_cast<Graphics::Effect::ParamData*>(geomParamData);
    desc.shaderContextList = static_cast<void**>(shaderContextList);
    desc.rendParamData = static_cast<Graphics::Effect::ParamData*>(rendParamData);
    desc.rendParamSize = rendParamSize;
    return desc;
}

// --- Geometry blobs -----------------------------------------------------------------------

bool GeometryEntity::TakeBlobs(const GeometryAsset& record)
{
    // The counts are stored before any blob is taken, because ReleaseBlobs goes by them when a
    // failed build is undone.
    streamCount = record.streamCount.get();
    indexLODCount = record.lodCount.get();
    bool complete = true;
    auto take = [&](BlobRef& ref, uint64_t uid, const char* what) {
        // A blob that cannot be had does not end the loops. Its slot becomes null and the rest are
        // still tried, so afterwards each slot is either a held reference or null, and
        // ReleaseBlobs can walk them all.
        ref.blob = ActivateUid(uid, RTTID_RAWBLOB, handle, what);
        if (ref.Get())
            ref.Get()->AddOwner(&ref.owner);
        else
            complete = false;
    };
    for (int s = 0; s < streamCount; ++s)
        take(streamBlobs[s], record.streams.Get()[s].vertexBufferID.Get(), "a vertex stream");
    for (int l = 0; l < indexLODCount; ++l)
        take(indexLODBlobs[l], record.lods.Get()[l].indexBufferID.Get(), "an index list");
    return complete;
}

void GeometryEntity::ReleaseBlobs()
{
    auto release = [](BlobRef& ref) {
        // The owner entry is removed while the reference still keeps the blob's entity alive;
        // after ReleaseHandle, that entity may be gone.
        if (ref.Get())
            ref.Get()->RemoveOwner(&ref.owner);
        ReleaseHandle(ref.blob);
    };
    for (int s = 0; s < streamCount; ++s)
        release(streamBlobs[s]);
    for (int l = 0; l < indexLODCount; ++l)
        release(indexLODBlobs[l]);
}

void GeometryEntity::Destroy()
{
    // The blob references and the parameters lie inside the block, so both are let go before it is
    // freed. Failed creations come through here too, before the builder is attached, which is why
    // detaching is left to Deactivate.
    ReleaseBlobs();
    params.Deactivate();
    DestroyEntityBlock(this);
}

namespace {

// The bytes of a geometry's blobs as the builders take them.
struct ResolvedBlobs
{
    void* streams[256] = {};
    int streamSizes[256] = {};
    void* lists[Graphics::Geometry::kMaxIndexLods] = {};
    int listSizes[Graphics::Geometry::kMaxIndexLods] = {};

    // Needs an entity whose TakeBlobs succeeded, since each reference is dereferenced without a
    // null test. Slots past the two counts stay null and 0.
    explicit ResolvedBlobs(const GeometryEntity& entity)
    {
        for (int s = 0; s < entity.streamCount; ++s)
        {
            streams[s] = const_cast<void*>(entity.streamBlobs[s].Get()->asset);
            streamSizes[s] = entity.streamBlobs[s].Get()->assetSize;
        }
        for (int l = 0; l < entity.indexLODCount; ++l)
        {
            lists[l] = const_cast<void*>(entity.indexLODBlobs[l].Get()->asset);
            listSizes[l] = entity.indexLODBlobs[l].Get()->assetSize;
        }
    }

    // The result points at this object's arrays, so the ResolvedBlobs must outlive each use of it.
    Graphics::GeometryBlobs Blobs() const { return {streams, streamSizes, lists, listSizes}; }
};

// The channels of the geometry's shader read inside its streams; a shader that
// reads past them is refused for this geometry, with a report naming both.
bool CheckShaderChannels(const GeometryEntity& entity, const GeometryAsset& record, const ResolvedBlobs& blobs,
                         const EntityHandleBase* handle)
{
    const Graphics::Effect* effect = entity.params.GetEffect();
    const World::Wii_GeometryStateOp* op = effect ? effect->GetWiiGeomStateOp() : nullptr;
    // A geometry whose effect has no such state op has no channels to check and passes.
    if (!op)
        return true;
    size_t sizes[std::size(blobs.streamSizes)];
    // Just the first streamCount entries are filled; the rest stay uninitialised, and the count
    // passed along with the array keeps the check away from them.
    for (int s = 0; s < entity.streamCount; ++s)
        sizes[s] = size_t(blobs.streamSizes[s]);
    std::string error;
    if (Graphics::ChannelCheck(*op, record.vertexCount.get(), sizes, entity.streamCount, &error))
        return true;
    // The op came from the effect's first shader, a generic one.
    const auto* shader = static_cast<const Graphics::GenericShader*>(effect->GetShaderObject(0));
    // The text is at most 33 characters, 17 of prefix and 16 hex digits, so it fits in 48 bytes
    // with its terminator.
    char name[48];
    std::snprintf(name, sizeof name, "generic shader 0x%016llX", static_cast<unsigned long long>(shader->id));
    ReportRefused("static geometry", handle, std::string("its ") + name + " reads past its streams: " + error);
    return false;
}

// The pieces of a static or skinned geometry's block: the entity, the blob
// references, the builder's stream slots and buffer holders, the parameters.
template <class E>
struct GeometryBlock
{
    E* entity = nullptr;
    GeometryEntity::BlobRef* streamBlobs = nullptr;
    GeometryEntity::BlobRef* lodBlobs = nullptr;
    Graphics::VertexBuffer* vertexBuffers = nullptr;
    Graphics::FixedVertexBuffer* fixedVertexBuffers = nullptr;
    Graphics::FixedIndexBuffer* fixedIndexBuffers = nullptr;
    int* vertexSizes = nullptr;

    // `fixedStreams`: the streams that get a buffer holder (all of a static
    // geometry's, a skinned geometry's static ones).
    void Carve(Memory::BlockLayout& layout, const GeometryAsset& record, int fixedStreams,
               const GeometryParams::Reservation& reservation, GeometryParams* params)
    {
        // Build calls this once to measure and once on real memory, and the second call replaces
        // the pointers of the first. A new array must be taken here, so that both passes count it.
        const size_t streams = record.streamCount.get(), lods = record.lodCount.get();
        // The entity comes first because Build constructs it at the very start of the block.
        entity = layout.Take<E>();
        streamBlobs = layout.Take<GeometryEntity::BlobRef>(streams);
        lodBlobs = layout.Take<GeometryEntity::BlobRef>(lods);
        vertexBuffers = layout.Take<Graphics::VertexBuffer>(streams);
        fixedVertexBuffers = layout.Take<Graphics::FixedVertexBuffer>(size_t(fixedStreams));
        fixedIndexBuffers = layout.Take<Graphics::FixedIndexBuffer>(lods);
        vertexSizes = layout.Take<int>(size_t(fixedStreams));
        // While measuring there is no entity yet, so a throwaway object receives the parameter
        // pointers.
        GeometryParams scratch;
        (params ? *params : scratch).Carve(layout, reservation);
    }

    // Allocates the block and builds the entity with its parameters and
    // blobs; null when memory is short or a blob is missing.
    E* Build(EntityHandleBase* handle, const GeometryAsset& record, int fixedStreams, eMemMgrTag tag,
             GeometryParams::Reservation& reservation)
    {
        // This pass has no memory behind it; its total becomes the size of the one allocation that
        // the second pass then divides up.
        Memory::BlockLayout measure;
        Carve(measure, record, fixedStreams, reservation, nullptr);
        void* memory = AllocEntityBlock(measure.Size(), 16, tag);
        if (!memory)
        {
            // No entity has taken over the material yet, so the reservation's reference is
            // released here. The caller just returns on null.
            reservation.material.Release();
            return nullptr;
        }
        Memory::BlockLayout layout(memory, measure.Size());
        // The entity is constructed before the second Carve because that call writes into its
        // params.
        E* made = new (memory) E(handle);
        Carve(layout, record, fixedStreams, reservation, &made->params);
        // These start the lifetimes of the arrays in the carved memory. Each count must equal the
        // one Carve used for the same array.
        std::uninitialized_default_construct_n(streamBlobs, record.streamCount.get());
        std::uninitialized_default_construct_n(lodBlobs, record.lodCount.get());
        std::uninitialized_default_construct_n(vertexBuffers, record.streamCount.get());
        std::uninitialized_default_construct_n(fixedVertexBuffers, fixedStreams);
        std::uninitialized_default_construct_n(fixedIndexBuffers, record.lodCount.get());
        made->streamBlobs = streamBlobs;
        made->indexLODBlobs = lodBlobs;
        made->params.Create(reservation, record, handle);
        if (!made->TakeBlobs(record))
        {
            // Destroy copes with a half-filled entity: blobs that were taken are released, null
            // slots are skipped, and the parameters and block go with them. The caller must not
            // release anything more.
            made->Destroy();
            return nullptr;
        }
        return made;
    }
};

// A static geometry whose first stream is bare positions, drawn as triangles
// with indices, carries a collision tree over those positions.
bool TreeQualifies(const GeometryAsset& record)
{
    // A stride of 12 bytes is exactly three 4-byte floats, which lets the stream be read as an
    // array of Vector3 when the tree is bound. Stream 0 and index list 0 alone are examined,
    // because the binding uses just those two.
    const int prim = record.prim.get();
    return record.collKDTree.Get() && record.streamCount.get() > 0 && record.streams.Get()[0].stride.get() == 12 &&
           record.lodCount.get() > 0 && record.lods.Get()[0].indexCount.get() > 0 && (prim == 3 || prim == 4);
}

} // namespace

// --- Static geometry ----------------------------------------------------------------------

Entity* StaticGeometryEntity::Create(EntityHandleBase* handle, GeometryAsset* record)
{
    std::string error;
    // Runs before any reference or memory is taken, so a refusal here has nothing to undo.
    if (!Graphics::GeometryCheck(*record, &FindRawBlob, false, &error))
    {
        ReportRefused("static geometry", handle, error);
        return nullptr;
    }
    GeometryParams::Reservation reservation;
    if (!GeometryParams::Reserve(reservation, *record, handle))
        return nullptr;
    GeometryBlock<StaticGeometryEntity> block;
    const int streams = record->streamCount.get();
    // Each stream of a static geometry gets a buffer holder, so the full stream count is passed as
    // fixedStreams.
    StaticGeometryEntity* entity = block.Build(handle, *record, streams, eMemMgrTag_StaticGeoEnt, reservation);
    if (!entity)
        return nullptr;
    const ResolvedBlobs blobs(*entity);
    if (!CheckShaderChannels(*entity, *record, blobs, handle))
    {
        // Once Build has succeeded, each failure must go through Destroy, which returns the
        // material, the blobs and the block together.
        entity->Destroy();
        return nullptr;
    }
    if (!Graphics::CreateStaticBuilder(
            entity->builder, *record, entity->params.Desc(),
            {block.vertexBuffers, block.fixedVertexBuffers, block.fixedIndexBuffers}, blobs.Blobs(), &error))
    {
        ReportRefused("static geometry", handle, error);
        entity->Destroy();
        return nullptr;
    }
    if (TreeQualifies(*record))
    {
        // The tree's walks and the effect lights' reading of its triangles'
        // display-list entries trust what Validate checked.
        Math::CollKDTree* tree = record->collKDTree.Get();
        // Validate must pass before FixVerts touches the tree. When either fails, boundTree is not
        // set and the geometry is still created, just without its tree.
        if (tree->Validate(record->vertexCount.get(), uint32_t(blobs.listSizes[0]), record->wiiIndexStride.get()) &&
            tree->FixVerts(static_cast<const Math::Vector3*>(blobs.streams[0]), record->vertexCount.get()))
            entity->boundTree = entity->builder.colltree = tree;
    }
    // Attached once nothing can fail any more, so the refusals above need no Detach.
    entity->builder.Attach();
    return entity;
}

void StaticGeometryEntity::Deactivate()
{
    builder.Detach();
    // boundTree is set just when FixVerts succeeded, so each fix is undone once. This must come
    // before Destroy, which releases the stream blob whose positions are passed here.
    if (boundTree)
        boundTree->UnfixVerts(static_cast<const Math::Vector3*>(streamBlobs[0].Get()->asset));
    Destroy();
}

// --- Skinned geometry -----------------------------------------------------------------------

Entity* SkinGeometryEntity::Create(EntityHandleBase* handle, SkinGeometryAsset* record)
{
    std::string error;
    // Unlike the static check, this one is also given the record's own blob and its size.
    if (!Graphics::SkinGeometryCheck(*record, static_cast<const uint8_t*>(handle->BlobData()),
                                     size_t(handle->blobSize), &FindRawBlob, &error))
    {
        ReportRefused("skin geometry", handle, error);
        return nullptr;
    }
    GeometryParams::Reservation reservation;
    if (!GeometryParams::Reserve(reservation, *record, handle))
        return nullptr;
    GeometryBlock<SkinGeometryEntity> block;
    // Just the static streams get a buffer holder and a vertex size, while blob references cover
    // all streams: with 5 streams of which 2 are static, the block has 5 stream references and 2
    // holders.
    const int staticStreams = record->staticStreamCount.get();
    SkinGeometryEntity* entity = block.Build(handle, *record, staticStreams, eMemMgrTag_SkinGeoEnt, reservation);
    if (!entity)
        return nullptr;
    const ResolvedBlobs blobs(*entity);
    if (!Graphics::CreateSkinBuilder(entity->builder, *record, entity->params.Desc(), block.fixedVertexBuffers,
                                     block.vertexSizes, blobs.Blobs(), &error))
    {
        ReportRefused("skin geometry", handle, error);
        entity->Destroy();
        return nullptr;
    }
    entity->builder.Attach();
    return entity;
}

void SkinGeometryEntity::Deactivate()
{
    // The builder lives in the entity and was made over its blobs, so it is detached before
    // Destroy releases them.
    builder.Detach();
    Destroy();
}

namespace {

// These objects register the create functions during static initialisation. CreateEntry wraps each
// one in CreateGuarded with the size of its record type, so the functions above can rely on a
// record that is not null and a blob at least that long.
Util::RTTID_CreateRegistration s_vertexDeclCreate("VertexDecl",
                                                  &CreateEntry<VertexDeclAsset, &VertexDeclEntity::Create>);
Util::RTTID_CreateRegistration s_skeletonCreate("SkeletonBlob",
                                                &CreateEntry<SkeletonBlobAsset, &SkeletonBlobEntity::Create>);
Util::RTTID_CreateRegistration s_staticGeometryCreate("StaticGeometry",
                                                      &CreateEntry<GeometryAsset, &StaticGeometryEntity::Create>);
Util::RTTID_CreateRegistration s_skinGeometryCreate("SkinGeometry",
                                                    &CreateEntry<SkinGeometryAsset, &SkinGeometryEntity::Create>);

} // namespace

} // namespace World
