// Model prototypes, light kits and light-kit scenes made from their records.
#include "Engine/Entities/ModelEntities.h"

#include "Engine/Memory/BlockLayout.h"
#include "Engine/Physics/CollisionMeshBlob.h"
#include "Engine/World/EntityManager.h"
#include "Schema/Sext/VectorLoad.h"
#include "Platform/OS/OS.h"

#include <new>
#include <string>

namespace World {

namespace {

// Finds the builders and prototypes of the entities a prototype has taken.
class EntityModelResolver : public Graphics::ModelResolver
{
public:
    // Resolver calls arrive while MeasureModelPrototype and CreateModelPrototype run, after
    // TakeModelParts has activated the parts. A null answer means that the uid has no usable
    // entity.
    Graphics::Builder* GetGeometryBuilder(uint64_t uid) override
    {
        Entity* entity = Find(uid, RTTID_GEOMETRY);
        return entity ? static_cast<GeometryEntity*>(entity)->GetBuilder() : nullptr;
    }
    Graphics::ModelPrototype* GetModelPrototype(uint64_t uid) override
    {
        Entity* entity = Find(uid, RTTID_MODEL);
        // The prototype is a member of the entity, so the address is formed only for a non-null
        // entity and holds only while that entity lives.
        return entity ? &static_cast<ModelPrototypeEntity*>(entity)->proto : nullptr;
    }
    // The collision mesh of the model prototype of `uid`, when it has one.
    CollisionMeshBlobEntity* GetCollisionMesh(uint64_t uid) override
    {
        auto* model = static_cast<ModelPrototypeEntity*>(Find(uid, RTTID_MODEL));
        EntityHandleBase* mesh = model ? model->collMesh : nullptr;
        return mesh ? static_cast<CollisionMeshBlobEntity*>(mesh->entity) : nullptr;
    }

private:
    // Gives null without an entity manager, without a handle for the uid, for a handle of another
    // type, or for one whose entity is null. The callers cast the result unchecked, so the type
    // test here is what makes their static_cast valid.
    static Entity* Find(uint64_t uid, uint32_t type)
    {
        EntityManager* entities = GetEntityManager();
        EntityHandleBase* handle = entities ? entities->FindHandle(uid) : nullptr;
        return handle && Util::IsType(handle->typeID, type) ? handle->entity : nullptr;
    }
};

// Runs of equal reference-model uids.
int CountRuns(std::span<Sext::uid> uids)
{
    int runs = 0;
    for (size_t i = 0; i < uids.size(); ++i)
    {
        // Only neighbours are compared, so the uids A A B A count as three runs, not two.
        // TakeModelParts skips by the same test; the two must agree, because this count sizes the
        // array that the other fills.
        if (i == 0 || uids[i].Get() != uids[i - 1].Get())
            ++runs;
    }
    return runs;
}

// The pieces of a prototype's block: the entity, the handles of its parts and
// its light-sector arrays. (The prototype's own arrays, whose size is known only
// once the parts are taken, get a block of their own.)
struct PrototypeBlock
{
    ModelPrototypeEntity* entity = nullptr;
    EntityHandleBase** geometries = nullptr;
    EntityHandleBase** refModels = nullptr;
    Math::Vector4* pointBound = nullptr;
    Math::Vector4* spotBound = nullptr;
    uint8_t* sceneIndex = nullptr;

    // Runs twice for each prototype: over a layout without memory to learn the size, then over the
    // allocated block to set the pointers. Both passes must take the same pieces in the same
    // order, or the measured size no longer fits. A spot light has two bound vectors but one slot
    // byte, so 2 points and 3 spots take 2 and 6 vectors and 5 bytes.
    void Carve(Memory::BlockLayout& layout, ModelPrototypeAsset& record, int runs)
    {
        const size_t points = record.sectorPointCount.get(), spots = record.sectorSpotCount.get();
        entity = layout.Take<ModelPrototypeEntity>();
        geometries = layout.Take<EntityHandleBase*>(record.geomCount.get());
        refModels = layout.Take<EntityHandleBase*>(size_t(runs));
        pointBound = layout.Take<Math::Vector4>(points, 16);
        spotBound = layout.Take<Math::Vector4>(2 * spots, 16);
        sceneIndex = layout.Take<uint8_t>(points + spots);
    }
};

// Takes every geometry and each run's reference model; false (reported by
// ActivateUid) when one is missing. What was taken is in the arrays either way.
bool TakeModelParts(ModelPrototypeEntity& entity, ModelPrototypeAsset& record, EntityHandleBase* handle)
{
    bool complete = true;
    for (int g = 0; g < entity.geomCount; ++g)
    {
        // A failed activation is stored like any other and the loop goes on, so every entry is
        // written before ReleaseModelParts can walk the array.
        entity.geometries[g] = ActivateUid(record.Geometries()[size_t(g)].Get(), RTTID_GEOMETRY, handle, "a geometry");
        complete = complete && entity.geometries[g];
    }
    const std::span<Sext::uid> refs = record.RefModels();
    int run = 0;
    for (size_t i = 0; i < refs.size(); ++i)
    {
        // Skips a uid equal to its predecessor. `run` moves on only for a new run, so A A B fills
        // entries 0 and 1.
        if (i > 0 && refs[i].Get() == refs[i - 1].Get())
            continue;
        entity.refModels[run] = ActivateUid(refs[i].Get(), RTTID_MODEL, handle, "a reference model");
        complete = complete && entity.refModels[run];
        ++run;
    }
    return complete;
}

// Walks the full counts, so it may run only once TakeModelParts has filled both arrays, whether or
// not that succeeded.
void ReleaseModelParts(ModelPrototypeEntity& entity)
{
    for (int g = 0; g < entity.geomCount; ++g)
        ReleaseHandle(entity.geometries[g]);
    for (int r = 0; r < entity.refModelCount; ++r)
        ReleaseHandle(entity.refModels[r]);
    entity.skeleton.Release();
    ReleaseHandle(entity.collMesh);
}

// With light sectors, every slot that a static geometry's light-sector word
// names (its bytes from the low one up to the first 0xFF) must be one of the
// model's: the renderables read their lights from the slot bytes by these
// numbers. Without sectors the word is never read.
bool SectorSlotsInRange(const ModelPrototypeEntity& entity, const ModelPrototypeAsset& record, std::string* error)
{
    const int slots = record.sectorPointCount.get() + record.sectorSpotCount.get();
    if (slots == 0)
        return true;
    // Goes by the built prototype's geometry count, not the entity's own geomCount, so
    // CreateModelPrototype must have succeeded first.
    for (int g = 0; g < entity.proto.geomCount; ++g)
    {
        Graphics::Builder* builder = entity.proto.GetBuilder(g);
        if (builder->GetNodeType() != Graphics::Node::T_StaticBuilder)
            continue;
        const uint32_t word = static_cast<Graphics::StaticBuilder*>(builder)->GetGeometry()->sectorLight;
        for (int shift = 0; shift < 32; shift += 8)
        {
            // With 4 slots, the word 0xFFFF0301 gives slot 1, slot 3, then the 0xFF that ends the
            // list, and passes. With 3 slots, its slot 3 is out of range and the model is refused.
            const int slot = int(word >> shift & 0xFF);
            if (slot == 0xFF)
                break;
            if (slot >= slots)
            {
                *error = "geometry " + std::to_string(g) + " takes light-sector slot " + std::to_string(slot) +
                         " of " + std::to_string(slots);
                return false;
            }
        }
    }
    return true;
}

// The light-sector data of the record: its bounds copied, every slot empty,
// and the static builders pointed at the slots.
void MakeLightSectors(ModelPrototypeEntity& entity, ModelPrototypeAsset& record, const PrototypeBlock& block)
{
    Graphics::LightSectorData& sectors = entity.lightSectors;
    sectors.pointCount = record.sectorPointCount.get();
    sectors.spotCount = record.sectorSpotCount.get();
    sectors.sceneIndex = block.sceneIndex;
    sectors.pointBound = block.pointBound;
    sectors.spotBound = block.spotBound;
    for (int i = 0; i < sectors.pointCount; ++i)
        sectors.pointBound[i] = Sext::LoadVector4(record.SectorPoints()[size_t(i)]);
    for (int i = 0; i < sectors.spotCount; ++i)
    {
        // Spot i owns the neighbouring entries 2i and 2i + 1: spot 1 fills entries 2 and 3.
        for (int k = 0; k < 2; ++k)
            sectors.spotBound[2 * i + k] = Sext::LoadVector4(record.SectorSpots()[size_t(i)].bounds[k]);
    }
    sectors.ClearIndices();
    // A model without sectors leaves its builders untouched and is not attached, which is why
    // Deactivate asks Attached() before detaching.
    if (sectors.Empty())
        return;
    for (int g = 0; g < entity.proto.geomCount; ++g)
    {
        Graphics::Builder* builder = entity.proto.GetBuilder(g);
        // All static builders share the one slot array, which lies in the entity's block; each
        // geometry's light-sector word picks its own entries from it.
        if (builder->GetNodeType() == Graphics::Node::T_StaticBuilder)
            static_cast<Graphics::StaticBuilder*>(builder)->lightSectorIndices = sectors.sceneIndex;
    }
    sectors.Attach();
}

} // namespace

// --- Model prototypes -----------------------------------------------------------------------

Entity* ModelPrototypeEntity::Create(EntityHandleBase* handle, ModelPrototypeAsset* record)
{
    // Builds in stages: one block for the entity and its handle arrays, then the parts, then a
    // second block for the prototype's arrays, whose size depends on those parts. After the entity
    // is constructed, a failure only clears `complete`, so that a single path at the end undoes
    // everything. Light sectors come last, when nothing can be refused any more.
    const int runs = CountRuns(record->RefModels());
    PrototypeBlock block;
    Memory::BlockLayout measure;
    block.Carve(measure, *record, runs);
    void* memory = AllocEntityBlock(measure.Size(), 16, eMemMgrTag_Model);
    if (!memory)
        return nullptr;
    Memory::BlockLayout layout(memory, measure.Size());
    block.Carve(layout, *record, runs);
    auto* entity = new (block.entity) ModelPrototypeEntity(handle);
    entity->asset = record;
    entity->geometries = block.geometries;
    entity->geomCount = record->geomCount.get();
    entity->refModels = block.refModels;
    entity->refModelCount = runs;

    bool complete = entity->skeleton.Acquire(record->skeletonID.Get(), handle, "its skeleton");
    // The result does not touch `complete`: a model whose collision mesh is missing is still made.
    entity->collMesh =
        ActivateUid(record->collmeshID.Get(), RTTID_COLLISIONMESHBLOB, handle, "its collision mesh", false);
    // The call stands left of && so that it runs even when the skeleton failed. Skipped, it would
    // leave the handle arrays unfilled for the Deactivate below.
    complete = TakeModelParts(*entity, *record, handle) && complete;

    EntityModelResolver resolver;
    Graphics::ModelPrototypeLayout arrays;
    std::string error;
    // Fills in the size and alignment that the next allocation uses. It is skipped when a part is
    // missing, since the resolver could not find that part.
    if (complete && !Graphics::MeasureModelPrototype(*record, resolver, entity->GetSkeleton(), arrays, &error))
    {
        OSReport("Render assets: model 0x%016llX refused: %s\n", UidOf(handle), error.c_str());
        complete = false;
    }
    if (complete)
    {
        entity->arrays = AllocEntityBlock(size_t(arrays.size), size_t(arrays.align), eMemMgrTag_Model);
        complete = entity->arrays && Graphics::CreateModelPrototype(entity->proto, *record, resolver,
                                                                    entity->GetSkeleton(), entity->arrays,
                                                                    arrays.size, &error);
        // `error` has text only if CreateModelPrototype ran, so a failed allocation of the arrays
        // is not reported here.
        if (entity->arrays && !complete)
            OSReport("Render assets: model 0x%016llX refused: %s\n", UidOf(handle), error.c_str());
        if (complete && !SectorSlotsInRange(*entity, *record, &error))
        {
            OSReport("Render assets: model 0x%016llX refused: %s\n", UidOf(handle), error.c_str());
            complete = false;
        }
    }
    if (!complete)
    {
        // Gives back the parts taken, the arrays and the entity's own block, so `entity` is dead
        // after this call.
        entity->Deactivate();
        return nullptr;
    }
    MakeLightSectors(*entity, *record, block);
    return entity;
}

// Also the clean-up of a half-made entity from Create. The sectors are detached while their arrays
// still exist, and the entity's block goes last because it holds the handle arrays that
// ReleaseModelParts reads.
void ModelPrototypeEntity::Deactivate()
{
    if (lightSectors.Attached())
        lightSectors.Detach();
    ReleaseModelParts(*this);
    FreeEntityBlock(arrays);
    DestroyEntityBlock(this);
}

// --- Light kits -------------------------------------------------------------------------

Entity* LightKitEntity::Create(EntityHandleBase* handle, LightKitAsset* record)
{
    auto* entity = NewEntityInBlock<LightKitEntity>(sizeof(LightKitEntity), 16, eMemMgrTag_Light, handle);
    if (!entity)
        return nullptr;
    entity->lookupTex.Acquire(record->lookupTex.Get(), handle, "its look-up texture");
    // The look-up texture is optional: without it the kit is created with a null texture and the
    // entity is still returned.
    entity->kit.Create(*record, entity->lookupTex ? entity->lookupTex.Get()->GetTexture() : nullptr);
    entity->kit.Attach();
    return entity;
}

void LightKitEntity::Deactivate()
{
    lookupTex.Release();
    // The kit is a member of this entity, so it has to be detached before the block goes.
    kit.Detach();
    DestroyEntityBlock(this);
}

// --- Light-kit scenes ----------------------------------------------------------------------

Entity* LightKitSceneEntity::Create(EntityHandleBase* handle, Sext::LightKitSceneAsset* record)
{
    auto* entity = NewEntityInBlock<LightKitSceneEntity>(sizeof(LightKitSceneEntity), 16, eMemMgrTag_Light, handle);
    if (!entity)
        return nullptr;
    // Copied by value, because Reset reads the record's uids again later, after SetNewLightkit may
    // have replaced the kits.
    entity->asset = *record;
    entity->Reset();
    return entity;
}

void LightKitSceneEntity::Deactivate()
{
    for (int slot = 1; slot < kSlots; ++slot)
        DeactivateOneKit(slot);
    DestroyEntityBlock(this);
}

// `slot` is not checked; callers must keep it below kSlots. The loops in this class start at 1,
// which keeps slot 0 empty.
void LightKitSceneEntity::ActivateOneKit(int slot, uint64_t uid)
{
    DeactivateOneKit(slot);
    lightKits[slot].Acquire(uid, handle, "a light kit");
}

void LightKitSceneEntity::DeactivateOneKit(int slot)
{
    lightKits[slot].Release();
}

void LightKitSceneEntity::SetNewLightkit(uint64_t uid, bool npc, bool player, bool object, bool environment)
{
    // The order of the flags is the slot order. With only npc and environment set, slots 1 and 4
    // take the new kit while 2 and 3 keep theirs.
    const bool flags[kSlots] = {false, npc, player, object, environment};
    for (int slot = 1; slot < kSlots; ++slot)
    {
        if (flags[slot])
            ActivateOneKit(slot, uid);
    }
}

void LightKitSceneEntity::Reset()
{
    // Same slot order as in SetNewLightkit, but here every slot from 1 up is replaced, so kits set
    // since creation are dropped.
    const uint64_t uids[kSlots] = {0, asset.NPC.Get(), asset.Player.Get(), asset.Object.Get(),
                                   asset.Environment.Get()};
    for (int slot = 1; slot < kSlots; ++slot)
        ActivateOneKit(slot, uids[slot]);
}

// Writes all kSlots entries, with null for an empty slot, so slot 0 comes out null. The pointers
// lead into the light-kit entities themselves; fetch them again after a slot changes.
void LightKitSceneEntity::GetKits(const Graphics::LightKitData* out[kSlots]) const
{
    for (int slot = 0; slot < kSlots; ++slot)
        out[slot] = lightKits[slot] ? &lightKits[slot].Get()->kit.data : nullptr;
}

namespace {

// Each registration pairs a record type with the Create function that takes it; change the two
// together.
Util::RTTID_CreateRegistration s_modelCreate("Model", &CreateEntry<ModelPrototypeAsset, &ModelPrototypeEntity::Create>);
Util::RTTID_CreateRegistration s_lightKitCreate("LightKit", &CreateEntry<LightKitAsset, &LightKitEntity::Create>);
Util::RTTID_CreateRegistration
    s_lightKitSceneCreate("LightKitScene", &CreateEntry<Sext::LightKitSceneAsset, &LightKitSceneEntity::Create>);

} // namespace

} // namespace World
